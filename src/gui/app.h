// The main window: one class that holds all window state. The shell (window
// settings, styles, menus, header, status bar, notebook, loading, change poll,
// folder choice, closing) lives in app.cpp, app_shell.cpp and app_loading.cpp;
// each tab, the chart export and the update check add their operations in a
// file of their own (app_overview.cpp, app_outages.cpp, ...).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models.h"
#include "source_detection.h"
#include "table_widget.h"
#include "tk/interp.h"
#include "tooltip.h"

namespace linkwacht {

struct UpdateStatus;  // the update check's result, defined with the update check

// Window palette.
inline constexpr std::string_view BG = "#E9F0F2";
inline constexpr std::string_view PANEL = "#FFFFFF";
inline constexpr std::string_view INK = "#17324D";
inline constexpr std::string_view MUTED = "#5A7180";
inline constexpr std::string_view BLUE = "#287C9E";
inline constexpr std::string_view TEAL = "#16856E";
inline constexpr std::string_view ORANGE = "#D77A2A";
inline constexpr std::string_view RED = "#B84949";

// Number of log files, newest log modification time, settings file
// modification time. Equal only when all three are equal.
struct ChangeSignature {
  double log_count = -1;
  double newest_log_modified = -1;
  double config_modified = -1;
  bool operator==(const ChangeSignature&) const = default;
};

// Named text variables in a fixed order (the key-figure cards, detail panel, ...).
class TextVarGroup {
 public:
  TextVarGroup(tk::Interp& tk, std::initializer_list<std::pair<std::string_view, std::string_view>> entries);
  // Throws std::out_of_range for a key the group does not hold.
  tk::StringVar& operator[](std::string_view key);
  const tk::StringVar& operator[](std::string_view key) const;
  const std::vector<std::pair<std::string, tk::StringVar>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, tk::StringVar>> entries_;
};

class LinkwachtApp {
 public:
  static constexpr int POLL_INTERVAL_MS = 30000;

  // Builds the whole window on the interpreter's main window ".", loads the
  // data, starts the update check and schedules the first change poll.
  LinkwachtApp(tk::Interp& tk, const std::optional<std::filesystem::path>& source,
               bool skip_update_check = false);
  ~LinkwachtApp();
  LinkwachtApp(const LinkwachtApp&) = delete;
  LinkwachtApp& operator=(const LinkwachtApp&) = delete;

  // ---- State (initialised in this order) -------------------------------
  tk::Interp& tk;
  std::string root = ".";
  std::optional<std::filesystem::path> explicit_source;
  std::optional<SourceCandidate> source_candidate;
  std::filesystem::path source;
  ParseResult parsed;
  std::vector<Outage> filtered_outages;
  std::vector<MonitoringPeriod> monitoring_periods;
  // Canvas widgets of the two figures; the figures themselves are held by the
  // overview and runtime tabs.
  std::optional<std::string> chart_canvas;
  std::optional<std::string> runtime_canvas;
  ChangeSignature last_signature;
  // Set once the window is being closed; results posted after that are dropped.
  std::atomic<bool> closed{false};
  // Tk images that must live as long as the window.
  std::vector<std::string> image_refs;
  std::int64_t monitor_default_duration_seconds = 0;
  std::string monitor_default_source;
  tk::StringVar status_var;
  tk::StringVar source_var;
  tk::StringVar period_var;
  tk::StringVar filter_result_var;
  tk::StringVar coverage_caption_var;
  tk::StringVar assessment_var;
  tk::StringVar suggestions_var;
  tk::IntVar duration_filter_var;
  tk::StringVar duration_label_var;
  tk::StringVar duration_title_var;
  tk::StringVar start_date_var;
  tk::StringVar end_date_var;
  tk::StringVar cause_var;
  tk::BoolVar wrap_var;
  TextVarGroup kpi_vars;
  TextVarGroup detail_vars;
  TextVarGroup settings_vars;
  TextVarGroup runtime_vars;

  // ---- Widgets of the shell ---------------------------------------------
  std::string status_dot;
  std::string notebook;
  std::string overview_tab, runtime_tab, outages_tab, quality_tab, settings_tab, help_tab;
  std::string refresh_button;
  // The outage table; built by the outages tab, used by the view menu.
  std::unique_ptr<SortableTable> table;
  // Hover tooltips of the window's controls; they live as long as the window.
  std::vector<std::unique_ptr<HoverTip>> hover_tips;

  // ---- Shell operations ---------------------------------------------------
  void _configure_root();
  void _build_styles();
  void _build_menu();
  void _build_header();
  void _build_tabs();
  ChangeSignature _source_signature() const;
  void _load_data();
  void _update_monitor_status();
  void _choose_source();
  void _open_source();
  void _poll_for_changes();
  void _close();
  // The view menu's "Tabellenbreite optimieren": the outage table's width fitting.
  void _optimize_table_widths();

  // ---- Operations of the tabs, the chart export and the update check --------
  // Overview (app_overview.cpp)
  void _build_overview();
  void _configure_filter_ranges();
  void _configure_monitor_filter_default();
  void _apply_filters();
  // Monitor runtime (app_runtime.cpp)
  void _build_runtime();
  // Outages (app_outages.cpp)
  void _build_outages();
  void _export_data();
  void _set_wrap();
  void _choose_columns();
  // Data quality (app_quality.cpp)
  void _build_quality();
  void _populate_quality();
  // Settings (app_settings.cpp)
  void _build_settings();
  void _update_settings_tab(bool monitor_running);
  // Help, privacy, info (app_help.cpp)
  void _build_help();
  void _show_help();
  void _open_privacy();
  void _show_info();
  // Chart image export (app_chart_export.cpp)
  void _export_chart();
  // Update check (app_update.cpp)
  void _start_update_check(bool skip);
  void _handle_update_status(const UpdateStatus& status);

  // ---- Helpers for every part of the window -------------------------------
  // A Tcl command that calls `fn`; it lives as long as the window.
  std::string command(std::function<void()> fn);
  std::string command(tk::Callback fn);
  // Binds an event of a widget (or of "." for the whole main window).
  void bind(const std::string& tag, std::string_view event, std::function<void()> fn);
  // A hover tooltip on a widget, kept for the window's lifetime.
  HoverTip& add_hover_tip(const std::string& widget, std::string text);
  // A message box owned by the main window (parent "." unless `parent` is empty).
  std::string message_box(std::string_view icon, std::string_view message, std::string_view type = "ok",
                          std::string_view parent = ".");
  int poll_interval_ms() const { return poll_interval_ms_; }
  bool poll_pending() const { return poll_timer_.pending(); }

 private:
  void _schedule_poll();
  // Window icon and header logo from the assets folder; missing or broken files are left out.
  void _set_window_icon();
  std::optional<std::string> _load_logo();

  int poll_interval_ms_ = POLL_INTERVAL_MS;
  tk::Timer poll_timer_;
  std::vector<tk::Command> commands_;
};

}  // namespace linkwacht
