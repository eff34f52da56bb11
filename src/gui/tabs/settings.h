// The "Einstellungen" tab: the monitor's settings as read from its
// user.config, the monitor status, the log folder and this program's own
// settings.
#pragma once

#include <string>

#include "tabs/tab.h"
#include "text_vars.h"

namespace linkwacht {

class SettingsTab : public Tab {
 public:
  SettingsTab(WindowContext& window, std::string page);

  void monitor_status_changed(bool running) override { _update_settings_tab(running); }
  void _update_settings_tab(bool monitor_running);
  // The overview's filter default, as the overview writes it.
  void set_filter_default(const std::string& text) { settings_vars_["filter_default"].set(text); }
  const TextVarGroup& settings_vars() const { return settings_vars_; }

 private:
  void _build_settings();

  TextVarGroup settings_vars_;
};

}  // namespace linkwacht
