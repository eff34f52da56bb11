// The probe for the running monitor, against a real process of that name.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/source_detection.h"

extern char** environ;

namespace linkwacht {
namespace {

TEST(ProcessProbe, FindsAProgramByItsArgvZeroInAnyCase) {
  EXPECT_FALSE(is_linkwacht_monitor_running());
  // A process whose argv[0] is a Windows path in other letter case, as under Wine.
  char arg0[] = "C:\\Programme\\LINKWACHTMONITOR.EXE";
  char arg1[] = "30";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
  // The kernel shows the new arguments a moment after the spawn returns.
  bool seen = false;
  for (int i = 0; i < 250 && !seen; ++i) {
    seen = is_linkwacht_monitor_running();
    if (!seen) ::usleep(20000);
  }
  EXPECT_TRUE(seen);
  // Reaped before the test ends, so no later test can still see it.
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_FALSE(is_linkwacht_monitor_running());
}

// Processes that end between the listing of /proc and the reading of their
// files made the probe throw (ESRCH from a stream's read). Two threads keep
// starting and reaping short-lived children while the probe runs.
TEST(ProcessProbe, ProcessesEndingDuringTheProbeAreSkipped) {
  std::atomic<bool> stop{false};
  std::atomic<long> started{0};
  const auto churn = [&] {
    char arg0[] = "/bin/true";
    char* argv[] = {arg0, nullptr};
    while (!stop) {
      pid_t pid = -1;
      if (::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0) continue;
      ++started;
      ::waitpid(pid, nullptr, 0);
    }
  };
  std::vector<std::thread> spawners;
  for (int i = 0; i < 2; ++i) spawners.emplace_back(churn);
  int thrown = 0, unanswered = 0, found = 0;
  for (int i = 0; i < 3000; ++i) {
    try {
      const std::optional<bool> answer = _is_process_running_native("LinkwachtMonitor.exe");
      if (!answer) ++unanswered;
      else if (*answer) ++found;
    } catch (const std::exception&) {
      ++thrown;
    }
  }
  stop = true;
  for (std::thread& spawner : spawners) spawner.join();
  EXPECT_EQ(thrown, 0);
  EXPECT_EQ(unanswered, 0) << "the listing itself never failed here";
  EXPECT_EQ(found, 0) << "no monitor runs during this test";
  EXPECT_GT(started.load(), 100) << "too few processes ended during the probe to test anything";
}

}  // namespace
}  // namespace linkwacht
