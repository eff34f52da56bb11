// The probe for the running monitor, against a real process of that name.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "source_detection.h"

namespace linkwacht {
namespace {

TEST(ProcessProbe, FindsAProgramByItsArgvZeroInAnyCase) {
  // A process whose argv[0] is a Windows path, as under Wine.
  const char* script = "exec -a 'C:\\\\Programme\\\\LINKWACHTMONITOR.EXE' sleep 5";
  EXPECT_FALSE(is_linkwacht_monitor_running());
  FILE* child = ::popen((std::string("bash -c \"") + script + "\" & echo $!").c_str(), "r");
  ASSERT_NE(child, nullptr);
  char pid[32] = {};
  ASSERT_NE(std::fgets(pid, sizeof pid, child), nullptr);
  ::pclose(child);
  bool seen = false;
  for (int i = 0; i < 50 && !seen; ++i) {
    seen = is_linkwacht_monitor_running();
    if (!seen) ::usleep(20000);
  }
  EXPECT_TRUE(seen);
  ::kill(std::atoi(pid), SIGKILL);
}

}  // namespace
}  // namespace linkwacht
