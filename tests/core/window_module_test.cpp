// The loader of the window module: which folder's module it takes, and that
// every way a module can be unusable ends in a German message naming the
// file instead of a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/window_module.h"
#include "foundation/errors.h"
#include "foundation/text.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path kFixtures = LINKWACHT_WINDOW_MODULE_FIXTURES;

TEST(WindowModule, TakesTheModuleFromTheFirstFolderThatHasOne) {
  TempDir empty;
  for (const std::vector<fs::path>& folders :
       {std::vector<fs::path>{kFixtures / "good"},
        std::vector<fs::path>{empty.path(), kFixtures / "good"},
        std::vector<fs::path>{kFixtures / "good", kFixtures / "other_version"}}) {
    const WindowModule module = open_window_module(folders);
    ASSERT_NE(module.entry, nullptr) << module.error;
    EXPECT_EQ(module.error, "");
    EXPECT_EQ(module.entry->version, kWindowModuleVersion);
    EXPECT_EQ(module.entry->run_gui(std::nullopt, true), 42) << "not the stand-in's window";
    try {
      module.entry->write_report_pdf(ReportData{}, empty / "bericht.pdf");
      ADD_FAILURE() << "the stand-in's report writer throws";
    } catch (const Error& error) {
      // The module's exception crosses into the program as linkwacht::Error.
      EXPECT_STREQ(error.what(), "Bericht aus dem Ersatzmodul");
    }
  }
}

TEST(WindowModule, AnUnusableModuleGivesAMessageNamingTheFile) {
  TempDir scratch;
  const fs::path not_a_library = scratch / "kaputt";
  testing::write_bytes(not_a_library / kWindowModuleFile, "kein ELF, nur Text\n");
  const fs::path empty_a = scratch / "leer-a";
  const fs::path empty_b = scratch / "leer-b";
  fs::create_directories(empty_a);
  fs::create_directories(empty_b);

  struct Case {
    const char* what;
    std::vector<fs::path> folders;
    fs::path named;             // the file the message names
    std::vector<std::string> says;  // further parts of the message
  };
  const std::vector<Case> cases = {
      {"another version", {kFixtures / "other_version", kFixtures / "good"},
       kFixtures / "other_version" / kWindowModuleFile,
       {"passt nicht zu diesem Programm",
        "Version " + std::to_string(kWindowModuleVersion + 98),
        "erwartet " + std::to_string(kWindowModuleVersion)}},
      {"no entry", {kFixtures / "no_entry"}, kFixtures / "no_entry" / kWindowModuleFile,
       {"lässt sich nicht laden", kWindowModuleEntryName}},
      {"not a library", {not_a_library}, not_a_library / kWindowModuleFile,
       {"lässt sich nicht laden"}},
      // Nowhere: the message names the last place searched, the installed one.
      {"missing", {empty_a, empty_b}, empty_b / kWindowModuleFile, {"lässt sich nicht laden"}},
  };
  for (const Case& c : cases) {
    const WindowModule module = open_window_module(c.folders);
    EXPECT_EQ(module.entry, nullptr) << c.what;
    EXPECT_NE(module.error.find("Fenstermodul " + path_text(c.named)), std::string::npos)
        << c.what << ": " << module.error;
    for (const std::string& part : c.says)
      EXPECT_NE(module.error.find(part), std::string::npos) << c.what << ": " << module.error;
  }

  const WindowModule unknown = open_window_module({});
  EXPECT_EQ(unknown.entry, nullptr);
  EXPECT_NE(unknown.error.find("Ordner des Programms ist unbekannt"), std::string::npos) << unknown.error;
}

}  // namespace
}  // namespace linkwacht
