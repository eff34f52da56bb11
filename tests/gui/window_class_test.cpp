// The window's class is the one the desktop entry names (StartupWMClass), so
// that the desktop groups the window with its launcher and shows its icon.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "gui_support.h"
#include "shell_quote.h"
#include "temp_dir.h"

namespace linkwacht::testing {
namespace {

namespace fs = std::filesystem;

std::string desktop_window_class() {
  std::istringstream in(read_bytes(fs::path(LINKWACHT_SOURCE_DIR) / "packaging" / "linkwacht-ridezivaza.desktop"));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("StartupWMClass=")) return line.substr(15);
  return "";
}

using WindowClass = TkTest;

TEST_F(WindowClass, TheMainWindowHasTheClassOfTheDesktopEntry) {
  const std::string wanted = desktop_window_class();
  ASSERT_EQ(wanted, "LinkwachtRidezivaza");
  EXPECT_EQ(tk->call({"winfo", "class", "."}), wanted);
}

TEST(WindowClassOfTheProgram, TheRealWindowCarriesItInWmClass) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  TempDir dir;
  write_bytes(dir / "Linkwacht Log 1.txt", "15.03.2024 08:00:00 Log Start\n15.03.2024 18:00:00 Log End\n");
  const std::string out = (dir / "wm_class").string();
  // The property as the window manager reads it from the program's own window.
  const std::string script =
      // The program's own data (the fault reports, the update state) in the test's folder, not the user's.
      "HOME=" + shell_quoted((dir / "home").string()) + " LOCALAPPDATA=" + shell_quoted((dir / "local").string()) +
      " " LINKWACHT_EXE " --source " + shell_quoted(dir.path().string()) + " --no-update-check & pid=$!\n"
      "w=$(timeout 20 xdotool search --sync --name 'Linkwacht Vizazerova 1.2.2' | head -1)\n"
      "[ -n \"$w\" ] || { kill $pid; exit 90; }\n"
      "xprop -id $w WM_CLASS > " + shell_quoted(out) + "\n"
      "kill $pid; wait $pid\n"
      "exit 0\n";
  const int raw = std::system(("bash -c " + shell_quoted(script)).c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "90: no window";
  // WM_CLASS(STRING) = "<instance>", "<class>"
  const std::string property = read_bytes(out);
  EXPECT_TRUE(property.ends_with(", \"" + desktop_window_class() + "\"\n")) << property;
}

}  // namespace
}  // namespace linkwacht::testing
