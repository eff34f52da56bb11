// Messages for values the program cannot use: they say what is wrong with
// the value, in the form of the other option errors, and nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_process.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using testing::ProcessResult;
using testing::TempDir;
using testing::write_bytes;
namespace fs = std::filesystem;

// Starts the built program as a child process with option values or a display it cannot use, then
// checks the exit status and the exact German text on standard error. Each test builds its own
// folder tree with one log file, and run() points the child's home variables into that tree.
// Rejected option values must give status 2 with the usage text first, a display that cannot be
// used status 1 with the error line alone. The option tests finish by checking that the folders
// are unchanged.
const char* const kLog =
    "01.03.2024 10:00:00 Log Start\r\n"
    "01.03.2024 12:00:00 Log End\r\n";

class Messages : public ::testing::Test {
 protected:
  Messages() {
    write_bytes(dir / "logs" / "Linkwacht Log 1.txt", kLog);
    fs::create_directories(dir / "home");
    // Must exist and stay empty before the first run: the child starts here, and
    // expect_nothing_written() looks for stray files here.
    fs::create_directories(cwd());
  }
  fs::path cwd() const { return dir / "cwd"; }
  // Both vectors are taken by value because they are extended here: {"--diagnose"} becomes the
  // program path followed by --diagnose, and the home variables go after the caller's entries.
  ProcessResult run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), LINKWACHT_EXE);
    env.push_back("HOME=" + (dir / "home").string());
    env.push_back("LOCALAPPDATA=" + (dir / "local").string());
    return testing::run_process(args, env, cwd());
  }
  // Nothing new in the current folder or beside the log folder.
  void expect_nothing_written() const {
    EXPECT_TRUE(fs::is_empty(cwd()));
    // The one entry allowed is the log file from the constructor, so a test that puts a second
    // file there cannot use this check.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "logs"), fs::directory_iterator()), 1);
  }
  TempDir dir;
};

TEST_F(Messages, AFileAsSourceIsNamedAFileForEveryAction) {
  const fs::path file = dir / "logs" / "Linkwacht Log 1.txt";
  const std::string message =
      "LinkwachtRidezivaza: Fehler: --source nennt eine Datei, keinen Ordner: " + file.string() + "\n";
  // The window start too: the message comes before any display is needed.
  const std::vector<std::vector<std::string>> cases = {
      {"--diagnose", "--source", file.string()},
      {"--export-summary", "k.json", "--source", file.string()},
      {"--report", "b.pdf", "--source", file.string()},
      {"--source=" + file.string(), "--no-update-check"},
  };
  for (const std::vector<std::string>& args : cases) {
    // An entry without "=" stands for an unset variable; "DISPLAY=" would set it to an empty
    // value.
    const ProcessResult r = run(args, {"DISPLAY"});
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_TRUE(r.err.starts_with("Aufruf: LinkwachtRidezivaza")) << r.err;
    EXPECT_TRUE(r.err.ends_with(message)) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A relative path is named as the absolute one it stands for.
  const ProcessResult r = run({"--diagnose", "--source", "../logs/Linkwacht Log 1.txt"});
  // The child starts in "cwd", so "../logs" leads to the fixture's log folder and the same message
  // must come out.
  EXPECT_TRUE(r.err.ends_with(message)) << r.err;
  expect_nothing_written();
}

TEST_F(Messages, AnEmptyPathValueIsNamedEmptyNotTheCurrentFolder) {
  const std::string logs = (dir / "logs").string();
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--report=", "--source", logs}, "leerer Dateiname für --report (erwartet DATEI.pdf)"},
      {{"--report", "", "--source", logs}, "leerer Dateiname für --report (erwartet DATEI.pdf)"},
      {{"--rep=", "--source", logs}, "leerer Dateiname für --report (erwartet DATEI.pdf)"},
      {{"--export-summary=", "--source", logs}, "leerer Dateiname für --export-summary (erwartet DATEI.json)"},
      {{"--source=", "--diagnose"}, "leerer Ordnername für --source (erwartet ORDNER)"},
      {{"--source", "", "--export-summary", "k.json"}, "leerer Ordnername für --source (erwartet ORDNER)"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_TRUE(r.err.starts_with("Aufruf: LinkwachtRidezivaza")) << r.err;
    EXPECT_TRUE(r.err.ends_with(std::string("LinkwachtRidezivaza: Fehler: ") + c.message + "\n")) << r.err;
    // This wording would show that the empty value had been taken for an existing folder.
    EXPECT_EQ(r.err.find("Ist ein Ordner"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  expect_nothing_written();
}

TEST_F(Messages, WithoutADisplayTheWindowSaysSoInGermanWithTheProgramName) {
#ifdef _WIN32
  // The macro returns from the test, so nothing below it runs on Windows.
  GTEST_SKIP() << "DISPLAY gibt es nur unter X11: das Fenster unter Windows braucht keine Anzeige-Variable";
#endif
  const std::string prefix =
      "LinkwachtRidezivaza: Fehler: Das Programmfenster kann nicht geöffnet werden: ";
  const struct {
    const char* env;
    std::string reason;
  } cases[] = {
      {"DISPLAY", "keine Anzeige (die Umgebungsvariable DISPLAY ist nicht gesetzt)"},
      {"DISPLAY=", "keine Anzeige (die Umgebungsvariable DISPLAY ist leer)"},
      {"DISPLAY=:4711", "keine Verbindung zur Anzeige \":4711\""},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run({"--source", (dir / "logs").string(), "--no-update-check"}, {c.env});
    EXPECT_EQ(r.status, 1) << c.env;
    // Compares the whole text, so usage lines before the error would fail here.
    EXPECT_EQ(r.err, prefix + c.reason + "\n") << c.env;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace linkwacht
