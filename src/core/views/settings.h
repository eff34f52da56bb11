// What the settings tab shows: the monitor's settings as its user.config
// names them, the monitor status, the log folder and how it was chosen.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/source_detection.h"

namespace linkwacht {

struct SettingsView {
  // Variable key and its text, for every key the refresh writes.
  std::vector<std::pair<std::string_view, std::string>> rows;
  // The monitor's settings file, when a candidate names one.
  std::optional<std::filesystem::path> config_file;

  // The text of `key`; nullptr when the view has no such row.
  const std::string* text(std::string_view key) const;
};

SettingsView build_settings_view(const std::optional<SourceCandidate>& candidate,
                                 const std::filesystem::path& source, bool monitor_running, bool explicit_source);

// "Ja", "Nein" or the en dash for a setting's value (absent counts as empty).
std::string yes_no_text(const std::string* value);
// The sound the monitor plays, from the entries named after `prefix`.
std::string sound_setting_text(const SettingsMap& settings, std::string_view prefix);

}  // namespace linkwacht
