// Starting outside programs detached: argument vector, no shell, no wait.
#include "foundation/platform/file_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sstream>
#include <vector>
#include <thread>
#include <unistd.h>

#include "temp_dir.h"

namespace linkwacht::testing {
namespace {

namespace fs = std::filesystem;

// Waits up to two seconds for a file the started program writes.
bool appears(const fs::path& file) {
  for (int i = 0; i < 200; ++i) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(StartDetached, PassesArgumentsVerbatimAndDoesNotWait) {
  TempDir dir;
  const fs::path out = dir / "args";
  const auto start = std::chrono::steady_clock::now();
  // The program sleeps after writing: start_detached must return before that.
  ASSERT_TRUE(platform::start_detached(
      {"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"; sleep 3", out.string(),
       "a b", "$HOME", "; rm -rf /", "'\"", "\xC3\xA4"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ASSERT_TRUE(appears(out));
  EXPECT_EQ(read_bytes(out), "a b|$HOME|; rm -rf /|'\"|\xC3\xA4|");
}

TEST(StartDetached, OpenDescriptorsDoNotLeakIntoTheProgram) {
  TempDir dir;
  const int fd = ::open((dir / "held").c_str(), O_CREAT | O_WRONLY, 0600);  // not close-on-exec
  ASSERT_GE(fd, 0);
  const fs::path out = dir / "fds";
  ASSERT_TRUE(platform::start_detached(
      {"/bin/sh", "-c", "ls /proc/self/fd > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"", out.string()}));
  ASSERT_TRUE(appears(out));
  // ls sees 0, 1, 2 and the descriptor it opened for the listing itself.
  std::istringstream listing(read_bytes(out));
  std::vector<int> open;
  for (int n = 0; listing >> n;) open.push_back(n);
  ASSERT_FALSE(open.empty());
  for (const int n : open) EXPECT_LE(n, 3) << "descriptor " << n << " leaked (the test held " << fd << ")";
  ::close(fd);
}

TEST(StartDetached, MissingProgramIsReportedAsFailure) {
  EXPECT_FALSE(platform::start_detached({"linkwacht-no-such-program-here"}));
  EXPECT_FALSE(platform::start_detached({"/nonexistent/folder/program"}));
  EXPECT_FALSE(platform::start_detached({}));
  // Found but not executable as a program.
  TempDir dir;
  write_bytes(dir / "broken", "not a program");
  fs::permissions(dir / "broken", fs::perms::owner_all);
  EXPECT_FALSE(platform::start_detached({(dir / "broken").string()}));
}

}  // namespace
}  // namespace linkwacht::testing
