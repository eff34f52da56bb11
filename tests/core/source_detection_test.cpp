/*
 * Checks the way from the monitor's settings file to the log folder: a user.config is read into an
 * ordered list of names and values, environment variables in its folder are expanded, and the
 * folders found become candidates ranked by their newest log. Unusable settings files have to give
 * an empty result, not an exception. The candidate tests lay out settings and log files under a
 * temporary folder with fixed modification times, since the ranking depends on them, and then
 * search from there. They also set environment variables, which belong to the whole process,
 * before the search runs.
 */
#include "core/source_detection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "core/app_info.h"
#include "foundation/text.h"
#include "env_var.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using testing::TempDir;
using testing::write_bytes;
namespace fs = std::filesystem;

// The settings go in unescaped, so a test can pass markup or stray bytes. The declared encoding is
// UTF-8, which is what makes such bytes invalid.
std::string config_xml(const std::string& settings) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration><userSettings>"
         "<LinkwachtMonitor.Properties.Settings>" +
         settings + "</LinkwachtMonitor.Properties.Settings></userSettings></configuration>";
}

std::string setting(const std::string& name, const std::string& value) {
  return "<setting name=\"" + name + "\" serializeAs=\"String\"><value>" + value + "</value></setting>";
}

using testing::EnvVar;

TEST(ReadSettings, ElementsValuesAndNamespaces) {
  TempDir dir;
  write_bytes(dir / "user.config",
              config_xml(setting("LogFileFolder", "  C:\\Logs  ") +
                         "<setting name=\"A\"><value>x<b/>y</value></setting>"
                         "<setting name=\"B\"><other>1</other></setting>"
                         "<setting><value>no name</value></setting>"
                         "<setting name=\"C\"><value>first<!-- c -->second</value></setting>"
                         "<ns:setting xmlns:ns=\"urn:x\" name=\"D\"><value>1</value></ns:setting>"
                         "<wrap xmlns=\"urn:y\"><setting name=\"E\"><value>1</value></setting>"
                         "<inner xmlns=\"\"><setting name=\"F\"><value>ok</value></setting></inner></wrap>"
                         "<setting name=\"A\"><value>later</value></setting>"));
  // The result keeps the order of first appearance: the second A replaces the value but stays in
  // the first one's place. A comment does not split a value, and a setting without a value or name
  // gives an empty text. D and E are in a namespace and are skipped; F is read because xmlns=""
  // takes it out again.
  const SettingsMap settings = _read_settings(dir / "user.config");
  const SettingsMap expected = {{"LogFileFolder", "C:\\Logs"}, {"A", "later"}, {"B", ""},
                                {"", "no name"},               {"C", "firstsecond"}, {"F", "ok"}};
  EXPECT_EQ(settings, expected);
  write_bytes(dir / "broken.config", "<configuration><setting name=\"x\">");
  EXPECT_TRUE(_read_settings(dir / "broken.config").empty());
  EXPECT_TRUE(_read_settings(dir / "missing.config").empty());
}

// Fuzz finding (fuzz_settings, issue 13): bytes that are not UTF-8 in a file
// that says it is came through as settings text that is no UTF-8. Such a file
// is not well-formed XML: the map is empty.
TEST(ReadSettings, BytesInvalidInTheirEncodingMakeTheFileUnusable) {
  TempDir dir;
  // 0xFF occurs nowhere in UTF-8. The valid TestInterval beside it is lost too: a file is used
  // whole or not at all.
  write_bytes(dir / "user.config",
              config_xml(setting("LogFileFolder", "C:\\Logs\xFF") + setting("TestInterval", "5")));
  EXPECT_TRUE(_read_settings(dir / "user.config").empty());
  // The same byte outside any setting spoils the file just as well.
  write_bytes(dir / "user.config",
              config_xml("<!-- \xC3 -->" + setting("TestInterval", "5")));
  EXPECT_TRUE(_read_settings(dir / "user.config").empty());
  // Latin-1, declared, is read as such.
  write_bytes(dir / "user.config", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                   "<configuration>" + setting("A", "M\xFCller") + "</configuration>");
  // The values come back as UTF-8 whatever the file's encoding: the single byte FC becomes C3 BC.
  EXPECT_EQ(_read_settings(dir / "user.config"), (SettingsMap{{"A", "M\xC3\xBCller"}}));
}

TEST(ReadSettings, DeeplyNestedFileIsReadNotFatal) {
  // A damaged settings file nested far deeper than any call stack allows.
  TempDir dir;
  // A reader or a clean-up that recursed once per level would run out of stack here. The setting
  // lies at the innermost level, so the reader must really get there.
  constexpr int kDepth = 500000;
  std::string xml = "<configuration>";
  for (int i = 0; i < kDepth; ++i) xml += "<a>";
  xml += setting("LogFileFolder", "deep");
  for (int i = 0; i < kDepth; ++i) xml += "</a>";
  write_bytes(dir / "user.config", xml + "</configuration>");
  EXPECT_EQ(_read_settings(dir / "user.config"), (SettingsMap{{"LogFileFolder", "deep"}}));
}

// Many distinct names once cost quadratic time, 16 s for 8 MB before every
// command-line action (bench/readers.cpp measures the growth); what the
// reader must keep while being fast is checked here.
TEST(ReadSettings, ManyDistinctNamesAreAllReadInTheirOrder) {
  // The file holds count + 1 settings but count distinct names, because Name7 comes again at the
  // end.
  const auto xml_of = [](int count) {
    std::string settings;
    for (int i = 0; i < count; ++i) settings += setting("Name" + std::to_string(i), "v");
    return config_xml(settings + setting("Name7", "again"));
  };
  const std::string small = xml_of(10000), large = xml_of(80000);
  // A later setting of the same name still replaces the value in its first place.
  const SettingsMap read = _parse_settings(small);
  ASSERT_EQ(read.size(), 10000u);
  EXPECT_EQ(read[7], (std::pair<std::string, std::string>("Name7", "again")));
  const SettingsMap many = _parse_settings(large);
  ASSERT_EQ(many.size(), 80000u);
  EXPECT_EQ(many[79999].first, "Name79999");
  EXPECT_EQ(many[7].second, "again");
}

// Surrounding blanks and a sign are accepted. 1.5 is not cut to 1, and a value that is no whole
// number is as absent as a missing name, so callers need not tell them apart.
TEST(ReadSettings, NumbersAreWholeNumbersOrAbsent) {
  const SettingsMap settings = {{"a", " 15 "}, {"b", "-3"}, {"c", "+7"}, {"d", "1.5"}, {"e", ""},
                                {"f", "x"}};
  EXPECT_EQ(_number(settings, "a"), 15);
  EXPECT_EQ(_number(settings, "b"), -3);
  EXPECT_EQ(_number(settings, "c"), 7);
  for (const char* key : {"d", "e", "f", "missing"}) EXPECT_FALSE(_number(settings, key)) << key;
}

// Names are found in any case, also where the system itself tells cases apart. Unset or unclosed
// variables stay as written, and a doubled sign gives a single one. Single quotes keep their
// content from being expanded; an unclosed quote does so for the rest of the text.
TEST(ExpandEnvironment, WindowsRules) {
  EnvVar profile("USERPROFILE", "/home/anna");
  EnvVar other("LW_TEST_VAR", "v");
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"%USERPROFILE%\\Logs", "/home/anna\\Logs"},
      {"%userprofile%\\Logs", "/home/anna\\Logs"},
      {"$lw_test_var/x", "v/x"},
      {"${LW_TEST_VAR}/x", "v/x"},
      {"%NOT_SET_AT_ALL%/x", "%NOT_SET_AT_ALL%/x"},
      {"$NOT_SET_AT_ALL/x", "$NOT_SET_AT_ALL/x"},
      {"${NOT_SET_AT_ALL}", "${NOT_SET_AT_ALL}"},
      {"100%% $$", "100% $"},
      {"'%LW_TEST_VAR%' %LW_TEST_VAR%", "'%LW_TEST_VAR%' v"},
      {"'unclosed %LW_TEST_VAR%", "'unclosed %LW_TEST_VAR%"},
      {"a%unclosed", "a%unclosed"},
      {"${unclosed", "${unclosed"},
      {"$", "$"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_environment(c.in), c.out) << c.in;
}

// The home folder is moved into the temporary folder, so the default folders of whoever runs the
// tests do not mix into the results.
class Candidates : public ::testing::Test {
 protected:
  // The home folder as the program reads it on each system.
#ifdef _WIN32
  Candidates() : home_("USERPROFILE", (dir / "home").string()) {}
#else
  Candidates() : home_("HOME", (dir / "home").string()) {}
#endif
  fs::path local() const { return dir / "local"; }
  fs::path settings_root() const { return local() / std::string(MONITOR_SETTINGS_ROOT_NAME); }
  void config(const std::string& relative, const std::string& folder, double mtime,
              const std::string& extra = "") {
    const fs::path path = settings_root() / relative / "user.config";
    write_bytes(path, config_xml(setting("LogFileFolder", folder) + extra));
    // Must follow the write, which would otherwise set the time to now.
    testing::set_mtime(path, mtime);
  }
  void log(const fs::path& folder, const std::string& name, double mtime) {
    write_bytes(folder / name, "x");
    testing::set_mtime(folder / name, mtime);
  }
  // Has to be declared before home_: members are initialised in this order, and home_ is built
  // from a path in dir.
  TempDir dir;
  EnvVar home_;
};

// Both default folders are offered although neither was created, so detection has an answer even
// on an empty system.
TEST_F(Candidates, NothingAnywhereGivesTheDocumentsFolder) {
  const auto all = find_source_candidates(local());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].folder, dir / "home" / "Documents");
  EXPECT_EQ(all[1].folder, dir / "home" / "OneDrive" / "Dokumente");
  EXPECT_EQ(detect_log_folder(local()).folder, dir / "home" / "Documents");
  EXPECT_FALSE(all[0].config_file);
  EXPECT_EQ(all[0].log_count, 0);
}

TEST_F(Candidates, SameFolderInOtherCaseKeepsTheNewerSettingsFile) {
  const fs::path logs = dir / "Logs";
  config("a/1.0", logs.string(), 1000, setting("LogMinLength", "30"));
  config("b/2.0", (dir / "LOGS").string(), 2000, setting("LogMinLength", "45") +
                                                     setting("TestInterval", "5") +
                                                     setting("PingResponseWaitTime", "900"));
  // The newest settings file of the three, but its folder is blank after trimming. It adds no
  // candidate: the three are LOGS and the two defaults.
  config("c", "   ", 3000);
  const auto all = find_source_candidates(local());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].folder, dir / "LOGS");
  EXPECT_EQ(all[0].minimum_failure_seconds, 45);
  EXPECT_EQ(all[0].test_interval_seconds, 5);
  EXPECT_EQ(all[0].ping_wait_ms, 900);
  EXPECT_EQ(all[0].config_modified, 2000.0);
  EXPECT_EQ(all[0].settings.size(), 4u);
}

// Documents with one log at 9000 comes before three logs of which the newest is 5002. Among
// folders without logs, one named by a settings file precedes a bare default; its time of 99999
// does not lift it above folders with logs.
TEST_F(Candidates, NewestLogFileWinsWhateverTheCount) {
  const fs::path named = dir / "named";
  log(named, "Linkwacht Log 1.txt", 5000);
  log(named, "Linkwacht Log 2.txt", 5001);
  log(named, "Linkwacht Log 3.txt", 5002);
  log(dir / "home" / "Documents", "Linkwacht Log x.txt", 9000);
  config("m", named.string(), 100);
  config("n", (dir / "empty-but-newer-config").string(), 99999);
  const auto all = find_source_candidates(local());
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].folder, dir / "home" / "Documents");
  EXPECT_EQ(all[1].folder, named);
  EXPECT_EQ(all[1].log_count, 3);
  EXPECT_EQ(all[1].newest_log_modified, 5002.0);
  EXPECT_EQ(all[2].folder, dir / "empty-but-newer-config");
  EXPECT_EQ(all[3].folder, dir / "home" / "OneDrive" / "Dokumente");
}

TEST_F(Candidates, EnvironmentInTheFolderAndLookupByFolder) {
  EnvVar profile("USERPROFILE", dir.path().string());
  config("x", "%UserProfile%/Monitor Logs", 100, setting("LogMinLength", "20"));
  const auto all = find_source_candidates(local());
  EXPECT_EQ(all[0].folder, fs::path(dir.path().string() + "/Monitor Logs"));
  // The lookup removes the ".." and ignores case, so another spelling still finds the settings. A
  // folder no candidate names gives nothing, not the nearest match.
  const auto found = find_source_candidate_for_folder(dir / "x" / ".." / "MONITOR LOGS", local());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->minimum_failure_seconds, 20);
  EXPECT_FALSE(find_source_candidate_for_folder(dir / "elsewhere", local()));
}

TEST_F(Candidates, ProfileAndFolderNamedBeyondAsciiStayWhole) {
  // A German user's profile folder, and a log folder in another script:
  // neither may pass through the ANSI code page on its way to a path.
  const std::string profile = path_text(dir.path()) + "/Jürgen Łódź";
  EnvVar variable("USERPROFILE", profile);
  config("x", "%UserProfile%/Protokolle 日本", 100);
  const auto all = find_source_candidates(local());
  ASSERT_FALSE(all.empty());
  // Built from UTF-8 explicitly, since on Windows a path made from a plain string would be read in
  // the ANSI code page.
  EXPECT_EQ(all[0].folder, path_from_utf8(profile + "/Protokolle 日本"));
}

TEST_F(Candidates, TrailingSeparatorNamesTheSameFolder) {
  // Existing or not, a folder written with a closing separator is that folder.
  const fs::path missing = dir / "gone" / "Logs";
  // As paths the two differ: a closing separator adds an empty last element, so the comparison
  // holds only if it was removed.
  EXPECT_EQ(absolute_resolved(missing.string() + "/"), missing);
  EXPECT_EQ(absolute_resolved(dir.path().string() + "/"), dir.path());
  config("t", missing.string(), 100, setting("LogMinLength", "25"));
  const auto found = find_source_candidate_for_folder(missing.string() + "/", local());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->minimum_failure_seconds, 25);
}

}  // namespace
}  // namespace linkwacht
