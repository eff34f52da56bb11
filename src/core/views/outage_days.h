// The outage days: every calendar day an outage touches, with its share of
// the outage time. An outage that runs past midnight counts on each day it
// reaches, with the part that lies on that day; a calendar day is always 24
// hours of the logged wall clock, also on a change of daylight saving time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/models.h"

namespace linkwacht {

struct OutageDay {
  Date day;
  // Outages reaching into this day (one that spans midnight counts on both days).
  std::int64_t outage_count = 0;
  // The union of the outages' parts on this day within monitored time.
  std::int64_t downtime_seconds = 0;
  std::int64_t provider_count = 0;
  std::int64_t lan_count = 0;
  // Seconds of this day covered by a running monitor session.
  std::int64_t monitored_seconds = 0;
  // Monitored share of the day's 86400 seconds, 0..100.
  double coverage_percent = 0.0;
  // Monitored time this day, and every monitored second of it lies in an outage.
  bool down_whole_monitored_day = false;
};

// One row per day that an outage with a start reaches, ascending; outages
// without start belong to no day. `periods` is the runtime timeline of the
// range (its running periods are the monitored time); days outside the
// range (both dates inclusive, each optional) are left out.
std::vector<OutageDay> outage_days(OutageView outages, const std::vector<MonitoringPeriod>& periods,
                                   const std::optional<Date>& start_date = std::nullopt,
                                   const std::optional<Date>& end_date = std::nullopt);

}  // namespace linkwacht
