/*
 * Turns a detected monitor configuration into keyed text rows for display. build_settings_view
 * fills every row even without a candidate, using a dash or a German phrase for what is unknown,
 * so SettingsView::text finds the same keys in either case. The helpers read raw settings by name
 * and reduce them to display text.
 */
#include "core/views/settings.h"

#include "core/formatters.h"
#include "foundation/text.h"

namespace linkwacht {

namespace {

constexpr std::string_view EN_DASH = "–";

std::string setting_text(const SettingsMap& settings, std::string_view name) {
  // A missing setting and one holding only whitespace both come back empty, so callers need a
  // single test.
  const std::string* value = find_setting(settings, name);
  return value ? std::string(trim_unicode(*value)) : std::string();
}

}  // namespace

// The pointer refers into rows, so it is valid only while the view exists and its rows stay
// unchanged.
const std::string* SettingsView::text(std::string_view key) const {
  for (const auto& [name, value] : rows)
    if (name == key) return &value;
  return nullptr;
}

std::string yes_no_text(const std::string* value) {
  // A null pointer is read as empty text, which matches neither list and ends as the dash, as does
  // any other unrecognised value.
  const std::string folded = casefold(trim_unicode(value ? *value : std::string()));
  if (folded == "1" || folded == "ja" || folded == "yes" || folded == "true") return "Ja";
  if (folded == "0" || folded == "no" || folded == "nein" || folded == "false") return "Nein";
  return std::string(EN_DASH);
}

std::string sound_setting_text(const SettingsMap& settings, std::string_view prefix) {
  const std::string file = setting_text(settings, std::string(prefix) + "SoundFilePath");
  // The monitor keeps the failure alarm's choice under a name of its own.
  const std::string selected = setting_text(
      settings, prefix == "FailureAlert" ? std::string("AlertSelected") : std::string(prefix) + "SoundSelected");
  // A file of one's own takes precedence: the selection is mentioned only when no file path is
  // set.
  if (!file.empty()) return "Eigene Datei: " + file;
  if (!selected.empty()) return "Auswahl " + selected + " · keine eigene Datei";
  return "Keine eigene Datei";
}

SettingsView build_settings_view(const std::optional<SourceCandidate>& candidate, const std::filesystem::path& source,
                                 bool monitor_running, bool explicit_source) {
  // Being static, the empty map outlives the reference below, and both branches of the conditional
  // are lvalues, so the candidate's settings are not copied.
  static const SettingsMap no_settings;
  const SettingsMap& settings = candidate ? candidate->settings : no_settings;
  SettingsView view;
  view.config_file = candidate ? candidate->config_file : std::nullopt;
  const std::optional<std::filesystem::path>& config = view.config_file;
  const auto duration = [](const std::optional<std::int64_t>& seconds) {
    return seconds ? short_duration(static_cast<double>(*seconds)) : std::string(EN_DASH);
  };
  // The version row shows the name of the folder that holds the config file; nothing is read from
  // the file for it. Durations tell a missing value, shown as a dash, from a stored 0, which is
  // formatted as a duration.
  view.rows = {
      {"monitor_version", config ? path_text(config->parent_path().filename()) : "Nicht ermittelt"},
      {"monitor_status", monitor_running ? "Läuft" : "Nicht aktiv"},
      {"log_folder", path_text(source)},
      {"config_file", config ? path_text(*config) : "Nicht gefunden"},
      {"test_interval", duration(candidate ? candidate->test_interval_seconds : std::nullopt)},
      {"minimum_failure", duration(candidate ? candidate->minimum_failure_seconds : std::nullopt)},
      {"ping_wait", candidate && candidate->ping_wait_ms ? std::to_string(*candidate->ping_wait_ms) + " ms"
                                                         : std::string(EN_DASH)},
      {"start_with_windows", yes_no_text(find_setting(settings, "StartWithWindows"))},
      {"start_minimized", yes_no_text(find_setting(settings, "StartMinimized"))},
      {"failure_popup", yes_no_text(find_setting(settings, "PopUpOnFailure"))},
      {"failure_sound", sound_setting_text(settings, "FailureAlert")},
      {"reconnect_sound", sound_setting_text(settings, "Reconnect")},
      {"source_mode", explicit_source ? "Manuell gewählter Logordner" : "Automatische Erkennung der aktiven user.config"},
  };
  return view;
}

}  // namespace linkwacht
