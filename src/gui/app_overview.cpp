// Overview tab: filter controls, key figures, dashboard figure, coverage bar
// and assessment. Not built yet: until the overview tab is implemented these
// operations do nothing, so the page stays empty and the figures keep their
// initial "–".
#include "app.h"

namespace linkwacht {

void LinkwachtApp::_build_overview() {}
void LinkwachtApp::_configure_filter_ranges() {}
void LinkwachtApp::_configure_monitor_filter_default() {}
void LinkwachtApp::_apply_filters() {}

}  // namespace linkwacht
