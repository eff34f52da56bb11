// The loading sequence, the monitor status, the change poll, the log folder
// choice and closing.
#include <algorithm>
#include <exception>

#include "app.h"
#include "file_io.h"
#include "file_manager.h"
#include "parser.h"
#include "paths.h"
#include "source_detection.h"

namespace linkwacht {

namespace {

constexpr std::string_view MIDDLE_DOT = " \xC2\xB7 ";

std::string platform_path_text(const std::filesystem::path& path) {
  std::filesystem::path shown = path;
  shown.make_preferred();
  const std::u8string text = shown.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

ChangeSignature LinkwachtApp::_source_signature() const {
  std::error_code error;
  if (!std::filesystem::exists(source, error)) return {0, 0, 0};
  ChangeSignature signature{0, 0, 0};
  // A file that vanished since the listing counts with time 0; the next poll sees the change.
  const LogFilesOverview logs = overview_log_files(source);
  signature.log_count = logs.count;
  signature.newest_log_modified = logs.newest_modified;
  if (source_candidate && source_candidate->config_file) {
    signature.config_modified = modification_time(*source_candidate->config_file).value_or(0.0);
  }
  return signature;
}

void LinkwachtApp::_load_data() {
  if (explicit_source) {
    source = *explicit_source;
    source_candidate = find_source_candidate_for_folder(source);
  } else {
    source_candidate = detect_log_folder();
    source = source_candidate->folder;
  }
  parsed = parse_log_folder(source);
  last_signature = _source_signature();
  source_var.set(platform_path_text(source));
  _configure_filter_ranges();
  _configure_monitor_filter_default();
  _apply_filters();
  _populate_quality();
  _update_monitor_status();
}

void LinkwachtApp::_update_monitor_status() {
  const bool running = is_linkwacht_monitor_running();
  const std::size_t n = parsed.files_read.size();
  std::string_view colour;
  std::string text;
  if (running) {
    colour = TEAL;
    text = "Linkwacht Monitor l\xC3\xA4uft" + std::string(MIDDLE_DOT) + std::to_string(n) + " Logdateien aus " +
           platform_path_text(source);
  } else if (n > 0) {
    colour = ORANGE;
    text = "Linkwacht Monitor l\xC3\xA4uft derzeit nicht" + std::string(MIDDLE_DOT) + std::to_string(n) +
           " vorhandene Logdateien ausgewertet";
  } else {
    colour = RED;
    text = "Monitor nicht aktiv und keine Logdateien gefunden";
  }
  status_var.set(text);
  tk.call({status_dot, "delete", "all"});
  tk.call({status_dot, "create", "oval", 2, 2, 12, 12, "-fill", colour, "-outline", ""});
  _update_settings_tab(running);
}

void LinkwachtApp::_poll_for_changes() {
  // A window destroyed by other means than _close polls no more either.
  if (closed || !tk.alive()) return;
  try {
    if (_source_signature() != last_signature) {
      _load_data();
    } else {
      _update_monitor_status();
    }
  } catch (const std::exception& error) {
    // One failed round must not end the poll: the next one tries again. Data
    // problems become notes during loading, so this is an unexpected fault;
    // the status bar says so instead of a box every 30 seconds.
    status_var.set("Automatische Aktualisierung fehlgeschlagen: " + std::string(error.what()));
  }
  // Measured from the end of this round.
  if (!closed && tk.alive()) _schedule_poll();
}

void LinkwachtApp::_choose_source() {
  std::error_code error;
  const std::filesystem::path initial =
      !source.empty() && std::filesystem::is_directory(source, error) ? source : home_dir();
  const std::string chosen = tk.call({"tk_chooseDirectory", "-parent", root, "-title",
                                      "Linkwacht-Monitor-Logordner w\xC3\xA4hlen", "-initialdir", initial});
  if (chosen.empty()) return;
  const std::u8string chosen_u8(chosen.begin(), chosen.end());
  explicit_source = std::filesystem::absolute(std::filesystem::path(chosen_u8), error);
  if (error) explicit_source = std::filesystem::path(chosen_u8);
  _load_data();
}

void LinkwachtApp::_open_source() {
  std::error_code error;
  if (!std::filesystem::exists(source, error)) {
    message_box("error", "Der Logordner existiert nicht.", "ok", "");
    return;
  }
  if (!platform::open_folder_in_file_manager(source)) {
    message_box("error", "Der Dateimanager konnte nicht gestartet werden.", "ok", "");
  }
}

void LinkwachtApp::_close() {
  closed = true;
  poll_timer_.cancel();
  // Every style change (_build_styles and any later one) leaves Tk's theme
  // announcement to all widgets pending until the next idle round. Run it
  // while the widgets still exist: after the destroy it would fail against a
  // destroyed application and print a background error.
  tk.try_call({"update", "idletasks"});
  tk.try_call({"destroy", root});
}

}  // namespace linkwacht
