// The "Monitorlaufzeiten" tab: coverage cards, the runtime figure and the
// table of running and gap periods, all for the overview's current filter.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tabs/tab.h"

namespace linkwacht {

class RuntimeTab : public Tab {
 public:
  // `reset_filters`: "Gesamten Zeitraum anzeigen" resets the overview's filter.
  RuntimeTab(WindowContext& window, std::string page, std::function<void()> reset_filters);

  // From the overview's filter step, with the summary and periods of the filter.
  void _update_runtime_tab(const DashboardSummary& summary,
                           std::shared_ptr<const std::vector<MonitoringPeriod>> periods);

 private:
  void _build_runtime();

  std::function<void()> reset_filters_;
  std::shared_ptr<const std::vector<MonitoringPeriod>> monitoring_periods_;
};

}  // namespace linkwacht
