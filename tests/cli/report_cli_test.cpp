// `--report` as a user runs it, the PDF read back with poppler's tools
// (pdftotext, pdfinfo, pdffonts), which know nothing of how it was written.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "run_process.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using testing::ProcessResult;
using testing::TempDir;
using testing::write_bytes;
namespace fs = std::filesystem;

// One session with one provider outage; 2 of 8 hours are not monitored.
const char* const kOneOutage =
    "01.03.2024 10:00:00 Log Start\r\n"
    "Test Interval (seconds): 60\r\n"
    "01.03.2024 10:15:00 0:00:45\r\n"
    "LAN OK - 192.168.178.1 responded in 3 ms\r\n"
    "Failure Count 1\r\n"
    "01.03.2024 12:00:00 Log End\r\n";
const char* const kLater =
    "01.03.2024 14:00:00 Log Start\r\n"
    "01.03.2024 18:00:00 Log End\r\n";

class Report : public ::testing::Test {
 protected:
  Report() { fs::create_directories(dir / "home"); }
  ProcessResult run(std::vector<std::string> args) {
    args.insert(args.begin(), LINKWACHT_EXE);
    return testing::run_process(args, {"HOME=" + (dir / "home").string(),
                                       "LOCALAPPDATA=" + (dir / "local").string(), "TZ=UTC",
                                       "LINKWACHT_TEST_NOW=2024-03-02T09:00:00"});
  }
  // Output of a poppler tool on `pdf`.
  static std::string tool(const std::string& name, const fs::path& pdf, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {"/usr/bin/" + name};
    // Keep each table row on one line of the text.
    if (name == "pdftotext") argv.push_back("-layout");
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(pdf.string());
    if (name == "pdftotext") argv.push_back("-");
    const ProcessResult r = testing::run_process(argv);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    return r.out;
  }
  static int pages(const fs::path& pdf) {
    std::smatch m;
    const std::string info = tool("pdfinfo", pdf);
    return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
  }
  // Every line of pdffonts after its two header lines says "emb yes".
  static void expect_fonts_embedded(const fs::path& pdf) {
    const std::string fonts = tool("pdffonts", pdf);
    std::istringstream lines(fonts);
    std::string line;
    int count = 0;
    for (int i = 0; std::getline(lines, line); ++i) {
      if (i < 2 || line.empty()) continue;
      ++count;
      EXPECT_NE(line.find("DejaVu"), std::string::npos) << line;
      EXPECT_TRUE(std::regex_search(line, std::regex(R"(\s+yes\s+yes\s+yes\s+\d+\s+\d+\s*$)"))) << line;
    }
    EXPECT_GE(count, 2) << fonts;
  }
  TempDir dir;
};

// Columns are separated by runs of blanks; compare with single blanks.
std::string squeezed(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

std::string trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(' ');
  return begin == std::string::npos ? "" : text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

TEST_F(Report, OneOutageFolderShowsEveryFigureTheOutageAndTheChecksum) {
  write_bytes(dir / "logs" / "Linkwacht Log 1.txt", kOneOutage);
  write_bytes(dir / "logs" / "Linkwacht Log 2.txt", kLater);
  const fs::path pdf = dir / "out" / "bericht.pdf";
  const ProcessResult r = run({"--source", (dir / "logs").string(), "--report", pdf.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, pdf.string() + "\n");
  EXPECT_EQ(r.err, "");

  const std::string text = squeezed(tool("pdftotext", pdf));
  for (const char* expected : {
           // title block
           "Bericht zur Internetverbindung", "Linkwacht Vizazerova 1.2.2 (Build 20260726.6)",
           "02.03.2024 09:00:00 (UTC+00:00)", "Zeitraum alle Daten · Ursache Alle Ursachen · Mindestdauer 0 s",
           // the six cards' values as the overview writes them: 6 h monitored, 45 s down
           "99,79167 %", "75,00 %", "45 s", "6 h 00 min", "Provider 1 · LAN 0",
           "2 h 00 min",  // not monitored
           // assessment and suggestions
           "75,00 % des Zeitraums überwacht. 1 Ausfall verursachte zusammen 45 s Ausfallzeit.",
           "• Monitorlücken und Autostart prüfen.",
           "• Provider-Ausfälle nach Monat und Uhrzeit vergleichen.",
           // the outage day and the outage row
           "01.03.2024 1 0:00:45 1 0 6:00:00 nein",
           "1 01.03.2024 10:15:00 10:15:45 0:00:45 Internet/Provider 192.168.178.1 · 3 ms Linkwacht Log 1.txt",
           // the gap between the two sessions, longer than the 60-second test interval
           "1 01.03.2024 12:00:00 01.03.2024 14:00:00 2:00:00",
           // the logged settings
           "Test Interval (seconds) 60",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n---\n" << text;
  }
  for (const char* name : {"Linkwacht Log 1.txt", "Linkwacht Log 2.txt"}) {
    const ProcessResult sum = testing::run_process({"/usr/bin/sha256sum", (dir / "logs" / name).string()});
    ASSERT_EQ(sum.status, 0);
    const std::string hash = sum.out.substr(0, 64);
    EXPECT_NE(text.find("SHA-256 " + hash), std::string::npos) << name;
    EXPECT_NE(text.find(std::to_string(fs::file_size(dir / "logs" / name))), std::string::npos);
  }
  EXPECT_NE(tool("pdfinfo", pdf).find("(A4)"), std::string::npos);
  expect_fonts_embedded(pdf);
  // Page numbers are the only text at the foot of each page.
  const int n = pages(pdf);
  EXPECT_GE(n, 3);
  for (int page = 1; page <= n; ++page) {
    const std::string foot = tool("pdftotext", pdf,
                                  {"-f", std::to_string(page), "-l", std::to_string(page), "-y", "790",
                                   "-H", "52", "-W", "596", "-x", "0"});
    EXPECT_EQ(trimmed(squeezed(foot)), "Seite " + std::to_string(page) + " von " + std::to_string(n))
        << "page " << page;
  }
}

TEST_F(Report, EmptyFolderGivesAReportThatSaysSo) {
  fs::create_directories(dir / "empty");
  const fs::path pdf = dir / "leer.pdf";
  const ProcessResult r = run({"--source", (dir / "empty").string(), "--report", pdf.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = squeezed(tool("pdftotext", pdf));
  for (const char* expected :
       {"Für den gewählten Zeitraum liegen keine überwachten Zeiten vor.", "Keine Ausfälle im Filter.",
        "Keine LinkwachtMonitor-Protokolle gefunden", "Keine Protokolldatei gelesen.",
        "Keine Überwachungsdaten im gewählten Zeitraum", "Kein auswertbarer Zeitraum"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n---\n" << text;
  EXPECT_EQ(text.find("SHA-256 "), std::string::npos);
  expect_fonts_embedded(pdf);
}

TEST_F(Report, ManyOutagesBreakAcrossPagesWithTheHeaderRepeated) {
  // 1,200 outages over 30 daily files: every row and every checksum must appear.
  std::vector<std::string> rows;
  for (int day = 1; day <= 30; ++day) {
    std::string log;
    char line[96];
    std::snprintf(line, sizeof line, "%02d.04.2024 00:00:00 Log Start\r\n", day);
    log += line;
    for (int i = 0; i < 40; ++i) {
      std::snprintf(line, sizeof line, "%02d.04.2024 %02d:%02d:07 0:00:%02d\r\n", day, i / 2, (i % 2) * 30, 10 + i);
      log += line;
      log += i % 3 == 0 ? "LAN Failed - No router response\r\n" : "LAN OK - 10.0.0.1 responded in 4 ms\r\n";
    }
    std::snprintf(line, sizeof line, "%02d.04.2024 23:59:00 Log End\r\n", day);
    log += line;
    write_bytes(dir / "many" / ("Linkwacht Log " + std::to_string(100 + day) + ".txt"), log);
  }
  const fs::path pdf = dir / "viele.pdf";
  ProcessResult r = run({"--source", (dir / "many").string(), "--report", pdf.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = squeezed(tool("pdftotext", pdf));
  int number = 0;
  for (int day = 1; day <= 30; ++day)
    for (int i = 0; i < 40; ++i) {
      char row[160];
      std::snprintf(row, sizeof row, " %d %02d.04.2024 %02d:%02d:07 %02d:%02d:%02d 0:00:%02d %s", ++number, day,
                    i / 2, (i % 2) * 30, i / 2, (i % 2) * 30, 7 + 10 + i, 10 + i,
                    i % 3 == 0 ? "Lokales Netzwerk keine Antwort" : "Internet/Provider 10.0.0.1 · 4 ms");
      ASSERT_NE(text.find(row), std::string::npos) << row;
    }
  const int n = pages(pdf);
  EXPECT_GT(n, 20);
  // The outage table's header stands on every page the table spans.
  int headers = 0;
  for (int page = 1; page <= n; ++page) {
    const std::string page_text =
        squeezed(tool("pdftotext", pdf, {"-f", std::to_string(page), "-l", std::to_string(page)}));
    if (page_text.find("Nr. Beginn Ende Dauer Ursache Routerantwort Datei") != std::string::npos) ++headers;
  }
  EXPECT_GE(headers, 20);
  for (int day = 1; day <= 30; ++day) {
    const fs::path file = dir / "many" / ("Linkwacht Log " + std::to_string(100 + day) + ".txt");
    const ProcessResult sum = testing::run_process({"/usr/bin/sha256sum", file.string()});
    EXPECT_NE(text.find("SHA-256 " + sum.out.substr(0, 64)), std::string::npos) << file;
  }

  // The filter options narrow the same folder: one day, LAN only.
  const fs::path lan = dir / "lan.pdf";
  r = run({"--source", (dir / "many").string(), "--rep", lan.string(), "--from", "2.4.2024", "--to=02.04.2024",
           "--cause", "lan", "--min", "20"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string lan_text = squeezed(tool("pdftotext", lan));
  EXPECT_NE(lan_text.find("Zeitraum 02.04.2024 bis 02.04.2024 · Ursache Lokales Netzwerk · Mindestdauer 20 s"),
            std::string::npos);
  // LAN outages are every third, of at least 20 s: i = 12, 15, ..., 39 gives 10.
  EXPECT_NE(lan_text.find("02.04.2024 10 0:05:55 0 10 23:59:00 nein"), std::string::npos) << lan_text;
  EXPECT_EQ(lan_text.find("Internet/Provider 10.0.0.1"), std::string::npos);
}

TEST_F(Report, BadOptionsGetGermanMessagesAndStatusTwo) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--report", "x.pdf", "--from", "31.02.2024"}, "ungültiges Datum für --from: '31.02.2024'"},
      {{"--report", "x.pdf", "--to", "2024-03-01"}, "ungültiges Datum für --to: '2024-03-01'"},
      {{"--report", "x.pdf", "--from", "1.3.24"}, "ungültiges Datum für --from"},
      {{"--report", "x.pdf", "--cause", "wlan"}, "ungültige Ursache für --cause: 'wlan' (möglich: all, provider, lan, unknown)"},
      {{"--report", "x.pdf", "--min-duration", "-5"}, "ungültige Dauer für --min-duration: '-5'"},
      {{"--report", "x.pdf", "--min-duration", "1.5"}, "ungültige Dauer für --min-duration"},
      {{"--report", "x.pdf", "--from", "10.03.2024", "--to", "01.03.2024"}, "Das Startdatum liegt nach dem Enddatum."},
      {{"--from", "01.03.2024"}, "--from gilt nur zusammen mit --report"},
      {{"--cause", "lan", "--diagnose"}, "--cause gilt nur zusammen mit --report"},
      {{"--report", "x.pdf", "--diagnose"}, "--report lässt sich nicht mit --diagnose verbinden"},
      {{"--report"}, "Option --report erwartet einen Wert"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_TRUE(r.err.starts_with("Aufruf: LinkwachtRidezivaza")) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists("x.pdf"));
}

TEST_F(Report, HelpNamesTheReportOptions) {
  const ProcessResult r = run({"-h"});
  ASSERT_EQ(r.status, 0);
  for (const char* expected : {"--report DATEI.pdf", "--from TT.MM.JJJJ", "--to TT.MM.JJJJ",
                               "--cause {all,provider,lan,unknown}", "--min-duration SEKUNDEN"})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected;
}

TEST_F(Report, AFailedWriteLeavesTheDestinationAsItWasAndNoTemporaryFile) {
  write_bytes(dir / "logs" / "Linkwacht Log 1.txt", kOneOutage);
  // A folder in the report's place: the final rename fails even for root.
  const fs::path taken = dir / "out" / "bericht.pdf";
  write_bytes(taken / "inside.txt", "keep");
  const ProcessResult r = run({"--source", (dir / "logs").string(), "--report", taken.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Bericht konnte nicht geschrieben werden"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(testing::read_bytes(taken / "inside.txt"), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace linkwacht
