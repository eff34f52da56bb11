// Monitored time, log gaps, availability and the aggregates for the charts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "models.h"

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

DashboardSummary calculate_summary(const std::vector<MonitoringSession>& sessions,
                                   OutageView outages,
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
