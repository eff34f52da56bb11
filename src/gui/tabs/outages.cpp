// Not built yet: the page stays empty, the table null, and the menu entries
// and Ctrl+E that lead here do nothing.
#include "tabs/outages.h"

namespace linkwacht {

OutagesTab::OutagesTab(WindowContext& window, std::string page, tk::BoolVar& wrap_var)
    : Tab(window, std::move(page)), wrap_var_(wrap_var) {
  _build_outages();
}

void OutagesTab::_build_outages() {}

void OutagesTab::show_outages(std::shared_ptr<const std::vector<Outage>> outages) {
  filtered_outages_ = std::move(outages);
}

void OutagesTab::_export_data() {}
void OutagesTab::_set_wrap() {}
void OutagesTab::_choose_columns() {}

void OutagesTab::optimize_widths() {
  if (table_) table_->optimize_widths();
}

}  // namespace linkwacht
