/*
 * Builds monitoring sessions and outages by hand or from seeded random numbers and checks the
 * figures derived from them: session bounds, merged intervals, the dashboard summary, the
 * timeline, the outage filter, the monthly and hourly groupings and the removal of copied outages.
 * Sessions are first turned into bounds, the merged bounds give the monitored time, and downtime
 * counts only where it falls within that time. The summary can be fed with a list, with a
 * selection of rows, or with totals and stretches added up piece by piece, and the tests hold
 * these ways against each other or against a plain recount. The current time is passed in as an
 * argument, so results do not depend on the clock.
 */
#include "core/analytics.h"
#include "core/evaluation.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <span>
#include <tuple>

namespace linkwacht {
namespace {

using namespace std::chrono_literals;
using std::chrono::March;
// The defaults give midnight, so dt(2024, 3, 1) is the first instant of that day and can serve as
// a range or session boundary.
DateTime dt(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return make_datetime(y, mo, d, h, mi, s);
}

// Start, end and duration are each optional because the bounds are worked out from whichever of
// them are present. The last two parameters default to no duration and not complete, so a call
// with two arguments describes a session whose bounds rest on its times alone.
MonitoringSession session(std::optional<DateTime> start, std::optional<DateTime> end,
                          std::optional<std::int64_t> duration = std::nullopt,
                          bool complete = false) {
  MonitoringSession s;
  s.source_file = "Linkwacht Log.txt";
  s.start = start;
  s.end = end;
  s.monitor_duration_seconds = duration;
  s.is_complete = complete;
  return s;
}

// An outage stores no end, only a start and a length in seconds. Without a start it has no place
// in time, which is why the tests expect it in totals and statistics but not in observations,
// months or date ranges.
Outage outage(std::optional<DateTime> start, std::int64_t duration, Cause cause = Cause::unknown) {
  Outage o;
  o.start = start;
  o.duration_seconds = duration;
  o.cause = cause;
  return o;
}

// The fixed current time for open sessions. It lies later than the open sessions that are
// evaluated with it, so such a session ends here when no later one follows.
const DateTime kNow = dt(2024, 3, 10, 12, 0, 0);

// A missing bound is derived in a fixed order. With an end at 12:00 and 600 s the start becomes
// 11:50, and with a start at 10:00 and 600 s the end becomes 10:10. Without a duration an open
// session ends where the next one starts, here 11:00. The last two both start at 11:00 and run
// until now, so an equal start does not count as the next one. Where both times are present, the
// duration of 5 s is ignored.
TEST(SessionBounds, EveryCaseOfTheTable) {
  const DateTime s = dt(2024, 3, 1, 10), e = dt(2024, 3, 1, 12);
  const std::vector<MonitoringSession> all = {
      session(std::nullopt, e, 600), session(std::nullopt, e), session(std::nullopt, std::nullopt, 5),
      session(s, e, 5), session(s, std::nullopt, 600), session(s, std::nullopt),
      session(dt(2024, 3, 1, 11), std::nullopt), session(dt(2024, 3, 1, 11), std::nullopt)};
  const std::vector<Bounds> expected = {
      {dt(2024, 3, 1, 11, 50), e}, {std::nullopt, e}, {std::nullopt, std::nullopt},
      {s, e}, {s, dt(2024, 3, 1, 10, 10)}, {s, dt(2024, 3, 1, 11)},
      {dt(2024, 3, 1, 11), kNow}, {dt(2024, 3, 1, 11), kNow}};
  // The fast form answers for the whole list in one call, and its results must stand in the order
  // of the input, since they are compared index by index with the single form.
  const std::vector<Bounds> fast = _all_session_bounds(all, kNow);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(_session_bounds(all[i], all, kNow), expected[i]) << i;
    EXPECT_EQ(fast[i], expected[i]) << i;
  }
}

TEST(SessionBounds, FastAndSimpleAgreeOnRandomSessions) {
  // The fixed seed makes a failure repeatable. C++ leaves the order of evaluating function
  // arguments open, so the values drawn inside one call below may differ between compilers. That
  // does no harm here, because two results for the same list are compared and no concrete value is
  // expected.
  std::mt19937 random(7);
  std::vector<MonitoringSession> all;
  for (int i = 0; i < 300; ++i) {
    const auto at = [&] { return dt(2024, 3, 1) + std::chrono::seconds(random() % 200000); };
    // Kind 0 has nothing at all, 1 has start and end, 2 start and duration, 3 only a start. The
    // two times of kind 1 are drawn independently, so an end before its start occurs too and both
    // forms must treat it alike.
    const int kind = static_cast<int>(random() % 4);
    all.push_back(session(kind == 0 ? std::nullopt : std::optional(at()),
                          kind == 1 ? std::optional(at()) : std::nullopt,
                          kind == 2 ? std::optional<std::int64_t>(random() % 5000) : std::nullopt));
  }
  const auto fast = _all_session_bounds(all, kNow);
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(fast[i], _session_bounds(all[i], all, kNow));
}

TEST(Merging, OverlapsAndTouchesJoinEmptyOnesVanish) {
  const auto t = [](int h) { return dt(2024, 3, 1, h); };
  // The input is unsorted on purpose. 10-12, 11-13 and 13-14 join to 10-14, the last one only by
  // touching at 13:00. The reversed 16-15 and the empty 17-17 leave no trace, and 18-19 stays
  // apart.
  const std::vector<Interval> merged =
      _merge_intervals({{t(11), t(13)}, {t(10), t(12)}, {t(13), t(14)}, {t(16), t(15)}, {t(17), t(17)},
                        {t(18), t(19)}});
  EXPECT_EQ(merged, (std::vector<Interval>{{t(10), t(14)}, {t(18), t(19)}}));
  EXPECT_EQ(_merged_duration_seconds({{t(10), t(12)}, {t(11), t(13)}}), 3 * 3600);
  // Parts of a second are dropped, not rounded: 1.5 s counts as 1.
  EXPECT_EQ(_merged_duration_seconds({{t(10), t(10) + std::chrono::microseconds(1500000)}}), 1);
}

TEST(Summary, NothingAtAll) {
  const DashboardSummary s = calculate_summary({}, {}, std::nullopt, std::nullopt, kNow);
  EXPECT_EQ(s.session_count, 0);
  EXPECT_EQ(s.monitored_seconds, 0);
  EXPECT_EQ(s.elapsed_seconds, 0);
  // Percentages stay empty when there is nothing to divide by, which is different from a value of
  // zero.
  EXPECT_FALSE(s.monitor_coverage_percent);
  EXPECT_FALSE(s.availability_percent);
  EXPECT_FALSE(s.first_observation);
  // Outages alone still provide observations: the start at 10:00 and the end 60 s later, although
  // no session exists.
  const DashboardSummary with_outage =
      calculate_summary({}, {outage(dt(2024, 3, 1, 10), 60)}, std::nullopt, std::nullopt, kNow);
  EXPECT_EQ(with_outage.first_observation, dt(2024, 3, 1, 10));
  EXPECT_EQ(with_outage.last_observation, dt(2024, 3, 1, 10, 1));
}

TEST(Summary, RangeWithoutSessions) {
  const Date first = 2024y / March / 1, last = 2024y / March / 2;
  // The end date belongs to the range, so 1 to 2 March is two full days. Coverage is a real 0.0
  // because the elapsed time is known, while availability stays empty since no second was
  // monitored. The last observation is shown as 23:59:59 of the end date, yet the elapsed seconds
  // count up to midnight.
  const DashboardSummary s = calculate_summary({}, {}, first, last, kNow);
  EXPECT_EQ(s.elapsed_seconds, 2 * 86400);
  EXPECT_EQ(s.unmonitored_seconds, 2 * 86400);
  EXPECT_EQ(s.monitor_coverage_percent, 0.0);
  EXPECT_FALSE(s.availability_percent);
  EXPECT_EQ(s.first_observation, dt(2024, 3, 1));
  EXPECT_EQ(s.last_observation, dt(2024, 3, 2, 23, 59, 59));
  const auto periods = monitoring_timeline({}, first, last, kNow);
  // The assertion ends the test when the size differs, so that periods[0] is not read from an
  // empty vector.
  ASSERT_EQ(periods.size(), 1u);
  EXPECT_EQ(periods[0].status, MonitoringStatus::gap);
  EXPECT_EQ(periods[0].duration_seconds(), 2 * 86400);
}

// A session that has only an end gets no start from anywhere, so it is left out completely: even
// its known end does not become an observation.
TEST(Summary, UnusableSessionsCountForNothing) {
  const std::vector<MonitoringSession> all = {session(std::nullopt, std::nullopt),
                                              session(std::nullopt, dt(2024, 3, 1, 12))};
  const DashboardSummary s = calculate_summary(all, {}, std::nullopt, std::nullopt, kNow);
  EXPECT_EQ(s.session_count, 0);
  EXPECT_FALSE(s.first_observation);
  EXPECT_TRUE(monitoring_timeline(all, std::nullopt, std::nullopt, kNow).empty());
}

TEST(Summary, TouchingAndOverlappingSessions) {
  const std::vector<MonitoringSession> touching = {
      session(dt(2024, 3, 1, 10), dt(2024, 3, 1, 11), std::nullopt, true),
      session(dt(2024, 3, 1, 11), dt(2024, 3, 1, 12))};
  // The number of sessions is taken before merging, the monitored time after it. Two touching
  // hours therefore give two sessions, 7200 s and one running period without a gap of zero length.
  const DashboardSummary s = calculate_summary(touching, {}, std::nullopt, std::nullopt, kNow);
  EXPECT_EQ(s.monitored_seconds, 7200);
  EXPECT_EQ(s.session_count, 2);
  EXPECT_EQ(s.complete_session_count, 1);
  EXPECT_EQ(s.availability_percent, 100.0);
  EXPECT_EQ(s.monitor_coverage_percent, 100.0);
  const auto periods = monitoring_timeline(touching, std::nullopt, std::nullopt, kNow);
  ASSERT_EQ(periods.size(), 1u);
  EXPECT_EQ(periods[0].status, MonitoringStatus::running);

  const std::vector<MonitoringSession> overlapping = {session(dt(2024, 3, 1, 10), dt(2024, 3, 1, 12)),
                                                      session(dt(2024, 3, 1, 11), dt(2024, 3, 1, 13))};
  EXPECT_EQ(calculate_summary(overlapping, {}, std::nullopt, std::nullopt, kNow).monitored_seconds,
            3 * 3600);
}

TEST(Summary, OpenSessionsRunUntilTheNextOrNow) {
  // The first session ends at 12:00 where the second starts, the second at now, which makes 2 h +
  // 3 h. The 250 microseconds vanish from the whole seconds but must survive in the last
  // observation.
  const DateTime now = dt(2024, 3, 1, 15) + std::chrono::microseconds(250);
  const std::vector<MonitoringSession> all = {session(dt(2024, 3, 1, 10), std::nullopt),
                                              session(dt(2024, 3, 1, 12), std::nullopt)};
  const DashboardSummary s = calculate_summary(all, {}, std::nullopt, std::nullopt, now);
  EXPECT_EQ(s.monitored_seconds, 5 * 3600);
  EXPECT_EQ(s.last_observation, now);
}

TEST(Summary, SessionAcrossTheRange) {
  // The range cuts both ends off, leaving 31 March 00:00 to 2 April 00:00, which is two days. The
  // session's stated end lies after kNow and is still used, so now replaces only a missing end.
  const std::vector<MonitoringSession> all = {session(dt(2024, 3, 30, 22), dt(2024, 4, 2, 2))};
  const DashboardSummary s =
      calculate_summary(all, {}, 2024y / March / 31, 2024y / std::chrono::April / 1, kNow);
  EXPECT_EQ(s.session_count, 1);
  EXPECT_EQ(s.monitored_seconds, 2 * 86400);
  EXPECT_EQ(s.last_observation, dt(2024, 4, 1, 23, 59, 59));
  EXPECT_EQ(s.first_observation, dt(2024, 3, 31));
}

// With an open end and nothing after the start date, the range shrinks to the single instant 5
// March 00:00. Elapsed time is then 0 and coverage is empty instead of 0.0, unlike a range with
// both dates and no sessions.
TEST(Summary, OnlyAStartDateAndNoSessionAfterIt) {
  const std::vector<MonitoringSession> all = {session(dt(2024, 3, 1, 10), dt(2024, 3, 1, 12))};
  const DashboardSummary s = calculate_summary(all, {}, 2024y / March / 5, std::nullopt, kNow);
  EXPECT_EQ(s.elapsed_seconds, 0);
  EXPECT_FALSE(s.monitor_coverage_percent);
  EXPECT_EQ(s.first_observation, dt(2024, 3, 5));
  EXPECT_EQ(s.last_observation, dt(2024, 3, 5));
  EXPECT_TRUE(monitoring_timeline(all, 2024y / March / 5, std::nullopt, kNow).empty());
}

TEST(Summary, AvailabilityClampsAndStatisticsOfDurations) {
  // One minute is monitored but 80 s of downtime are counted, because the outage without start is
  // added in full. Availability would fall below zero and is held at 0.0.
  const std::vector<MonitoringSession> all = {session(dt(2024, 3, 1, 10), dt(2024, 3, 1, 10, 1))};
  const std::vector<Outage> outages = {outage(dt(2024, 3, 1, 10), 50, Cause::provider),
                                       outage(std::nullopt, 30, Cause::lan),
                                       outage(dt(2024, 3, 1, 10), 10),
                                       outage(dt(2024, 3, 1, 10), 20, Cause::lan)};
  const DashboardSummary s = calculate_summary(all, outages, std::nullopt, std::nullopt, kNow);
  EXPECT_EQ(s.availability_percent, 0.0);
  // The three with a start overlap within the minute: 50 s once, and the 30 s of the one without start.
  EXPECT_EQ(s.total_downtime_seconds, 80);
  // Average, median and longest use the stored durations, not the merged downtime. The four
  // durations 10, 20, 30 and 50 sum to 110, so the average is 27.5 and the median lies halfway
  // between 20 and 30.
  EXPECT_EQ(s.average_outage_seconds, 27.5);
  EXPECT_EQ(s.median_outage_seconds, 25.0);
  EXPECT_EQ(s.longest_outage_seconds, 50);
  EXPECT_EQ(s.provider_outage_count, 1);
  EXPECT_EQ(s.lan_outage_count, 2);
  EXPECT_EQ(s.unknown_outage_count, 1);
}

// Durations beyond 32 bits or below zero (records made by hand) must not be
// cut short on their way to the median.
TEST(Summary, MedianOfDurationsBeyondThirtyTwoBitsAndBelowZero) {
  const std::vector<MonitoringSession> all = {session(dt(2024, 3, 1, 10), dt(2024, 3, 1, 11))};
  // An even count takes the mean of the two middle values: 1 and 4294967295 give 2147483648. For
  // 1, 2, 7 and 100000000000 it is (2 + 7) / 2 = 4.5, so the huge value must sort last, and a
  // negative one must sort first. An odd count takes the middle value itself.
  const struct {
    std::vector<std::int64_t> durations;
    double median;
  } cases[] = {
      {{4294967295, 1}, 2147483648.0},
      {{4294967296, 4294967298, 0}, 4294967296.0},
      {{100'000'000'000, 7, 2, 1}, 4.5},
      {{-5, 3, 10}, 3.0},
      {{-4294967296, -2}, -2147483649.0},
  };
  for (const auto& c : cases) {
    std::vector<Outage> outages;
    // Without starts only the durations can influence the result.
    for (const std::int64_t d : c.durations) outages.push_back(outage(std::nullopt, d));
    const DashboardSummary s = calculate_summary(all, outages, std::nullopt, std::nullopt, kNow);
    EXPECT_EQ(s.median_outage_seconds, c.median) << c.durations[0];
  }
}

// The counted downtime is walked straight along outages that come in the
// order (start, duration), and through a sorted copy of their stretches
// otherwise: both ways, and the streamed stretches, must count alike,
// whatever the range cuts off and wherever the monitor did not run.
TEST(Summary, CountedDowntimeAlikeInOrderAndOutOfIt) {
  // The monitor pauses from 12:00 to 13:00 and stops at 01:00 on 2 March. The outages below are
  // placed around these edges, so that each reason for cutting downtime occurs.
  const std::vector<MonitoringSession> all = {session(dt(2024, 3, 1, 8), dt(2024, 3, 1, 12)),
                                              session(dt(2024, 3, 1, 13), dt(2024, 3, 2, 1))};
  const std::vector<Outage> ordered = {
      outage(dt(2024, 2, 29, 23, 59), 120),         // reaches into the range from before it
      outage(dt(2024, 3, 1, 9), 600, Cause::lan),   // overlaps the next
      outage(std::nullopt, 45),                     // no start: counts whole, lies between
      outage(dt(2024, 3, 1, 9, 5), 60),
      outage(dt(2024, 3, 1, 9, 5), 900),            // same start, longer: still in order
      outage(dt(2024, 3, 1, 11, 58), 600),          // runs out of the session
      outage(dt(2024, 3, 1, 12, 30), 0),            // no length
      outage(dt(2024, 3, 1, 12, 30), 300),          // wholly without monitor
      outage(dt(2024, 3, 1, 23, 59), 5'000'000'000)  // beyond 32 bits and the range
  };
  std::vector<Outage> shuffled = ordered;
  // The first swap breaks only the order by duration among equal starts, the second the order by
  // start. Either way the list may no longer be walked straight along.
  std::swap(shuffled[3], shuffled[4]);  // same start, shorter after longer
  std::swap(shuffled[0], shuffled[8]);
  const struct {
    std::optional<std::chrono::year_month_day> from, to;
  } ranges[] = {{std::nullopt, std::nullopt}, {2024y / March / 1, 2024y / March / 1}, {2024y / March / 2, std::nullopt}};
  for (const auto& range : ranges) {
    const auto from = range.from ? std::optional<Date>(*range.from) : std::nullopt;
    const auto to = range.to ? std::optional<Date>(*range.to) : std::nullopt;
    // A separate record for each call, filled through the pointer passed as last argument. It also
    // tells how many outages, and how many seconds, were cut off.
    CountedDowntime in_order, out_of_order;
    const DashboardSummary a = calculate_summary(all, ordered, from, to, kNow, &in_order);
    const DashboardSummary b = calculate_summary(all, shuffled, from, to, kNow, &out_of_order);
    // Totals and stretches receive the same outages because each holds only a part: the totals
    // serve the figures that need no position in time, the stretches the downtime that must be
    // merged and cut.
    OutageTotals totals;
    OutageStretches stretches;
    totals.add(std::span<const Outage>(ordered));
    stretches.add(std::span<const Outage>(ordered));
    const DashboardSummary c = calculate_summary_from_totals(all, totals, stretches, from, to, kNow);
    const auto name = (range.from ? "from" : "open") + std::string(range.to ? " to" : " open");
    EXPECT_EQ(in_order.seconds, out_of_order.seconds) << name;
    EXPECT_EQ(in_order.cut_outages, out_of_order.cut_outages) << name;
    EXPECT_EQ(in_order.cut_seconds, out_of_order.cut_seconds) << name;
    EXPECT_EQ(a.total_downtime_seconds, b.total_downtime_seconds) << name;
    EXPECT_EQ(a.total_downtime_seconds, c.total_downtime_seconds) << name;
    EXPECT_EQ(a.total_downtime_seconds, in_order.seconds) << name;
  }
  // Worked out by hand for the whole range: 120 s from before the first
  // session count not (no monitor), 9:00-9:20 once (1200 s), 11:58-12:00
  // (120 s), 23:59-01:00 (3660 s), and the 45 s without start.
  CountedDowntime whole;
  calculate_summary(all, ordered, std::nullopt, std::nullopt, kNow, &whole);
  EXPECT_EQ(whole.seconds, 1200 + 120 + 3660 + 45);
  // Cut are the one from before the first session, the one that runs from 11:58 to 12:08, the one
  // at 12:30 with 300 s and the one beyond the range. The outage of zero length at 12:30 loses
  // nothing and is not counted, nor are those that merely overlap each other.
  EXPECT_EQ(whole.cut_outages, 4);
}

// Long lists take the median from counts per second and are shared between
// threads, and so are outages added up list by list as a folder's parse hands
// them over; every figure must still equal a plain sort and sum of the list.
TEST(Summary, LongListsAgreeWithAPlainSortAndSum) {
  const std::vector<MonitoringSession> all = {session(dt(2024, 3, 1), dt(2024, 3, 9))};
  const struct {
    const char* name;
    std::size_t count;
    std::int64_t odd_one;  // placed in the middle of the list; 0: none
    std::size_t outside_every = 0;  // every so many: below zero or beyond the counts, in turn
  } cases[] = {
      {"even count", 20000, 0},
      {"odd count", 20001, 0},
      {"largest counted duration", 20001, 131071},
      {"first duration beyond the counts", 20000, 131072},
      {"negative duration", 20001, -3},
      {"split between threads, odd", (std::size_t{1} << 17) + 1, 0},
      {"split between threads, beyond the counts", (std::size_t{1} << 17) + 2, 5'000'000'000},
      {"a tenth outside the counts", 20001, 0, 10},
      {"median between below zero and beyond", 20000, 0, 1},
      {"median below zero", 20001, -7, 1},
  };
  for (const auto& c : cases) {
    std::mt19937 random(11);
    std::vector<Outage> outages;
    outages.reserve(c.count);
    for (std::size_t i = 0; i < c.count; ++i) {
      // Nearly all distinct, and the later half all longer: the median lies
      // where the halves meet.
      std::int64_t d = i == c.count / 2 && c.odd_one != 0
                           ? c.odd_one
                           : (i < c.count / 2 ? 0 : 60'000) + random() % 60'000;
      // With a step of 10, index 0 goes below zero, 10 beyond the counts, 20 below zero again, and
      // so on. The middle index is spared so that it keeps the value placed there.
      if (c.outside_every != 0 && i % c.outside_every == 0 && i != c.count / 2)
        d = i / c.outside_every % 2 == 0 ? -1 - static_cast<std::int64_t>(random() % 1000)
                                         : 131'072 + static_cast<std::int64_t>(random() % 1'000'000);
      const auto start = i % 97 == 0 ? std::optional<DateTime>()
                                     : std::optional(dt(2024, 3, 2) + std::chrono::seconds(random() % 500'000));
      outages.push_back(outage(start, d, static_cast<Cause>(random() % 3)));
    }
    // The expected figures are worked out here with a sort and a loop, independent of the counting
    // per second and of the threads.
    std::vector<std::int64_t> sorted;
    std::int64_t total = 0, lan = 0, counted = 0;
    std::optional<DateTime> first, last;
    std::vector<Interval> spans;
    for (const Outage& o : outages) {
      sorted.push_back(o.duration_seconds);
      total += o.duration_seconds;
      lan += o.cause == Cause::lan;
      if (!o.start) counted += o.duration_seconds;
      if (!o.start) continue;
      // A negative duration yields a reversed span, which _merge_intervals drops, so it adds no
      // downtime. An outage without start was added above with its plain duration, even a negative
      // one.
      spans.emplace_back(*o.start, add_seconds(*o.start, o.duration_seconds));
      // Both ends are compared against both limits, since with a negative duration the end is the
      // earlier of the two.
      for (const DateTime t : {*o.start, add_seconds(*o.start, o.duration_seconds)}) {
        if (!first || t < *first) first = t;
        if (!last || t > *last) last = t;
      }
    }
    // Downtime: their union within the one session, once each second.
    for (const auto& [from, to] : _merge_intervals(spans))
      counted += std::max<std::int64_t>(0, seconds_between(std::max(from, dt(2024, 3, 1)), std::min(to, dt(2024, 3, 9))));
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 == 1 ? static_cast<double>(sorted[n / 2])
                                      : (static_cast<double>(sorted[n / 2 - 1]) +
                                         static_cast<double>(sorted[n / 2])) / 2.0;
    const DashboardSummary s = calculate_summary(all, outages, std::nullopt, std::nullopt, kNow);
    EXPECT_EQ(s.median_outage_seconds, median) << c.name;
    EXPECT_EQ(s.total_downtime_seconds, counted) << c.name;
    EXPECT_EQ(s.average_outage_seconds, static_cast<double>(total) / static_cast<double>(n)) << c.name;
    EXPECT_EQ(s.longest_outage_seconds, sorted.back()) << c.name;
    EXPECT_EQ(s.lan_outage_count, lan) << c.name;
    EXPECT_EQ(s.provider_outage_count + s.lan_outage_count + s.unknown_outage_count,
              static_cast<std::int64_t>(n))
        << c.name;
    EXPECT_EQ(s.first_observation, std::min(*first, dt(2024, 3, 1))) << c.name;
    EXPECT_EQ(s.last_observation, std::max(*last, dt(2024, 3, 9))) << c.name;

    // The same outages added up in lists of uneven lengths, the longest
    // shared between threads.
    OutageTotals totals;
    OutageStretches stretches;
    const std::span<const Outage> list(outages);
    // The pieces grow as 1, 10, 73, 514, 3601, 25210 and so on, and std::min shortens the last to
    // what is left. The position must advance before the piece grows, otherwise outages would be
    // skipped.
    for (std::size_t at = 0, piece = 1; at < list.size(); at += piece, piece = piece * 7 + 3) {
      totals.add(list.subspan(at, std::min(piece, list.size() - at)));
      stretches.add(list.subspan(at, std::min(piece, list.size() - at)));
    }
    const DashboardSummary t =
        calculate_summary_from_totals(all, totals, stretches, std::nullopt, std::nullopt, kNow);
    EXPECT_EQ(t.median_outage_seconds, s.median_outage_seconds) << c.name;
    EXPECT_EQ(t.average_outage_seconds, s.average_outage_seconds) << c.name;
    EXPECT_EQ(t.total_downtime_seconds, s.total_downtime_seconds) << c.name;
    EXPECT_EQ(t.longest_outage_seconds, s.longest_outage_seconds) << c.name;
    EXPECT_EQ(t.outage_count, s.outage_count) << c.name;
    EXPECT_EQ(t.provider_outage_count, s.provider_outage_count) << c.name;
    EXPECT_EQ(t.lan_outage_count, s.lan_outage_count) << c.name;
    EXPECT_EQ(t.unknown_outage_count, s.unknown_outage_count) << c.name;
    EXPECT_EQ(t.availability_percent, s.availability_percent) << c.name;
    EXPECT_EQ(t.first_observation, s.first_observation) << c.name;
    EXPECT_EQ(t.last_observation, s.last_observation) << c.name;
  }
}

TEST(Timeline, GapsBetweenAndAroundSessionsWithARange) {
  const std::vector<MonitoringSession> all = {session(dt(2024, 3, 1, 6), dt(2024, 3, 1, 10)),
                                              session(dt(2024, 3, 1, 14), dt(2024, 3, 1, 16))};
  // Without a range the timeline starts and ends with the sessions: running, gap, running. The
  // range of one day adds the gap before 6:00 and the one after 16:00, which makes five.
  auto p = monitoring_timeline(all, std::nullopt, std::nullopt, kNow);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[1].status, MonitoringStatus::gap);
  EXPECT_EQ(p[1].start, dt(2024, 3, 1, 10));
  EXPECT_EQ(p[1].end, dt(2024, 3, 1, 14));
  p = monitoring_timeline(all, 2024y / March / 1, 2024y / March / 1, kNow);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p.front().start, dt(2024, 3, 1));
  EXPECT_EQ(p.back().end, dt(2024, 3, 2));
  // Each period must start exactly where the one before it ends, so that the timeline has neither
  // holes nor overlaps.
  for (std::size_t i = 1; i < p.size(); ++i) EXPECT_EQ(p[i].start, p[i - 1].end);
  EXPECT_EQ(p[0].status_text(), "Monitor lief nicht (Loglücke)");
  EXPECT_EQ(p[1].status_text(), "Monitor lief");
}

TEST(FilterOutages, RulesAndOrder) {
  const std::vector<Outage> all = {
      outage(dt(2024, 3, 5, 23, 50), 30, Cause::lan), outage(std::nullopt, 5),
      outage(dt(2024, 3, 2, 10), 60, Cause::provider), outage(dt(2024, 3, 2, 10), 20, Cause::provider),
      outage(std::nullopt, 3), outage(dt(2024, 3, 9), 10)};
  auto kept = filter_outages(all);
  ASSERT_EQ(kept.size(), 6u);
  EXPECT_EQ(kept[0].duration_seconds, 20);
  EXPECT_EQ(kept[1].duration_seconds, 60);
  EXPECT_EQ(kept[4].duration_seconds, 3);  // without start: last, by duration
  EXPECT_EQ(kept[5].duration_seconds, 5);
  // As soon as a date is set, outages without start are dropped, because nothing shows that they
  // lie within the range. The dates are compared with the day of the start only.
  kept = filter_outages(all, 2024y / March / 2, 2024y / March / 5);
  EXPECT_EQ(kept.size(), 3u);  // the one on the end date lasting past midnight passes
  kept = filter_outages(all, std::nullopt, std::nullopt, Cause::provider, 30);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].duration_seconds, 60);
  // The minimum is inclusive: the outage of exactly 30 s stays beside the one of 60 s.
  EXPECT_EQ(filter_outages(all, std::nullopt, std::nullopt, ALL_CAUSES, 30).size(), 2u);
  // One cause keeps exactly its own outages, with or without start.
  for (const auto& [cause, count] : {std::pair{Cause::provider, 2u}, {Cause::lan, 1u}, {Cause::unknown, 3u}}) {
    kept = filter_outages(all, std::nullopt, std::nullopt, cause);
    EXPECT_EQ(kept.size(), count) << cause_code(cause);
    for (const Outage& o : kept) EXPECT_EQ(o.cause, cause);
  }
}

// The filter as its rules read: every outage tested, the kept ones sorted
// stably by (no start, start, duration).
std::vector<std::uint32_t> plain_selection(const std::vector<Outage>& all, std::optional<Date> from,
                                           std::optional<Date> to, CauseFilter cause, std::int64_t minimum) {
  // Row numbers are collected instead of records, so the result can be compared directly with that
  // of select_outages.
  std::vector<std::uint32_t> rows;
  for (std::uint32_t i = 0; i < all.size(); ++i) {
    const Outage& o = all[i];
    if (o.duration_seconds < minimum || (cause && o.cause != *cause)) continue;
    if (o.start ? (from && date_of(*o.start) < *from) || (to && date_of(*o.start) > *to) : from || to) continue;
    rows.push_back(i);
  }
  // False sorts before true, so outages without start come last. The default time stands in for
  // their missing start and is compared only among themselves. The sort must be stable, since rows
  // with equal keys have to keep their input order.
  std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Outage &x = all[a], &y = all[b];
    return std::tuple(!x.start, x.start.value_or(DateTime{}), x.duration_seconds) <
           std::tuple(!y.start, y.start.value_or(DateTime{}), y.duration_seconds);
  });
  return rows;
}

TEST(FilterOutages, SelectionAgreesWithThePlainFilterInOrderAndOutOfOrder) {
  std::mt19937 random(7);
  // Starts on few distinct instants and few durations, so equal keys are
  // common and their input order must survive; some outages lack a start.
  std::vector<Outage> all;
  for (int i = 0; i < 3000; ++i) {
    const bool timed = random() % 10 != 0;
    all.push_back(outage(timed ? std::optional(dt(2024, 3, 1 + random() % 9, random() % 24, 30 * (random() % 2)))
                               : std::nullopt,
                         static_cast<std::int64_t>(random() % 6) * 20, static_cast<Cause>(random() % 3)));
    // The index is the only thing that tells outages with the same start and duration apart, and
    // so shows whether their order survived.
    all.back().data_note = std::to_string(i);  // tells equal keys apart
  }
  // The same outages already in sorted order, so that the selection is tried on a list that needs
  // no reordering as well as on one that does.
  std::vector<Outage> in_order = all;
  std::stable_sort(in_order.begin(), in_order.end(), [](const Outage& a, const Outage& b) {
    return std::tuple(!a.start, a.start.value_or(DateTime{}), a.duration_seconds) <
           std::tuple(!b.start, b.start.value_or(DateTime{}), b.duration_seconds);
  });
  const std::vector<MonitoringSession> sessions = {session(dt(2024, 3, 1), dt(2024, 3, 10))};
  struct Case {
    std::optional<Date> from, to;
    CauseFilter cause;
    std::int64_t minimum;
  };
  const Case cases[] = {{std::nullopt, std::nullopt, ALL_CAUSES, 0},
                        {2024y / March / 3, 2024y / March / 6, ALL_CAUSES, 0},
                        {2024y / March / 4, std::nullopt, Cause::lan, 40},
                        {std::nullopt, 2024y / March / 2, Cause::provider, 100},
                        {2024y / March / 7, 2024y / March / 7, Cause::unknown, 0}};
  for (const std::vector<Outage>* list : {&all, &in_order}) {
    // The rows are indices into exactly this list, so the selection below must be given the same
    // list they were chosen from.
    const auto shared = std::make_shared<const std::vector<Outage>>(*list);
    for (const Case& c : cases) {
      const auto rows = select_outages(*shared, c.from, c.to, c.cause, c.minimum);
      ASSERT_EQ(rows, plain_selection(*shared, c.from, c.to, c.cause, c.minimum));
      // Read in place or as copies, the records and the summary are the same.
      const OutageSelection selection(shared, rows);
      const std::vector<Outage> copies = filter_outages(*shared, c.from, c.to, c.cause, c.minimum);
      ASSERT_EQ(selection.size(), copies.size());
      for (std::size_t i = 0; i < copies.size(); ++i) EXPECT_EQ(selection[i].data_note, copies[i].data_note);
      const DashboardSummary a = calculate_summary(sessions, selection, c.from, c.to, kNow);
      const DashboardSummary b = calculate_summary(sessions, copies, c.from, c.to, kNow);
      EXPECT_EQ(a.outage_count, b.outage_count);
      EXPECT_EQ(a.total_downtime_seconds, b.total_downtime_seconds);
      EXPECT_EQ(a.median_outage_seconds, b.median_outage_seconds);
      EXPECT_EQ(a.lan_outage_count, b.lan_outage_count);
      EXPECT_EQ(a.first_observation, b.first_observation);
      EXPECT_EQ(a.last_observation, b.last_observation);
    }
  }
}

TEST(Summary, ObservationsTakeEveryOutageStartAndEnd) {
  // An end before its start (a negative duration) is an observation too.
  struct Case {
    std::vector<Outage> outages;
    DateTime first, last;
  };
  // The second case starts at 10:00 with -3600 s, so its end at 9:00 is the first observation and
  // its start the last. The outage without start beside it has no time to contribute, however long
  // it is.
  const Case cases[] = {
      {{outage(dt(2024, 3, 2, 10), 600), outage(dt(2024, 3, 2, 9), 60)}, dt(2024, 3, 2, 9), dt(2024, 3, 2, 10, 10)},
      {{outage(dt(2024, 3, 2, 10), -3600), outage(std::nullopt, 99999)}, dt(2024, 3, 2, 9), dt(2024, 3, 2, 10)},
      {{outage(dt(2024, 3, 2, 10), 0)}, dt(2024, 3, 2, 10), dt(2024, 3, 2, 10)},
  };
  for (const Case& c : cases) {
    const DashboardSummary s = calculate_summary({}, c.outages, std::nullopt, std::nullopt, kNow);
    EXPECT_EQ(s.first_observation, c.first);
    EXPECT_EQ(s.last_observation, c.last);
  }
}

TEST(Aggregates, MonthsAndWeekdayHours) {
  const std::vector<Outage> all = {outage(dt(2024, 3, 5, 10, 30), 10), outage(dt(2024, 3, 17, 23, 59), 20),
                                   outage(dt(2024, 4, 1, 0, 0), 5), outage(std::nullopt, 100),
                                   outage(dt(2023, 12, 31, 8), 1)};
  // Months are ordered by time and not by label, else 03.2024 would come before 12.2023. Months
  // without outages are not filled in, so January and February 2024 are missing, and the outage
  // without start belongs to no month.
  const auto months = monthly_outage_data(all);
  ASSERT_EQ(months.size(), 3u);
  EXPECT_EQ(months[0].label, "12.2023");
  EXPECT_EQ(months[1].label, "03.2024");
  EXPECT_EQ(months[1].count, 2);
  EXPECT_EQ(months[1].duration_seconds, 30);
  EXPECT_EQ(months[2].label, "04.2024");
  // The first index is the weekday with Monday as 0, the second the hour of the start.
  const auto matrix = weekday_hour_matrix(all);
  EXPECT_EQ(matrix[1][10], 1);  // 5 March 2024: Tuesday
  EXPECT_EQ(matrix[6][23], 1);  // 17 March 2024: Sunday
  EXPECT_EQ(matrix[0][0], 1);   // 1 April 2024: Monday
  EXPECT_EQ(matrix[6][8], 1);   // 31 December 2023: Sunday
}

}  // namespace
}  // namespace linkwacht

namespace linkwacht {
namespace {

// A log copied into a second file, handed over list by list as the command
// line's summary takes it (with a piece taken back, as for a large file read
// anew): the same figures and notes as the copies removed from the list.
TEST(Copies, CountedOnceWhetherRemovedFromTheListOrFromTheTotals) {
  const std::vector<MonitoringSession> all = {session(dt(2024, 3, 1, 8), dt(2024, 3, 1, 18))};
  const auto from = [](const char* file, Outage o) {
    o.source_file = std::filesystem::path(file);
    return o;
  };
  const std::vector<Outage> first = {from("Log A.txt", outage(dt(2024, 3, 1, 9), 600, Cause::provider)),
                                     from("Log A.txt", outage(dt(2024, 3, 1, 10), 60, Cause::lan)),
                                     from("Log A.txt", outage(dt(2024, 3, 1, 10), 60, Cause::lan)),
                                     from("Log A.txt", outage(std::nullopt, 30))};
  // The first two repeat start and duration of outages in Log A and are copies. 9:05 differs in
  // its start and stays, and so does the one without start, as without a start it is not taken for
  // a copy.
  const std::vector<Outage> second = {from("Log B.txt", outage(dt(2024, 3, 1, 9), 600, Cause::provider)),
                                      from("Log B.txt", outage(dt(2024, 3, 1, 10), 60, Cause::lan)),
                                      from("Log B.txt", outage(dt(2024, 3, 1, 9, 5), 600)),
                                      from("Log B.txt", outage(std::nullopt, 30))};
  ParseResult parsed;
  parsed.sessions = all;
  parsed.outages = first;
  parsed.outages.insert(parsed.outages.end(), second.begin(), second.end());
  ParseResult one_file;
  one_file.outages = first;
  const ParseResult alone = merge_copied_outages(one_file);
  EXPECT_EQ(alone.outages.size(), first.size());
  EXPECT_TRUE(alone.warnings.empty());
  const ParseResult merged = merge_copied_outages(parsed);
  // Twice in one file stays twice; only B's copies of A's outages go.
  ASSERT_EQ(merged.outages.size(), 6u);
  ASSERT_EQ(merged.warnings.size(), 1u);
  EXPECT_EQ(merged.warnings[0].message,
            "2 Ausfälle in Log B.txt stehen mit gleichem Beginn und gleicher Dauer schon in Log A.txt und werden "
            "nur einmal gezählt.");
  const DashboardSummary listed = calculate_summary(all, merged.outages, std::nullopt, std::nullopt, kNow);
  // 09:00 to 09:15 and 10:00 to 10:01 once, and the two without start.
  EXPECT_EQ(listed.total_downtime_seconds, 900 + 60 + 60);
  EXPECT_EQ(listed.outage_count, 6);

  OutageTotals totals;
  OutageStretches stretches;
  totals.add(first);
  stretches.add(std::span<const Outage>(first));
  // Taking a piece back works differently for the two: the totals are restored from a copy saved
  // beforehand, the stretches are cut back to the size noted here. Both must return to the same
  // point or their figures would no longer describe the same outages.
  const OutageTotals marked = totals;
  const std::size_t mark = stretches.size();
  totals.add(second);  // a piece taken back
  stretches.add(std::span<const Outage>(second));
  totals = marked;
  stretches.truncate(mark);
  totals.add(second);
  stretches.add(std::span<const Outage>(second));
  const OutageStretches::Copies copies = stretches.remove_copies();
  // remove_copies clears the copies from the stretches only and returns duration and cause of
  // each, so the totals must be corrected before the summary is calculated. Otherwise they would
  // still hold 8 outages with 2040 s, an average of 255, instead of 6 with 1380 s, an average of
  // 230.
  for (const auto& [duration, cause] : copies.removed) totals.remove(duration, cause);
  ASSERT_EQ(copies.notes.size(), 1u);
  EXPECT_EQ(copies.notes[0].message, merged.warnings[0].message);
  const DashboardSummary streamed =
      calculate_summary_from_totals(all, totals, stretches, std::nullopt, std::nullopt, kNow);
  EXPECT_EQ(streamed.total_downtime_seconds, listed.total_downtime_seconds);
  EXPECT_EQ(streamed.outage_count, listed.outage_count);
  EXPECT_EQ(streamed.provider_outage_count, listed.provider_outage_count);
  EXPECT_EQ(streamed.lan_outage_count, listed.lan_outage_count);
  EXPECT_EQ(streamed.unknown_outage_count, listed.unknown_outage_count);
  EXPECT_EQ(streamed.median_outage_seconds, listed.median_outage_seconds);
  EXPECT_EQ(streamed.average_outage_seconds, listed.average_outage_seconds);
  EXPECT_EQ(streamed.availability_percent, listed.availability_percent);
  EXPECT_EQ(streamed.longest_outage_seconds, listed.longest_outage_seconds);
}

}  // namespace
}  // namespace linkwacht
