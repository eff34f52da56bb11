// The window module from the program's side: command-line actions work
// without it, and the window and the PDF report without it end with a
// German message naming the missing file, nothing written. (On Windows the
// module is linkwacht-window.dll, the program's imports read by objdump.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_tool.h"
#include "run_process.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using testing::ProcessResult;
using testing::TempDir;
namespace fs = std::filesystem;

#ifdef _WIN32
// The program and the core DLL it imports, read by the build machine's
// objdump: no DLL of the window's libraries among their imports.
TEST(WindowModule, TheProgramLinksNoWindowLibraries) {
  const fs::path program(LINKWACHT_EXE);
  for (const fs::path& file : {program, program.parent_path() / "linkwacht-core.dll"}) {
    SCOPED_TRACE(file.string());
    const ProcessResult r = testing::run_host_tool({"/usr/bin/x86_64-w64-mingw32-objdump", "-p", file});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("DLL Name: KERNEL32.dll"), std::string::npos) << r.out;
    for (const char* library : {"tcl86", "tk86", "libcairo", "libpango", "libharfbuzz", "libfontconfig",
                                "libfreetype", "libpng"})
      EXPECT_EQ(r.out.find(library), std::string::npos) << library << " in\n" << r.out;
  }
  // Built beside the program, where the build tree's program finds it.
  EXPECT_TRUE(fs::is_regular_file(program.parent_path() / "linkwacht-window.dll"));
}
#else
TEST(WindowModule, TheProgramLinksNoWindowLibraries) {
  const ProcessResult r = testing::run_process({"/usr/bin/readelf", "-d", LINKWACHT_EXE});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_NE(r.out.find("(NEEDED)"), std::string::npos) << r.out;
  for (const char* library : {"libtk", "libtcl", "libcairo", "libpango", "libX11", "libstb",
                              "libharfbuzz", "libfontconfig"})
    EXPECT_EQ(r.out.find(library), std::string::npos) << library << " in\n" << r.out;
  // Built beside the program, where the build tree's program finds it.
  EXPECT_TRUE(fs::is_regular_file(fs::path(LINKWACHT_EXE).parent_path() / "linkwacht-window.so"));
}
#endif

TEST(WindowModule, WithoutTheModuleOnlyTheWindowAndTheReportFail) {
  TempDir dir;
#ifdef _WIN32
  const fs::path alone = dir / "bin" / "LinkwachtRidezivaza.exe";
#else
  const fs::path alone = dir / "bin" / "LinkwachtRidezivaza";
#endif
  fs::create_directories(alone.parent_path());
#ifdef _WIN32
  fs::copy_file(LINKWACHT_EXE, alone);
  // (The libraries' DLLs come from the search path, the program's own core
  // DLL goes with it.)
  fs::copy_file(fs::path(LINKWACHT_EXE).parent_path() / "linkwacht-core.dll", dir / "bin" / "linkwacht-core.dll");
  const char* const module_file = "linkwacht-window.dll";
#else
  fs::copy_file(LINKWACHT_EXE, alone);
  const char* const module_file = "linkwacht-window.so";
#endif
  const fs::path samples = fs::path(LINKWACHT_SOURCE_DIR) / "examples" / "Linkwacht-Logs";
  const fs::path expected_module = (dir / LINKWACHT_MODULE_DIR / module_file).make_preferred();
  const fs::path report = dir / "bericht.pdf";
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), alone.string());
    return testing::run_process(args, {"HOME=" + (dir / "home").string(),
                                       "LOCALAPPDATA=" + (dir / "local").string()});
  };

  const ProcessResult version = run({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  const ProcessResult summary = run({"--export-summary", (dir / "k.json").string(), "--source", samples.string()});
  EXPECT_EQ(summary.status, 0) << summary.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "k.json"));

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message_start;
  };
  const std::vector<Case> cases = {
      {"report", {"--report", report.string(), "--source", samples.string()},
       "LinkwachtRidezivaza: Fehler: Der Bericht " + report.string() + " konnte nicht geschrieben werden: Fenstermodul "},
      {"window", {"--source", samples.string(), "--no-update-check"},
       "LinkwachtRidezivaza: Fehler: Fenstermodul "},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
    EXPECT_EQ(r.signal, 0) << c.what;
    EXPECT_EQ(r.err.rfind(c.message_start + expected_module.string() + " lässt sich nicht laden: ", 0), 0u)
        << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
  }
  EXPECT_FALSE(fs::exists(report));
}

}  // namespace
}  // namespace linkwacht
