// The probe for the running monitor, against a real process of that name.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "source_detection.h"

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

}  // namespace
}  // namespace linkwacht
