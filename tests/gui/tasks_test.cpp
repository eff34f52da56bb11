// Background tasks of the binding: work on a worker, result on the Tk thread,
// dropped once the owner is cancelled or gone, every worker joined.
#include "gui/tk/tasks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "gui_support.h"

namespace linkwacht::testing {
namespace {

// Holds workers inside their work until the test opens it (a load of a huge
// folder, a request waiting for its time-out); opens itself at the end.
class Gate {
 public:
  ~Gate() { open(); }
  void pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  bool wait_for_waiting(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

using TasksTest = TkTest;

TEST_F(TasksTest, WorkRunsOffTheTkThreadAndItsResultArrivesOnIt) {
  const std::thread::id tk_thread = std::this_thread::get_id();
  tk::TaskGroup tasks(*tk);
  std::thread::id worker_thread, done_thread;
  std::optional<std::string> result;
  tasks.run(
      [&](const tk::StopToken& stop) {
        worker_thread = std::this_thread::get_id();
        return std::string(stop.stop_requested() ? "gestoppt" : "fertig");
      },
      [&](std::string text) {
        done_thread = std::this_thread::get_id();
        result = std::move(text);
      });
  EXPECT_EQ(tasks.running(), 1u);
  // Handed over only by the event loop.
  EXPECT_FALSE(result);
  ASSERT_TRUE(pump_until(*tk, [&] { return result.has_value(); }));
  EXPECT_EQ(*result, "fertig");
  EXPECT_NE(worker_thread, tk_thread);
  EXPECT_EQ(done_thread, tk_thread);
  EXPECT_EQ(tasks.running(), 0u);
  // The finished worker was joined when its result arrived.
  EXPECT_EQ(tk->workers()->size(), 0u);
}

TEST_F(TasksTest, ResultArrivingAfterItsOwnerIsGoneOrCancelledIsDropped) {
  for (const bool destroy : {true, false}) {
    Gate gate;
    std::atomic<bool> saw_stop{false};
    int delivered = 0;
    auto tasks = std::make_unique<tk::TaskGroup>(*tk);
    tasks->run(
        [&](const tk::StopToken& stop) {
          gate.pass();
          saw_stop = stop.stop_requested();
          return 1;
        },
        [&](int) { ++delivered; });
    ASSERT_TRUE(gate.wait_for_waiting(1));
    if (destroy) {
      tasks.reset();
    } else {
      tasks->cancel();
      // A job started after the cancel is delivered as usual.
      tasks->run([](const tk::StopToken&) { return 2; }, [&](int value) { delivered += value * 10; });
    }
    gate.open();
    ASSERT_TRUE(pump_until(*tk, [&] { return tk->workers()->size() == 0; })) << destroy;
    pump(*tk, 20);
    EXPECT_TRUE(saw_stop) << destroy;
    EXPECT_EQ(delivered, destroy ? 0 : 20) << destroy;
    if (tasks) {
      EXPECT_EQ(tasks->running(), 0u);
    }
  }
}

TEST_F(TasksTest, WorkThatThrowsIsABackgroundErrorAndDoneDoesNotRun) {
  tk->call({"proc", "bgerror", "message", "set ::reported $message"});
  tk::TaskGroup tasks(*tk);
  bool delivered = false;
  tasks.run([](const tk::StopToken&) -> int { throw std::runtime_error("Lesefehler"); },
            [&](int) { delivered = true; });
  ASSERT_TRUE(pump_until(*tk, [&] { return tk->call({"info", "exists", "::reported"}) == "1"; }));
  EXPECT_EQ(tk->call({"set", "::reported"}), "Lesefehler");
  EXPECT_FALSE(delivered);
  EXPECT_EQ(tasks.running(), 0u);
}

TEST_F(TasksTest, InterpreterEndJoinsWorkersWhoseResultsAreNoLongerTaken) {
  Gate gate;
  std::atomic<bool> finished{false};
  bool delivered = false;
  {
    tk::TaskGroup tasks(*tk);
    tasks.run(
        [&](const tk::StopToken&) {
          gate.pass();
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          finished = true;
          return 0;
        },
        [&](int) { delivered = true; });
    ASSERT_TRUE(gate.wait_for_waiting(1));
  }
  tk->close_posts();
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate.open();
  });
  // As at the program's end: the join waits for the work, however long, and
  // nothing of it runs afterwards.
  tk->join_workers();
  EXPECT_TRUE(finished);
  EXPECT_EQ(tk->workers()->size(), 0u);
  opener.join();
  tk.reset();
  EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace linkwacht::testing
