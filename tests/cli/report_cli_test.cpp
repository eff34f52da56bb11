// `--report` as a user runs it, the PDF read back with poppler's tools
// (pdftotext, pdfinfo, pdffonts), which know nothing of how it was written.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "host_tool.h"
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
// Starts two hours after the session in kOneOutage ends at 12:00, so reading both gives 2 h + 4 h
// = 6 h monitored within the 8 h from 10:00 to 18:00, with one gap between them.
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
    std::vector<testing::HostArg> argv = {"/usr/bin/" + name};
    // Keep each table row on one line of the text.
    if (name == "pdftotext") argv.push_back("-layout");
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(pdf);
    if (name == "pdftotext") argv.push_back("-");
    const ProcessResult r = testing::run_host_tool(argv);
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
  // The class \s also covers line ends and the form feeds between pages, so the whole document
  // becomes one line and an expected sentence is found even where the layout wrapped it.
  return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

// Strips blanks only, which is enough after squeezed() has turned other white space into blanks.
// For " Seite 1 von 3 " the first and last other characters are at 1 and 13, so 13 - 1 + 1 = 13
// characters stay. Text that is empty or all blanks gives "" instead of a substr from npos, which
// would throw.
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
           "01.03.2024 1 0:00:45 1 0 6:00:00 25,0 % nein",
           // (the file by its number in the list of files)
           "1 01.03.2024 10:15:00 10:15:45 0:00:45 Internet/Provider 192.168.178.1 · 3 ms 1 ",
           // the gap between the two sessions, longer than the 60-second test interval
           "1 01.03.2024 12:00:00 01.03.2024 14:00:00 2:00:00",
           // the logged settings
           "Test Interval (seconds) 60",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n---\n" << text;
  }
  for (const char* name : {"Linkwacht Log 1.txt", "Linkwacht Log 2.txt"}) {
    const ProcessResult sum = testing::run_host_tool({"/usr/bin/sha256sum", (dir / "logs" / name)});
    ASSERT_EQ(sum.status, 0);
    const std::string hash = sum.out.substr(0, 64);
    EXPECT_NE(text.find("SHA-256 " + hash), std::string::npos) << name;
    EXPECT_NE(text.find(std::to_string(fs::file_size(dir / "logs" / name))), std::string::npos);
  }
  EXPECT_NE(tool("pdfinfo", pdf).find("(A4)"), std::string::npos);
  expect_fonts_embedded(pdf);
  // The combined checksum: SHA-256 over "name<TAB>size<TAB>sha256<LF>" of
  // the listed files, recomputed here with sha256sum; on page 1 and, with
  // the page number, as the only text at the foot of each page.
  std::string lines;
  for (const char* name : {"Linkwacht Log 1.txt", "Linkwacht Log 2.txt"}) {
    const ProcessResult sum = testing::run_host_tool({"/usr/bin/sha256sum", (dir / "logs" / name)});
    lines += std::string(name) + "\t" + std::to_string(fs::file_size(dir / "logs" / name)) + "\t" +
             sum.out.substr(0, 64) + "\n";
  }
  write_bytes(dir / "list.txt", lines);
  const std::string combined =
      testing::run_host_tool({"/usr/bin/sha256sum", (dir / "list.txt")}).out.substr(0, 64);
  const std::string first_page = squeezed(tool("pdftotext", pdf, {"-f", "1", "-l", "1"}));
  EXPECT_NE(first_page.find("Prüfsumme SHA-256 " + combined), std::string::npos) << first_page;
  EXPECT_NE(first_page.find("Alle Zeiten sind die Ortszeit des PCs"), std::string::npos);
  const int n = pages(pdf);
  EXPECT_GE(n, 3);
  for (int page = 1; page <= n; ++page) {
    const std::string foot = tool("pdftotext", pdf,
                                  {"-f", std::to_string(page), "-l", std::to_string(page), "-y", "790",
                                   "-H", "52", "-W", "596", "-x", "0"});
    EXPECT_EQ(trimmed(squeezed(foot)), "Prüfsumme der Protokolldateien (SHA-256) " + combined + " Seite " +
                                           std::to_string(page) + " von " + std::to_string(n))
        << "page " << page;
  }
  // The checksum file beside the report verifies it.
  EXPECT_EQ(testing::read_bytes(dir / "out" / "bericht.pdf.sha256"),
            testing::run_host_tool({"/usr/bin/sha256sum", pdf}).out.substr(0, 64) + "  bericht.pdf\n");
  const ProcessResult check = testing::run_host_tool({"/usr/bin/sha256sum", "-c", "bericht.pdf.sha256"}, dir / "out");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(check.out, "bericht.pdf: OK\n");
}

// A running monitor writes on between the load and the report: the report
// carries the checksum and size of the bytes that were counted, and says
// beside the file that it has changed since; the report's own checksum file
// still verifies it.
TEST_F(Report, ALogThatGrowsAfterTheLoadKeepsTheChecksumOfTheBytesRead) {
  const fs::path log = dir / "logs" / "Linkwacht Log 1.txt";
  write_bytes(log, kOneOutage);
  write_bytes(dir / "logs" / "Linkwacht Log 2.txt", kLater);
  const std::string read_hash = testing::run_host_tool({"/usr/bin/sha256sum", log}).out.substr(0, 64);
  const std::uintmax_t read_size = fs::file_size(log);
  const fs::path pdf = dir / "out" / "BERICHT.pdf";
  std::vector<std::string> args = {LINKWACHT_EXE, "--source", (dir / "logs").string(), "--report", pdf.string()};
  const ProcessResult r = testing::run_process(
      args, {"HOME=" + (dir / "home").string(), "LOCALAPPDATA=" + (dir / "local").string(), "TZ=UTC",
             "LINKWACHT_TEST_NOW=2024-03-02T09:00:00", "LINKWACHT_TEST_GROW_AFTER_LOAD=" + log.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GT(fs::file_size(log), read_size);  // the hook did grow it
  const std::string text = squeezed(tool("pdftotext", pdf));
  EXPECT_NE(text.find("SHA-256 " + read_hash + " · seit dem Einlesen auf dem Datenträger geändert"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("1 Datei hat sich seit dem Einlesen geändert."), std::string::npos);
  EXPECT_NE(text.find("Linkwacht Log 1.txt " + std::to_string(read_size)), std::string::npos);
  // The unchanged file carries no remark.
  const std::string other_hash =
      testing::run_host_tool({"/usr/bin/sha256sum", (dir / "logs" / "Linkwacht Log 2.txt")}).out.substr(0, 64);
  EXPECT_EQ(text.find("SHA-256 " + other_hash + " · seit"), std::string::npos);
  EXPECT_NE(text.find("SHA-256 " + other_hash), std::string::npos);
  const ProcessResult check = testing::run_host_tool({"/usr/bin/sha256sum", "-c", "BERICHT.pdf.sha256"}, dir / "out");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(check.out, "BERICHT.pdf: OK\n");
}

// The short form for printing: every figure, no list of the outages and no
// checksum per file, but the combined checksum; the full form is the default.
TEST_F(Report, TheShortFormLeavesOutTheOutageListAndTheFileChecksums) {
  write_bytes(dir / "logs" / "Linkwacht Log 1.txt", kOneOutage);
  const fs::path full = dir / "out" / "voll.pdf", brief = dir / "out" / "kurz.pdf";
  ASSERT_EQ(run({"--source", (dir / "logs").string(), "--report", full.string()}).status, 0);
  // (Abbreviated as any long option may be.)
  ASSERT_EQ(run({"--source", (dir / "logs").string(), "--report", brief.string(), "--report-f", "kurz"}).status,
            0);
  const std::string hash =
      testing::run_host_tool({"/usr/bin/sha256sum", (dir / "logs" / "Linkwacht Log 1.txt")}).out.substr(0, 64);
  const std::string outage_row = "1 01.03.2024 10:15:00 10:15:45 0:00:45 Internet/Provider";
  const std::string full_text = squeezed(tool("pdftotext", full));
  EXPECT_NE(full_text.find(outage_row), std::string::npos);
  EXPECT_NE(full_text.find("SHA-256 " + hash), std::string::npos);
  EXPECT_NE(full_text.find("Form Vollständig"), std::string::npos);
  const std::string text = squeezed(tool("pdftotext", brief));
  EXPECT_EQ(text.find(outage_row), std::string::npos) << text;
  EXPECT_EQ(text.find(hash), std::string::npos);
  EXPECT_NE(text.find("Kurzform: die Liste der 1 Ausfälle im Filter steht in der vollständigen Fassung"),
            std::string::npos);
  EXPECT_NE(text.find("Kurzform: die Prüfsummen der 1 Dateien stehen"), std::string::npos);
  EXPECT_NE(text.find("Prüfsumme über die Liste (SHA-256): "), std::string::npos);
  EXPECT_NE(text.find("Kennzahlen und wie sie gezählt wurden"), std::string::npos);  // the figures stay
  EXPECT_TRUE(fs::exists(dir / "out" / "kurz.pdf.sha256"));
}

// A filtered report lists the checksums of the files that touch its period
// and counts the others.
TEST_F(Report, AFilteredReportListsTheFilesOfItsPeriod) {
  write_bytes(dir / "logs" / "Linkwacht Log 1.txt", kOneOutage);
  write_bytes(dir / "logs" / "Linkwacht Log 3.txt",
              "05.03.2024 10:00:00 Log Start\r\n05.03.2024 11:00:00 Log End\r\n");
  const fs::path pdf = dir / "out" / "b.pdf";
  ASSERT_EQ(run({"--source", (dir / "logs").string(), "--report", pdf.string(), "--from", "05.03.2024"}).status, 0);
  const std::string text = squeezed(tool("pdftotext", pdf));
  const auto hash = [&](const char* name) {
    return testing::run_host_tool({"/usr/bin/sha256sum", (dir / "logs" / name)}).out.substr(0, 64);
  };
  EXPECT_NE(text.find("SHA-256 " + hash("Linkwacht Log 3.txt")), std::string::npos) << text;
  EXPECT_EQ(text.find(hash("Linkwacht Log 1.txt")), std::string::npos);
  EXPECT_NE(text.find("Aufgeführt sind die 1 Dateien, deren Sitzungen oder Ausfälle den Zeitraum berühren; 1 "
                      "weitere Dateien wurden gelesen."),
            std::string::npos);
}

// Texts Pango and Cairo reject, in a ping target and in a file name, are
// drawn as U+FFFD; the report is written.
TEST_F(Report, CharactersPangoRejectsAreDrawnAsReplacementCharacters) {
#ifdef _WIN32
  // (Windows allows no control character in a file name.)
  const std::string odd = "Linkwacht Log x\xEF\xBF\xBEy\xEF\xBF\xBFz.txt";  // U+FFFE, U+FFFF
  const std::string odd_drawn = "Linkwacht Log x\xEF\xBF\xBDy\xEF\xBF\xBDz.txt";
#else
  const std::string odd = "Linkwacht Log x\xEF\xBF\xBEy\xEF\xBF\xBFz\x01.txt";  // U+FFFE, U+FFFF, U+0001
  // (The page flow's tables show a control character as a blank.)
  const std::string odd_drawn = "Linkwacht Log x\xEF\xBF\xBDy\xEF\xBF\xBDz .txt";
#endif
  write_bytes(dir / "logs" / fs::path(std::u8string(odd.begin(), odd.end())),
              "01.03.2024 10:00:00 Log Start\r\n"
              "Ping Target 1: host\xEF\xBF\xBEname\xEF\xBF\xBF" "end\r\n"  // U+FFFE, U+FFFF
              "01.03.2024 10:15:00 0:00:45\r\n"
              "01.03.2024 12:00:00 Log End\r\n");
  const fs::path pdf = dir / "out" / "b.pdf";
  const ProcessResult r = run({"--source", (dir / "logs").string(), "--report", pdf.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = tool("pdftotext", pdf);
  EXPECT_NE(text.find("host\xEF\xBF\xBDname\xEF\xBF\xBD" "end"), std::string::npos) << text;
  EXPECT_NE(text.find(odd_drawn), std::string::npos) << text;
  EXPECT_EQ(text.find("\xEF\xBF\xBE"), std::string::npos);
}

// Page 1: the result box with what counts and why the rest does not, the
// monitor's minimum from its settings file against the one its logs
// recorded, and the lines to fill in by hand.
TEST_F(Report, TheFirstPageSaysWhatCountsWhatWasLeftOutAndWhereTheMinimumComesFrom) {
  write_bytes(dir / "logs" / "Linkwacht Log 1.txt",
              "01.03.2024 10:00:00 Log Start\r\n"
              "Log Failure Longer Than (seconds): 30\r\n"
              "01.03.2024 10:15:00 0:00:45\r\nLAN OK - 192.168.178.1 responded in 3 ms\r\n"
              "01.03.2024 10:30:00 0:00:20\r\nLAN Failed - No router response\r\n"
              "01.03.2024 10:45:00 0:01:30\r\nLAN Failed - No router response\r\n"
              "01.03.2024 11:00:00 0:05:00\r\nLAN OK - 192.168.178.1 responded in 3 ms\r\n"
              "01.03.2024 12:00:00 Log End\r\n");
  // 2 March: down for all of its monitored hour.
  write_bytes(dir / "logs" / "Linkwacht Log 2.txt",
              "02.03.2024 10:00:00 Log Start\r\n"
              "02.03.2024 10:00:00 1:00:00\r\nLAN OK - 192.168.178.1 responded in 3 ms\r\n"
              "02.03.2024 11:00:00 Log End\r\n");
  write_bytes(dir / "local" / "Linkwacht" / "LinkwachtMonitor_Url_x" / "4.2.0.0" / "user.config",
              "<configuration><userSettings><s><setting name=\"LogFileFolder\"><value>" + (dir / "logs").string() +
                  "</value></setting><setting name=\"LogMinLength\"><value>120</value></setting></s></userSettings>"
                  "</configuration>");
  const fs::path pdf = dir / "out" / "b.pdf";
  const ProcessResult r = run({"--source", (dir / "logs").string(), "--report", pdf.string(), "--cause", "provider",
                               "--min-duration", "40"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = squeezed(tool("pdftotext", pdf, {"-f", "1", "-l", "1"}));
  for (const char* expected : {
           "Ergebnis Zeitraum alle Daten (beobachtet 01.03.2024 10:00:00 – 02.03.2024 11:00:00)",
           "Überwachte Zeit 3:00:00 von 1 T 01:00:00 des Beobachtungszeitraums, Abdeckung 12,00 %",
           "Verfügbarkeit 63,47222 % der überwachten Zeit",
           "Gezählte Ausfallzeit 1:05:45",
           "Ausfälle Gezählt: 3 von 5 protokollierten Ausfällen im Zeitraum; nicht gezählt, weil 1 ist kürzer als die "
           "Mindestdauer des Filters (40 s) und 1 hat eine andere Ursache als die des Filters (Internet/Provider).",
           "Ganz ausgefallene Tage 1 Tag, an dem die gesamte überwachte Zeit in Ausfällen lag.",
           "Mindestdauer Laut Einstellungsdatei des Monitors (LogMinLength) protokolliert er nur Ausfälle ab 2 min 00 "
           "s; die Protokolle des Zeitraums nennen dagegen 30 s („Log Failure Longer Than“), so lief der Monitor beim "
           "Protokollieren. Der Filter dieses Berichts zählt Ausfälle ab 40 s; 1 protokollierter Ausfall im Zeitraum "
           "ist kürzer und nicht mitgezählt.",
           "Angaben zum Anschluss Von Hand auszufüllen. Kundennummer Anschluss/Adresse Tarif und vereinbarte "
           "Bandbreite Störungsmeldung am / Ticketnummer Ort, Datum, Unterschrift",
       })
    EXPECT_NE(page.find(expected), std::string::npos) << expected << "\n---\n" << page;
}

// One line per outage row however long the file's name: the file by its
// number in the list of files; an end on the next day with its date.
// Numbers of the report's own from 1,000 on carry a thousands separator.
TEST_F(Report, EachOutageRowIsOneLineAndLargeNumbersAreGrouped) {
  const std::string name = "Linkwacht Log " + std::string(60, 'L') + " " + std::string(60, 'M') + ".txt";
  std::string log = "01.03.2024 00:00:00 Log Start\r\nPing Target 1: " + std::string(900, 'p') + "\r\n";
  log += "01.03.2024 23:59:30 0:01:15\r\nLAN OK - 192.168.178.1 responded in 3 ms\r\n";
  log += "02.03.2024 01:00:00 Log End\r\n";
  write_bytes(dir / "logs" / name, log);
  const std::uintmax_t size = fs::file_size(dir / "logs" / name);
  ASSERT_GE(size, 1000u);
  const fs::path pdf = dir / "b.pdf";
  ASSERT_EQ(run({"--source", (dir / "logs").string(), "--report", pdf.string()}).status, 0);
  const std::string layout = tool("pdftotext", pdf);
  std::istringstream lines(layout);
  std::string line;
  bool row = false;
  while (std::getline(lines, line))
    if (squeezed(line).find(" 1 01.03.2024 23:59:30 02.03.2024 00:00:45 0:01:15 Internet/Provider 192.168.178.1 · 3 ms 1") !=
        std::string::npos)
      row = true;
  EXPECT_TRUE(row) << layout;
  const std::string text = squeezed(layout);
  const std::string grouped = std::to_string(size / 1000) + "." + std::to_string(size % 1000 + 1000).substr(1);
  // (The list of files, the legend, gives the whole name, wrapped in its column.)
  EXPECT_NE(text.find(" 1 Linkwacht Log " + grouped + " "), std::string::npos) << grouped << "\n" << text;
  EXPECT_EQ(text.find(" " + std::to_string(size) + " "), std::string::npos);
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
  // No file's checksum; the combined one is that of the empty list.
  EXPECT_EQ(text.find("SHA-256 ") , text.find("SHA-256 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  EXPECT_EQ(text.find("Nr. Datei"), std::string::npos);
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
      ++number;
      // Numbers from 1,000 on with a thousands separator; the file by its number.
      const std::string nr = number < 1000 ? std::to_string(number)
                                           : std::to_string(number / 1000) + "." + std::to_string(number % 1000 + 1000).substr(1);
      std::snprintf(row, sizeof row, " %s %02d.04.2024 %02d:%02d:07 %02d:%02d:%02d 0:00:%02d %s %d ", nr.c_str(), day,
                    i / 2, (i % 2) * 30, i / 2, (i % 2) * 30, 7 + 10 + i, 10 + i,
                    i % 3 == 0 ? "Lokales Netzwerk keine Antwort" : "Internet/Provider 10.0.0.1 · 4 ms", day);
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
    const ProcessResult sum = testing::run_host_tool({"/usr/bin/sha256sum", file});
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
  EXPECT_NE(lan_text.find("02.04.2024 10 0:05:55 0 10 23:59:00 99,9 % nein"), std::string::npos) << lan_text;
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
      {{"--report-form", "kurz"}, "--report-form gilt nur zusammen mit --report"},
      {{"--report", "x.pdf", "--report-form", "lang"}, "ungültige Form für --report-form: 'lang' (möglich: voll, kurz)"},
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
                               "--cause {all,provider,lan,unknown}", "--min-duration SEKUNDEN",
                               "--report-form {voll,kurz}"})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected;
}

TEST_F(Report, AFailedWriteLeavesTheDestinationAsItWasAndNoTemporaryFile) {
  write_bytes(dir / "logs" / "Linkwacht Log 1.txt", kOneOutage);
  // A folder in the report's place: the final rename fails even for root.
  const fs::path taken = dir / "out" / "bericht.pdf";
  write_bytes(taken / "inside.txt", "keep");
  const ProcessResult r = run({"--source", (dir / "logs").string(), "--report", taken.string()});
  EXPECT_EQ(r.status, 1);
  // One sentence naming the report's file and the reason, without a second prefix.
  EXPECT_EQ(r.err, "LinkwachtRidezivaza: Fehler: Der Bericht " + taken.string() +
                       " konnte nicht geschrieben werden: Das Ziel ist keine reguläre Datei, sondern ein Ordner, "
                       "ein Gerät oder eine Pipe, und bleibt unverändert.\n")
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(testing::read_bytes(taken / "inside.txt"), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace linkwacht
