/*
 * Builds the per-day rows in two passes over the outages. The first counts each outage on the days
 * it reaches and collects its time span; the second merges the spans and adds the monitored part
 * of each merged piece to its days. Both work in whole microseconds, with half-open spans, and
 * rows are rounded to seconds only at the end.
 */
#include "core/views/outage_days.h"

#include <algorithm>
#include <map>

namespace linkwacht {

using std::chrono::local_days;

namespace {

using Micro = std::int64_t;
constexpr Micro kSecond = 1'000'000;
constexpr Micro kDay = 86'400 * kSecond;

struct Span {
  Micro lo, hi;
};

Micro micros(DateTime t) { return t.time_since_epoch().count(); }

// The day a microsecond lies on, as a count of days since the epoch.
std::int64_t day_of(Micro t) { return t >= 0 ? t / kDay : -((-t + kDay - 1) / kDay); }

// The part of [lo, hi) that the sorted, disjoint `list` covers.
Micro covered(const std::vector<Span>& list, Micro lo, Micro hi) {
  // The binary search for the first span ending after lo needs the ends ascending too, which
  // sorted, disjoint spans guarantee. With {[0,10), [20,30)}, asking for [5,25) gives 5 + 5 = 10.
  auto it = std::partition_point(list.begin(), list.end(), [lo](const Span& s) { return s.hi <= lo; });
  Micro total = 0;
  for (; it != list.end() && it->lo < hi; ++it) total += std::min(hi, it->hi) - std::max(lo, it->lo);
  return total;
}

}  // namespace

std::vector<OutageDay> outage_days(OutageView outages, const std::vector<MonitoringPeriod>& periods,
                                   const std::optional<Date>& start_date, const std::optional<Date>& end_date) {
  // A missing bound becomes the extreme value, so the clamping below leaves the outage's own days
  // unchanged.
  const std::int64_t first_day =
      start_date ? local_days{*start_date}.time_since_epoch().count() : INT64_MIN;
  const std::int64_t last_day = end_date ? local_days{*end_date}.time_since_epoch().count() : INT64_MAX;
  struct Day {
    OutageDay row;
    Micro down = 0;
  };
  std::map<std::int64_t, Day> days;
  // Creates a day's row on first use. The map's key order later yields the rows ascending.
  const auto day_at = [&](std::int64_t day) -> Day& {
    auto [it, added] = days.try_emplace(day);
    if (added) it->second.row.day = Date{local_days{std::chrono::days{day}}};
    return it->second;
  };

  std::vector<Span> down;
  down.reserve(outages.size());
  for (const Outage& o : outages) {
    if (!o.start) continue;
    const Micro lo = micros(*o.start), hi = lo + std::max<std::int64_t>(o.duration_seconds, 0) * kSecond;
    // Every day the outage reaches; one of no length lies on the day it starts.
    const std::int64_t from = std::max(day_of(lo), first_day);
    // The end is exclusive, hence hi - 1: an outage from 23:00 to exactly 00:00 stays on one day.
    const std::int64_t to = std::min(hi > lo ? day_of(hi - 1) : day_of(lo), last_day);
    for (std::int64_t day = from; day <= to; ++day) {
      OutageDay& row = day_at(day).row;
      ++row.outage_count;
      row.provider_count += o.cause == Cause::provider;
      row.lan_count += o.cause == Cause::lan;
    }
    if (hi > lo) down.push_back({lo, hi});
  }

  std::vector<Span> running;
  for (const MonitoringPeriod& p : periods)
    if (p.status == MonitoringStatus::running && p.end > p.start) running.push_back({micros(p.start), micros(p.end)});
  std::sort(running.begin(), running.end(), [](const Span& a, const Span& b) { return a.lo < b.lo; });

  // The union of the outages, each piece split at midnight: overlapping
  // outages count once, and each day gets its own part.
  if (!std::is_sorted(down.begin(), down.end(), [](const Span& a, const Span& b) { return a.lo < b.lo; }))
    std::sort(down.begin(), down.end(), [](const Span& a, const Span& b) { return a.lo < b.lo; });
  for (std::size_t i = 0; i < down.size();) {
    // Sorted by start, overlapping or touching spans grow into one piece: 10:00-10:10 and
    // 10:05-10:20 become 10:00-10:20, so 20 minutes count, not 25.
    Span piece = down[i++];
    while (i < down.size() && down[i].lo <= piece.hi) piece.hi = std::max(piece.hi, down[i++].hi);
    for (std::int64_t day = std::max(day_of(piece.lo), first_day); day <= std::min(day_of(piece.hi - 1), last_day);
         ++day) {
      const Micro lo = std::max(piece.lo, day * kDay), hi = std::min(piece.hi, (day + 1) * kDay);
      day_at(day).down += covered(running, lo, hi);
    }
  }

  std::vector<OutageDay> rows;
  rows.reserve(days.size());
  for (auto& [day, entry] : days) {
    const Micro monitored = covered(running, day * kDay, (day + 1) * kDay);
    OutageDay& row = entry.row;
    row.monitored_seconds = monitored / kSecond;
    row.downtime_seconds = entry.down / kSecond;
    row.coverage_percent = 100.0 * static_cast<double>(monitored) / static_cast<double>(kDay);
    // Both sums come from the same running spans, so equality means no monitored microsecond was
    // up. Comparing the rounded seconds could hide a remainder.
    row.down_whole_monitored_day = monitored > 0 && entry.down == monitored;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace linkwacht
