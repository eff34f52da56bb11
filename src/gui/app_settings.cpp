// Settings tab: the monitor's settings as read from its user.config. Not
// built yet: until it is implemented the page stays empty and the monitor
// status update refreshes nothing here.
#include "app.h"

namespace linkwacht {

void LinkwachtApp::_build_settings() {}
void LinkwachtApp::_update_settings_tab(bool /*monitor_running*/) {}

}  // namespace linkwacht
