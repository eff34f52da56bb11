// [SECTION] Workers
// [SECTION] TaskGroup
#include "gui/tk/tasks.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace linkwacht::tk {

// [SECTION] Workers

std::uint64_t Workers::add(std::thread thread) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  threads_.emplace(id, std::move(thread));
  return id;
}

void Workers::join(std::uint64_t id) {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    const auto it = threads_.find(id);
    if (it == threads_.end()) return;
    thread = std::move(it->second);
    threads_.erase(it);
  }
  if (thread.joinable()) thread.join();
}

void Workers::join_all() {
  std::map<std::uint64_t, std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& [id, thread] : threads) {
    if (thread.joinable()) thread.join();
  }
}

std::size_t Workers::size() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

// [SECTION] TaskGroup

// The jobs started between two cancels share one batch: cancelling closes it
// for them and opens a fresh one for the jobs that follow.
struct TaskGroup::State {
  struct Batch {
    bool open = true;  // read and written on the Tk thread only
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  };
  std::shared_ptr<Batch> batch = std::make_shared<Batch>();
  std::size_t running = 0;
};

TaskGroup::TaskGroup(Interp& interp) : tk_(interp), state_(std::make_shared<State>()) {}

TaskGroup::~TaskGroup() { cancel(); }

void TaskGroup::cancel() {
  state_->batch->open = false;
  state_->batch->stop->store(true, std::memory_order_relaxed);
  state_->batch = std::make_shared<State::Batch>();
}

std::size_t TaskGroup::running() const { return state_->running; }

void TaskGroup::_start(Job job) {
  const std::shared_ptr<Workers> workers = tk_.workers();
  const std::shared_ptr<State::Batch> batch = state_->batch;
  // The thread's number is known only after it started; it reaches the
  // worker through this slot, filled before the Tk thread can run any post.
  auto id = std::make_shared<std::uint64_t>(0);
  std::thread thread([poster = tk_.poster(), workers, id, batch, state = std::weak_ptr<State>(state_),
                      job = std::move(job)]() mutable {
    std::function<void()> deliver;
    std::string failure;
    try {
      deliver = job(StopToken(batch->stop));
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unbekannter Fehler";
    }
    // The work's own captures go here, on the worker, not on the Tk thread.
    job = nullptr;
    // Refused once the interpreter ends: the thread is then joined there.
    poster.post([workers, id, batch, state, deliver = std::move(deliver), failure] {
      workers->join(*id);
      if (const auto group = state.lock(); group && group->running > 0) --group->running;
      if (!batch->open) return;
      if (!failure.empty()) throw std::runtime_error(failure);
      deliver();
    });
  });
  *id = workers->add(std::move(thread));
  ++state_->running;
}

}  // namespace linkwacht::tk
