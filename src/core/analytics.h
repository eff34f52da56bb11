// Monitored time, log gaps, availability and the aggregates for the charts.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/models.h"

namespace linkwacht {

using Interval = std::pair<DateTime, DateTime>;
using Bounds = std::pair<std::optional<DateTime>, std::optional<DateTime>>;

struct MonthlyOutages {
  std::string label;  // "03.2024"
  std::int64_t count = 0;
  std::int64_t duration_seconds = 0;
};

// The cause filter: one cause, or every outage whatever its cause.
using CauseFilter = std::optional<Cause>;
inline constexpr CauseFilter ALL_CAUSES = std::nullopt;

// The rows of `outages` that pass the filter, in the filter's order (by
// start, outages without start last; see filter_outages).
std::vector<std::uint32_t> select_outages(const std::vector<Outage>& outages,
                                          const std::optional<Date>& start_date = std::nullopt,
                                          const std::optional<Date>& end_date = std::nullopt,
                                          CauseFilter cause = ALL_CAUSES,
                                          std::int64_t minimum_duration_seconds = 0);

// The same as copies of the records.
std::vector<Outage> filter_outages(const std::vector<Outage>& outages,
                                   const std::optional<Date>& start_date = std::nullopt,
                                   const std::optional<Date>& end_date = std::nullopt,
                                   CauseFilter cause = ALL_CAUSES,
                                   std::int64_t minimum_duration_seconds = 0);

// Every aggregate of a summary's outages, gathered in one pass. A caller may
// hand the outages over a list at a time and need not keep them all (the
// command line's summary of a folder). Nearly every duration is under a day:
// a count per second value decides the median without a copy and a selection
// over all of them; the few durations outside the counts are kept as they are.
struct OutageTotals {
  static constexpr std::size_t kCountedSeconds = std::size_t{1} << 17;

  // Not `counted`, the median is left to a selection over the caller's list
  // (few outages: clearing the counts would cost more).
  explicit OutageTotals(bool counted = true);
  void add(std::span<const Outage> outages);
  // `later` follows the outages added so far.
  void join(const OutageTotals& later);
  // Takes back one outage that was added (a copy found later). The longest,
  // shortest, first and last stay: the outage it copies remains.
  void remove(std::int64_t duration, Cause cause);
  // The median duration from the counts; nullopt without outages or counts.
  std::optional<double> counted_median() const;

  std::int64_t downtime = 0, provider = 0, lan = 0, unknown = 0, longest = 0, shortest = 0;
  std::size_t count = 0;
  std::optional<DateTime> first, last;
  // Wide counts: handed over list by list, the outages have no bound.
  std::vector<std::uint64_t> per_second;  // empty: not counted
  std::vector<std::int64_t> beyond;       // counted durations below 0 or of 36 h and more
};

// How much of the outages counts as downtime: the union of their stretches
// (start to start plus duration) within the range and within monitored
// time, so that overlapping outages count once and time outside the range
// or without a running monitor counts not at all. Outages without start
// count with their whole duration. `cut_*` names the outages of which a part
// was left out and the seconds of outage time left out.
struct CountedDowntime {
  std::int64_t seconds = 0;
  std::int64_t cut_outages = 0;
  std::int64_t cut_seconds = 0;
};

// The stretches of a list of outages in a compact form, added as they come,
// with the file each came from. Finds the copies among them: an outage with
// the same start and duration as one from an earlier file.
class OutageStretches {
 public:
  struct Copies {
    std::vector<std::size_t> positions;  // in the order of addition, ascending
    std::vector<std::pair<std::int64_t, Cause>> removed;  // duration and cause at each position
    std::vector<ParseWarning> notes;     // one per pair of files
  };

  void add(std::span<const Outage> outages);
  void add(OutageView outages);
  std::size_t size() const { return marks_.size(); }
  // Forgets everything added after the first `count` outages.
  void truncate(std::size_t count);
  // Removes the copies from the stretches and says which they were.
  Copies remove_copies();
  // Outage time that counts against the merged monitored intervals
  // `monitored` (already within the range) and the range.
  CountedDowntime counted(const std::vector<Interval>& monitored, const std::optional<DateTime>& range_start,
                          const std::optional<DateTime>& range_end) const;

 private:
  // 16 bytes an outage; a duration beyond 32 bits (a record made by hand)
  // stands in `wide_`.
  struct Mark {
    static constexpr std::int32_t kWide = INT32_MIN;
    std::int64_t start_us;    // none: no start
    std::int32_t duration;    // kWide: see wide_
    std::uint32_t file_cause;  // file index << 2 | cause
    std::uint32_t file() const { return file_cause >> 2; }
    Cause cause() const { return static_cast<Cause>(file_cause & 3); }
  };
  std::int64_t duration_at(std::size_t i) const;
  // Fixed blocks: ten years of outages arrive file by file, and growing
  // never copies what is there.
  class Marks {
   public:
    static constexpr std::size_t kBlock = std::size_t{1} << 14;
    Mark& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
    const Mark& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Mark& back() const { return (*this)[size_ - 1]; }
    void push_back(const Mark& mark) {
      if (size_ == blocks_.size() * kBlock) blocks_.emplace_back(new Mark[kBlock]);
      (*this)[size_++] = mark;
    }
    // Keeps the first `count` (never more than there are).
    void shrink(std::size_t count) {
      size_ = count;
      blocks_.resize((count + kBlock - 1) / kBlock);
    }

   private:
    std::vector<std::unique_ptr<Mark[]>> blocks_;
    std::size_t size_ = 0;
  };
  void add_one(const Outage& outage);
  Marks marks_;
  std::vector<std::pair<std::size_t, std::int64_t>> wide_;  // (position, duration), ascending
  std::vector<SharedPath> files_;
  SharedPath last_file_;
  // Whether the outages with a start came in the order (start, duration).
  bool sorted_ = true;
  bool has_last_ = false;
  std::int64_t last_start_ = 0, last_duration_ = 0;
};

// The note for outages of `copy` that `first` holds already.
ParseWarning copied_outages_note(const std::filesystem::path& first, const std::filesystem::path& copy,
                                 std::size_t count);

DashboardSummary calculate_summary(const std::vector<MonitoringSession>& sessions,
                                   OutageView outages,
                                   const std::optional<Date>& start_date = std::nullopt,
                                   const std::optional<Date>& end_date = std::nullopt,
                                   const std::optional<DateTime>& now = std::nullopt);

// The same with the part of the downtime that was left out.
DashboardSummary calculate_summary(const std::vector<MonitoringSession>& sessions, OutageView outages,
                                   const std::optional<Date>& start_date, const std::optional<Date>& end_date,
                                   const std::optional<DateTime>& now, CountedDowntime* counted);

// The same from outages added up as they came (`outages` counted) and
// their stretches (copies already removed from both).
DashboardSummary calculate_summary_from_totals(const std::vector<MonitoringSession>& sessions,
                                               const OutageTotals& outages,
                                               const OutageStretches& stretches,
                                               const std::optional<Date>& start_date = std::nullopt,
                                               const std::optional<Date>& end_date = std::nullopt,
                                               const std::optional<DateTime>& now = std::nullopt);

std::vector<MonitoringPeriod> monitoring_timeline(
    const std::vector<MonitoringSession>& sessions,
    const std::optional<Date>& start_date = std::nullopt,
    const std::optional<Date>& end_date = std::nullopt,
    const std::optional<DateTime>& now = std::nullopt);

std::vector<MonthlyOutages> monthly_outage_data(OutageView outages);
// Row 0 Monday .. 6 Sunday, column = start hour.
std::array<std::array<int, 24>, 7> weekday_hour_matrix(OutageView outages);

// Internal, exposed for tests.
Bounds _session_bounds(const MonitoringSession& session,
                       const std::vector<MonitoringSession>& sessions, DateTime now);
// Bounds of every session at once in O(n log n); same results as _session_bounds.
std::vector<Bounds> _all_session_bounds(const std::vector<MonitoringSession>& sessions,
                                        DateTime now);
std::vector<Interval> _merge_intervals(std::vector<Interval> intervals);
std::int64_t _merged_duration_seconds(const std::vector<Interval>& intervals);

}  // namespace linkwacht
