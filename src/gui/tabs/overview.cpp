// Not built yet: the page stays empty and the filter step hands on empty lists.
#include "tabs/overview.h"

namespace linkwacht {

OverviewTab::OverviewTab(WindowContext& window, std::string page, Hooks hooks)
    : Tab(window, std::move(page)), hooks_(std::move(hooks)) {
  _build_overview();
}

void OverviewTab::_build_overview() {}

void OverviewTab::loaded() {
  _configure_filter_ranges();
  _configure_monitor_filter_default();
  _apply_filters();
}

void OverviewTab::_configure_filter_ranges() {}
void OverviewTab::_configure_monitor_filter_default() {}
void OverviewTab::_apply_filters() {}
void OverviewTab::_reset_filters() {}
void OverviewTab::_export_chart() {}
void OverviewTab::_copy_chart() {}

}  // namespace linkwacht
