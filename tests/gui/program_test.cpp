// The real program: without an action it opens the window, and "Beenden"
// chosen with the keyboard ends it with status 0.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "shell_quote.h"
#include "temp_dir.h"

namespace linkwacht::testing {
namespace {

// Runs the built program through the shell and judges it by its exit status and by the files it
// leaves in a temporary folder. Paths and the window script are each quoted into a single shell
// word, and the raw result of std::system is reduced to a plain status, or to -1 if the shell did
// not end normally. One test needs a display and is skipped without it; the other takes the
// display away.
int exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

TEST(Program, OpensTheWindowAndQuitsFromTheFileMenuWithStatusZero) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  TempDir dir;
  write_bytes(dir / "Linkwacht Log 1.txt", "15.03.2024 08:00:00 Log Start\n15.03.2024 18:00:00 Log End\n");
  const std::string status_file = (dir / "status").string();
  // F10 opens the first menu ("Datei"), Up wraps to its last entry ("Beenden").
  const std::string script =
      // The program's own data (the fault reports, the update state) in the test's folder, not the user's.
      "HOME=" + shell_quoted((dir / "home").string()) + " LOCALAPPDATA=" + shell_quoted((dir / "local").string()) +
      " " LINKWACHT_EXE " --source " + shell_quoted(dir.path().string()) + " --no-update-check & pid=$!\n"
      "w=$(timeout 20 xdotool search --sync --name 'Linkwacht Vizazerova 1.2.2' | head -1)\n"
      "[ -n \"$w\" ] || { kill $pid; exit 90; }\n"
      "xdotool windowfocus --sync $w; sleep 0.3\n"
      "xdotool key --window $w F10; sleep 0.3; xdotool key Up; sleep 0.2; xdotool key Return\n"
      "for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
      "kill -0 $pid 2>/dev/null && { kill $pid; exit 91; }\n"
      "wait $pid; echo $? > " + shell_quoted(status_file) + "\n";
  const int raw = std::system(("bash -c " + shell_quoted(script)).c_str());
  ASSERT_EQ(exit_status(raw), 0) << "90: no window, 91: still running after Beenden";
  EXPECT_EQ(read_bytes(status_file), "0\n");
}

// A stored expiry is known at once, often before the window is first mapped.
// The refusal then opened inside Tk's wait for the map, froze the half-drawn
// window and ignored OK, in about one start of five: start it often.
TEST(Program, ExpiryRefusalShowsOnTheDrawnWindowAndEndsTheProgramOnOkEveryTime) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  TempDir dir;
  write_bytes(dir / "logs" / "Linkwacht Log 1.txt", "15.03.2024 08:00:00 Log Start\n15.03.2024 18:00:00 Log End\n");
  const std::string result = (dir / "result").string();
  // Per start: "{status} {box x} {box y} {box width} {window x} {window width}".
  const std::string script =
      "cd " + shell_quoted(dir.path().string()) + "\n"
      "state=local/NorvikanSoftware/LinkwachtRidezivaza\n"
      "export HOME=$PWD/home LOCALAPPDATA=$PWD/local\n"
      ": > " + shell_quoted(result) + "\n"
      "for run in $(seq 10); do\n"
      "  rm -rf local; mkdir -p $state\n"
      "  echo \"{\\\"latest_version\\\": \\\"9.0\\\", \\\"detected_at\\\": \\\"$(date -d '90 days ago' +%F)\\\"}\" > $state/update-state.json\n"
      "  " LINKWACHT_EXE " --source logs --no-update-check & pid=$!\n"
      "  box=''; for i in $(seq 200); do box=$(xdotool search --onlyvisible --name '^Linkwacht Vizazerova$' | head -1);"
      " [ -n \"$box\" ] && break; sleep 0.05; done\n"
      "  [ -n \"$box\" ] || { kill -9 $pid; exit 90; }\n"
      "  main=$(xdotool search --name '^Linkwacht Vizazerova 1.2.2$' | head -1)\n"
      "  eval $(xdotool getwindowgeometry --shell $main); wx=$X; ww=$WIDTH\n"
      "  sleep 0.2; eval $(xdotool getwindowgeometry --shell $box)\n"
      "  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 20)) click 1\n"
      "  for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
      "  kill -0 $pid 2>/dev/null && { kill -9 $pid; exit 91; }\n"
      "  wait $pid; echo $? $X $Y $WIDTH $wx $ww >> " + shell_quoted(result) + "\n"
      "done\n";
  const int raw = std::system(("bash -c " + shell_quoted(script)).c_str());
  ASSERT_EQ(exit_status(raw), 0) << "90: no refusal box, 91: still running after OK\n" << read_bytes(result);
  int runs = 0;
  for (std::size_t at = 0, end; (end = read_bytes(result).find('\n', at)) != std::string::npos; at = end + 1) {
    int status = -1, x = 0, y = 0, width = 0, window_x = 0, window_width = 0;
    ASSERT_EQ(std::sscanf(read_bytes(result).substr(at, end - at).c_str(), "%d %d %d %d %d %d", &status, &x, &y,
                          &width, &window_x, &window_width),
              6);
    ++runs;
    EXPECT_EQ(status, 0);
    // Centred on the window, not on the screen.
    EXPECT_NEAR(x + width / 2, window_x + window_width / 2, 2) << "start " << runs;
  }
  EXPECT_EQ(runs, 10);
}

TEST(Program, WithoutADisplayReportsItInGermanAndFails) {
  TempDir dir;
  const std::string err = (dir / "err").string();
  const int raw = std::system(("env -u DISPLAY " LINKWACHT_EXE " --source " + shell_quoted(dir.path().string()) +
                               " --no-update-check 2> " + shell_quoted(err))
                                  .c_str());
  EXPECT_EQ(exit_status(raw), 1);
  EXPECT_EQ(read_bytes(err).rfind("LinkwachtRidezivaza: Fehler: Das Programmfenster kann nicht ge\xC3\xB6" "ffnet werden: ", 0), 0u) << read_bytes(err);
}

TEST(Program, ClosedDuringTheUpdateRequestTheWindowGoesAtOnceAndTheRequestIsAbandoned) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  TempDir dir;
  write_bytes(dir / "logs" / "Linkwacht Log 1.txt", "15.03.2024 08:00:00 Log Start\n15.03.2024 18:00:00 Log End\n");
  // A proxy that takes the connection and never answers: the request waits
  // for its time-out, as on a network that swallows packets.
  write_bytes(dir / "silent.py",
              "import socket, sys\n"
              "s = socket.socket()\n"
              "s.bind(('127.0.0.1', 0)); s.listen(5)\n"
              "open(sys.argv[1] + '.tmp', 'w').write(str(s.getsockname()[1]))\n"
              "import os; os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
              "kept = []\n"
              "while True:\n"
              "    c, _ = s.accept(); kept.append(c); open(sys.argv[2], 'w').write('1')\n");
  const std::string d = shell_quoted(dir.path().string());
  const std::string result = (dir / "result").string();
  // F10 opens "Datei", Up wraps to "Beenden". Writes "{window gone within
  // 1 s} {status} {seconds from the close to the end}".
  const std::string script =
      "cd " + d + "\n"
      "python3 silent.py port accepted & spid=$!\n"
      "trap 'kill $spid 2>/dev/null' EXIT\n"
      "for i in $(seq 100); do [ -s port ] && break; sleep 0.05; done\n"
      "export HOME=" + d + "/home LOCALAPPDATA=" + d + "/local https_proxy=http://127.0.0.1:$(cat port)\n"
      "unset no_proxy NO_PROXY\n"
      LINKWACHT_EXE " --source " + d + "/logs & pid=$!\n"
      "w=$(timeout 20 xdotool search --sync --name 'Linkwacht Vizazerova 1.2.2' | head -1)\n"
      "[ -n \"$w\" ] || { kill $pid; exit 90; }\n"
      "for i in $(seq 100); do [ -s accepted ] && break; sleep 0.05; done\n"
      "[ -s accepted ] || { kill $pid; exit 92; }\n"
      "xdotool windowfocus --sync $w; sleep 0.2\n"
      "t0=$(date +%s%N)\n"
      "xdotool key --window $w F10; sleep 0.2; xdotool key Up; sleep 0.1; xdotool key Return\n"
      "gone=0; for i in $(seq 20); do xdotool search --name 'Linkwacht Vizazerova 1.2.2' >/dev/null || { gone=1; break; }; sleep 0.05; done\n"
      "for i in $(seq 400); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
      "kill -0 $pid 2>/dev/null && { kill $pid; exit 91; }\n"
      "wait $pid; status=$?\n"
      "echo $gone $status $(( ($(date +%s%N) - t0) / 1000000000 )) > " + shell_quoted(result) + "\n";
  const int raw = std::system(("bash -c " + shell_quoted(script)).c_str());
  ASSERT_EQ(exit_status(raw), 0) << "90: no window, 91: still running 40 s after Beenden, 92: no request";
  int gone = 0, status = -1, seconds = -1;
  ASSERT_EQ(std::sscanf(read_bytes(result).c_str(), "%d %d %d", &gone, &status, &seconds), 3) << read_bytes(result);
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(status, 0);
  // The request is abandoned rather than waited out: the process ends before
  // the request's own 4 s time-out could have ended it.
  EXPECT_LT(seconds, 4);
  // An abandoned request is no failure of the day: nothing is recorded, so
  // the next start asks again; nothing is left half written.
  const std::filesystem::path state = dir / "local" / "NorvikanSoftware" / "LinkwachtRidezivaza";
  if (std::filesystem::exists(state / "update-state.json")) {
    EXPECT_EQ(read_bytes(state / "update-state.json").find("last_checked"), std::string::npos)
        << read_bytes(state / "update-state.json");
  }
  for (const auto& entry : std::filesystem::directory_iterator(state)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "update-state.json" || name == "installation-id.txt") << name;
  }
}

}  // namespace
}  // namespace linkwacht::testing
