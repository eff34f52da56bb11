// The report's own computations: outage days, checksums, the generation
// time's offset and the key figures of one filter.
#include <gtest/gtest.h>

#include "core/cli.h"
#include "core/report.h"
#include "core/views/overview.h"
#include "foundation/errors.h"
#include "foundation/text.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

// Fields not set here keep their defaults. An outage written without a cause counts in the
// provider column.
Outage outage(DateTime start, std::int64_t seconds, Cause cause = Cause::provider) {
  Outage o;
  o.start = start;
  o.duration_seconds = seconds;
  o.cause = cause;
  return o;
}

MonitoringPeriod running(DateTime from, DateTime to) { return {MonitoringStatus::running, from, to}; }

// One day is down for its whole monitored time, one nearly so and one mostly up. Overlapping
// outages must be merged, and whatever crosses midnight must be divided between the days.
TEST(OutageDays, CountsEachDaysShareAndTellsWhetherTheWholeMonitoredPartWasDown) {
  const DateTime d1 = make_datetime(2024, 3, 1), d2 = make_datetime(2024, 3, 2), d3 = make_datetime(2024, 3, 3);
  // Monitored: 1 March 10:00-12:00, 2 March 08:00-09:00 and 10:00-11:00, 3 March all day.
  const std::vector<MonitoringPeriod> periods = {
      running(add_seconds(d1, 10 * 3600), add_seconds(d1, 12 * 3600)),
      {MonitoringStatus::gap, add_seconds(d1, 12 * 3600), add_seconds(d2, 8 * 3600)},
      running(add_seconds(d2, 8 * 3600), add_seconds(d2, 9 * 3600)),
      {MonitoringStatus::gap, add_seconds(d2, 9 * 3600), add_seconds(d2, 10 * 3600)},
      running(add_seconds(d2, 10 * 3600), add_seconds(d3, 86400)),
  };
  // 5400 s from 10:00 run to 11:30 and overlap the outage from 11:00 to 12:00 by half an hour:
  // adding the lengths would give 9000 s where 7200 s passed. 3599 s from 10:00 on 2 March stop
  // one second short of 11:00.
  const std::vector<Outage> outages = {
      // 1 March: two overlapping outages cover 10:00-12:00 entirely.
      outage(add_seconds(d1, 10 * 3600), 5400, Cause::lan),
      outage(add_seconds(d1, 11 * 3600), 3600),
      // 2 March: covers the first monitored hour and most of the second, not all.
      outage(add_seconds(d2, 8 * 3600), 3600, Cause::unknown),
      outage(add_seconds(d2, 10 * 3600), 3599),
      // An outage from 2 March 23:00 covers 3 March's first hour too: it
      // counts on both days with its share. One short one on the 3rd.
      outage(add_seconds(d2, 23 * 3600), 2 * 3600),
      outage(add_seconds(d3, 5 * 3600), 30),
  };
  // The last running period starts on 2 March at 10:00 and lasts to the end of 3 March, so its
  // time has to be split: 14 hours for the 2nd and 86400 s for the 3rd.
  const std::vector<OutageDay> days = outage_days(outages, periods);
  ASSERT_EQ(days.size(), 3u);
  // Downtime is merged time, while the other columns count outages. On 2 March the outage of
  // unknown cause is one of the 3 but in neither cause column. Its 10799 s down of 54000 s
  // monitored leave the day not wholly down.
  const struct {
    Date day;
    std::int64_t count, downtime, provider, lan, monitored;
    bool whole;
  } expected[] = {
      // The two overlapping ones count once: 10:00 to 12:00.
      {Date{date_of(d1)}, 2, 7200, 1, 1, 7200, true},
      {Date{date_of(d2)}, 3, 3600 + 3599 + 3600, 2, 0, 3600 + 14 * 3600, false},
      {Date{date_of(d3)}, 2, 3600 + 30, 2, 0, 86400, false},
  };
  for (std::size_t i = 0; i < days.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(days[i].day, expected[i].day);
    EXPECT_EQ(days[i].outage_count, expected[i].count);
    EXPECT_EQ(days[i].downtime_seconds, expected[i].downtime);
    EXPECT_EQ(days[i].provider_count, expected[i].provider);
    EXPECT_EQ(days[i].lan_count, expected[i].lan);
    EXPECT_EQ(days[i].monitored_seconds, expected[i].monitored);
    EXPECT_EQ(days[i].down_whole_monitored_day, expected[i].whole);
  }
}

// Without periods the monitored time is 0, and simply comparing downtime with it would call the
// day wholly down; the flag must stay false. An outage without a start fits no date, so it adds
// neither a day nor a count.
TEST(OutageDays, ADayWithoutMonitoredTimeIsNeverWhollyDownAndStartlessOutagesHaveNoDay) {
  const DateTime d = make_datetime(2024, 5, 1);
  Outage startless;
  startless.duration_seconds = 60;
  // 86400 s from midnight end exactly at the next midnight. That must not open a second, empty
  // entry for 2 May.
  const std::vector<OutageDay> days = outage_days({outage(d, 86400), startless}, {});
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].outage_count, 1);
  EXPECT_EQ(days[0].monitored_seconds, 0);
  EXPECT_FALSE(days[0].down_whole_monitored_day);
}

// The digest is lower-case hex over the file's bytes. An empty file has a digest like any other,
// whereas a file that does not exist throws Error.
TEST(FileSha256, MatchesKnownDigests) {
  testing::TempDir dir;
  const struct {
    const char* bytes;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& c : cases) {
    testing::write_bytes(dir / "f", c.bytes);
    EXPECT_EQ(file_sha256(dir / "f"), c.digest) << c.bytes;
  }
  EXPECT_THROW(file_sha256(dir / "missing"), Error);
}

// The offset is only appended and does not shift the clock time, which stays 10:15:00 in each
// text; the time passed in is taken as already local. The half second is dropped.
TEST(GeneratedAtText, ShowsTheOffsetFromUtc) {
  const DateTime t = make_datetime(2024, 3, 22, 10, 15, 0) + std::chrono::microseconds(500000);
  EXPECT_EQ(generated_at_text(t, 3600), "22.03.2024 10:15:00 (UTC+01:00)");
  EXPECT_EQ(generated_at_text(t, 0), "22.03.2024 10:15:00 (UTC+00:00)");
  // -12600 s are minus three and a half hours. The sign stands once, before the hours, so the
  // remainder of -1800 s must appear as 30 and not as -30.
  EXPECT_EQ(generated_at_text(t, -(3 * 3600 + 1800)), "22.03.2024 10:15:00 (UTC-03:30)");
}

TEST(ReportData, KeyFiguresAndGapsFollowTheOverviewAndTheTestInterval) {
  ParseResult parsed;
  MonitoringSession a, b;
  a.start = make_datetime(2024, 3, 1, 10);
  a.end = make_datetime(2024, 3, 1, 12);
  // Set on the first session alone, yet it is the interval the whole report shows and measures
  // breaks against.
  a.test_interval_seconds = 600;
  b.start = make_datetime(2024, 3, 1, 12, 5);  // 5-minute gap: shorter than the interval
  b.end = make_datetime(2024, 3, 1, 13);
  MonitoringSession c;
  c.start = make_datetime(2024, 3, 1, 15);  // 2-hour gap before it
  c.end = make_datetime(2024, 3, 1, 16);
  parsed.sessions = {a, b, c};
  parsed.outages = {outage(make_datetime(2024, 3, 1, 10, 30), 45), outage(make_datetime(2024, 3, 1, 11), 20, Cause::lan)};
  ReportFilter filter;
  filter.minimum_duration_seconds = 30;
  const ReportData data = build_report_data(parsed, "/logs", std::nullopt, filter);
  // The 20 s outage is below the filter's 30 s and leaves the list; the total still says 2 because
  // it counts before the filter.
  ASSERT_EQ(data.outages.size(), 1u);
  EXPECT_EQ(data.total_outage_count, 2);
  // The break from 12:00 to 12:05 lasts 300 s, less than the 600 s interval, and is not listed.
  // The one from 13:00 to 15:00 is, starting where the second session ended.
  ASSERT_EQ(data.log_gaps.size(), 1u);
  EXPECT_EQ(data.log_gaps[0].start, make_datetime(2024, 3, 1, 13));
  EXPECT_EQ(data.test_interval_seconds, 600);
  // 3 h 55 min monitored of 6 h: the cards' texts.
  ASSERT_GE(data.key_figures.size(), 6u);
  // Monitored are 7200 + 3300 + 3600 = 14100 s, and the kept outage takes 45 s of them: 1 - 45 /
  // 14100 gives 99.68085 %. Coverage is 14100 of the 21600 s from 10:00 to 16:00; the five-minute
  // break lowers it although it is no listed gap.
  EXPECT_EQ(data.key_figures[0].value, "99,68085 %");
  EXPECT_EQ(data.key_figures[1].value, "65,28 %");
  EXPECT_EQ(data.key_figures[3].value, "1");
  EXPECT_EQ(filter_text(filter), "Zeitraum alle Daten · Ursache Alle Ursachen · Mindestdauer 30 s");
  // The suggestions count the LAN outage the filter hides only as a hidden one.
  EXPECT_EQ(data.suggestions, "• Monitorlücken und Autostart prüfen.\n"
                              "• Provider-Ausfälle nach Monat und Uhrzeit vergleichen.");
}

// The report's figures are the overview's texts for the same filter, and a
// filter the overview refuses makes no report.
TEST(ReportData, KeyFiguresAreTheOverviewsTextsAndARefusedFilterMakesNone) {
  auto parsed = std::make_shared<ParseResult>();
  MonitoringSession a;
  a.start = make_datetime(2024, 3, 1, 10);
  a.end = make_datetime(2024, 3, 1, 16);
  parsed->sessions = {a};
  parsed->outages = {outage(make_datetime(2024, 3, 1, 10, 30), 45), outage(make_datetime(2024, 3, 1, 11), 20, Cause::lan)};
  // The clock is read once, and the overview below gets the time the report kept. Two readings
  // could differ, and with them any text that depends on the time.
  const auto generated = std::chrono::system_clock::now();
  ReportFilter filter;
  filter.start_date = Date{std::chrono::year{2024}, std::chrono::month{3}, std::chrono::day{1}};
  const ReportData data = build_report_data(parsed, "/logs", std::nullopt, filter, generated);
  const OverviewView view = build_overview_view(parsed, filter, data.generated_at);
  // Matched by index, so this list must follow the report's order of key figures: moving or adding
  // one there means the same change here.
  const std::string expected[] = {view.figures.availability, view.figures.coverage, view.figures.downtime,
                                  view.figures.outages,      view.figures.causes,   view.figures.longest,
                                  view.figures.monitoring,   view.figures.unmonitored,
                                  view.figures.observation_period, view.figures.sessions};
  ASSERT_EQ(data.key_figures.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(data.key_figures[i].value, expected[i]) << i;
  EXPECT_EQ(data.key_figures[4].value, "Provider 1 · LAN 1 · nicht bestimmbar 0");
  EXPECT_EQ(data.assessment, view.assessment);

  // The start of 1 March is still set, so this end lies before it.
  filter.end_date = Date{std::chrono::year{2024}, std::chrono::month{2}, std::chrono::day{28}};
  // Caught by hand because EXPECT_THROW does not check the message. Without ADD_FAILURE the test
  // would pass when nothing is thrown.
  try {
    build_report_data(parsed, "/logs", std::nullopt, filter, generated);
    ADD_FAILURE() << "no refusal";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Das Startdatum liegt nach dem Enddatum.");
  }
}


TEST(ReportTexts, NumbersAreGroupedAndDurationsGoToTheSecond) {
  const struct {
    std::int64_t value;
    const char* grouped;
  } numbers[] = {{0, "0"}, {999, "999"}, {1000, "1.000"}, {292137, "292.137"}, {1234567, "1.234.567"},
                 {-4500, "-4.500"}};
  for (const auto& c : numbers) EXPECT_EQ(grouped_number(c.value), c.grouped) << c.value;
  // The shown form keeps the two largest units and adds the exact one in brackets when that drops
  // something. 427 s are 7 min 07 s with nothing left over, so no bracket follows. In the last row
  // 3723 s are 1 h 2 min 3 s on top of 3652 days.
  const struct {
    std::int64_t seconds;
    const char *exact, *shown;
  } durations[] = {
      {45, "0:00:45", "45 s"},
      {427, "0:07:07", "7 min 07 s"},
      {7513, "2:05:13", "2 h 05 min (2:05:13)"},  // the short form drops the 13 s
      {3652LL * 86400 + 3723, "3.652 T 01:02:03", "3.652 T 01 h (3.652 T 01:02:03)"},
  };
  for (const auto& c : durations) {
    EXPECT_EQ(exact_duration(c.seconds), c.exact) << c.seconds;
    EXPECT_EQ(report_duration(c.seconds), c.shown) << c.seconds;
  }
}

// Page 1's box: what counts and what the filter left out, from the same
// selection as the overview; where the monitor's minimum comes from.
TEST(ReportData, TheResultBoxSaysWhatCountsWhatWasLeftOutAndWhereTheMinimumComesFrom) {
  const DateTime day = make_datetime(2024, 3, 1);
  // The sessions give 12 + 1 = 13 monitored hours. From 08:00 on 1 March to 11:00 on 2 March are
  // 27 hours, shown as 1 T 03:00:00, and 13 / 27 is the 48,15 % below. Their minimums differ so
  // that the note has two values to name.
  MonitoringSession session;
  session.start = add_seconds(day, 8 * 3600);
  session.end = add_seconds(day, 20 * 3600);
  session.minimum_failure_seconds = 30;  // "Log Failure Longer Than (seconds): 30"
  MonitoringSession whole;                // 2 March, down from start to end
  whole.start = make_datetime(2024, 3, 2, 10);
  whole.end = make_datetime(2024, 3, 2, 11);
  whole.minimum_failure_seconds = 60;
  auto parsed = std::make_shared<ParseResult>();
  parsed->sessions = {session, whole};
  // The first case's filter keeps the last two: 300 + 3600 = 3900 s, or 1:05:00. The 50 s LAN
  // outage fails both conditions but is booked once, as too short, which makes 2 too short, 1 of
  // another cause and 2 counted out of 5.
  parsed->outages = {outage(add_seconds(day, 9 * 3600), 40),               // below the filter's 120 s
                     outage(add_seconds(day, 10 * 3600), 50, Cause::lan),  // below, and LAN
                     outage(add_seconds(day, 11 * 3600), 200, Cause::lan),  // other cause
                     outage(add_seconds(day, 12 * 3600), 300),
                     outage(make_datetime(2024, 3, 2, 10), 3600)};
  SourceCandidate candidate;
  candidate.minimum_failure_seconds = 120;  // LogMinLength in user.config
  // One line per entry, so an expected string can cover label and text together, and a newline in
  // it pins an entry's end.
  const auto box_text = [](const ReportData& data) {
    std::string text;
    for (const ResultLine& line : data.result_box) text += line.label + ": " + line.text + "\n";
    return text;
  };

  // The expected strings are parts of the box, and some stop in mid-sentence. No end date leaves
  // the period open; the second case's end on 1 March takes out 2 March with its session, its
  // outage and its 60 s minimum.
  const struct {
    const char* what;
    std::optional<SourceCandidate> candidate;
    CauseFilter cause;
    std::int64_t minimum;
    std::optional<Date> to;
    std::vector<std::string> expected;
  } cases[] = {
      {"settings and logs differ; minimum and cause leave outages out",
       candidate, Cause::provider, 120, std::nullopt,
       {"Ausfälle: Gezählt: 2 von 5 protokollierten Ausfällen im Zeitraum; nicht gezählt, weil 2 sind kürzer als "
        "die Mindestdauer des Filters (2 min 00 s) und 1 hat eine andere Ursache als die des Filters "
        "(Internet/Provider).",
        "Mindestdauer: Laut Einstellungsdatei des Monitors (LogMinLength) protokolliert er nur Ausfälle ab 2 min "
        "00 s; die Protokolle des Zeitraums nennen dagegen 30 s und 1 min 00 s („Log Failure Longer Than“), so lief "
        "der Monitor beim Protokollieren. Der Filter dieses Berichts zählt Ausfälle ab 2 min 00 s; 2 protokollierte Ausfälle im Zeitraum sind kürzer und nicht mitgezählt.",
        "Ganz ausgefallene Tage: 1 Tag, an dem die gesamte überwachte Zeit in Ausfällen lag.",
        "Überwachte Zeit: 13:00:00 von 1 T 03:00:00 des Beobachtungszeitraums, Abdeckung 48,15 %",
        "Gezählte Ausfallzeit: 1:05:00\n"}},
      {"only the logs name a minimum; 1 March alone, nothing left out", std::nullopt, ALL_CAUSES, 0,
       Date{std::chrono::year{2024}, std::chrono::month{3}, std::chrono::day{1}},
       {"Ausfälle: Gezählt: 4 von 4 protokollierten Ausfällen im Zeitraum; der Filter lässt keinen aus.",
        "Mindestdauer: Die Einstellungsdatei des Monitors nennt keine Mindestdauer; laut den Protokollen des "
        "Zeitraums („Log Failure Longer Than“) protokollierte er nur Ausfälle ab 30 s. Der Filter dieses Berichts "
        "hat keine Mindestdauer.",
        "Ganz ausgefallene Tage: 0 Tage,", "Zeitraum: bis 01.03.2024 (beobachtet"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReportFilter filter;
    filter.cause = c.cause;
    filter.minimum_duration_seconds = c.minimum;
    filter.end_date = c.to;
    const ReportData data = build_report_data(parsed, "/logs", c.candidate, filter);
    const std::string text = box_text(data);
    for (const std::string& expected : c.expected) EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The box's count is the overview's.
    const OverviewView view = build_overview_view(parsed, filter, data.generated_at);
    EXPECT_EQ(data.accounting.counted, static_cast<std::int64_t>(view.outcome.filtered_outages->size()));
    // Each outage left out has one reason. Were the 50 s LAN outage booked under both, 5 - 2 - 2
    // would leave 1 where 2 are counted.
    EXPECT_EQ(data.accounting.logged_in_period - data.accounting.below_minimum - data.accounting.other_cause,
              data.accounting.counted);
  }
  // The settings and the logs agreeing: one value, said once.
  SourceCandidate same;
  same.minimum_failure_seconds = 30;
  // The end date keeps out 2 March, whose session names 60 s; with it the logs would no longer
  // agree with the 30 s of the settings.
  ReportFilter first_day;
  first_day.end_date = Date{std::chrono::year{2024}, std::chrono::month{3}, std::chrono::day{1}};
  EXPECT_EQ(build_report_data(parsed, "/logs", same, first_day).minimum_note,
            "Laut Einstellungsdatei des Monitors (LogMinLength) protokolliert er nur Ausfälle ab 30 s; die Protokolle "
            "des Zeitraums nennen denselben Wert („Log Failure Longer Than“). Der Filter dieses Berichts hat keine "
            "Mindestdauer.");
}

// A reason in closing brackets is lifted out and put after the report's name, and brackets inside
// the reason stay, as in the row on file size. Trouble with the folder names the folder, and a
// message without a path is appended whole.
TEST(ReportTexts, AFailedWriteIsOneSentenceWithTheFileAndTheReason) {
  const std::filesystem::path pdf = "/home/x/Bericht.pdf";
  const struct {
    Error error;
    const char* expected;
  } cases[] = {
      {Error(ErrorKind::os_error, "Datei kann nicht geschrieben werden: /home/x/Bericht.pdf (Kein Speicherplatz auf dem Datenträger)"),
       "Der Bericht /home/x/Bericht.pdf konnte nicht geschrieben werden: Kein Speicherplatz auf dem Datenträger."},
      {Error(ErrorKind::os_error, "Datei kann nicht geschrieben werden: /home/x/Bericht.pdf (Datei zu groß (Grenze der Dateigröße erreicht))"),
       "Der Bericht /home/x/Bericht.pdf konnte nicht geschrieben werden: Datei zu groß (Grenze der Dateigröße erreicht)."},
      // The temporary file beside it is the report's own.
      {Error(ErrorKind::os_error, "Datei kann nicht ersetzt werden: /home/x/.Bericht.pdf.tmp-12 (Keine Berechtigung)"),
       "Der Bericht /home/x/Bericht.pdf konnte nicht geschrieben werden: Keine Berechtigung."},
      {Error(ErrorKind::os_error, "Ordner kann nicht angelegt werden: /home/x (Keine Berechtigung)"),
       "Der Bericht /home/x/Bericht.pdf konnte nicht geschrieben werden: Der Ordner /home/x lässt sich nicht "
       "anlegen (Keine Berechtigung)."},
      {Error(ErrorKind::not_a_regular_file, "Das Ziel ist keine reguläre Datei und bleibt unverändert: /home/x/Bericht.pdf"),
       "Der Bericht /home/x/Bericht.pdf konnte nicht geschrieben werden: Das Ziel ist keine reguläre Datei, sondern "
       "ein Ordner, ein Gerät oder eine Pipe, und bleibt unverändert."},
      {Error(ErrorKind::render_error, "Das Bild konnte nicht erzeugt werden (out of memory)."),
       "Der Bericht /home/x/Bericht.pdf konnte nicht geschrieben werden: Das Bild konnte nicht erzeugt werden (out "
       "of memory)."},
      // Already a sentence: not wrapped twice.
      {Error(ErrorKind::os_error, "Der Bericht /home/x/Bericht.pdf konnte nicht geschrieben werden: Keine Berechtigung."),
       "Der Bericht /home/x/Bericht.pdf konnte nicht geschrieben werden: Keine Berechtigung."},
  };
  // The report's own name as the platform writes it (backslashes on Windows);
  // the folder inside a reason stays as the error gave it.
  const std::string shown = path_text(pdf);
  for (const auto& c : cases) {
    // The table is written with forward slashes. The 19 characters of the path, from position 12
    // on, are exchanged for the platform's spelling before comparing.
    std::string expected = c.expected;
    const std::string_view prefix = "Der Bericht /home/x/Bericht.pdf";
    if (!std::string_view(c.error.what()).starts_with("Der Bericht"))  // a given sentence stays as it is
      expected.replace(std::string_view("Der Bericht ").size(), prefix.size() - std::string_view("Der Bericht ").size(), shown);
    EXPECT_EQ(report_write_failure(pdf, c.error), expected) << c.error.what();
  }
}

}  // namespace
}  // namespace linkwacht
