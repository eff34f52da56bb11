// [SECTION] session bounds  [SECTION] merging  [SECTION] timeline
// [SECTION] outage totals  [SECTION] outage stretches and copies
// [SECTION] summary  [SECTION] filtering and aggregates
#include "core/analytics.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <system_error>
#include <thread>

#include "foundation/text.h"

namespace linkwacht {

using namespace std::chrono;

// [SECTION] session bounds

namespace {

// Bounds from the session's own fields; `next_start` is only consulted for an
// open session (start, no end, no duration).
template <typename NextStart>
Bounds bounds_from_fields(const MonitoringSession& session, DateTime now, NextStart next_start) {
  const auto& start = session.start;
  const auto& end = session.end;
  const auto& duration = session.monitor_duration_seconds;
  if (!start) {
    // The missing start is counted back from the end: an end at 10:00 with a duration of 3600
    // gives 9:00. With neither start nor duration the start stays empty, and relevant_sessions
    // later leaves such a session out.
    if (end && duration) return {add_seconds(*end, -*duration), end};
    return {std::nullopt, end};
  }
  // A logged end wins over a logged duration; the duration only fills in when the end is missing.
  if (end) return {start, end};
  if (duration) return {start, add_seconds(*start, *duration)};
  // An open session is taken to run until the next session starts, and only the one with no later
  // start runs until `now`.
  return {start, next_start(*start).value_or(now)};
}

}  // namespace

// Bounds of one session. An open one costs a scan of the whole list for the smallest start
// strictly after its own; _all_session_bounds gets the same result for a whole list without
// repeating that scan.
Bounds _session_bounds(const MonitoringSession& session,
                       const std::vector<MonitoringSession>& sessions, DateTime now) {
  return bounds_from_fields(session, now, [&](DateTime start) {
    std::optional<DateTime> next;
    for (const MonitoringSession& other : sessions)
      if (other.start && *other.start > start && (!next || *other.start < *next))
        next = other.start;
    return next;
  });
}

// Bounds for every session, in the order of `sessions`, so that bounds[i] belongs to sessions[i];
// relevant_sessions relies on this. The starts are sorted once, and each open session then needs
// only a binary search.
std::vector<Bounds> _all_session_bounds(const std::vector<MonitoringSession>& sessions,
                                        DateTime now) {
  std::vector<DateTime> starts;
  starts.reserve(sessions.size());
  for (const MonitoringSession& session : sessions)
    if (session.start) starts.push_back(*session.start);
  std::sort(starts.begin(), starts.end());
  const auto next_start = [&](DateTime start) -> std::optional<DateTime> {
    // upper_bound skips equal starts, so a session never ends at its own start. With starts 8:00,
    // 8:00 and 9:30, both open sessions from 8:00 end at 9:30.
    const auto it = std::upper_bound(starts.begin(), starts.end(), start);
    if (it == starts.end()) return std::nullopt;
    return *it;
  };
  std::vector<Bounds> bounds;
  bounds.reserve(sessions.size());
  for (const MonitoringSession& session : sessions)
    bounds.push_back(bounds_from_fields(session, now, next_start));
  return bounds;
}

// [SECTION] merging

std::vector<Interval> _merge_intervals(std::vector<Interval> intervals) {
  // The loop compares each interval with the last merged one only, which is enough because the
  // starts ascend after this sort.
  std::sort(intervals.begin(), intervals.end());
  std::vector<Interval> merged;
  for (const Interval& interval : intervals) {
    // Empty and reversed intervals are dropped here, so each merged interval has a positive
    // length.
    if (interval.second <= interval.first) continue;
    // Only a real gap opens a new interval; touching ones are joined. 8–10, 9–9:30 and 10–11
    // become the single interval 8–11.
    if (merged.empty() || interval.first > merged.back().second) {
      merged.push_back(interval);
    } else {
      // The maximum matters for nested intervals: 9–9:30 inside 8–10 must not pull the end back to
      // 9:30.
      merged.back().second = std::max(merged.back().second, interval.second);
    }
  }
  return merged;
}

// Merging first counts overlapping time once: 8–10 and 9–11 give 10800 seconds, not 14400.
std::int64_t _merged_duration_seconds(const std::vector<Interval>& intervals) {
  std::int64_t total = 0;
  for (const Interval& interval : _merge_intervals(intervals))
    total += std::max<std::int64_t>(0, seconds_between(interval.first, interval.second));
  return total;
}

namespace {

// A half-open span of time; an empty side means no limit on that side.
struct Range {
  std::optional<DateTime> start;  // inclusive
  std::optional<DateTime> end;    // exclusive
};

Range range_of(const std::optional<Date>& start_date, const std::optional<Date>& end_date) {
  Range range;
  if (start_date) range.start = day_start(*start_date);
  // The end date itself belongs to the range, so the exclusive end is the following midnight. The
  // same date given twice therefore covers that one whole day.
  if (end_date) range.end = DateTime{local_days{*end_date} + days{1}};
  return range;
}

// A usable session as it lies within the range (end may precede start).
struct Clipped {
  DateTime start;
  DateTime end;
  // Points into the caller's session list, which must neither change nor go away while the clipped
  // sessions are in use.
  const MonitoringSession* session;
};

// Sessions with both bounds that touch the range, clipped to it.
std::vector<Clipped> relevant_sessions(const std::vector<MonitoringSession>& sessions,
                                       const Range& range, DateTime now) {
  // The bounds come from the full list before anything is left out, because an open session inside
  // the range may be ended by a session that starts outside it.
  const std::vector<Bounds> bounds = _all_session_bounds(sessions, now);
  std::vector<Clipped> relevant;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const auto& [start, end] = bounds[i];
    if (!start || !end) continue;
    // Both tests follow the half-open range: a session that ends exactly at the range's start, or
    // starts exactly at its end, does not touch it.
    if (range.start && !(*end > *range.start)) continue;
    if (range.end && !(*start < *range.end)) continue;
    DateTime clipped_start = *start, clipped_end = *end;
    if (range.start) clipped_start = std::max(clipped_start, *range.start);
    if (range.end) clipped_end = std::min(clipped_end, *range.end);
    relevant.push_back({clipped_start, clipped_end, &sessions[i]});
  }
  return relevant;
}

// Keeps only clipped sessions of positive length. These feed the time sums and the timeline, while
// summary_of counts sessions from the unreduced list.
std::vector<Interval> kept_intervals(const std::vector<Clipped>& relevant) {
  std::vector<Interval> kept;
  kept.reserve(relevant.size());
  for (const Clipped& clipped : relevant)
    if (clipped.end > clipped.start) kept.emplace_back(clipped.start, clipped.end);
  return kept;
}

}  // namespace

// [SECTION] timeline

std::vector<MonitoringPeriod> monitoring_timeline(const std::vector<MonitoringSession>& sessions,
                                                  const std::optional<Date>& start_date,
                                                  const std::optional<Date>& end_date,
                                                  const std::optional<DateTime>& now) {
  const Range range = range_of(start_date, end_date);
  const std::vector<Interval> merged =
      _merge_intervals(kept_intervals(relevant_sessions(sessions, range, now.value_or(current_time()))));

  // Each side of the timeline is the filter's date where one is given, otherwise the edge of the
  // merged sessions. A reversed range, or an open side without sessions, gives an empty timeline.
  std::optional<DateTime> coverage_start = range.start, coverage_end = range.end;
  if (!coverage_start && !merged.empty()) coverage_start = merged.front().first;
  if (!coverage_end && !merged.empty()) coverage_end = merged.back().second;
  if (!coverage_start || !coverage_end || !(*coverage_end > *coverage_start)) return {};

  std::vector<MonitoringPeriod> periods;
  // Reached only when both dates are given, as otherwise coverage would lack a side: the whole
  // range is then one gap.
  if (merged.empty()) {
    periods.push_back({MonitoringStatus::gap, *coverage_start, *coverage_end});
    return periods;
  }
  // `cursor` is the point up to which the timeline is already filled, so the periods follow each
  // other without holes or overlaps. For a one-day range with sessions 8–12 and 14–18 the result
  // is gap 0–8, running 8–12, gap 12–14, running 14–18, gap 18–24.
  DateTime cursor = *coverage_start;
  for (const Interval& interval : merged) {
    if (interval.first > cursor) periods.push_back({MonitoringStatus::gap, cursor, interval.first});
    periods.push_back({MonitoringStatus::running, interval.first, interval.second});
    cursor = std::max(cursor, interval.second);
  }
  if (cursor < *coverage_end) periods.push_back({MonitoringStatus::gap, cursor, *coverage_end});
  return periods;
}

// [SECTION] outage totals

OutageTotals::OutageTotals(bool counted) {
  // An empty `per_second` also serves as the sign that durations are not counted; add_outage and
  // counted_median both test for it.
  if (counted) per_second.assign(kCountedSeconds, 0);
}

namespace {

inline void add_outage(OutageTotals& totals, const Outage& outage) {
  const std::int64_t duration = outage.duration_seconds;
  totals.downtime += duration;
  // `longest` and `shortest` mean nothing until the first outage is in, hence the test on `count`,
  // which must come before `count` is raised below.
  if (totals.count == 0 || duration > totals.longest) totals.longest = duration;
  if (totals.count == 0 || duration < totals.shortest) totals.shortest = duration;
  ++totals.count;
  totals.provider += outage.cause == Cause::provider;
  totals.lan += outage.cause == Cause::lan;
  totals.unknown += outage.cause == Cause::unknown;
  if (!totals.per_second.empty()) {
    // The unsigned cast covers both ends with one comparison: a negative duration turns into a
    // huge number and goes to `beyond`, together with those too long to be counted.
    if (static_cast<std::uint64_t>(duration) < OutageTotals::kCountedSeconds)
      ++totals.per_second[static_cast<std::size_t>(duration)];
    else
      totals.beyond.push_back(duration);
  }
  if (outage.start) {
    // An outage's end is its start plus its duration: the earliest
    // instant and the latest one of either kind are all that count.
    const DateTime start = *outage.start, stop = add_seconds(start, duration);
    // A negative duration puts the stop before the start, so the two are ordered before they widen
    // the observed span.
    const DateTime low = std::min(start, stop), high = std::max(start, stop);
    if (!totals.first || low < *totals.first) totals.first = low;
    if (!totals.last || high > *totals.last) totals.last = high;
  }
}

// Adds all of `outages` (a list or a view). A list this long is shared
// between the cores; a thread costs about as much as a pass over a few
// thousand outages.
template <typename Outages>
void add_on_both_cores(OutageTotals& totals, const Outages& outages) {
  constexpr std::size_t kSplitAbove = 1 << 17;
  const std::size_t n = outages.size();
  const auto add_range = [&](OutageTotals& into, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) add_outage(into, outages[i]);
  };
  if (n < kSplitAbove || std::thread::hardware_concurrency() < 2) return add_range(totals, 0, n);
  const std::size_t half = n / 2;
  // The second half gets totals of its own, counted in the same way as `totals`, so the two
  // threads never write to the same object and need no lock.
  OutageTotals later(!totals.per_second.empty());
  std::thread helper;
  try {
    // If the thread can't be created, nothing has been added to `totals` yet, so the handler can
    // run the full range without counting an outage twice.
    helper = std::thread([&] { add_range(later, half, n); });
  } catch (const std::system_error&) {
    // No thread to be had: the caller's thread does it all.
    return add_range(totals, 0, n);
  }
  add_range(totals, 0, half);
  // `later` may be read only once the helper has finished; it and the lambdas also refer to locals
  // of this call.
  helper.join();
  totals.join(later);
}

}  // namespace

void OutageTotals::add(std::span<const Outage> outages) { add_on_both_cores(*this, outages); }

// Adds the totals of another set of outages to these. Both should have been built with the same
// `counted` choice, since the median needs each outage to be in either `per_second` or `beyond`.
void OutageTotals::join(const OutageTotals& later) {
  // Empty totals have no valid longest or shortest value to compare. For the same reason these two
  // are settled before `count` changes below.
  if (later.count == 0) return;
  if (count == 0 || later.longest > longest) longest = later.longest;
  if (count == 0 || later.shortest < shortest) shortest = later.shortest;
  downtime += later.downtime;
  count += later.count;
  provider += later.provider, lan += later.lan, unknown += later.unknown;
  for (std::size_t i = 0; i < per_second.size() && i < later.per_second.size(); ++i)
    per_second[i] += later.per_second[i];
  beyond.insert(beyond.end(), later.beyond.begin(), later.beyond.end());
  if (later.first && (!first || *later.first < *first)) first = later.first;
  if (later.last && (!last || *later.last > *last)) last = later.last;
}

void OutageTotals::remove(std::int64_t duration, Cause cause) {
  if (count == 0) return;
  downtime -= duration;
  --count;
  provider -= cause == Cause::provider;
  lan -= cause == Cause::lan;
  unknown -= cause == Cause::unknown;
  if (per_second.empty()) return;
  if (static_cast<std::uint64_t>(duration) < kCountedSeconds) {
    --per_second[static_cast<std::size_t>(duration)];
  } else if (const auto it = std::find(beyond.begin(), beyond.end(), duration); it != beyond.end()) {
    beyond.erase(it);
  }
}

// The exact median read from the counts, without a list of all durations. It is empty when
// durations were not counted or there are no outages; calculate_summary then selects from the list
// instead.
std::optional<double> OutageTotals::counted_median() const {
  if (per_second.empty() || count == 0) return std::nullopt;
  // The durations in order: those below zero, then the counted ones, then
  // those of 36 hours and more.
  std::vector<std::int64_t> outside = beyond;
  std::sort(outside.begin(), outside.end());
  const std::size_t below = static_cast<std::size_t>(
      std::lower_bound(outside.begin(), outside.end(), 0) - outside.begin());
  // Whatever is not in `beyond` was counted by the second. For -5, 3, 3, 10 and 200000, `outside`
  // holds -5 and 200000, `below` is 1 and `counted` is 3.
  const std::size_t counted = count - outside.size();
  // The value at sorted place `place`.
  const auto at = [&](std::size_t place) -> std::int64_t {
    if (place < below) return outside[place];
    place -= below;
    if (place < counted) {
      std::uint64_t seen = 0;
      for (std::size_t value = 0; value < per_second.size(); ++value) {
        // `seen` is the number of counted durations up to `value`; the first value that takes it
        // past `place` stands at that place. In the example, sorted place 2 becomes 1 after
        // `below` is taken off, and `seen` reaches 2 at value 3, so the median is 3.
        seen += per_second[value];
        if (seen > place) return static_cast<std::int64_t>(value);
      }
    }
    return outside[below + (place - counted)];
  };
  // The values at sorted places n/2 and, for an even n, n/2 - 1.
  const std::size_t upper_place = count / 2, lower_place = count % 2 == 1 ? upper_place : upper_place - 1;
  // For an odd count both places are the same and the mean is that value itself; for four outages
  // places 1 and 2 are averaged.
  return (static_cast<double>(at(lower_place)) + static_cast<double>(at(upper_place))) / 2.0;
}

// [SECTION] outage stretches and copies

namespace {

constexpr std::int64_t kNoStart = INT64_MIN;
constexpr std::int64_t kMicros = 1'000'000;

std::int64_t micros_of(DateTime t) { return t.time_since_epoch().count(); }

}  // namespace

std::int64_t OutageStretches::duration_at(std::size_t i) const {
  const std::int32_t narrow = marks_[i].duration;
  if (narrow != Mark::kWide) return narrow;
  const auto it = std::lower_bound(wide_.begin(), wide_.end(), i,
                                   [](const std::pair<std::size_t, std::int64_t>& w, std::size_t at) { return w.first < at; });
  return it->second;
}

void OutageStretches::add_one(const Outage& outage) {
  if (files_.empty() || !(outage.source_file == last_file_)) {
    files_.push_back(outage.source_file);
    last_file_ = outage.source_file;
  }
  const std::int64_t duration = outage.duration_seconds;
  const bool narrow = duration > Mark::kWide && duration <= INT32_MAX;
  const Mark mark{outage.start ? micros_of(*outage.start) : kNoStart,
                  narrow ? static_cast<std::int32_t>(duration) : Mark::kWide,
                  static_cast<std::uint32_t>(files_.size() - 1) << 2 | static_cast<std::uint32_t>(outage.cause)};
  if (mark.start_us != kNoStart) {
    // Against the last outage with a start: those without one lie between.
    if (has_last_ && (mark.start_us < last_start_ || (mark.start_us == last_start_ && duration < last_duration_)))
      sorted_ = false;
    has_last_ = true;
    last_start_ = mark.start_us;
    last_duration_ = duration;
  }
  if (!narrow) wide_.emplace_back(marks_.size(), duration);
  marks_.push_back(mark);
}


void OutageStretches::add(std::span<const Outage> outages) {
  for (const Outage& outage : outages) add_one(outage);
}

void OutageStretches::add(OutageView outages) {
  for (const Outage& outage : outages) add_one(outage);
}

void OutageStretches::truncate(std::size_t count) {
  if (count >= marks_.size()) return;
  marks_.shrink(count);
  // The order of what is left is not known any more without a pass; a sort is always sound.
  sorted_ = false;
  while (!wide_.empty() && wide_.back().first >= count) wide_.pop_back();
  files_.resize(marks_.empty() ? 0 : marks_.back().file() + 1);
  last_file_ = files_.empty() ? SharedPath() : files_.back();
}

ParseWarning copied_outages_note(const std::filesystem::path& first, const std::filesystem::path& copy,
                                 std::size_t count) {
  ParseWarning note;
  note.source_file = copy;
  note.severity = Severity::warning;
  note.message = (count == 1 ? std::string("1 Ausfall in ")
                             : std::to_string(count) + " Ausfälle in ") +
                 path_text(copy.filename()) + " " + (count == 1 ? "steht" : "stehen") +
                 " mit gleichem Beginn und gleicher Dauer schon in " + path_text(first.filename()) +
                 " und " + (count == 1 ? "wird" : "werden") + " nur einmal gezählt.";
  return note;
}

OutageStretches::Copies OutageStretches::remove_copies() {
  Copies copies;
  // Outages with a start in the order (start, duration, addition): equal
  // ones follow each other, the first by file order leading. Logs read in
  // order of time are in that order already.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> pairs;
  // Walks positions in that order; `at(k)` is the k-th.
  const auto walk = [&](std::size_t n, const auto& at) {
    std::size_t lead = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const Mark& mark = marks_[at(k)];
      const Mark& first = marks_[at(lead)];
      if (k == lead || mark.start_us != first.start_us || duration_at(at(k)) != duration_at(at(lead))) {
        lead = k;
        continue;
      }
      // Twice in one file is two outages; only another file's is a copy.
      if (mark.file() == first.file() || files_[mark.file()] == files_[first.file()]) continue;
      copies.positions.push_back(at(k));
      ++pairs[{first.file(), mark.file()}];
    }
  };
  const auto has_start = [&](std::size_t i) { return marks_[i].start_us != kNoStart; };
  bool all_start = true;
  for (std::size_t i = 0; i < marks_.size() && all_start; ++i) all_start = has_start(i);
  if (sorted_ && all_start) {
    // The common case costs no list of its own.
    walk(marks_.size(), [](std::size_t k) { return k; });
  } else {
    std::vector<std::uint32_t> order;
    order.reserve(marks_.size());
    for (std::size_t i = 0; i < marks_.size(); ++i)
      if (has_start(i)) order.push_back(static_cast<std::uint32_t>(i));
    if (!sorted_)
      std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Mark &x = marks_[a], &y = marks_[b];
        return x.start_us != y.start_us ? x.start_us < y.start_us : duration_at(a) < duration_at(b);
      });
    walk(order.size(), [&](std::size_t k) { return static_cast<std::size_t>(order[k]); });
  }
  if (copies.positions.empty()) return copies;
  std::sort(copies.positions.begin(), copies.positions.end());
  copies.removed.reserve(copies.positions.size());
  for (const std::size_t i : copies.positions) copies.removed.emplace_back(duration_at(i), marks_[i].cause());
  for (const auto& [files, count] : pairs) {
    const SharedPath &first = files_[files.first], &copy = files_[files.second];
    copies.notes.push_back(copied_outages_note(first ? *first : std::filesystem::path(),
                                               copy ? *copy : std::filesystem::path(), count));
  }
  std::size_t next = 0, kept = 0;
  std::vector<std::pair<std::size_t, std::int64_t>> wide;
  for (std::size_t i = 0; i < marks_.size(); ++i) {
    if (next < copies.positions.size() && copies.positions[next] == i) {
      ++next;
      continue;
    }
    if (marks_[i].duration == Mark::kWide) wide.emplace_back(kept, duration_at(i));
    marks_[kept++] = marks_[i];
  }
  marks_.shrink(kept);
  wide_ = std::move(wide);
  return copies;
}

namespace {

// The walk behind the counted downtime, over stretches handed over by
// `each(visit)` as visit(has_start, start_us, duration) in the order they
// were added; `sorted`: those with a start come in the order (start, duration).
template <typename Each>
CountedDowntime counted_walk(const std::vector<Interval>& monitored, const std::optional<DateTime>& range_start,
                             const std::optional<DateTime>& range_end, bool sorted, std::size_t count,
                             const Each& each) {
  CountedDowntime result;
  using Span = std::pair<std::int64_t, std::int64_t>;
  // The monitored time within the range, in microseconds.
  std::vector<Span> watched;
  watched.reserve(monitored.size());
  const std::int64_t low = range_start ? micros_of(*range_start) : INT64_MIN;
  const std::int64_t high = range_end ? micros_of(*range_end) : INT64_MAX;
  for (const Interval& interval : _merge_intervals(monitored)) {
    const std::int64_t a = std::max(micros_of(interval.first), low), b = std::min(micros_of(interval.second), high);
    if (b > a) watched.emplace_back(a, b);
  }
  // The part of [a, b) that lies in watched time.
  const auto watched_part = [&](std::int64_t a, std::int64_t b) {
    std::int64_t inside = 0;
    auto it = std::upper_bound(watched.begin(), watched.end(), a,
                               [](std::int64_t value, const Span& s) { return value < s.second; });
    for (; it != watched.end() && it->first < b; ++it) inside += std::min(b, it->second) - std::max(a, it->first);
    return inside;
  };

  std::int64_t without_start = 0, union_us = 0, counted_us = 0;
  // The union, walked once against the watched time; `next` hands the
  // stretches over by start.
  std::optional<Span> merged;
  const auto close = [&] {
    if (!merged) return;
    union_us += merged->second - merged->first;
    counted_us += watched_part(merged->first, merged->second);
  };
  const auto take = [&](const Span& stretch) {
    if (merged && stretch.first <= merged->second) {
      merged->second = std::max(merged->second, stretch.second);
      return;
    }
    close();
    merged = stretch;
  };
  std::vector<Span> unordered;
  if (!sorted) unordered.reserve(count);
  each([&](bool has_start, std::int64_t start_us, std::int64_t duration) {
    if (!has_start) {
      without_start += duration;
      return;
    }
    if (duration <= 0) return;
    const Span stretch{start_us, start_us + duration * kMicros};
    if (watched_part(stretch.first, stretch.second) < stretch.second - stretch.first) ++result.cut_outages;
    if (sorted) take(stretch);
    else unordered.push_back(stretch);
  });
  if (!sorted) {
    std::sort(unordered.begin(), unordered.end());
    for (const Span& stretch : unordered) take(stretch);
  }
  close();
  result.seconds = counted_us / kMicros + without_start;
  result.cut_seconds = (union_us - counted_us) / kMicros;
  return result;
}

// The same straight from outages whose stretches come in order (a filter's
// selection, a list read in order): no marks of millions of outages beside
// them. Nullopt when they are out of order.
std::optional<CountedDowntime> counted_in_order(OutageView outages, const std::vector<Interval>& monitored,
                                                const std::optional<DateTime>& range_start,
                                                const std::optional<DateTime>& range_end) {
  bool has_last = false;
  std::int64_t last_start = 0, last_duration = 0;
  for (const Outage& outage : outages) {
    if (!outage.start) continue;
    const std::int64_t start = micros_of(*outage.start);
    if (has_last && (start < last_start || (start == last_start && outage.duration_seconds < last_duration)))
      return std::nullopt;
    has_last = true;
    last_start = start;
    last_duration = outage.duration_seconds;
  }
  return counted_walk(monitored, range_start, range_end, true, outages.size(), [&](const auto& visit) {
    for (const Outage& outage : outages)
      visit(outage.start.has_value(), outage.start ? micros_of(*outage.start) : kNoStart, outage.duration_seconds);
  });
}

}  // namespace

CountedDowntime OutageStretches::counted(const std::vector<Interval>& monitored,
                                         const std::optional<DateTime>& range_start,
                                         const std::optional<DateTime>& range_end) const {
  return counted_walk(monitored, range_start, range_end, sorted_, marks_.size(), [&](const auto& visit) {
    for (std::size_t i = 0; i < marks_.size(); ++i)
      visit(marks_[i].start_us != kNoStart, marks_[i].start_us, duration_at(i));
  });
}

// [SECTION] summary

namespace {

// The median of the durations, each held as a T. Only the middle elements
// are selected, a fraction of the cost of a full sort.
template <typename T>
double median_duration(const OutageView& outages) {
  // `outages` must not be empty, because the middle element is read without a check, and each
  // duration must fit T.
  std::vector<T> durations;
  durations.reserve(outages.size());
  for (const Outage& outage : outages) durations.push_back(static_cast<T>(outage.duration_seconds));
  const std::size_t n = durations.size();
  const auto middle = durations.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(durations.begin(), middle, durations.end());
  const double upper = static_cast<double>(*middle);
  // After nth_element nothing before `middle` is larger than it, so for an even count the lower
  // middle value is the largest of the front part. 5, 1, 9, 3 gives an upper value of 5, a lower
  // one of 3 and a median of 4.
  return n % 2 == 1 ? upper
                    : (static_cast<double>(*std::max_element(durations.begin(), middle)) + upper) / 2.0;
}

OutageTotals outage_totals(const OutageView& outages) {
  // Below this many, a plain pass and selection cost less than clearing the counts.
  constexpr std::size_t kCountAbove = 1 << 14;
  // Smaller lists leave the totals uncounted, which makes counted_median return nothing and sends
  // calculate_summary to median_duration.
  OutageTotals totals(outages.size() >= kCountAbove);
  add_on_both_cores(totals, outages);
  return totals;
}

}  // namespace

namespace {

// The summary from the outages' totals; `median` is the median duration when
// there are outages.
// `count(kept, start, end)` gives the counted downtime within the kept
// monitored intervals and the range.
template <typename Count>
DashboardSummary summary_of(const std::vector<MonitoringSession>& sessions,
                            const OutageTotals& totals, const Count& count,
                            std::optional<double> median,
                            const std::optional<Date>& start_date,
                            const std::optional<Date>& end_date,
                            const std::optional<DateTime>& now, CountedDowntime* counted_out) {
  const Range range = range_of(start_date, end_date);
  const std::vector<Clipped> relevant =
      relevant_sessions(sessions, range, now.value_or(current_time()));
  const std::vector<Interval> kept = kept_intervals(relevant);

  DashboardSummary summary;
  summary.monitored_seconds = _merged_duration_seconds(kept);

  std::optional<DateTime> observation_start = range.start, observation_end = range.end;
  for (const Interval& interval : kept) {
    if (!range.start && (!observation_start || interval.first < *observation_start))
      observation_start = interval.first;
    if (!range.end && (!observation_end || interval.second > *observation_end))
      observation_end = interval.second;
  }
  if (observation_start && observation_end)
    summary.elapsed_seconds =
        std::max<std::int64_t>(0, seconds_between(*observation_start, *observation_end));
  summary.unmonitored_seconds =
      std::max<std::int64_t>(0, summary.elapsed_seconds - summary.monitored_seconds);
  if (summary.elapsed_seconds != 0)
    summary.monitor_coverage_percent =
        std::min(100.0, 100.0 * static_cast<double>(summary.monitored_seconds) /
                            static_cast<double>(summary.elapsed_seconds));

  std::optional<DateTime> first, last;
  const auto observe = [&](DateTime instant) {
    if (!first || instant < *first) first = instant;
    if (!last || instant > *last) last = instant;
  };
  if (range.start) observe(*range.start);
  if (range.end) observe(add_seconds(*range.end, -1));
  for (const Clipped& clipped : relevant) {
    observe(clipped.start);
    observe(range.end && clipped.end == *range.end ? add_seconds(clipped.end, -1) : clipped.end);
  }

  const CountedDowntime counted = count(kept, range.start, range.end);
  if (counted_out) *counted_out = counted;
  summary.total_downtime_seconds = counted.seconds;
  // An outage reaching beyond the range is observed only as far as the
  // range goes, like the sessions.
  if (totals.first) {
    observe(range.start ? std::max(*totals.first, *range.start) : *totals.first);
    observe(range.end ? std::min(*totals.last, add_seconds(*range.end, -1)) : *totals.last);
  }
  summary.provider_outage_count = totals.provider;
  summary.lan_outage_count = totals.lan;
  summary.unknown_outage_count = totals.unknown;
  summary.outage_count = static_cast<std::int64_t>(totals.count);
  if (summary.monitored_seconds > 0) {
    const double share = static_cast<double>(summary.total_downtime_seconds) /
                         static_cast<double>(summary.monitored_seconds);
    summary.availability_percent = std::clamp(100.0 * (1.0 - share), 0.0, 100.0);
  }
  if (totals.count != 0) {
    // The mean of the logged durations, whatever part of them counts.
    summary.average_outage_seconds =
        static_cast<double>(totals.downtime) / static_cast<double>(totals.count);
    summary.median_outage_seconds = median.value_or(0.0);
    summary.longest_outage_seconds = totals.longest;
  }

  summary.session_count = static_cast<std::int64_t>(relevant.size());
  for (const Clipped& clipped : relevant)
    if (clipped.session->is_complete) ++summary.complete_session_count;

  summary.first_observation = first;
  summary.last_observation = last;
  return summary;
}

}  // namespace

DashboardSummary calculate_summary(const std::vector<MonitoringSession>& sessions,
                                   OutageView outages,
                                   const std::optional<Date>& start_date,
                                   const std::optional<Date>& end_date,
                                   const std::optional<DateTime>& now) {
  return calculate_summary(sessions, outages, start_date, end_date, now, nullptr);
}

DashboardSummary calculate_summary(const std::vector<MonitoringSession>& sessions, OutageView outages,
                                   const std::optional<Date>& start_date, const std::optional<Date>& end_date,
                                   const std::optional<DateTime>& now, CountedDowntime* counted) {
  const OutageTotals totals = outage_totals(outages);
  std::optional<double> median = totals.counted_median();
  if (!median && !outages.empty()) {
    // Durations fit 32 bits but for a century-long one: half the copy.
    median = totals.shortest >= 0 && totals.longest <= UINT32_MAX
                 ? median_duration<std::uint32_t>(outages)
                 : median_duration<std::int64_t>(outages);
  }
  const auto count = [&](const std::vector<Interval>& kept, const std::optional<DateTime>& range_start,
                         const std::optional<DateTime>& range_end) {
    if (std::optional<CountedDowntime> in_order = counted_in_order(outages, kept, range_start, range_end))
      return *in_order;
    OutageStretches stretches;
    stretches.add(outages);
    return stretches.counted(kept, range_start, range_end);
  };
  return summary_of(sessions, totals, count, median, start_date, end_date, now, counted);
}

DashboardSummary calculate_summary_from_totals(const std::vector<MonitoringSession>& sessions,
                                               const OutageTotals& outages,
                                               const OutageStretches& stretches,
                                               const std::optional<Date>& start_date,
                                               const std::optional<Date>& end_date,
                                               const std::optional<DateTime>& now) {
  const auto count = [&](const std::vector<Interval>& kept, const std::optional<DateTime>& range_start,
                         const std::optional<DateTime>& range_end) {
    return stretches.counted(kept, range_start, range_end);
  };
  return summary_of(sessions, outages, count, outages.counted_median(), start_date, end_date, now, nullptr);
}

// [SECTION] filtering and aggregates

namespace {

// The filter's order: outages with a start first, by start and then by
// duration; then those without start, by duration.
bool comes_before(const Outage& a, const Outage& b) {
  // Equal start and duration make neither outage come first, which leaves their order to the
  // stable sort in select_outages.
  if (a.start.has_value() != b.start.has_value()) return a.start.has_value();
  if (a.start && *a.start != *b.start) return *a.start < *b.start;
  return a.duration_seconds < b.duration_seconds;
}

}  // namespace

std::vector<std::uint32_t> select_outages(const std::vector<Outage>& outages,
                                          const std::optional<Date>& start_date,
                                          const std::optional<Date>& end_date, CauseFilter cause,
                                          std::int64_t minimum_duration_seconds) {
  // The range runs from midnight at the beginning of the start date up to
  // midnight after the end date.
  const DateTime earliest = start_date ? day_start(*start_date) : DateTime::min();
  const DateTime after = end_date ? DateTime{local_days{*end_date} + days{1}} : DateTime::max();
  std::vector<std::uint32_t> rows;
  rows.reserve(outages.size());
  // Log files are read in order, so the kept rows nearly always arrive in
  // the filter's order already: then sorting is one check.
  bool ordered = true;
  const Outage* previous = nullptr;
  for (std::size_t i = 0; i < outages.size(); ++i) {
    const Outage& outage = outages[i];
    if (outage.duration_seconds < minimum_duration_seconds) continue;
    if (cause && outage.cause != *cause) continue;
    if (outage.start) {
      // Every outage that reaches into the range: its stretch overlaps it (a
      // stretch of no length counts where it lies).
      if (*outage.start >= after) continue;
      if (*outage.start < earliest && !(add_seconds(*outage.start, outage.duration_seconds) > earliest)) continue;
    } else if (start_date || end_date) {
      continue;
    }
    if (previous && comes_before(outage, *previous)) ordered = false;
    previous = &outage;
    rows.push_back(static_cast<std::uint32_t>(i));
  }
  if (!ordered)
    std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
      return comes_before(outages[a], outages[b]);
    });
  return rows;
}

std::vector<Outage> filter_outages(const std::vector<Outage>& outages,
                                   const std::optional<Date>& start_date,
                                   const std::optional<Date>& end_date, CauseFilter cause,
                                   std::int64_t minimum_duration_seconds) {
  const std::vector<std::uint32_t> rows =
      select_outages(outages, start_date, end_date, cause, minimum_duration_seconds);
  std::vector<Outage> kept;
  kept.reserve(rows.size());
  for (std::uint32_t row : rows) kept.push_back(outages[row]);
  return kept;
}

std::vector<MonthlyOutages> monthly_outage_data(OutageView outages) {
  // The key puts the year first, so the map yields the months in order of time; sorted by label,
  // "01.2025" would come before "12.2024".
  std::map<std::pair<int, unsigned>, MonthlyOutages> groups;
  // Outages come mostly in order of time: a run in one month finds its
  // group without a look-up, which spares hundreds of thousands of them.
  std::optional<DateTime> month_begin, month_end;
  // Stays valid while further months are added, because inserting into a std::map does not move
  // its existing elements.
  MonthlyOutages* current = nullptr;
  for (const Outage& outage : outages) {
    if (!outage.start) continue;
    if (current && *outage.start >= *month_begin && *outage.start < *month_end) {
      ++current->count;
      current->duration_seconds += outage.duration_seconds;
      continue;
    }
    const Date day = date_of(*outage.start);
    const int year = int(day.year());
    const unsigned month = unsigned(day.month());
    const year_month first_of{day.year(), day.month()};
    month_begin = DateTime{local_days{first_of / 1}};
    // Adding a month carries over the year: after December 2024 comes January 2025. The end is
    // exclusive, so midnight of the first belongs to the new month.
    month_end = DateTime{local_days{(first_of + months{1}) / 1}};
    MonthlyOutages& group = groups[{year, month}];
    current = &group;
    // A new group starts with an empty label, which marks it as not yet named.
    if (group.label.empty()) {
      char label[32];
      std::snprintf(label, sizeof label, "%02u.%d", month, year);
      group.label = label;
    }
    ++group.count;
    group.duration_seconds += outage.duration_seconds;
  }
  std::vector<MonthlyOutages> rows;
  rows.reserve(groups.size());
  // Months without an outage have no group and so give no row.
  for (auto& [key, group] : groups) rows.push_back(std::move(group));
  return rows;
}

// Counts each outage once, in the hour it starts, whatever its length. Row 0 is Monday and row 6
// Sunday: a start on Tuesday at 14:59 adds to matrix[1][14].
std::array<std::array<int, 24>, 7> weekday_hour_matrix(OutageView outages) {
  std::array<std::array<int, 24>, 7> matrix{};
  for (const Outage& outage : outages) {
    if (!outage.start) continue;
    const auto day = floor<days>(*outage.start);
    const weekday wd{sys_days{day.time_since_epoch()}};
    // `day` was rounded down, so the remainder is never negative and less than a day, which keeps
    // the hour within 0 to 23.
    const auto hour = floor<hours>(*outage.start - day).count();
    ++matrix[wd.iso_encoding() - 1][static_cast<std::size_t>(hour)];
  }
  return matrix;
}

}  // namespace linkwacht
