// The compensation count: the day classes of a report from a small fixture
// of monitored time and outages (midnight, partly monitored days, a LAN
// outage, "behoben am", the end of the logs, a change of daylight saving
// time), the amounts with and without a fee, and several reports at once.
#include <gtest/gtest.h>

#include "core/views/compensation.h"

namespace linkwacht {
namespace {

Date day(int y, unsigned m, unsigned d) { return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}}; }

Outage outage(DateTime start, DateTime end, Cause cause = Cause::provider) {
  Outage o;
  o.start = start;
  o.duration_seconds = std::chrono::duration_cast<std::chrono::seconds>(end - start).count();
  o.cause = cause;
  return o;
}

MonitoringPeriod running(DateTime from, DateTime to) { return {MonitoringStatus::running, from, to}; }
MonitoringPeriod gap(DateTime from, DateTime to) { return {MonitoringStatus::gap, from, to}; }

DateTime at(unsigned m, unsigned d, int h = 0, int min = 0) { return make_datetime(2026, m, d, h, min); }

FaultReport report(const Date& received, std::optional<int> minute = std::nullopt,
                   std::optional<Date> fixed_on = std::nullopt) {
  FaultReport r;
  r.id = "m1";
  r.received_day = received;
  r.received_minute = minute;
  r.fixed_on = fixed_on;
  return r;
}

// One letter per listed day: R receipt, W repair window, P "vollständiger
// Ausfall belegt", T "… nicht ganz überwacht", A "Dienst verfügbar", N "nicht überwacht".
std::string kinds(const CompensationCount& count) {
  std::string text;
  for (const CompensationDay& d : count.days) text += "RWPTAN"[static_cast<int>(d.kind)];
  return text;
}

std::vector<std::int64_t> amounts(const CompensationCount& count) {
  std::vector<std::int64_t> out;
  for (const CompensationDay& d : count.days) out.push_back(d.amount_cents);
  return out;
}

TEST(CompensationCount, DayClassesFromTheLogs) {
  // The line is down from the evening of 2 March until 8 March 10:00 and
  // the monitor runs from 1 to 12 March unless a case says otherwise.
  const std::vector<MonitoringPeriod> march = {running(at(3, 1), at(3, 12))};
  const std::vector<Outage> down = {outage(at(3, 2, 20), at(3, 8, 10))};
  const struct {
    const char* name;
    FaultReport report;
    std::vector<MonitoringPeriod> periods;
    std::vector<Outage> outages;
    std::optional<std::int64_t> fee;
    std::string kinds;
    std::vector<std::int64_t> amounts;
    CompensationEnd end;
    std::int64_t counted_days, sum;
  } cases[] = {
      // Received a minute before midnight: that calendar day is still day 0.
      // The outage began before the report.
      {"received at 23:59, run ends when the service is back", report(day(2026, 3, 2), 23 * 60 + 59), march, down,
       std::nullopt, "RWWPPPA", {0, 0, 0, 500, 500, 1000, 0}, CompensationEnd::service_available, 3, 2000},
      {"fee: 10 % and 20 % rounded half up", report(day(2026, 3, 2)), march, down, 5005, "RWWPPPA",
       {0, 0, 0, 501, 501, 1001, 0}, CompensationEnd::service_available, 3, 2003},
      {"fee: below half a cent rounds down", report(day(2026, 3, 2)), march, down, 5004, "RWWPPPA",
       {0, 0, 0, 500, 500, 1001, 0}, CompensationEnd::service_available, 3, 2001},
      {"fee under the minimums", report(day(2026, 3, 2)), march, down, 3999, "RWWPPPA",
       {0, 0, 0, 500, 500, 1000, 0}, CompensationEnd::service_available, 3, 2000},
      {"fixed on day 2: nothing counted", report(day(2026, 3, 2), 600, day(2026, 3, 4)), march, down, std::nullopt,
       "RWW", {0, 0, 0}, CompensationEnd::fixed, 0, 0},
      {"fixed on day 4: that day is still classed", report(day(2026, 3, 2), 600, day(2026, 3, 6)), march, down,
       std::nullopt, "RWWPP", {0, 0, 0, 500, 500}, CompensationEnd::fixed, 2, 1000},
      {"fixed on the day of receipt", report(day(2026, 3, 2), 600, day(2026, 3, 2)), march, down, std::nullopt, "R",
       {0}, CompensationEnd::fixed, 0, 0},
      // From 5 March only the user's own network failed: the service was there.
      {"a LAN outage is no outage of the service", report(day(2026, 3, 2)), march,
       {outage(at(3, 2, 20), at(3, 5)), outage(at(3, 5), at(3, 8), Cause::lan)}, std::nullopt, "RWWA", {0, 0, 0, 0},
       CompensationEnd::service_available, 0, 0},
      {"an outage of unknown cause counts", report(day(2026, 3, 2)), march,
       {outage(at(3, 2, 20), at(3, 6), Cause::unknown), outage(at(3, 6), at(3, 6, 12))}, std::nullopt, "RWWPA",
       {0, 0, 0, 500, 0}, CompensationEnd::service_available, 1, 500},
      // Two outages overlap across midnight; their union covers 5 March, the
      // second ends exactly at midnight.
      {"a day covered by two overlapping outages", report(day(2026, 3, 2)), march,
       {outage(at(3, 2, 9), at(3, 5, 12)), outage(at(3, 5, 11, 30), at(3, 6))}, std::nullopt, "RWWPA",
       {0, 0, 0, 500, 0}, CompensationEnd::service_available, 1, 500},
      // No monitor from midnight to 06:00 on 6 March: down whenever watched,
      // but not proven for the whole day; the run goes on.
      {"a day partly monitored is listed, not counted", report(day(2026, 3, 2)),
       {running(at(3, 1), at(3, 6)), gap(at(3, 6), at(3, 6, 6)), running(at(3, 6, 6), at(3, 12))}, down,
       std::nullopt, "RWWPTPA", {0, 0, 0, 500, 0, 1000, 0}, CompensationEnd::service_available, 2, 1500},
      {"a day without monitor is listed, not counted", report(day(2026, 3, 2)),
       {running(at(3, 1), at(3, 6)), running(at(3, 7), at(3, 12))}, down, std::nullopt, "RWWPNPA",
       {0, 0, 0, 500, 0, 1000, 0}, CompensationEnd::service_available, 2, 1500},
      // The monitor stopped at 7 March 15:00: the last day is partly monitored.
      {"the run ends with the logs", report(day(2026, 3, 2)), {running(at(3, 1), at(3, 7, 15))}, down, std::nullopt,
       "RWWPPT", {0, 0, 0, 500, 500, 0}, CompensationEnd::end_of_logs, 2, 1000},
      {"a report after the last log", report(day(2026, 3, 20)), march, down, std::nullopt, "RWW", {0, 0, 0},
       CompensationEnd::end_of_logs, 0, 0},
      {"no logs at all", report(day(2026, 3, 2)), {}, {}, std::nullopt, "RWW", {0, 0, 0}, CompensationEnd::end_of_logs,
       0, 0},
      // Received on 25 February, the monitor starts on 1 March.
      {"a report before the first log", report(day(2026, 2, 25)), march, {outage(at(2, 20), at(3, 4, 8))},
       std::nullopt, "RWWNPPPA", {0, 0, 0, 0, 500, 1000, 1000, 0}, CompensationEnd::service_available, 3, 2500},
      // 29 March 2026 has 23 hours; it is one calendar day all the same.
      {"the change to daylight saving time", report(day(2026, 3, 26)), {running(at(3, 20), at(4, 5))},
       {outage(at(3, 26, 10), at(3, 30, 12))}, std::nullopt, "RWWPA", {0, 0, 0, 500, 0},
       CompensationEnd::service_available, 1, 500},
      {"the change back from daylight saving time", report(day(2026, 10, 22)), {running(at(10, 20), at(11, 5))},
       {outage(at(10, 22, 10), at(10, 27, 12))}, 10000, "RWWPPA", {0, 0, 0, 1000, 1000, 0},
       CompensationEnd::service_available, 2, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CompensationLogs logs(OutageView(c.outages), c.periods);
    const CompensationCount count = count_compensation(c.report, logs, c.fee);
    EXPECT_EQ(kinds(count), c.kinds);
    EXPECT_EQ(amounts(count), c.amounts);
    EXPECT_EQ(count.end, c.end);
    EXPECT_EQ(count.counted_days, c.counted_days);
    EXPECT_EQ(count.sum_cents, c.sum);
    EXPECT_EQ(count.fee_known, c.fee.has_value());
    for (std::size_t i = 0; i < count.days.size(); ++i) {
      EXPECT_EQ(count.days[i].number, static_cast<int>(i));
      EXPECT_EQ(count.days[i].day, Date{std::chrono::local_days{c.report.received_day} + std::chrono::days{i}});
      EXPECT_EQ(count.days[i].counted, count.days[i].kind == CompensationDayKind::outage_proven);
    }
  }
}

TEST(CompensationCount, FiguresOfTheDays) {
  // A partly monitored day shows its coverage and the downtime within it.
  const CompensationLogs logs(OutageView(std::vector<Outage>{outage(at(3, 2, 20), at(3, 8, 10))}),
                              {running(at(3, 1), at(3, 6)), running(at(3, 6, 6), at(3, 12))});
  const CompensationCount count = count_compensation(report(day(2026, 3, 2)), logs, std::nullopt);
  ASSERT_EQ(count.days.size(), 7u);
  EXPECT_EQ(count.days[0].monitored_seconds, 86400);
  EXPECT_EQ(count.days[0].downtime_seconds, 4 * 3600);
  EXPECT_EQ(count.days[4].monitored_seconds, 18 * 3600);
  EXPECT_EQ(count.days[4].downtime_seconds, 18 * 3600);
  EXPECT_DOUBLE_EQ(count.days[4].coverage_percent, 75.0);
  EXPECT_EQ(count.days[6].downtime_seconds, 10 * 3600);
  EXPECT_EQ(compensation_day_cells(count.days[4]),
            (std::array<std::string, 8>{"06.03.2026", "4", "vollständiger Ausfall, nicht ganz überwacht", "18:00:00",
                                        "18:00:00", "75,0 %", "nein", ""}));
  EXPECT_EQ(compensation_day_cells(count.days[3]),
            (std::array<std::string, 8>{"05.03.2026", "3", "vollständiger Ausfall belegt", "24:00:00", "24:00:00",
                                        "100,0 %", "ja", "5,00 €"}));
  EXPECT_EQ(compensation_day_cells(count.days[1])[6], "–");
  EXPECT_EQ(compensation_sum_text(count), "Summe: 2 Tage, 15,00 €");
}

TEST(CompensationCount, AmountPerDay) {
  const struct {
    int number;
    std::optional<std::int64_t> fee;
    std::int64_t cents;
  } cases[] = {
      {2, 10000, 0},        {3, std::nullopt, 500}, {4, std::nullopt, 500}, {5, std::nullopt, 1000},
      {40, std::nullopt, 1000}, {3, 0, 500},        {3, 4999, 500},         {3, 5000, 500},
      {3, 5005, 501},       {4, 12345, 1235},       {5, 4999, 1000},        {5, 5003, 1001},
      {5, 5002, 1000},      {6, 12345, 2469},       {5, 99999, 20000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compensation_day_amount(c.number, c.fee), c.cents) << "day " << c.number << " fee " << c.fee.value_or(-1);
}

TEST(CompensationCount, OverlappingReportsCountEachDayOnce) {
  // Two reports of the same outage, the later one first in the book.
  const std::vector<Outage> down = {outage(at(3, 2, 20), at(3, 9))};
  const CompensationLogs logs(OutageView(down), {running(at(3, 1), at(3, 12))});
  FaultReportBook book;
  book.reports = {report(day(2026, 3, 4)), report(day(2026, 3, 2))};
  book.reports[0].id = "m2";
  const CompensationOverview overview = count_compensation(book, logs, std::nullopt);
  ASSERT_EQ(overview.counts.size(), 2u);
  EXPECT_EQ(kinds(overview.counts[0]), "RWWPPA");
  EXPECT_EQ(overview.counts[0].sum_cents, 1000);
  EXPECT_EQ(kinds(overview.counts[1]), "RWWPPPPA");
  EXPECT_EQ(overview.counts[1].sum_cents, 3000);
  // 7 and 8 March are the later report's days 3 and 4 and the earlier one's 5 and 6.
  EXPECT_TRUE(overview.counts[0].days[3].counted_before);
  EXPECT_TRUE(overview.counts[0].days[4].counted_before);
  for (const CompensationDay& d : overview.counts[1].days) EXPECT_FALSE(d.counted_before);
  EXPECT_EQ(compensation_day_cells(overview.counts[0].days[3])[6], "ja, schon gezählt");
  EXPECT_EQ(overview.counted_days, 4);
  EXPECT_EQ(overview.sum_cents, 3000);
  EXPECT_TRUE(overview.overlapping);
  EXPECT_EQ(overview.notes, (std::vector<std::string>{std::string(COMPENSATION_LAN_NOTE),
                                                      std::string(COMPENSATION_NO_FEE_NOTE),
                                                      std::string(COMPENSATION_OVERLAP_NOTE)}));
  EXPECT_EQ(compensation_total_text(overview), "Gesamt über alle Meldungen: 4 Tage, 30,00 €");
}

TEST(CompensationCount, FromAParseResultWithAnOpenSession) {
  // The session still runs: "now" ends it, and the day of now is the last day.
  ParseResult parsed;
  MonitoringSession s;
  s.start = at(3, 1);
  parsed.sessions.push_back(s);
  parsed.outages = {outage(at(3, 2, 20), at(3, 20)), outage(at(3, 1), at(3, 20), Cause::lan)};
  const CompensationLogs logs(parsed, at(3, 7, 12));
  EXPECT_EQ(logs.last_monitored_day(), day(2026, 3, 7));
  const CompensationCount count = count_compensation(report(day(2026, 3, 2)), logs, std::nullopt);
  EXPECT_EQ(kinds(count), "RWWPPT");
  EXPECT_EQ(count.end, CompensationEnd::end_of_logs);
}

TEST(CompensationText, PrintoutIsAlignedAndCarriesTheFixedTexts) {
  const CompensationLogs logs(OutageView(std::vector<Outage>{outage(at(3, 2, 20), at(3, 8, 10))}),
                              {running(at(3, 1), at(3, 12))});
  FaultReportBook book;
  book.reports = {report(day(2026, 3, 2), 23 * 60 + 59)};
  book.reports[0].ticket = "T-4711";
  book.reports[0].note = "Techniker angekündigt";
  book.monthly_fee_cents = 3999;
  const CompensationOverview overview = count_compensation(book, logs, book.monthly_fee_cents);
  const std::string text = compensation_text(book, overview);
  EXPECT_NE(text.find("Monatsentgelt: 39,99 €\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Meldung vom 02.03.2026 23:59 · Ticket T-4711\nNotiz: Techniker angekündigt\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Datum       Tag  Einordnung                    Überwacht  Ausfallzeit  Abdeckung  Gezählt   "
                      "Betrag\n"
                      "02.03.2026    0  Eingang der Meldung            24:00:00      4:00:00    100,0 %  –\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("07.03.2026    5  vollständiger Ausfall belegt   24:00:00     24:00:00    100,0 %  ja       10,00 €\n"
                      "08.03.2026    6  Dienst verfügbar               24:00:00     10:00:00    100,0 %  nein\n"
                      "Ende der Zählung: erster Tag mit verfügbarem Dienst (08.03.2026).\n"
                      "Summe: 3 Tage, 20,00 €\n"),
            std::string::npos)
      << text;
  for (std::string_view fixed : {COMPENSATION_LAN_NOTE, COMPENSATION_CONDITIONS, COMPENSATION_DISCLAIMER,
                                 COMPENSATION_LAW_NAME, COMPENSATION_LAW_URL})
    EXPECT_NE(text.find(fixed), std::string::npos) << fixed;
  EXPECT_EQ(text.find(COMPENSATION_NO_FEE_NOTE), std::string::npos);
  EXPECT_EQ(text.find("Gesamt über alle Meldungen"), std::string::npos);
}

}  // namespace
}  // namespace linkwacht
