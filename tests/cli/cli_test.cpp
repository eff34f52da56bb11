// The command line as a user runs it: a real process, its output and files.
#include <gtest/gtest.h>

#include <cstdio>
#include <ios>
#include <memory>
#include <new>
#include <system_error>

#include "core/analytics.h"
#include "core/cli.h"
#include "core/parser.h"
#include "foundation/errors.h"
#include "foundation/text.h"
#include "run_process.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using testing::ProcessResult;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;
namespace fs = std::filesystem;

// Runs the built program as a child process against a temporary folder of sample logs and checks
// its exit status, both output streams and the files it leaves. A fixture writes the logs and
// redirects the settings folders before each of its tests, which then add files or arguments of
// their own. Two tests call the library in this process instead: one compares the streamed summary
// with an analysis of the full parse, the other feeds exceptions to the outermost guard. Status 0
// stands for success, 1 for a failure at run time and 2 for wrong options.
const char* const kSession1 =
    "01.03.2024 10:00:00 Log Start\r\n"
    "Ping Target 1: 8.8.8.8\r\n"
    "01.03.2024 10:15:00 0:00:30\r\n"
    "LAN OK - 192.168.178.1 responded in 2 ms\r\n"
    "01.03.2024 11:00:00 0:01:00\r\n"
    "LAN Failed - No router response\r\n"
    "Failure Count 2\r\n"
    "01.03.2024 12:00:00 Log End\r\n";
// The outage here has a duration but no time of its own. Together the two sessions give the
// figures the tests expect: 2 h + 4 h = 21600 s monitored, 30 + 60 + 15 = 105 s down, and 7200 s
// unmonitored between 12:00 and 14:00. Changing either text changes the expected values in several
// tests.
const char* const kSession2 =
    "01.03.2024 14:00:00 Log Start\r\n"
    "0:00:15\r\n"
    "01.03.2024 18:00:00 Log End\r\n";

// The summary file as the tests compare it: on Windows it is written with
// CR LF line ends and names its folder with backslashes, doubled in JSON.
std::string read_text(const fs::path& path) {
  std::string text = read_bytes(path);
#ifdef _WIN32
  // Drops every CR, not just those before an LF, so one expected text serves both platforms.
  std::erase(text, '\r');
#endif
  return text;
}
std::string json_path(const fs::path& path) {
  std::string text = path.string();
#ifdef _WIN32
  // Steps over both backslashes after each insertion: in C:\a the hit at 2 becomes a pair and the
  // search resumes at 4. Advancing by one would find the inserted character again and never end.
  for (std::string::size_type at = 0; (at = text.find('\\', at)) != std::string::npos; at += 2)
    text.insert(at, 1, '\\');
#endif
  return text;
}

// Each test gets a fresh object and so its own folder. The logs are complete before the first run,
// and tests that add a third file change only their own copy.
class Cli : public ::testing::Test {
 protected:
  Cli() {
    write_bytes(logs() / "Linkwacht Log 1.txt", kSession1);
    write_bytes(logs() / "Linkwacht Log 2.txt", kSession2);
    // Fixed, distinct times keep the order of the files by modification time independent of how
    // quickly they were written.
    testing::set_mtime(logs() / "Linkwacht Log 1.txt", 1000);
    testing::set_mtime(logs() / "Linkwacht Log 2.txt", 2000);
    fs::create_directories(dir / "home");
  }
  fs::path logs() const { return dir / "logs"; }
  // Puts the program's path in front of the arguments and points HOME and LOCALAPPDATA into the
  // temporary folder, so that settings of the user running the tests cannot influence the result.
  // Tests that pass relative paths must also pass cwd.
  ProcessResult run(std::vector<std::string> args, const fs::path& cwd = {}) {
    args.insert(args.begin(), LINKWACHT_EXE);
    return testing::run_process(
        args, {"HOME=" + (dir / "home").string(), "LOCALAPPDATA=" + (dir / "local").string()}, cwd);
  }
  TempDir dir;
};

TEST_F(Cli, VersionAndHelp) {
  ProcessResult r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Linkwacht Vizazerova 1.2.2 (Build 20260726.6)\n");
  // Long options may be shortened as long as the prefix is unambiguous; later tests rely on this
  // with --sou and --export.
  r = run({"--vers"});
  EXPECT_EQ(r.out, "Linkwacht Vizazerova 1.2.2 (Build 20260726.6)\n");
  for (const char* help : {"-h", "--help", "--he"}) {
    r = run({help});
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_NE(r.out.find("Grafische und kommandozeilenbasierte Vizazerova der "
                         "Linkwacht-Monitor-Protokolle."),
              std::string::npos);
    EXPECT_NE(r.out.find("Kennzahlen als JSON schreiben und ohne GUI beenden."), std::string::npos);
    EXPECT_NE(r.out.find("DATEI.json"), std::string::npos);
  }
}

TEST_F(Cli, OptionErrorsEndWithStatusTwo) {
  // In order: an unknown option, a stray argument, a missing value, an option where a value is
  // due, a value for a flag that takes none, an unknown short option, and an option name that the
  // preceding -- turns into a plain argument.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--bogus"}, {"positional"}, {"--source"},
                                             {"--export-summary", "--diagnose"}, {"--diagnose=1"},
                                             {"-x"}, {"--", "--diagnose"}}) {
    const ProcessResult r = run(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_TRUE(r.err.starts_with("Aufruf: LinkwachtRidezivaza")) << r.err;
    EXPECT_NE(r.err.find("Fehler: "), std::string::npos);
    // The usage text and the error belong on the error stream alone, so a caller that reads
    // standard output never mistakes them for a result.
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Cli, ExportSummaryWritesTheFileAndPrintsItsAbsolutePath) {
  // Covers several rules in one run: a shortened option with its value attached, another with its
  // value separate, a relative destination resolved against the working directory, and parent
  // folders that do not exist yet.
  const ProcessResult r =
      run({"--sou=" + logs().string(), "--export", "out/nested/summary.json", "--diagnose"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path written = dir / "out" / "nested" / "summary.json";
  // Equality, not a search: although --diagnose is given too, the export wins and nothing but the
  // path is printed.
  EXPECT_EQ(r.out, written.string() + "\n");
  // 6 hours monitored of an 8-hour range, 105 s down.
  const std::string expected =
      "{\n"
      "  \"programm\": \"Linkwacht Vizazerova\",\n"
      "  \"version\": \"1.2.2\",\n"
      "  \"build\": \"20260726.6\",\n"
      "  \"quelle\": \"" + json_path(logs()) + "\",\n"
      "  \"dateien\": 2,\n"
      "  \"sitzungen\": 2,\n"
      "  \"vollstaendige_sitzungen\": 2,\n"
      "  \"ueberwachte_sekunden\": 21600,\n"
      "  \"zeitraum_sekunden\": 28800,\n"
      "  \"nicht_ueberwachte_sekunden\": 7200,\n"
      "  \"monitor_abdeckung_prozent\": 75.0,\n"
      "  \"ausfaelle\": 3,\n"
      "  \"ausfallzeit_sekunden\": 105,\n"
      "  \"verfuegbarkeit_prozent\": 99.51388888888889,\n"
      "  \"laengster_ausfall_sekunden\": 60,\n"
      "  \"erste_beobachtung\": \"2024-03-01T10:00:00\",\n"
      "  \"letzte_beobachtung\": \"2024-03-01T18:00:00\",\n"
      "  \"datenhinweise\": 1,\n"
      "  \"monitor_laeuft\": false\n"
      "}\n";
  // Compared as a whole, which pins key order, indentation and number format as well: 75.0 keeps
  // its decimal, and the availability (21600 - 105) / 21600 is written at full precision.
  EXPECT_EQ(read_text(written), expected);
}

TEST_F(Cli, ValuesMayBeginWithAHyphen) {
  // A folder name with a blank after the hyphen is a value, not an option.
  const fs::path odd = dir / "-alte Logs";
  fs::copy(logs(), odd);
  ProcessResult r = run({"--diagnose", "--source", "-alte Logs"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Logdateien: 2\n"), std::string::npos);
  // An equals sign makes whatever follows the value, even -x, which on its own is rejected as an
  // unknown option. No such folder exists, hence zero log files and still status 0.
  r = run({"--diagnose", "--source=-x"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Logdateien: 0\n"), std::string::npos);
}

// The summary adds the outages up as the parse hands them over, a large file
// piece by piece; its figures must be those of the analysis of the whole
// parse result. The large file is not UTF-8 in its last lines, so its pieces
// are taken back and it comes again, decoded.
TEST_F(Cli, SummaryEqualsTheAnalysisOfTheWholeParse) {
  // This session has no Log End, so its length depends on the time passed in as now.
  std::string large = "02.03.2024 00:00:00 Log Start\r\n";
  for (int i = 0; i < 60000; ++i) {
    char line[64];
    // One outage a second from 00:00:00 to 16:39:59, each lasting at least 1 s because of the 1 +
    // i % 50. Every 97th adds 40 hours, so long outages overlap many later ones and the longest,
    // the mean and the median lie far apart.
    std::snprintf(line, sizeof line, "02.03.2024 %02d:%02d:%02d %d:%02d:%02d\r\n", i / 3600 % 24,
                  i / 60 % 60, i % 60, i % 97 == 0 ? 40 : 0, i % 60, 1 + i % 50);
    large += line;
    large += i % 3 == 0 ? "LAN Failed - No router response\r\n"
                        : "LAN OK - 192.168.178.1 responded in 22 ms\r\n";
  }
  // The byte E4 would open a three-byte UTF-8 sequence, but an r follows, so the text is invalid.
  // It has to stay at the end: placed early, it would be noticed before any piece had been handed
  // over.
  large += "Notiz: M\xE4rz\r\n";
  write_bytes(logs() / "Linkwacht Log 3.txt", large);
  // Guards the premise of the test: at roughly 69 bytes an outage the file comes to about 4 MB. A
  // shorter loop could drop below the size that is read in pieces and the test would pass without
  // exercising them.
  ASSERT_GE(fs::file_size(logs() / "Linkwacht Log 3.txt"), 3u << 20);
  // Both calculations must get the same fixed time, or the open session would differ in length
  // between them.
  const DateTime now = make_datetime(2024, 3, 5);

  const SummaryPayload payload = summary_payload(logs(), now);
  const ParseResult parsed = parse_log_folder(logs());
  const DashboardSummary expected =
      calculate_summary(parsed.sessions, parsed.outages, std::nullopt, std::nullopt, now);
  const DashboardSummary& s = payload.summary;
  // An absolute count as well as the comparison below: two results that lost the same outages
  // would still agree with each other. The 3 are those of the fixture's two sessions.
  EXPECT_EQ(s.outage_count, 60000 + 3);
  EXPECT_EQ(s.outage_count, expected.outage_count);
  EXPECT_EQ(s.total_downtime_seconds, expected.total_downtime_seconds);
  EXPECT_EQ(s.longest_outage_seconds, expected.longest_outage_seconds);
  // The median cannot be kept as a running total; it needs every duration. Like the average it is
  // compared without a tolerance, so the streamed path has to arrive at the identical value.
  EXPECT_EQ(s.median_outage_seconds, expected.median_outage_seconds);
  EXPECT_EQ(s.average_outage_seconds, expected.average_outage_seconds);
  EXPECT_EQ(s.provider_outage_count, expected.provider_outage_count);
  EXPECT_EQ(s.lan_outage_count, expected.lan_outage_count);
  EXPECT_EQ(s.unknown_outage_count, expected.unknown_outage_count);
  EXPECT_EQ(s.availability_percent, expected.availability_percent);
  EXPECT_EQ(s.monitored_seconds, expected.monitored_seconds);
  EXPECT_EQ(s.first_observation, expected.first_observation);
  EXPECT_EQ(s.last_observation, expected.last_observation);
  EXPECT_EQ(payload.dateien, static_cast<std::int64_t>(parsed.files_read.size()));
  EXPECT_EQ(payload.datenhinweise, static_cast<std::int64_t>(parsed.warnings.size()));
}

TEST_F(Cli, DiagnosisHasTenLines) {
  const ProcessResult r = run({"--diagnose", "--source", logs().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The full text is compared, so an added or reordered line fails here. Percentages have six
  // decimals in this output, while the JSON file carries them unrounded.
  EXPECT_EQ(r.out,
            "Quelle: " + logs().string() + "\n"
            "Monitor läuft: nein\n"
            "Logdateien: 2\n"
            "Sitzungen: 2\n"
            "Ausfälle: 3\n"
            "Monitor-Abdeckung: 75.000000 %\n"
            "Nicht überwacht: 7200 s\n"
            "Verfügbarkeit: 99.513889 %\n"
            "Letzte Beobachtung: 01.03.2024 18:00:00\n"
            "Datenhinweise: 1\n");
}

TEST_F(Cli, FolderAndFilesNamedBeyondAsciiAreReadAndWritten) {
  // Umlauts, a Polish letter and CJK: beyond the ANSI code page of a German
  // Windows, and the arguments' UTF-8 must not pass through that code page.
  const fs::path folder = dir.path() / path_from_utf8("Protokolle Müller Łódź 日本");
  fs::create_directories(folder);
  for (const char* name : {"Linkwacht Log 1.txt", "Linkwacht Log 2.txt"})
    fs::copy_file(logs() / name, folder / name, fs::copy_options::overwrite_existing);
  const fs::path summary = dir.path() / path_from_utf8("Übersicht ä 日本.json");
  const ProcessResult r = run({"--source", path_text(folder), "--diagnose"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Quelle: " + path_text(folder) + "\n")) << r.out;
  EXPECT_NE(r.out.find("Logdateien: 2\n"), std::string::npos) << r.out;
  const ProcessResult e = run({"--source", path_text(folder), "--export-summary", path_text(summary)});
  ASSERT_EQ(e.status, 0) << e.err;
  ASSERT_TRUE(fs::exists(summary));
  const std::string json = read_bytes(summary);
  EXPECT_NE(json.find("Protokolle Müller Łódź 日本\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"dateien\": 2,"), std::string::npos) << json;
  const fs::path report = dir.path() / path_from_utf8("Bericht Müller 日本.pdf");
  const ProcessResult p = run({"--source", path_text(folder), "--report", path_text(report)});
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_TRUE(fs::exists(report));
}

// A folder that does not exist is no error but an empty evaluation with one data note. With no
// monitored time there is nothing to divide by, so the percentages become a phrase in the
// diagnosis and null in the file.
TEST_F(Cli, MissingFolderIsEvaluatedAllTheSame) {
  const ProcessResult r = run({"--diagnose", "--source", (dir / "nowhere").string()});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Logdateien: 0\n"), std::string::npos);
  EXPECT_NE(r.out.find("Monitor-Abdeckung: nicht berechenbar\n"), std::string::npos);
  EXPECT_NE(r.out.find("Verfügbarkeit: nicht berechenbar\n"), std::string::npos);
  EXPECT_NE(r.out.find("Letzte Beobachtung: Nicht vorhanden\n"), std::string::npos);
  EXPECT_NE(r.out.find("Datenhinweise: 1\n"), std::string::npos);
  const ProcessResult e = run({"--source", (dir / "nowhere").string(), "--export-summary", "s.json"},
                              dir.path());
  ASSERT_EQ(e.status, 0);
  const std::string json = read_bytes(dir / "s.json");
  EXPECT_NE(json.find("\"monitor_abdeckung_prozent\": null,"), std::string::npos);
  EXPECT_NE(json.find("\"erste_beobachtung\": null,"), std::string::npos);
}

TEST_F(Cli, SummaryStaysUtf8WhenTheFolderNameIsNot) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows-Dateinamen sind UTF-16: ein Name, der kein UTF-8 ist, entsteht dort nicht";
#endif
  // Linux file names are bytes; the summary file still has to be UTF-8 JSON.
  const fs::path odd = dir / "Logs\xFF";
  const ProcessResult r = run({"--source", odd.string(), "--export-summary", "s.json"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string json = read_bytes(dir / "s.json");
  EXPECT_TRUE(is_valid_utf8(json));
  // The byte FF cannot occur in UTF-8 and comes out as the replacement character U+FFFD, whose
  // encoding is EF BF BD.
  EXPECT_NE(json.find("Logs\xEF\xBF\xBD\",\n"), std::string::npos) << json;
}

TEST_F(Cli, DiscoveryFindsTheFolderNamedInTheSettings) {
  // The file lies beneath the LOCALAPPDATA that run() sets. As no --source is given, the folder
  // can only come from the LogFileFolder value in it.
  write_bytes(dir / "local" / "Linkwacht" / "LinkwachtMonitor_Url_x" / "4.2.0.0" / "user.config",
              "<configuration><userSettings><s><setting name=\"LogFileFolder\"><value>" +
                  logs().string() + "</value></setting></s></userSettings></configuration>");
  const ProcessResult r = run({"--diagnose"});
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("Quelle: " + logs().string() + "\n")) << r.out;
}

TEST_F(Cli, OpenSessionGivesMicrosecondsInTheFileOnly) {
  write_bytes(logs() / "Linkwacht Log 3.txt", "01.03.2024 20:00:00 Log Start\r\n");
  testing::set_mtime(logs() / "Linkwacht Log 3.txt", 3000);
  // Repeats the two variables of run(), which takes no further ones, and adds a fixed current
  // time. Without it the end of the open session would move with the clock.
  const std::vector<std::string> env = {"HOME=" + (dir / "home").string(),
                                        "LOCALAPPDATA=" + (dir / "local").string(),
                                        "LINKWACHT_TEST_NOW=2024-03-02T08:30:00.250000"};
  ProcessResult r = testing::run_process(
      {LINKWACHT_EXE, "--source", logs().string(), "--export-summary", "s.json"}, env, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string json = read_text(dir / "s.json");
  EXPECT_NE(json.find("\"letzte_beobachtung\": \"2024-03-02T08:30:00.250000\",\n"), std::string::npos)
      << json;
  // 6 h + 12.5 h monitored; the open session runs until now.
  EXPECT_NE(json.find("\"ueberwachte_sekunden\": 66600,\n"), std::string::npos) << json;
  // The same moment in the diagnosis, where the quarter of a second is left out.
  r = testing::run_process({LINKWACHT_EXE, "--source", logs().string(), "--diagnose"}, env);
  EXPECT_NE(r.out.find("Letzte Beobachtung: 02.03.2024 08:30:00\n"), std::string::npos) << r.out;
}

TEST_F(Cli, FailuresLeaveThePreviousFileAndSayWhy) {
  // The parent of the destination is a file: nothing can be created there.
  write_bytes(dir / "blocker", "x");
  ProcessResult r = run({"--source", logs().string(), "--export-summary", (dir / "blocker" / "s.json").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Fehler: Zusammenfassung konnte nicht geschrieben werden"), std::string::npos);

  // An unreadable log file: no figures that silently leave it out.
  write_bytes(dir / "previous.json", "old");
#ifdef _WIN32
  // (A link into nowhere needs a right a Windows user lacks: the log is held
  // open by a program that shares it with nobody, as a monitor writing it or
  // a virus scanner may.)
  write_bytes(logs() / "Linkwacht Log 9.txt", kSession2);
  // Share mode 0 makes every other attempt to open the file fail while this handle lives. It must
  // therefore outlast both runs below; the pointer closes it when the test ends.
  const std::unique_ptr<void, decltype(&::CloseHandle)> held(
      ::CreateFileW((logs() / "Linkwacht Log 9.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
      &::CloseHandle);
  // CreateFileW reports failure with this value and not with null, so testing the pointer for null
  // would miss it.
  ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
#else
  // The link names itself: its relative target is looked up in its own folder, so opening it runs
  // in a circle and fails, even for root, whom file permissions would not stop.
  fs::create_symlink("Linkwacht Log 9.txt", logs() / "Linkwacht Log 9.txt");
#endif
  r = run({"--source", logs().string(), "--export-summary", (dir / "previous.json").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Protokolldatei konnte nicht gelesen werden"), std::string::npos) << r.err;
  // The earlier export survives unchanged, so the destination is not emptied before the logs have
  // been read.
  EXPECT_EQ(read_bytes(dir / "previous.json"), "old");
  EXPECT_EQ(run({"--source", logs().string(), "--diagnose"}).status, 1);
  // No temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

// The last line of defence: whatever escapes ends with a German line and
// status 1, not with an abort.
TEST(UnexpectedError, EveryKindOfExceptionBecomesAGermanLineAndStatusOne) {
  struct Case {
    std::function<void()> raise;
    std::string text;
  };
  // Both filesystem_error and ios_base::failure derive from system_error, so the guard has to tell
  // them apart before it handles the general case; otherwise their own texts would be lost. The 42
  // stands for anything not derived from std::exception.
  const std::vector<Case> cases = {
      {[] { throw Error(ErrorKind::os_error, "Datei kann nicht gelesen werden: x (Ein-/Ausgabefehler)"); },
       "Datei kann nicht gelesen werden: x (Ein-/Ausgabefehler)"},
      {[] { throw std::bad_alloc(); }, "Nicht genug Arbeitsspeicher"},
      {[] { throw fs::filesystem_error("x", "/nirgends/log", std::make_error_code(std::errc::permission_denied)); },
       "Dateisystemfehler: Zugriff verweigert (" + fs::path("/nirgends/log").make_preferred().string() + ")"},
      {[] { throw std::ios_base::failure("basic_filebuf::underflow error reading the file"); },
       "Ein-/Ausgabefehler beim Lesen oder Schreiben einer Datei"},
      {[] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       "Systemfehler: Systemressourcen vorübergehend erschöpft"},
      {[] { throw 42; }, "Unbekannte Ausnahme"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    // The return 0 is never reached because raise() throws, so a status of 1 can only come from
    // the guard.
    const int status = run_guarded([&] {
      c.raise();
      return 0;
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "LinkwachtRidezivaza: Unerwarteter Fehler: " + c.text + "\n");
  }
  // Without an exception the status passes through unchanged, so 2 for wrong options is not turned
  // into 1.
  EXPECT_EQ(run_guarded([] { return 2; }), 2);
}

}  // namespace
}  // namespace linkwacht
