// Not built yet: the page stays empty and the monitor status refreshes
// nothing here but the variables' initial values.
#include "tabs/settings.h"

#include "app_info.h"

namespace linkwacht {

namespace {
std::string app_version_text() {
  return std::string(APP_VERSION) + " (Build " + std::string(APP_BUILD) + ")";
}
}  // namespace

SettingsTab::SettingsTab(WindowContext& window, std::string page)
    : Tab(window, std::move(page)),
      settings_vars_(tk_, {{"monitor_version", EN_DASH},
                           {"monitor_status", EN_DASH},
                           {"log_folder", EN_DASH},
                           {"config_file", EN_DASH},
                           {"test_interval", EN_DASH},
                           {"minimum_failure", EN_DASH},
                           {"ping_wait", EN_DASH},
                           {"start_with_windows", EN_DASH},
                           {"start_minimized", EN_DASH},
                           {"failure_popup", EN_DASH},
                           {"failure_sound", EN_DASH},
                           {"reconnect_sound", EN_DASH},
                           {"app_version", app_version_text()},
                           {"filter_default", "0 Sekunden"},
                           {"source_mode", "Automatische Erkennung"}}) {
  _build_settings();
}

void SettingsTab::_build_settings() {}
void SettingsTab::_update_settings_tab(bool /*monitor_running*/) {}

}  // namespace linkwacht
