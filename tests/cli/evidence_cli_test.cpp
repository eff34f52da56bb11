// The figures a provider reads, through the command line as a user runs it:
// an outage counts with its part inside the period and inside monitored
// time, and an outage logged in two files counts once.
#include <gtest/gtest.h>

#include <regex>

#include "host_tool.h"
#include "run_process.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using testing::ProcessResult;
using testing::TempDir;
using testing::read_bytes;
using testing::write_bytes;
namespace fs = std::filesystem;

// One session from 2 March 20:00 to 4 March 06:00 with one outage from
// 2 March 22:00 lasting 28 hours.
const char* const kLongOutage =
    "02.03.2024 20:00:00 Log Start\r\n"
    "Test Interval (seconds): 60\r\n"
    "02.03.2024 22:00:00 28:00:00\r\n"
    "LAN OK - 192.168.178.1 responded in 3 ms\r\n"
    "Failure Count 1\r\n"
    "04.03.2024 06:00:00 Log End\r\n";

// Ten hours with two outages of 10 and 5 minutes.
const char* const kDay =
    "01.03.2024 08:00:00 Log Start\r\n"
    "01.03.2024 09:00:00 0:10:00\r\n"
    "LAN OK - 192.168.178.1 responded in 3 ms\r\n"
    "01.03.2024 12:00:00 0:05:00\r\n"
    "LAN Failed\r\n"
    "Failure Count 2\r\n"
    "01.03.2024 18:00:00 Log End\r\n";

class Evidence : public ::testing::Test {
 protected:
  Evidence() { fs::create_directories(dir / "home"); }
  ProcessResult run(std::vector<std::string> args) {
    args.insert(args.begin(), LINKWACHT_EXE);
    return testing::run_process(args, {"HOME=" + (dir / "home").string(),
                                       "LOCALAPPDATA=" + (dir / "local").string(), "TZ=UTC",
                                       "LINKWACHT_TEST_NOW=2024-03-05T09:00:00"});
  }
  std::string report_text(const std::vector<std::string>& extra) {
    const fs::path pdf = dir / "out" / "bericht.pdf";
    std::vector<std::string> args = {"--source", (dir / "logs").string(), "--report", pdf.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProcessResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const ProcessResult text = testing::run_host_tool({"/usr/bin/pdftotext", "-layout", pdf, "-"});
    EXPECT_EQ(text.status, 0) << text.err;
    return std::regex_replace(text.out, std::regex(R"(\s+)"), " ");
  }
  std::string summary_json() {
    const ProcessResult r =
        run({"--source", (dir / "logs").string(), "--export-summary", (dir / "s.json").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return read_bytes(dir / "s.json");
  }
  TempDir dir;
};

TEST_F(Evidence, AnOutageCountsWithThePartInsideThePeriodAndMonitoredTime) {
  write_bytes(dir / "logs" / "Linkwacht Log 1.txt", kLongOutage);
  const struct {
    std::vector<std::string> range;
    std::vector<const char*> expected;
  } cases[] = {
      // No internet for all 24 monitored hours of 3 March.
      {{"--from", "03.03.2024", "--to", "03.03.2024"},
       {"Verfügbarkeit 0,00000 %", "Gesamte Ausfallzeit 1 T 00 h", "Ausfälle 1 ",
        "1 Ausfall zählt nur zum Teil: 14.400 s liegen außerhalb des Zeitraums oder der Monitorlaufzeit.",
        "Beobachtet 03.03.2024 00:00:00 – 03.03.2024 23:59:59",
        "03.03.2024 1 1 T 00:00:00 1 0 1 T 00:00:00 100,0 % ja"}},
      // The outage began two days earlier: 2 of the 6 monitored hours of 4 March.
      {{"--from", "04.03.2024", "--to", "04.03.2024"},
       {"Verfügbarkeit 66,66667 %", "Gesamte Ausfallzeit 2 h 00 min",
        "04.03.2024 1 2:00:00 1 0 6:00:00 25,0 % nein"}},
      // All of it: each day with its share.
      {{},
       {"Verfügbarkeit 17,64706 %", "Gesamte Ausfallzeit 1 T 04 h",
        "02.03.2024 1 2:00:00 1 0 4:00:00 16,7 % nein", "03.03.2024 1 1 T 00:00:00 1 0 1 T 00:00:00 100,0 % ja",
        "04.03.2024 1 2:00:00 1 0 6:00:00 25,0 % nein"}},
  };
  for (const auto& c : cases) {
    const std::string text = report_text(c.range);
    for (const char* expected : c.expected) EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  // The whole folder's summary: 28 of 34 monitored hours.
  const std::string json = summary_json();
  EXPECT_NE(json.find("\"ausfallzeit_sekunden\": 100800,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"ueberwachte_sekunden\": 122400,"), std::string::npos) << json;
}

TEST_F(Evidence, AnOutageLoggedInTwoFilesCountsOnce) {
  write_bytes(dir / "logs" / "Linkwacht Log 1.txt", kDay);
  write_bytes(dir / "logs" / "Linkwacht Log 1 - Kopie.txt", kDay);
  // The copy written a quarter of a second later: files are taken by time
  // before name (by name the copy would come first), to the sub-second.
  testing::set_mtime(dir / "logs" / "Linkwacht Log 1.txt", 1'700'000'000.25);
  testing::set_mtime(dir / "logs" / "Linkwacht Log 1 - Kopie.txt", 1'700'000'000.5);
  const std::string json = summary_json();
  for (const char* expected : {"\"ueberwachte_sekunden\": 36000,", "\"ausfaelle\": 2,",
                               "\"ausfallzeit_sekunden\": 900,", "\"verfuegbarkeit_prozent\": 97.5,",
                               "\"datenhinweise\": 1,"})
    EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
  // The report lists each outage once, from the first file, and names both files in a note.
  const std::string text = report_text({});
  for (const char* expected : {"Verfügbarkeit 97,50000 %", "Gesamte Ausfallzeit 15 min 00 s",
                               "2 Ausfälle in Linkwacht Log 1 - Kopie.txt stehen mit gleichem Beginn und gleicher "
                               "Dauer schon in Linkwacht Log 1.txt und werden nur einmal gezählt.",
                               "Ausfälle 2 ", "01.03.2024 2 0:15:00 1 0 10:00:00 41,7 % nein"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

}  // namespace
}  // namespace linkwacht
