// What the runtime tab's cards and note show for the overview's filter.
#pragma once

#include <string>
#include <vector>

#include "core/models.h"

namespace linkwacht {

struct RuntimeView {
  std::string coverage;  // "16,67 %" or "–"
  std::string running;   // short duration of the monitored time
  std::string gap;       // short duration of the time without monitor
  std::string period;    // "01.03.2024 – 06.03.2024" or "–"
  std::string note;      // "{n} Zeitabschnitte, davon {g} Loglücken. …"
};

RuntimeView build_runtime_view(const DashboardSummary& summary, const std::vector<MonitoringPeriod>& periods);

}  // namespace linkwacht
