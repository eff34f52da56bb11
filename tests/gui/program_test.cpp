// The real program: without an action it opens the window, and "Beenden"
// chosen with the keyboard ends it with status 0.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace linkwacht::testing {
namespace {

int exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TEST(Program, OpensTheWindowAndQuitsFromTheFileMenuWithStatusZero) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  TempDir dir;
  write_bytes(dir / "Linkwacht Log 1.txt", "15.03.2024 08:00:00 Log Start\n15.03.2024 18:00:00 Log End\n");
  const std::string status_file = (dir / "status").string();
  // F10 opens the first menu ("Datei"), Up wraps to its last entry ("Beenden").
  const std::string script =
      LINKWACHT_EXE " --source " + quoted(dir.path().string()) + " --no-update-check & pid=$!\n"
      "w=$(timeout 20 xdotool search --sync --name 'Linkwacht Vizazerova 1.2.2' | head -1)\n"
      "[ -n \"$w\" ] || { kill $pid; exit 90; }\n"
      "xdotool windowfocus --sync $w; sleep 0.3\n"
      "xdotool key --window $w F10; sleep 0.3; xdotool key Up; sleep 0.2; xdotool key Return\n"
      "for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
      "kill -0 $pid 2>/dev/null && { kill $pid; exit 91; }\n"
      "wait $pid; echo $? > " + quoted(status_file) + "\n";
  const int raw = std::system(("bash -c " + quoted(script)).c_str());
  ASSERT_EQ(exit_status(raw), 0) << "90: no window, 91: still running after Beenden";
  EXPECT_EQ(read_bytes(status_file), "0\n");
}

TEST(Program, WithoutADisplayReportsItInGermanAndFails) {
  TempDir dir;
  const std::string err = (dir / "err").string();
  const int raw = std::system(("env -u DISPLAY " LINKWACHT_EXE " --source " + quoted(dir.path().string()) +
                               " --no-update-check 2> " + quoted(err))
                                  .c_str());
  EXPECT_EQ(exit_status(raw), 1);
  EXPECT_EQ(read_bytes(err).rfind("LinkwachtRidezivaza: Fehler: Das Programmfenster kann nicht ge\xC3\xB6" "ffnet werden: ", 0), 0u) << read_bytes(err);
}

}  // namespace
}  // namespace linkwacht::testing
