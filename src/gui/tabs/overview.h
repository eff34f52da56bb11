// The "Überblick" tab: the filter, the key figures, the dashboard figure and
// the information column. Its filter step is the hub of the window: every
// application hands its outcome to the shell, which fills the outage table,
// the runtime tab and the status bar's period.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tabs/tab.h"

namespace linkwacht {

class OverviewTab : public Tab {
 public:
  struct Hooks {
    // After every filter application that was not refused.
    std::function<void(const FilterOutcome&)> filtered;
    // The monitor's minimum duration as the filter default, as text ("0 Sekunden").
    std::function<void(const std::string&)> filter_default_changed;
  };

  OverviewTab(WindowContext& window, std::string page, Hooks hooks);

  void loaded() override;
  void _configure_filter_ranges();
  void _configure_monitor_filter_default();
  void _apply_filters();
  void _reset_filters();
  void _export_chart();
  void _copy_chart();

  const std::vector<Outage>& filtered_outages() const { return *filtered_outages_; }
  const std::vector<MonitoringPeriod>& monitoring_periods() const { return *monitoring_periods_; }

 private:
  void _build_overview();

  Hooks hooks_;
  std::shared_ptr<const std::vector<Outage>> filtered_outages_ = std::make_shared<std::vector<Outage>>();
  std::shared_ptr<const std::vector<MonitoringPeriod>> monitoring_periods_ =
      std::make_shared<std::vector<MonitoringPeriod>>();
};

}  // namespace linkwacht
