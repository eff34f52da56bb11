// Not built yet: the page stays empty.
#include "tabs/runtime.h"

namespace linkwacht {

RuntimeTab::RuntimeTab(WindowContext& window, std::string page, std::function<void()> reset_filters)
    : Tab(window, std::move(page)), reset_filters_(std::move(reset_filters)) {
  _build_runtime();
}

void RuntimeTab::_build_runtime() {}

void RuntimeTab::_update_runtime_tab(const DashboardSummary& /*summary*/,
                                     std::shared_ptr<const std::vector<MonitoringPeriod>> periods) {
  monitoring_periods_ = std::move(periods);
}

}  // namespace linkwacht
