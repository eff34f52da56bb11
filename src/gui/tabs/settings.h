// The "Einstellungen" tab: the monitor's settings as read from its
// user.config, the monitor status, the log folder and this program's own
// settings.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/source_detection.h"
#include "gui/tabs/tab.h"
#include "gui/text_vars.h"

namespace linkwacht {

class ScrollArea;

class SettingsTab : public Tab {
 public:
  // What the tab needs of the shell beyond the window context.
  struct Hooks {
    std::function<void()> open_source;      // "Logordner öffnen": the shell's own command
    std::function<bool()> explicit_source;  // whether the user chose or gave the log folder
  };

  SettingsTab(WindowContext& window, std::string page, Hooks hooks);
  ~SettingsTab() override;

  void monitor_status_changed(bool running) override { _update_settings_tab(running); }
  void _update_settings_tab(bool monitor_running);
  void _open_monitor_config();
  // The overview's filter default, as the overview writes it.
  void set_filter_default(const std::string& text) { settings_vars_["filter_default"].set(text); }
  const TextVarGroup& settings_vars() const { return settings_vars_; }
  const std::string& open_config_button() const { return open_config_button_; }
  const std::string& open_source_button() const { return open_source_button_; }
  // The frame that holds both panels (it scrolls in a low window).
  const std::string& content() const;

 private:
  void _build_settings();
  // Wrap lengths of the monitor panel's values for the panel's width now.
  void _fit_monitor_texts(const std::string& monitor);
  // The path values' texts, broken at separators for their wrap lengths.
  void _show_paths();

  Hooks hooks_;
  TextVarGroup settings_vars_;
  std::unique_ptr<ScrollArea> area_;
  std::string open_config_button_;
  std::string open_source_button_;
};

}  // namespace linkwacht
