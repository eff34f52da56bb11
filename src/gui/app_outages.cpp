// Outages tab: the outage table with its detail pane, column chooser, wrap
// toggle and export. Not built yet: until it is implemented the page stays
// empty, `table` stays null, and the menu entries and Ctrl+E that lead here
// do nothing.
#include "app.h"

namespace linkwacht {

void LinkwachtApp::_build_outages() {}
void LinkwachtApp::_export_data() {}
void LinkwachtApp::_set_wrap() {}
void LinkwachtApp::_choose_columns() {}

}  // namespace linkwacht
