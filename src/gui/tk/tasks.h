// Background work for the window, one way for every job: the work runs on a
// worker thread, its result comes back through the interpreter's poster and
// is handed over on the Tk thread, unless the job's owner has gone or
// cancelled it by then.
//
//   tk::TaskGroup tasks(tk);                       // a member of the window or a tab
//   tasks.run([](const tk::StopToken& stop) { return parse(...); },   // worker thread
//             [this](Result result) { show(result); });              // Tk thread
//
// Every worker is joined: a finished one when its result arrives, the others
// when the interpreter ends (`Interp::join_workers`, after its window is
// gone). No thread is ever detached, so nothing runs underneath the
// program's exit. A job that cannot be interrupted (an HTTP request with its
// time-out, a parse) therefore delays the end of the process, never the
// closing of the window.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "gui/tk/interp.h"

namespace linkwacht::tk {

// Tells a running job that its result is no longer wanted (its owner was
// cancelled or destroyed): a job that can stop early looks at it.
class StopToken {
 public:
  StopToken() = default;
  explicit StopToken(std::shared_ptr<const std::atomic<bool>> flag) : flag_(std::move(flag)) {}
  bool stop_requested() const { return flag_ && flag_->load(std::memory_order_relaxed); }
  // For work that polls a flag itself (a network request); null for a token that never stops.
  const std::atomic<bool>* flag() const { return flag_.get(); }

 private:
  std::shared_ptr<const std::atomic<bool>> flag_;
};

// Every worker thread started for one interpreter. Threads enter and leave
// it on the Tk thread; `join_all` waits for those whose result never came
// (the interpreter stopped taking posts first).
class Workers {
 public:
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { join_all(); }

  std::uint64_t add(std::thread thread);
  // Joins and forgets one worker; nothing when it was joined already.
  void join(std::uint64_t id);
  void join_all();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::thread> threads_;
  std::uint64_t next_id_ = 0;
};

// The background jobs of one owner (the window, a tab). Destroying the group
// cancels them: results that arrive later are dropped, the stop tokens say
// stop, and the threads are joined when their result arrives or when the
// interpreter ends. Use it on the Tk thread only.
class TaskGroup {
 public:
  explicit TaskGroup(Interp& interp);
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Runs `work(stop)` on a new worker thread; `done(result)` follows on the
  // Tk thread unless the group was cancelled or destroyed first. `work` must
  // not touch the interpreter and should catch what it can report: an
  // exception that escapes it becomes a Tcl background error and `done` does
  // not run. Throws std::system_error when no thread can be started.
  template <class Work, class Done>
  void run(Work work, Done done) {
    _start([work = std::move(work), done = std::move(done)](const StopToken& stop) mutable {
      auto result = std::make_shared<decltype(work(stop))>(work(stop));
      return std::function<void()>([done = std::move(done), result]() mutable { done(std::move(*result)); });
    });
  }

  // Drops the results of every job started so far and asks them to stop;
  // jobs started later run as usual.
  void cancel();
  // Jobs whose result has not yet been handed over (or dropped).
  std::size_t running() const;

 private:
  struct State;
  using Job = std::function<std::function<void()>(const StopToken&)>;
  void _start(Job job);

  Interp& tk_;
  std::shared_ptr<State> state_;
};

}  // namespace linkwacht::tk
