// The "Monitorlaufzeiten" tab: coverage cards, the runtime figure and the
// table of running and gap periods, all for the overview's current filter.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/figure_panel.h"
#include "gui/row_models.h"
#include "gui/table_widget.h"
#include "gui/tabs/tab.h"
#include "gui/text_vars.h"

namespace linkwacht {

class RuntimeTab : public Tab {
 public:
  // `reset_filters`: "Gesamten Zeitraum anzeigen" resets the overview's filter.
  RuntimeTab(WindowContext& window, std::string page, std::function<void()> reset_filters);

  // From the overview's filter step, with the summary and periods of the filter.
  void _update_runtime_tab(const DashboardSummary& summary,
                           std::shared_ptr<const std::vector<MonitoringPeriod>> periods);

  const TextVarGroup& runtime_vars() const { return runtime_vars_; }
  SortableTable& runtime_table() { return *runtime_table_; }
  const std::string& runtime_chart_host() const { return runtime_chart_host_; }
  FigurePanel& runtime_canvas() { return *runtime_canvas_; }
  const std::string& reset_button() const { return reset_button_; }

 private:
  void _build_runtime();

  std::function<void()> reset_filters_;
  std::shared_ptr<const std::vector<MonitoringPeriod>> monitoring_periods_ =
      std::make_shared<std::vector<MonitoringPeriod>>();
  TextVarGroup runtime_vars_;
  std::string runtime_chart_host_;
  std::string reset_button_;
  std::unique_ptr<FigurePanel> runtime_canvas_;
  std::unique_ptr<SortableTable> runtime_table_;
};

}  // namespace linkwacht
