// `--compensation`, `--fault-report` and `--monthly-fee` as a user runs
// them: the day table on standard output, the stored reports used without
// the options and never changed by them, German messages for bad values, and
// the report's section read back with pdftotext.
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

// Monitored from 1 to 12 March; the line is down from 2 March 20:00 for
// 134 hours (until 8 March 10:00), and on 10 March only the user's own
// network fails, all day.
const char* const kLogs =
    "01.03.2024 00:00:00 Log Start\r\n"
    "Test Interval (seconds): 60\r\n"
    "02.03.2024 20:00:00 134:00:00\r\n"
    "LAN OK - 192.168.178.1 responded in 3 ms\r\n"
    "10.03.2024 00:00:00 24:00:00\r\n"
    "LAN Failed - No router response\r\n"
    "Failure Count 2\r\n"
    "12.03.2024 00:00:00 Log End\r\n";

// What the window stores: one report with ticket and note, and a fee.
const char* const kStored = R"({
  "format": 1,
  "monthly_fee_cents": 10000,
  "reports": [
    {"id": "m1", "received_date": "2024-03-03", "received_time": "08:15", "ticket": "T-0815", "note": "Hotline"}
  ]
}
)";

// Runs of spaces and tabs shrink to one space, so expected rows don't depend on column widths.
// Line breaks are kept, which lets an expected string span several rows and prove that they follow
// each other directly.
std::string squeezed(const std::string& text) { return std::regex_replace(text, std::regex(R"([ \t]+)"), " "); }

// Each test gets its own folder with the log in place and no stored reports; a test that needs
// them writes kStored to store() before it calls run(). The program is started as a separate
// process, so checks rest on exit status, the two output streams and the files left behind.
class Compensation : public ::testing::Test {
 protected:
  // The member dir is already constructed when this body runs, although it is declared at the end
  // of the class.
  Compensation() {
    fs::create_directories(dir / "home");
    write_bytes(dir / "logs" / "Linkwacht Log 1.txt", kLogs);
  }
  // Takes the arguments by value because the program path is put in front of them; callers pass
  // options only.
  ProcessResult run(std::vector<std::string> args) {
    args.insert(args.begin(), LINKWACHT_EXE);
    // HOME and LOCALAPPDATA point into the test folder, which keeps a developer's own stored
    // reports out of the result. The fixed time zone and clock, eight days after the log ends,
    // make the output the same on any day.
    return testing::run_process(args, {"HOME=" + (dir / "home").string(),
                                       "LOCALAPPDATA=" + (dir / "local").string(), "TZ=UTC",
                                       "LINKWACHT_TEST_NOW=2024-03-20T09:00:00"});
  }
  // Must stay in step with the LOCALAPPDATA value set in run(): if the two differ, the tests would
  // write and check a file the program does not use.
  fs::path store() const { return dir / "local" / "NorvikanSoftware" / "LinkwachtRidezivaza" / "stoerungsmeldungen.json"; }
  // The -layout option keeps the cells of a table row on one text line, and squeezed() then
  // removes the padding between them. The status check is an EXPECT because ASSERT macros cannot
  // be used in a function that returns a value.
  std::string pdf_text(const fs::path& pdf) {
    const ProcessResult text = testing::run_host_tool({"/usr/bin/pdftotext", "-layout", pdf, "-"});
    EXPECT_EQ(text.status, 0) << text.err;
    return squeezed(text.out);
  }
  TempDir dir;
};

TEST_F(Compensation, PrintsTheDayTableAndSumOfTheGivenReports) {
  // Covers both spellings, value as a separate argument and after an equals sign, and both report
  // forms, with and without a time. Giving the option twice asks for two reports in one run.
  const ProcessResult r = run({"--source", (dir / "logs").string(), "--compensation", "--fault-report",
                               "02.03.2024 23:59", "--fault-report=07.03.2024", "--monthly-fee", "50,05"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string out = squeezed(r.out);
  // The day of the report is day 0, and amounts start at day 3. Ten percent of 50,05 € is 5,005 €,
  // shown as 5,01 € on days 3 and 4; twenty percent is 10,01 € on day 5. The sum adds the rounded
  // amounts: 5,01 + 5,01 + 10,01 = 20,03 €. The 134 hours split into 4 on 2 March, 24 on each of
  // the five days to 7 March, and 10 on 8 March, where counting ends.
  for (const char* expected : {
           "Logordner: ",
           "Monatsentgelt: 50,05 €\n",
           "Meldung vom 02.03.2024 23:59\n"
           "Datum Tag Einordnung Überwacht Ausfallzeit Abdeckung Gezählt Betrag\n"
           "02.03.2024 0 Eingang der Meldung 24:00:00 4:00:00 100,0 % –\n"
           "03.03.2024 1 Frist zur Entstörung 24:00:00 24:00:00 100,0 % –\n"
           "04.03.2024 2 Frist zur Entstörung 24:00:00 24:00:00 100,0 % –\n"
           "05.03.2024 3 vollständiger Ausfall belegt 24:00:00 24:00:00 100,0 % ja 5,01 €\n"
           "06.03.2024 4 vollständiger Ausfall belegt 24:00:00 24:00:00 100,0 % ja 5,01 €\n"
           "07.03.2024 5 vollständiger Ausfall belegt 24:00:00 24:00:00 100,0 % ja 10,01 €\n"
           "08.03.2024 6 Dienst verfügbar 24:00:00 10:00:00 100,0 % nein\n"
           "Ende der Zählung: erster Tag mit verfügbarem Dienst (08.03.2024).\n"
           "Summe: 3 Tage, 20,03 €\n",
           // The LAN outage of 10 March is no outage of the service.
           "Meldung vom 07.03.2024\n",
           "10.03.2024 3 Dienst verfügbar 24:00:00 0:00:00 100,0 % nein\n"
           "Ende der Zählung: erster Tag mit verfügbarem Dienst (10.03.2024).\n"
           "Summe: 0 Tage, 0,00 €\n",
           "Gesamt über alle Meldungen: 3 Tage, 20,03 €\n",
           "Ausfälle mit der Ursache „Lokales Netzwerk“ zählen nicht",
           "§ 58 Abs. 3 Telekommunikationsgesetz (TKG)",
           "https://www.gesetze-im-internet.de/tkg_2021/__58.html",
           "Diese Aufstellung zählt nur, was die Protokolle zeigen; sie ist keine Rechtsberatung.\n",
       })
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n---\n" << r.out;
  // With a fee given, the wording for a missing fee must not appear.
  EXPECT_EQ(out.find("Ohne Monatsentgelt"), std::string::npos);
  // Given reports are not stored.
  EXPECT_FALSE(fs::exists(store()));
  // Not even the folder may appear, so a run with given values leaves no trace in the user's data.
  EXPECT_FALSE(fs::exists(store().parent_path()));
}

TEST_F(Compensation, UsesTheStoredReportsAndFeeAndLeavesThemAsTheyWere) {
  write_bytes(store(), kStored);
  // The two options replace stored values independently of each other: a given fee leaves the
  // stored report in use, and a given report leaves the stored fee in use. For the report of 3
  // March, days 3 and 4 are 6 and 7 March, and the service is back on day 5. At 100,00 € that is 2
  // x 10,00 €; at a fee of 0 the minimum of 5,00 € a day still gives 10,00 €. A report of 5 March
  // reaches day 3 on 8 March, when service is back, so nothing is counted.
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::vector<const char*> expected;
    std::vector<const char*> absent;
  } cases[] = {
      {"stored", {}, {"Monatsentgelt: 100,00 €\n", "Meldung vom 03.03.2024 08:15 · Ticket T-0815\nNotiz: Hotline\n",
                      "06.03.2024 3 vollständiger Ausfall belegt 24:00:00 24:00:00 100,0 % ja 10,00 €\n",
                      "07.03.2024 4 vollständiger Ausfall belegt 24:00:00 24:00:00 100,0 % ja 10,00 €\n",
                      "Summe: 2 Tage, 20,00 €\n"},
       {"Gesamt über alle"}},
      {"fee given", {"--monthly-fee", "0"}, {"Monatsentgelt: 0,00 €\n", "Ticket T-0815", "Summe: 2 Tage, 10,00 €\n"}, {}},
      {"reports given", {"--fault-report", "05.03.2024"},
       {"Monatsentgelt: 100,00 €\n", "Meldung vom 05.03.2024\n", "08.03.2024 3 Dienst verfügbar",
        "Summe: 0 Tage, 0,00 €\n"},
       {"T-0815"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--source", (dir / "logs").string(), "--compensation"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = squeezed(r.out);
    for (const char* e : c.expected) EXPECT_NE(out.find(e), std::string::npos) << e << "\n---\n" << r.out;
    for (const char* a : c.absent) EXPECT_EQ(out.find(a), std::string::npos) << a;
    // Compared byte for byte after each case, so a mere reformatting of the stored file would fail
    // too, and the next case starts from the same content.
    EXPECT_EQ(read_bytes(store()), kStored);
  }
}

TEST_F(Compensation, ADamagedStoreIsReportedAndLeftAlone) {
  // The first 60 bytes end right after the "reports" key and its colon, so the list is missing and
  // the text is not valid JSON.
  const std::string damaged = std::string(kStored).substr(0, 60);
  write_bytes(store(), damaged);
  const ProcessResult r = run({"--source", (dir / "logs").string(), "--compensation"});
  // Status 1 marks a failure while running, as opposed to 2 for a wrong call. Standard output
  // stays empty, so no partial table can be mistaken for a result.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "LinkwachtRidezivaza: Fehler: Die Datei der Störungsmeldungen " + store().string() +
                       " ist beschädigt (kein gültiges JSON).\n");
  EXPECT_EQ(read_bytes(store()), damaged);
  // Exactly one entry in the folder means that neither a backup nor a temporary file was put
  // beside the damaged one.
  EXPECT_EQ(std::distance(fs::directory_iterator(store().parent_path()), fs::directory_iterator()), 1);
  // With both given, the store is not needed.
  const ProcessResult given = run({"--source", (dir / "logs").string(), "--compensation", "--fault-report",
                                   "02.03.2024", "--monthly-fee", "1"});
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(read_bytes(store()), damaged);
}

TEST_F(Compensation, BadValuesGetAGermanMessageAndStatusTwo) {
  // The first six cases are values that cannot be read, such as a decimal point, a day missing
  // from the calendar or the time 24:00. The others are a missing value and options that do not go
  // together. No case names a log folder with --source, yet the message has to be about the
  // option.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--compensation", "--monthly-fee", "39.99"},
       "ungültiges Monatsentgelt für --monthly-fee: '39.99' (Das Monatsentgelt ist kein Eurobetrag: bitte wie 39,99 "
       "oder 39 eingeben, mit Dezimalkomma und höchstens zwei Nachkommastellen)"},
      {{"--compensation", "--monthly-fee", "-5"},
       "ungültiges Monatsentgelt für --monthly-fee: '-5' (Das Monatsentgelt darf nicht negativ sein)"},
      {{"--compensation", "--monthly-fee=12,345"},
       "ungültiges Monatsentgelt für --monthly-fee: '12,345' (Das Monatsentgelt hat mehr als zwei "
       "Nachkommastellen; bitte auf den Cent genau eingeben)"},
      {{"--compensation", "--fault-report", "31.02.2024"},
       "ungültige Störungsmeldung für --fault-report: '31.02.2024' („31.02.2024“ ist kein Tag des Kalenders; "
       "erwartet TT.MM.JJJJ oder \"TT.MM.JJJJ HH:MM\")"},
      {{"--compensation", "--fault-report", "02.03.2024 24:00"},
       "ungültige Störungsmeldung für --fault-report: '02.03.2024 24:00' („24:00“ ist keine Uhrzeit im Format "
       "HH:MM (00:00 bis 23:59); erwartet TT.MM.JJJJ oder \"TT.MM.JJJJ HH:MM\")"},
      {{"--compensation", "--fault-report", "2024-03-02"},
       "ungültige Störungsmeldung für --fault-report: '2024-03-02' („2024-03-02“ ist kein Datum im Format "
       "TT.MM.JJJJ; erwartet TT.MM.JJJJ oder \"TT.MM.JJJJ HH:MM\")"},
      {{"--compensation", "--fault-report"}, "Option --fault-report erwartet einen Wert"},
      {{"--fault-report", "02.03.2024"}, "--fault-report gilt nur zusammen mit --compensation oder --report"},
      {{"--monthly-fee", "10", "--diagnose"}, "--monthly-fee gilt nur zusammen mit --compensation oder --report"},
      {{"--compensation", "--diagnose"}, "--compensation lässt sich nicht mit --diagnose verbinden"},
      {{"--compensation", "--report", "x.pdf"}, "--compensation lässt sich nicht mit --report verbinden"},
      {{"--compensation", "--from", "01.03.2024"}, "--from gilt nur zusammen mit --report"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The usage text comes first and the specific error last; what stands between them is left
    // open, so the usage text can grow without breaking this test.
    EXPECT_TRUE(r.err.starts_with("Aufruf: LinkwachtRidezivaza")) << r.err;
    EXPECT_TRUE(r.err.ends_with("LinkwachtRidezivaza: Fehler: " + c.message + "\n")) << r.err;
  }
}

TEST_F(Compensation, TheReportShowsTheSectionInBothForms) {
  // The stored report differs from the given one in date, ticket and fee, so a mix-up would show
  // in the text.
  write_bytes(store(), kStored);
  for (const char* form : {"voll", "kurz"}) {
    SCOPED_TRACE(form);
    // The test does not create the "out" folder; the program has to do so for the run to succeed.
    const fs::path pdf = dir / "out" / (std::string(form) + ".pdf");
    const ProcessResult r = run({"--source", (dir / "logs").string(), "--report", pdf.string(), "--report-form", form,
                                 "--fault-report", "02.03.2024 23:59", "--monthly-fee", "50,05"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = pdf_text(pdf);
    // Every string here lies within a single table row or line, so a page break between rows does
    // not matter.
    for (const char* expected : {
             "Störungsmeldungen und Entschädigung",
             "Monatsentgelt: 50,05 €",
             "Meldung vom 02.03.2024 23:59",
             "Datum Tag Einordnung Überwacht Ausfallzeit Abdeckung Gezählt Betrag",
             "02.03.2024 0 Eingang der Meldung 24:00:00 4:00:00 100,0 % –",
             "05.03.2024 3 vollständiger Ausfall belegt 24:00:00 24:00:00 100,0 % ja 5,01 €",
             "07.03.2024 5 vollständiger Ausfall belegt 24:00:00 24:00:00 100,0 % ja 10,01 €",
             "08.03.2024 6 Dienst verfügbar 24:00:00 10:00:00 100,0 % nein",
             "Summe: 3 Tage, 20,03 €",
             "Ausfälle mit der Ursache „Lokales Netzwerk“ zählen nicht",
             "§ 58 Abs. 3 Telekommunikationsgesetz (TKG)",
             "Diese Aufstellung zählt nur, was die Protokolle zeigen; sie ist keine Rechtsberatung.",
         })
      EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // The given report stands in for the stored one, which stays.
    EXPECT_EQ(text.find("T-0815"), std::string::npos);
    EXPECT_EQ(read_bytes(store()), kStored);
  }
  // Without the options the stored report is shown; without any, no section.
  const fs::path stored_pdf = dir / "out" / "gespeichert.pdf";
  // No --report-form, --fault-report or --monthly-fee here: the section has to come from the store
  // alone, with two days at 10,00 €.
  ASSERT_EQ(run({"--source", (dir / "logs").string(), "--report", stored_pdf.string()}).status, 0);
  const std::string stored = pdf_text(stored_pdf);
  EXPECT_NE(stored.find("T-0815"), std::string::npos);
  EXPECT_NE(stored.find("Summe: 2 Tage, 20,00 €"), std::string::npos);
  // The store has to go before the last run, otherwise its report would still bring up the
  // section.
  fs::remove(store());
  const fs::path none_pdf = dir / "out" / "ohne.pdf";
  ASSERT_EQ(run({"--source", (dir / "logs").string(), "--report", none_pdf.string()}).status, 0);
  EXPECT_EQ(pdf_text(none_pdf).find("Störungsmeldungen und Entschädigung"), std::string::npos);
}

}  // namespace
}  // namespace linkwacht
