// The view models without a display: (parse result, filter) → what the
// overview, the runtime tab, the quality tab and the settings tab show, and
// the dashboard panel's texts; tables of input → expected German text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/evaluation.h"
#include "core/views/filter.h"
#include "core/views/outage_days.h"
#include "core/views/overview.h"
#include "core/views/quality.h"
#include "core/views/runtime.h"
#include "core/views/settings.h"
#include "foundation/text.h"

namespace linkwacht {
namespace {

// The en dash shown in place of a figure that cannot be worked out. Expected texts are compared
// byte for byte, so a plain hyphen here would not match.
constexpr const char* DASH = "–";

// The chrono parts are put together without a calendar check, so callers have to pass a day that
// exists.
Date day(int y, unsigned m, unsigned d) { return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}}; }

// The cause defaults to the provider, so rows below that name no cause count under "Provider". The
// source file stays unset; the test about copied logs fills it in itself.
Outage outage(DateTime start, std::int64_t seconds, Cause cause = Cause::provider) {
  Outage o;
  o.start = start;
  o.duration_seconds = seconds;
  o.cause = cause;
  return o;
}

// An end of nullopt stands for a session whose end was not logged.
MonitoringSession session(DateTime start, std::optional<DateTime> end) {
  MonitoringSession s;
  s.start = start;
  s.end = end;
  return s;
}

// [SECTION] filter

TEST(FilterView, ChoicesBecomeAFilter) {
  // "29.02.2024" is read because 2024 is a leap year, while "30.02.2024" has the right shape but
  // names no day and so gives no bound. Each bound is read on its own: one missing date leaves the
  // other in force.
  const struct {
    const char *start, *end, *cause;
    std::optional<Date> from, to;
    CauseFilter filter;
  } cases[] = {
      {"Alle", "Alle", "Alle Ursachen", std::nullopt, std::nullopt, ALL_CAUSES},
      {"01.03.2024", "Alle", "Internet/Provider", day(2024, 3, 1), std::nullopt, Cause::provider},
      {"Alle", "31.03.2024", "Lokales Netzwerk", std::nullopt, day(2024, 3, 31), Cause::lan},
      {"29.02.2024", "05.03.2024", "Nicht bestimmbar", day(2024, 2, 29), day(2024, 3, 5), Cause::unknown},
      // Texts the read-only controls cannot give: no bound, every cause.
      {"30.02.2024", "gestern", "irgendwas", std::nullopt, std::nullopt, ALL_CAUSES},
  };
  for (const auto& c : cases) {
    // The 42 is handed through untouched in each row, which shows that neither the dates nor the
    // cause affect the minimum duration, not even when all three texts are unusable.
    const OverviewFilter f = filter_from_choices(c.start, c.end, c.cause, 42);
    EXPECT_EQ(f.start_date, c.from) << c.start;
    EXPECT_EQ(f.end_date, c.to) << c.end;
    EXPECT_EQ(f.cause, c.filter) << c.cause;
    EXPECT_EQ(f.minimum_duration_seconds, 42);
  }
}

// Equal dates pass because both bounds are inclusive: 1 March to 1 March selects that one day.
// With one bound missing there is nothing to compare, so a half-open range is accepted.
TEST(FilterView, OnlyAStartAfterTheEndIsRefused) {
  const struct {
    std::optional<Date> from, to;
    bool refused;
  } cases[] = {
      {day(2024, 3, 10), day(2024, 3, 1), true},
      {day(2024, 3, 2), day(2024, 3, 1), true},
      {day(2024, 3, 1), day(2024, 3, 1), false},
      {day(2024, 3, 1), day(2024, 3, 10), false},
      {day(2024, 3, 10), std::nullopt, false},
      {std::nullopt, day(2024, 3, 1), false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> refusal = filter_refusal({c.from, c.to, ALL_CAUSES, 0});
    EXPECT_EQ(refusal.has_value(), c.refused);
    // The text is read only when there is one, since dereferencing an empty optional is undefined
    // behaviour. A row that wrongly yields no refusal has already failed on the check above.
    if (refusal) {
      EXPECT_EQ(*refusal, "Das Startdatum liegt nach dem Enddatum.");
    }
  }
}

// The period has four wordings: no bound, both, start alone ("ab") and end alone ("bis"). The
// duration switches units with its size: 120 gives "2 min 00 s", while 3600 gives "1 h 00 min" and
// no longer shows seconds.
TEST(FilterView, FilterAsOneLine) {
  const struct {
    OverviewFilter filter;
    const char* text;
  } cases[] = {
      {{}, "Zeitraum alle Daten · Ursache Alle Ursachen · Mindestdauer 0 s"},
      {{day(2024, 3, 1), day(2024, 3, 31), Cause::provider, 120},
       "Zeitraum 01.03.2024 bis 31.03.2024 · Ursache Internet/Provider · Mindestdauer 2 min 00 s"},
      {{day(2024, 3, 1), std::nullopt, Cause::lan, 0}, "Zeitraum ab 01.03.2024 · Ursache Lokales Netzwerk · Mindestdauer 0 s"},
      {{std::nullopt, day(2024, 3, 5), Cause::unknown, 3600},
       "Zeitraum bis 05.03.2024 · Ursache Nicht bestimmbar · Mindestdauer 1 h 00 min"},
  };
  for (const auto& c : cases) EXPECT_EQ(filter_text(c.filter), c.text);
}

TEST(FilterView, DateChoicesAreTheDaysOfSessionsAndOutageStarts) {
  // The session that runs past midnight adds both its days, 5 and 6 March, and the open one adds
  // just its start. 5 March is also the day of an outage but is listed once, and the list comes
  // out in date order although the later session stands first.
  ParseResult parsed;
  parsed.sessions = {session(make_datetime(2024, 3, 5, 8), make_datetime(2024, 3, 6, 1)),
                     session(make_datetime(2024, 3, 1, 8), std::nullopt)};
  parsed.outages = {outage(make_datetime(2024, 3, 3, 9), 30), outage(make_datetime(2024, 3, 5, 9), 20)};
  // An outage without a start has no day to offer. It must be passed over when the choices are
  // collected, not turned into an entry.
  Outage startless;
  startless.duration_seconds = 10;
  parsed.outages.push_back(startless);
  const FilterRanges ranges = filter_ranges(parsed);
  EXPECT_EQ(ranges.date_choices,
            (std::vector<std::string>{"Alle", "01.03.2024", "03.03.2024", "05.03.2024", "06.03.2024"}));
  // After a reload, a chosen text survives only if it is still in the list; otherwise it falls
  // back to "Alle". 02.03.2024 lies between two listed days but is not one of them, so it is
  // dropped.
  const struct {
    const char *chosen, *kept;
  } kept[] = {{"Alle", "Alle"}, {"03.03.2024", "03.03.2024"}, {"02.03.2024", "Alle"}, {"", "Alle"}};
  for (const auto& c : kept) EXPECT_EQ(ranges.kept_choice(c.chosen), c.kept) << c.chosen;
}

TEST(FilterView, SliderRunsToTheLongestOutageAndAtLeastAMinute) {
  // With no outages the slider ends at 600. Otherwise the longest one decides, wherever it stands
  // in the list, but never below 60: {45, 7200, 300} gives 7200, {30} gives 60, and {61} stays 61.
  const struct {
    std::vector<std::int64_t> durations;
    std::int64_t end;
  } cases[] = {{{}, 600}, {{30}, 60}, {{0}, 60}, {{45, 7200, 300}, 7200}, {{61}, 61}};
  for (const auto& c : cases) {
    ParseResult parsed;
    for (const std::int64_t d : c.durations) parsed.outages.push_back(outage(make_datetime(2024, 3, 1), d));
    EXPECT_EQ(filter_ranges(parsed).slider_end, c.end) << c.durations.size();
  }
}

TEST(FilterView, MonitorDefaultTitleAndSliderLabel) {
  // Returns an optional so that the table can tell two cases apart: no monitor found at all, and a
  // monitor found whose settings hold no minimum.
  const auto candidate = [](std::optional<std::int64_t> minimum) {
    SourceCandidate c;
    c.minimum_failure_seconds = minimum;
    return std::optional<SourceCandidate>(c);
  };
  // A missing minimum and a minimum of 0 both give 0 seconds, but the titles differ: the monitor
  // is named only when it has a value. A negative value is raised to 0 before it is used, so -5
  // also reads "0 s" in the title.
  const struct {
    std::optional<SourceCandidate> candidate;
    std::int64_t seconds;
    const char* title;
  } cases[] = {
      {std::nullopt, 0, "Mindestdauer"},
      {candidate(std::nullopt), 0, "Mindestdauer"},
      {candidate(120), 120, "Mindestdauer (Monitor: 2 min 00 s)"},
      {candidate(0), 0, "Mindestdauer (Monitor: 0 s)"},
      {candidate(-5), 0, "Mindestdauer (Monitor: 0 s)"},
      {candidate(900), 900, "Mindestdauer (Monitor: 15 min 00 s)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(monitor_default_duration(c.candidate), c.seconds);
    EXPECT_EQ(duration_title_text(c.candidate), c.title);
  }
  // The slider hands over its position as text. Fractions are cut, not rounded, so "59.7" becomes
  // 59. Text that is empty, no number, infinite or negative counts as 0, so the label can always
  // be drawn.
  const struct {
    const char *value, *label;
  } labels[] = {{"0", "ab 0 s"},       {"59.7", "ab 59 s"}, {"125", "ab 2 min 05 s"}, {"900.0", "ab 15 min 00 s"},
                {"", "ab 0 s"},        {"x", "ab 0 s"},     {"inf", "ab 0 s"},        {"-3", "ab 0 s"}};
  for (const auto& c : labels) EXPECT_EQ(slider_label_text(c.value), c.label) << c.value;
}

// [SECTION] overview

DashboardSummary summary_of(std::optional<double> availability, std::optional<double> coverage,
                            std::int64_t monitored, std::int64_t unmonitored, std::int64_t elapsed) {
  // Fields not set here keep their defaults, so a test that needs counts or downtime sets them on
  // the returned summary.
  DashboardSummary s;
  s.availability_percent = availability;
  s.monitor_coverage_percent = coverage;
  s.monitored_seconds = monitored;
  s.unmonitored_seconds = unmonitored;
  s.elapsed_seconds = elapsed;
  return s;
}

TEST(OverviewView, KeyFigureTexts) {
  // The figures agree with each other: 14100 of 21600 seconds were monitored, which is 65.28 %,
  // and 45 seconds down out of 14100 leave 99.68085 %. Availability is measured against monitored
  // time, not elapsed time, and is shown with five decimals where coverage has two.
  DashboardSummary s = summary_of(99.680851063829785, 65.277777777777771, 14100, 7500, 21600);
  s.total_downtime_seconds = 45;
  s.longest_outage_seconds = 45;
  s.provider_outage_count = 3;
  s.lan_outage_count = 1;
  s.unknown_outage_count = 2;
  s.session_count = 3;
  s.complete_session_count = 2;
  s.first_observation = make_datetime(2024, 3, 1, 10);
  s.last_observation = make_datetime(2024, 3, 1, 16);
  // The number of outages is passed beside the summary, not read from it. Here it matches the
  // three causes: 3 + 1 + 2 = 6.
  const KeyFigureTexts t = key_figure_texts(s, 6);
  EXPECT_EQ(t.availability, "99,68085 %");
  EXPECT_EQ(t.coverage, "65,28 %");
  EXPECT_EQ(t.downtime, "45 s");
  EXPECT_EQ(t.outages, "6");
  EXPECT_EQ(t.longest, "45 s");
  EXPECT_EQ(t.monitoring, "3 h 55 min");
  EXPECT_EQ(t.unmonitored, "2 h 05 min");
  EXPECT_EQ(t.causes, "Provider 3 · LAN 1 · nicht bestimmbar 2");
  EXPECT_EQ(t.observation_period, "01.03.2024 10:00:00 – 01.03.2024 16:00:00");
  EXPECT_EQ(t.sessions, "3 (2 mit Protokollende)");
  // The short result names just provider and LAN, so its two counts add up to 4 while the first
  // line says 6. The two outages of unknown cause appear only in the figure for causes above.
  EXPECT_EQ(filter_result_text(s, 6), "6 Ausfälle\nAusfallzeit 0:00:45\nProvider 3 · LAN 1");

  // Nothing to count: dashes for the percentages, "Nicht vorhanden" for the
  // range, and the plural stays for one outage.
  const KeyFigureTexts empty = key_figure_texts(DashboardSummary{}, 1);
  EXPECT_EQ(empty.availability, DASH);
  EXPECT_EQ(empty.coverage, DASH);
  EXPECT_EQ(empty.downtime, "0 s");
  EXPECT_EQ(empty.observation_period, "Nicht vorhanden – Nicht vorhanden");
  // Ten characters reach up to and including the line break, so the match proves the singular; "1
  // Ausfälle" would differ before that.
  EXPECT_EQ(filter_result_text(DashboardSummary{}, 1).substr(0, 10), "1 Ausfall\n");
}

TEST(OverviewView, CoverageBarSharesAndTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The bar needs a coverage that is a number and an elapsed time above zero; if either fails, the
  // fraction is 0 and both texts are empty. Otherwise the value is limited to 0 to 100 first and
  // the gap is the rest, so 120 gives 100,0 % and 0,0 %, and 41.67 gives 41,7 % and 58,3 %.
  const struct {
    std::optional<double> coverage;
    std::int64_t elapsed;
    bool computable;
    double fraction;
    const char *running, *gap;
  } cases[] = {
      {100.0, 86400, true, 1.0, "100,0 %", "0,0 %"},
      {2.0, 86400, true, 0.02, "2,0 %", "98,0 %"},
      {0.0, 86400, true, 0.0, "0,0 %", "100,0 %"},
      {41.666666666666664, 86400, true, 0.41666666666666664, "41,7 %", "58,3 %"},
      {120.0, 86400, true, 1.0, "100,0 %", "0,0 %"},  // limited to the bar
      {-3.0, 86400, true, 0.0, "0,0 %", "100,0 %"},
      {std::nullopt, 86400, false, 0, "", ""},
      {50.0, 0, false, 0, "", ""},
      {nan, 86400, false, 0, "", ""},
  };
  for (const auto& c : cases) {
    // The 36000 and 50400 seconds are the same in each row and feed just the caption, as 10 and 14
    // hours. Limiting the percentage therefore leaves the caption's times alone.
    const CoverageBarView bar = coverage_bar_view(summary_of(std::nullopt, c.coverage, 36000, 50400, c.elapsed));
    SCOPED_TRACE(c.running);
    EXPECT_EQ(bar.computable, c.computable);
    EXPECT_DOUBLE_EQ(bar.running_fraction, c.fraction);
    EXPECT_EQ(bar.running_text, c.running);
    EXPECT_EQ(bar.gap_text, c.gap);
    EXPECT_EQ(bar.caption, c.computable ? "Lief 10 h 00 min · lief nicht 14 h 00 min" : "Keine belastbare Zeitbasis");
  }
}

// Two sessions on 1 and 3 March, three outages on the first.
std::shared_ptr<const ParseResult> two_sessions() {
  // The third outage lies in the second session, on 3 March. The order matters: the lifetime test
  // reads index 2 and expects 300 seconds. Together the three last 45 + 90 + 300 = 435 seconds,
  // the 0:07:15 expected without a filter.
  auto parsed = std::make_shared<ParseResult>();
  parsed->sessions = {session(make_datetime(2024, 3, 1, 8), make_datetime(2024, 3, 1, 18)),
                      session(make_datetime(2024, 3, 3, 8), make_datetime(2024, 3, 3, 18))};
  parsed->outages = {outage(make_datetime(2024, 3, 1, 9), 45), outage(make_datetime(2024, 3, 1, 10), 90, Cause::lan),
                     outage(make_datetime(2024, 3, 3, 9), 300)};
  return parsed;
}

TEST(OverviewView, OneFilterGivesEveryText) {
  // The current time is passed in, so the expected texts do not depend on the day the tests run.
  const DateTime now = make_datetime(2024, 4, 1);
  // Without a filter, 435 of 72000 monitored seconds are down, which leaves 99.39583 %. In the
  // second row the minimum of 60 drops the 45-second outage and keeps the one of 90 seconds: 90 of
  // 36000 leaves 99.75 %. With date bounds the period covers whole days, so coverage is measured
  // against 24 hours: 10 / 24 = 41.67 %.
  const struct {
    OverviewFilter filter;
    std::size_t count;
    const char *availability, *coverage, *result, *period, *bar_running, *caption;
  } cases[] = {
      // 20 h of 58 h from the first session's start to the last one's end.
      {{}, 3, "99,39583 %", "34,48 %", "3 Ausfälle\nAusfallzeit 0:07:15\nProvider 2 · LAN 1",
       "01.03.2024 08:00:00 – 03.03.2024 18:00:00", "34,5 %", "Lief 20 h 00 min · lief nicht 1 T 14 h"},
      {{day(2024, 3, 1), day(2024, 3, 1), ALL_CAUSES, 60}, 1, "99,75000 %", "41,67 %",
       "1 Ausfall\nAusfallzeit 0:01:30\nProvider 0 · LAN 1", "01.03.2024 00:00:00 – 01.03.2024 23:59:59", "41,7 %",
       "Lief 10 h 00 min · lief nicht 14 h 00 min"},
      // A day between the sessions: nothing ran, no availability.
      {{day(2024, 3, 2), day(2024, 3, 2), ALL_CAUSES, 0}, 0, DASH, "0,00 %",
       "0 Ausfälle\nAusfallzeit 0:00:00\nProvider 0 · LAN 0", "02.03.2024 00:00:00 – 02.03.2024 23:59:59", "0,0 %",
       "Lief 0 s · lief nicht 1 T 00 h"},
  };
  for (const auto& c : cases) {
    const OverviewView view = build_overview_view(two_sessions(), c.filter, now);
    SCOPED_TRACE(c.result);
    // A refused filter leaves the texts empty, so the checks below would only repeat the same
    // failure. ASSERT ends the whole test here, not just this row.
    ASSERT_FALSE(view.refused());
    EXPECT_EQ(view.outcome.filtered_outages->size(), c.count);
    EXPECT_EQ(view.figures.outages, std::to_string(c.count));
    EXPECT_EQ(view.figures.availability, c.availability);
    EXPECT_EQ(view.figures.coverage, c.coverage);
    EXPECT_EQ(view.filter_result, c.result);
    EXPECT_EQ(view.period_text, c.period);
    EXPECT_EQ(view.coverage.running_text, c.bar_running);
    EXPECT_EQ(view.coverage.caption, c.caption);
    // The assessment is only required to say something; its wording is not fixed by this test.
    EXPECT_FALSE(view.assessment.empty());
    // This holds for 2 March as well, where no session ran: the day still has a period to show.
    EXPECT_FALSE(view.outcome.monitoring_periods->empty());
  }
}

// One session from 2 March 20:00 to 4 March 06:00 and one outage from 2 March
// 22:00 lasting 28 hours: each day counts the part of it that lies in the
// day and in monitored time, and the info column says what was cut.
TEST(OverviewView, AnOutageCountsWithItsPartInsideTheRangeAndMonitoredTime) {
  // The outage ends on 4 March at 02:00 and lasts 100800 seconds. On 3 March 86400 of them count
  // and 14400 are cut; on 2 and 4 March 7200 count and 93600 are cut.
  auto parsed = std::make_shared<ParseResult>();
  parsed->sessions = {session(make_datetime(2024, 3, 2, 20), make_datetime(2024, 3, 4, 6))};
  parsed->outages = {outage(make_datetime(2024, 3, 2, 22), 28 * 3600)};
  // The session lasts 3600 seconds and the outage would run until 11:30. Only the 1800 seconds up
  // to 11:00 were monitored, hence 50 % availability and 1800 seconds cut, even though no date
  // range is set.
  auto past_end = std::make_shared<ParseResult>();
  // The log ends half an hour into an outage it says lasted an hour.
  past_end->sessions = {session(make_datetime(2024, 3, 1, 10), make_datetime(2024, 3, 1, 11))};
  past_end->outages = {outage(make_datetime(2024, 3, 1, 10, 30), 3600)};
  const struct {
    std::shared_ptr<const ParseResult> parsed;
    OverviewFilter filter;
    const char *availability, *downtime, *cut_note;
  } cases[] = {
      {parsed, {day(2024, 3, 3), day(2024, 3, 3), ALL_CAUSES, 0}, "0,00000 %", "1 T 00 h",
       "1 Ausfall zählt nur zum Teil: 14400 s liegen außerhalb des Zeitraums oder der Monitorlaufzeit."},
      // 22:00 to midnight of the 4 monitored hours.
      {parsed, {day(2024, 3, 2), day(2024, 3, 2), ALL_CAUSES, 0}, "50,00000 %", "2 h 00 min",
       "1 Ausfall zählt nur zum Teil: 93600 s liegen außerhalb des Zeitraums oder der Monitorlaufzeit."},
      // It began two days before: midnight to 02:00 of the 6 monitored hours.
      {parsed, {day(2024, 3, 4), day(2024, 3, 4), ALL_CAUSES, 0}, "66,66667 %", "2 h 00 min",
       "1 Ausfall zählt nur zum Teil: 93600 s liegen außerhalb des Zeitraums oder der Monitorlaufzeit."},
      // Without a range: 28 of 34 monitored hours, nothing cut.
      {parsed, {}, "17,64706 %", "1 T 04 h", ""},
      {past_end, {}, "50,00000 %", "30 min 00 s",
       "1 Ausfall zählt nur zum Teil: 1800 s liegen außerhalb des Zeitraums oder der Monitorlaufzeit."},
  };
  for (const auto& c : cases) {
    const OverviewView view = build_overview_view(c.parsed, c.filter, make_datetime(2024, 4, 1));
    SCOPED_TRACE(filter_text(c.filter));
    // The outage is selected by overlap, not by its start: it is in the result for 3 and 4 March
    // although it began on the 2nd.
    ASSERT_EQ(view.outcome.filtered_outages->size(), 1u);
    EXPECT_EQ(view.figures.outages, "1");
    EXPECT_EQ(view.figures.availability, c.availability);
    EXPECT_EQ(view.figures.downtime, c.downtime);
    EXPECT_EQ(view.cut_note, c.cut_note);
    // The note about cut time is also the last line of the filter result. When nothing was cut,
    // the text has to end with the counts, without an empty line after them.
    const std::string tail = std::string(c.cut_note).empty() ? "" : "\n" + std::string(c.cut_note);
    EXPECT_TRUE(view.filter_result.ends_with("Provider 1 · LAN 0" + tail)) << view.filter_result;
  }
}

// A log copied into a second file: the outage is listed and counted once,
// the first file's, and a note names both files.
TEST(OverviewView, AnOutageLoggedInTwoFilesCountsOnce) {
  auto parsed = std::make_shared<ParseResult>();
  MonitoringSession a = session(make_datetime(2024, 3, 1, 8), make_datetime(2024, 3, 1, 18));
  a.source_file = "Linkwacht Log 1.txt";
  MonitoringSession b = a;
  b.source_file = "Linkwacht Log 1 - Kopie.txt";
  parsed->sessions = {a, b};
  // The copies are made before any file name is set, so all three begin alike and each gets its
  // own source file below.
  Outage first = outage(make_datetime(2024, 3, 1, 9), 600), copy = first, other = first;
  first.source_file = a.source_file;
  copy.source_file = b.source_file;
  copy.cause = Cause::lan;  // the copy's cause plays no part: the first one stays
  other.source_file = b.source_file;
  other.start = make_datetime(2024, 3, 1, 9, 5);  // overlaps, but is no copy
  parsed->outages = {first, copy, other};
  // The merge returns a new result and leaves its input as it was. Same start and same duration
  // make a copy; the cause is not compared. The entry at 09:05 has the same duration but another
  // start, so it stays.
  const ParseResult merged = merge_copied_outages(*parsed);
  ASSERT_EQ(merged.outages.size(), 2u);
  EXPECT_EQ(*merged.outages[0].source_file, a.source_file);
  EXPECT_EQ(merged.outages[1].start, other.start);
  ASSERT_EQ(merged.warnings.size(), 1u);
  EXPECT_EQ(merged.warnings[0].message,
            "1 Ausfall in Linkwacht Log 1 - Kopie.txt steht mit gleichem Beginn und gleicher Dauer schon in "
            "Linkwacht Log 1.txt und wird nur einmal gezählt.");
  // The warning belongs to the file with the repeated entry, not to the one whose entry is kept.
  EXPECT_EQ(merged.warnings[0].source_file, b.source_file);

  // Overlaps are counted once on both sides. The two outages of 600 seconds share five minutes and
  // give 900 instead of 1200; the two identical sessions give 36000 monitored seconds instead of
  // 72000. "LAN 0" in the result confirms that the copy's cause is gone.
  const OverviewView view =
      build_overview_view(std::make_shared<const ParseResult>(merged), {}, make_datetime(2024, 4, 1));
  EXPECT_EQ(view.figures.outages, "2");
  // 09:00 to 09:15 once: 900 of 36000 monitored seconds.
  EXPECT_EQ(view.outcome.summary.total_downtime_seconds, 900);
  EXPECT_EQ(view.figures.availability, "97,50000 %");
  EXPECT_EQ(view.filter_result, "2 Ausfälle\nAusfallzeit 0:15:00\nProvider 2 · LAN 0");
}

// [SECTION] outage days

TEST(OutageDaysView, DaysSplitAtMidnightAcrossDaylightSavingChanges) {
  const auto running = [](DateTime from, DateTime to) { return MonitoringPeriod{MonitoringStatus::running, from, to}; };
  // Each row is one day with the share of the outages that falls on it. In the spring case three
  // hours from 23:00 split into 3600 and 7200 seconds. In the autumn case the outage ends exactly
  // at midnight on 29 October, and that day gets no row. On 1 May the 60-second outage lies inside
  // the long one: it raises the count to 2 but adds nothing to the 12 hours of downtime.
  const struct {
    const char* name;
    std::vector<Outage> outages;
    std::vector<MonitoringPeriod> periods;
    std::optional<Date> from, to;
    struct Row {
      Date day;
      std::int64_t count, downtime, provider, lan, monitored;
      double coverage;
      bool whole;
    };
    std::vector<Row> rows;
  } cases[] = {
      // The night the clocks go forward is still 24 hours of logged wall clock.
      {"spring change",
       {outage(make_datetime(2024, 3, 30, 23), 3 * 3600)},
       {running(make_datetime(2024, 3, 30), make_datetime(2024, 4, 1))},
       {}, {},
       {{day(2024, 3, 30), 1, 3600, 1, 0, 86400, 100.0, false},
        {day(2024, 3, 31), 1, 7200, 1, 0, 86400, 100.0, false}}},
      {"autumn change, a whole day down",
       {outage(make_datetime(2024, 10, 26, 22), 50 * 3600, Cause::lan)},
       {running(make_datetime(2024, 10, 26), make_datetime(2024, 10, 29))},
       {}, {},
       {{day(2024, 10, 26), 1, 7200, 0, 1, 86400, 100.0, false},
        {day(2024, 10, 27), 1, 86400, 0, 1, 86400, 100.0, true},
        {day(2024, 10, 28), 1, 86400, 0, 1, 86400, 100.0, true}}},
      // Monitored from noon only, and the outage covers all of that.
      {"a day partly monitored",
       {outage(make_datetime(2024, 5, 1, 11), 13 * 3600), outage(make_datetime(2024, 5, 1, 12), 60)},
       {running(make_datetime(2024, 5, 1, 12), make_datetime(2024, 5, 2))},
       {}, {},
       {{day(2024, 5, 1), 2, 12 * 3600, 2, 0, 12 * 3600, 50.0, true}}},
      // The range leaves out the day the outage began.
      {"a range",
       {outage(make_datetime(2024, 3, 2, 22), 28 * 3600)},
       {running(make_datetime(2024, 3, 3), make_datetime(2024, 3, 4))},
       day(2024, 3, 3), day(2024, 3, 3),
       {{day(2024, 3, 3), 1, 86400, 1, 0, 86400, 100.0, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Bounds of nullopt leave the days unrestricted; the range case gives 3 March alone.
    const std::vector<OutageDay> rows = outage_days(c.outages, c.periods, c.from, c.to);
    // The sizes have to match before the loop, which indexes the expected rows by the position in
    // the actual ones.
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[i].day, c.rows[i].day);
      EXPECT_EQ(rows[i].outage_count, c.rows[i].count);
      EXPECT_EQ(rows[i].downtime_seconds, c.rows[i].downtime);
      EXPECT_EQ(rows[i].provider_count, c.rows[i].provider);
      EXPECT_EQ(rows[i].lan_count, c.rows[i].lan);
      EXPECT_EQ(rows[i].monitored_seconds, c.rows[i].monitored);
      EXPECT_DOUBLE_EQ(rows[i].coverage_percent, c.rows[i].coverage);
      // The flag compares downtime with monitored time, not with 24 hours: 12 of 12 monitored
      // hours on 1 May set it, 2 of 24 on 26 October do not.
      EXPECT_EQ(rows[i].down_whole_monitored_day, c.rows[i].whole);
    }
  }
}

TEST(OverviewView, ARefusedFilterComputesNothing) {
  const OverviewView view =
      build_overview_view(two_sessions(), {day(2024, 3, 10), day(2024, 3, 1), ALL_CAUSES, 0}, make_datetime(2024, 4, 1));
  ASSERT_TRUE(view.refused());
  EXPECT_EQ(*view.refusal, "Das Startdatum liegt nach dem Enddatum.");
  // The list is empty but still there, so callers can dereference the pointer after a refusal. The
  // texts below are empty rather than "0", which tells a refused filter from one that simply finds
  // nothing.
  EXPECT_TRUE(view.outcome.filtered_outages->empty());
  EXPECT_TRUE(view.figures.outages.empty());
  EXPECT_TRUE(view.filter_result.empty());
}

TEST(OverviewView, TheSelectionKeepsTheParseResultAlive) {
  // The pointer is not const, so it can really be moved below; a const one would be copied and
  // would keep the data alive in this test.
  auto parsed = two_sessions();
  // A weak pointer observes the parse result without owning it.
  const std::weak_ptr<const ParseResult> watch = parsed;
  // The move gives away the only owning reference. From here on the data lives solely through what
  // the view holds, and the read of the third outage below depends on that.
  OverviewView view = build_overview_view(std::move(parsed), {}, make_datetime(2024, 4, 1));
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ((*view.outcome.filtered_outages)[2].duration_seconds, 300);
  // Replacing the view drops its ownership. If anything else still held the parse result, the weak
  // pointer would not expire.
  view = OverviewView{};
  EXPECT_TRUE(watch.expired());
}

TEST(OverviewView, MonitoredTimePanelOfTheDashboard) {
  // Percentages follow the coverage value, times follow the seconds. In the last row coverage is
  // not a number and counts as 0 %, though 600 of 1200 seconds were monitored. In the row without
  // elapsed time the 99 unmonitored seconds are ignored and the gap reads "0 s". Unlike the
  // coverage bar, the panel has figures to show in both cases.
  const struct {
    std::int64_t monitored;
    std::optional<double> availability;
    std::int64_t elapsed, unmonitored;
    std::optional<double> coverage;
    double running, gap;
    const char *sentence, *running_label, *gap_label;
  } cases[] = {
      {36000, 100.0, 86400, 50400, 41.666666666666664, 41.666666666666664, 58.333333333333336,
       "Während 10 h 00 min Überwachung wurde kein Ausfall protokolliert. Verfügbarkeit in dieser Zeit: 100,00000 %.",
       "Monitor lief 10 h 00 min · 41,7 %", "Lief nicht 14 h 00 min · 58,3 %"},
      // Without an elapsed range all monitored time counts as covered.
      {600, std::nullopt, 0, 99, std::nullopt, 100, 0,
       "Während 10 min 00 s Überwachung wurde kein Ausfall protokolliert. Verfügbarkeit in dieser Zeit: nicht "
       "berechenbar.",
       "Monitor lief 10 min 00 s · 100,0 %", "Lief nicht 0 s · 0,0 %"},
      {600, 100.0, 1200, 600, std::numeric_limits<double>::quiet_NaN(), 0, 100,
       "Während 10 min 00 s Überwachung wurde kein Ausfall protokolliert. Verfügbarkeit in dieser Zeit: 100,00000 %.",
       "Monitor lief 10 min 00 s · 0,0 %", "Lief nicht 10 min 00 s · 100,0 %"},
  };
  for (const auto& c : cases) {
    const MonitoredTimePanel p = monitored_time_panel(c.monitored, c.availability, c.elapsed, c.unmonitored, c.coverage);
    EXPECT_DOUBLE_EQ(p.running_percent, c.running);
    EXPECT_DOUBLE_EQ(p.gap_percent, c.gap);
    EXPECT_EQ(p.sentence, c.sentence);
    EXPECT_EQ(p.running_label, c.running_label);
    EXPECT_EQ(p.gap_label, c.gap_label);
  }
}

// [SECTION] runtime

TEST(RuntimeView, CardsAndNote) {
  const DateTime d1 = make_datetime(2024, 3, 1), d6 = make_datetime(2024, 3, 6);
  const std::vector<MonitoringPeriod> periods = {
      {MonitoringStatus::gap, d1, make_datetime(2024, 3, 1, 8)},
      {MonitoringStatus::running, make_datetime(2024, 3, 1, 8), make_datetime(2024, 3, 1, 18)},
      {MonitoringStatus::gap, make_datetime(2024, 3, 1, 18), d6},
  };
  // The percentage is shown as the summary gives it, not derived from the seconds beside it: 36000
  // of 432000 would be 8.33 %. The gap of 396000 seconds is 110 hours, so 4 days and 14 hours.
  const RuntimeView view = build_runtime_view(summary_of(std::nullopt, 16.666666666666668, 36000, 396000, 432000), periods);
  EXPECT_EQ(view.coverage, "16,67 %");
  EXPECT_EQ(view.running, "10 h 00 min");
  EXPECT_EQ(view.gap, "4 T 14 h");
  // The period runs from the first section's start to the last one's end, shown as days only. An
  // end at midnight names the day that begins then, here 6 March.
  EXPECT_EQ(view.period, "01.03.2024 – 06.03.2024");
  EXPECT_EQ(view.note,
            "3 Zeitabschnitte, davon 2 Loglücken. „Monitor lief nicht“ wird aus Zeiten ohne protokollierte Sitzung "
            "abgeleitet; fehlende Logdateien können ebenfalls als Lücke erscheinen.");

  const RuntimeView none = build_runtime_view(DashboardSummary{}, {});
  EXPECT_EQ(none.coverage, DASH);
  EXPECT_EQ(none.running, "0 s");
  EXPECT_EQ(none.period, DASH);
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // beginning of the note and leaves the explanation after it open.
  EXPECT_EQ(none.note.rfind("0 Zeitabschnitte, davon 0 Loglücken.", 0), 0u);

  // Both nouns have their own singular, "Zeitabschnitt" and "Loglücke"; the cases with 0 and with
  // several sections use the plural.
  const std::vector<MonitoringPeriod> one_gap = {{MonitoringStatus::gap, d1, d6}};
  EXPECT_EQ(build_runtime_view(DashboardSummary{}, one_gap).note.rfind("1 Zeitabschnitt, davon 1 Loglücke.", 0), 0u);
}

// [SECTION] quality

TEST(QualityView, RowsShowLabelFileLineAndMessage) {
  const auto note = [](Severity severity, const char* file, std::optional<std::int64_t> line, const char* message) {
    ParseWarning w;
    w.severity = severity;
    w.source_file = file;
    w.line_number = line;
    w.message = message;
    return w;
  };
  const std::vector<QualityRow> rows = quality_rows({
      note(Severity::info, "/logs/Linkwacht Log 1.txt", 12, "offen"),
      note(Severity::warning, "/logs/Linkwacht Log 2.txt", 0, "ohne Ende"),
      note(Severity::error, "/logs/Linkwacht Logs/", std::nullopt, "kein Ordner"),
  });
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].cells, (std::array<std::string, 4>{"Info", "Linkwacht Log 1.txt", "12", "offen"}));
  EXPECT_EQ(rows[1].cells, (std::array<std::string, 4>{"Warnung", "Linkwacht Log 2.txt", "", "ohne Ende"}));
  EXPECT_EQ(rows[2].cells, (std::array<std::string, 4>{"Fehler", "Linkwacht Logs", "", "kein Ordner"}));
}

TEST(QualityView, LineNumbersSortAsNumbersBeforeEmptyCellsAndTextsFolded) {
  // As plain text "10" would come before "9" and "B.txt" before "a.txt"; the key has to prevent
  // both. Line cells without a number go last, even after 999999. Severities follow their German
  // labels alphabetically, so "Fehler" leads because of its first letter. "Straße" folds to
  // "strasse", a beginning of "strasse z", and so comes first.
  const struct {
    const char *column, *a, *b;  // a sorts before b
  } before[] = {
      {"line", "9", "10"}, {"line", "10", ""}, {"line", "999999", "x"}, {"line", "0", "1"},
      {"severity", "Fehler", "Info"}, {"severity", "Info", "Warnung"}, {"file", "a.txt", "B.txt"},
      {"message", "Straße", "Strasse z"},
  };
  for (const auto& c : before) {
    EXPECT_TRUE(quality_sort_key(c.column, c.a) < quality_sort_key(c.column, c.b)) << c.a << " < " << c.b;
    // Sorting needs a strict order, so a pair that holds one way must not hold the other way too.
    EXPECT_FALSE(quality_sort_key(c.column, c.b) < quality_sort_key(c.column, c.a)) << c.b;
  }
  // Equal in the order: "ß" folds to "ss"; every non-number line cell alike.
  EXPECT_FALSE(quality_sort_key("message", "STRASSE") < quality_sort_key("message", "straße"));
  // Neither text sorts before the other, which is what makes the two equal in the order.
  EXPECT_FALSE(quality_sort_key("message", "straße") < quality_sort_key("message", "STRASSE"));
  EXPECT_FALSE(quality_sort_key("line", "") < quality_sort_key("line", "1234567890123456789"));
}

// [SECTION] settings

TEST(SettingsView, YesNoOfASettingsValue) {
  // Case and surrounding blanks do not matter, including the no-break space and the wide space of
  // the last entry, which a plain ASCII trim would leave in place. German, English and 1/0
  // spellings count; any other text, such as "2", gives the dash, the same as no entry.
  const struct {
    const char* value;  // nullptr: no entry
    const char* text;
  } cases[] = {{"true", "Ja"},   {"TRUE", "Ja"},    {" ja\t", "Ja"},  {"Yes", "Ja"}, {"1", "Ja"},
               {"False", "Nein"}, {"nein", "Nein"}, {"NO", "Nein"},   {"0", "Nein"}, {"2", DASH},
               {"", DASH},        {nullptr, DASH},  {"\u00A0Ja\u3000", "Ja"}};
  for (const auto& c : cases) {
    // Building a string from a null pointer is undefined, so the missing entry gets an empty
    // placeholder here and is passed on as nullptr below.
    const std::string value = c.value ? c.value : "";
    EXPECT_EQ(yes_no_text(c.value ? &value : nullptr), c.text) << (c.value ? c.value : "(none)");
  }
}

TEST(SettingsView, SoundOfFileOrSelection) {
  // A file path wins over a selection, and a path of blanks counts as none. The path key is built
  // from the prefix, but the selection for "FailureAlert" is read from "AlertSelected";
  // "FailureAlertSoundSelected" is ignored, as its row shows.
  const struct {
    SettingsMap settings;
    const char* prefix;
    const char* text;
  } cases[] = {
      {{{"ReconnectSoundFilePath", " C:\\ton.wav "}, {"ReconnectSoundSelected", "Glocke"}}, "Reconnect",
       "Eigene Datei: C:\\ton.wav"},
      {{{"ReconnectSoundSelected", " Glocke "}}, "Reconnect", "Auswahl Glocke · keine eigene Datei"},
      {{}, "Reconnect", "Keine eigene Datei"},
      {{{"ReconnectSoundFilePath", "  "}}, "Reconnect", "Keine eigene Datei"},
      {{{"AlertSelected", "Sirene"}}, "FailureAlert", "Auswahl Sirene · keine eigene Datei"},
      {{{"FailureAlertSoundSelected", "Sirene"}}, "FailureAlert", "Keine eigene Datei"},
      {{{"FailureAlertSoundFilePath", "alarm.wav"}}, "FailureAlert", "Eigene Datei: alarm.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(sound_setting_text(c.settings, c.prefix), c.text) << c.text;
}

TEST(SettingsView, RowsWithAndWithoutTheMonitorsSettings) {
  SourceCandidate candidate;
  candidate.config_file = "/home/u/.local/Linkwacht/Monitor_2.4.1/user.config";
  // The version row shows the name of the folder that holds the config file, here "Monitor_2.4.1".
  candidate.test_interval_seconds = 5;
  candidate.minimum_failure_seconds = 120;
  // Zero is a value like any other and must show as "0 ms"; the dash is kept for a setting that is
  // missing, as in the second case.
  candidate.ping_wait_ms = 0;
  candidate.settings = {{"StartWithWindows", "True"}, {"StartMinimized", " nein "}, {"PopUpOnFailure", "2"},
                        {"AlertSelected", "Sirene"}, {"ReconnectSoundFilePath", "/sounds/da.wav"}};
  // Folders as the system spells them (backslashes on Windows); the sound's
  // path is the monitor's own text and stays as written.
  const std::string logs = path_text("/logs");
  const std::string config = path_text(*candidate.config_file);
  // The rows are compared as one list, so their order and keys are fixed along with the texts.
  // Running state, chosen folder and log path are separate from the candidate: without one, those
  // rows are still filled while the monitor's own settings fall back to dashes or a "not found"
  // text.
  const struct {
    std::optional<SourceCandidate> candidate;
    bool running, chosen;
    std::vector<std::pair<std::string_view, std::string>> rows;
  } cases[] = {
      {candidate, true, false,
       {{"monitor_version", "Monitor_2.4.1"}, {"monitor_status", "Läuft"}, {"log_folder", logs},
        {"config_file", config}, {"test_interval", "5 s"},
        {"minimum_failure", "2 min 00 s"}, {"ping_wait", "0 ms"}, {"start_with_windows", "Ja"},
        {"start_minimized", "Nein"}, {"failure_popup", DASH}, {"failure_sound", "Auswahl Sirene · keine eigene Datei"},
        {"reconnect_sound", "Eigene Datei: /sounds/da.wav"},
        {"source_mode", "Automatische Erkennung der aktiven user.config"}}},
      {std::nullopt, false, true,
       {{"monitor_version", "Nicht ermittelt"}, {"monitor_status", "Nicht aktiv"}, {"log_folder", logs},
        {"config_file", "Nicht gefunden"}, {"test_interval", DASH}, {"minimum_failure", DASH}, {"ping_wait", DASH},
        {"start_with_windows", DASH}, {"start_minimized", DASH}, {"failure_popup", DASH},
        {"failure_sound", "Keine eigene Datei"}, {"reconnect_sound", "Keine eigene Datei"},
        {"source_mode", "Manuell gewählter Logordner"}}},
  };
  for (const auto& c : cases) {
    const SettingsView view = build_settings_view(c.candidate, "/logs", c.running, c.chosen);
    EXPECT_EQ(view.rows, c.rows);
    EXPECT_EQ(view.config_file.has_value(), c.candidate.has_value());
    // An unknown key gives a null pointer, so callers have to check the result before they read
    // it.
    EXPECT_EQ(view.text("nichts"), nullptr);
  }
}

}  // namespace
}  // namespace linkwacht
