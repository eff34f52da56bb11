/*
 * Shows the monitor's settings and the program's own in two scrolling panels, and opens the folder
 * or file they came from. The constructor builds the widgets around settings_vars_, and
 * _update_settings_tab later fills those variables from the window's current evaluation. Most
 * values are labels tied to their variable, but the four path values get their text from
 * _show_paths, which adds line breaks. That step has to run again after new values and after a
 * change of width, so both _update_settings_tab and _fit_monitor_texts end their text work with
 * it.
 */
#include "gui/tabs/settings.h"

#include <algorithm>
#include <system_error>

#include "charts/palette.h"
#include "core/app_info.h"
#include "core/views/settings.h"
#include "foundation/platform/file_manager.h"
#include "foundation/text.h"
#include "gui/path_lines.h"
#include "gui/scroll_area.h"

namespace linkwacht {

namespace {

std::string app_version_text() {
  return std::string(APP_VERSION) + " (Build " + std::string(APP_BUILD) + ")";
}

// `variable` does double duty: it is the key in settings_vars_ and the last part of the label's
// widget path. It must therefore be a valid Tk window name, without dots and not starting with a
// capital.
struct Pair {
  const char* caption;
  const char* variable;
};

// Order decides the place on screen: even positions go to the left pair of columns, odd ones to
// the right. _fit_monitor_texts relies on the same rule when it measures the captions.
constexpr Pair MONITOR_PAIRS[] = {
    {"Monitorstatus", "monitor_status"},
    {"Monitorversion", "monitor_version"},
    {"Prüfintervall", "test_interval"},
    {"Mindestdauer für Ausfall", "minimum_failure"},
    {"Ping-Antwort-Wartezeit", "ping_wait"},
    {"Mit Windows starten", "start_with_windows"},
    {"Minimiert starten", "start_minimized"},
    {"Pop-up bei Ausfall", "failure_popup"},
    {"Akustischer Ausfallalarm", "failure_sound"},
    {"Ton bei Wiederverbindung", "reconnect_sound"},
};

// Values that hold a path: shown broken at their separators.
constexpr const char* PATH_VALUES[] = {"log_folder", "config_file", "failure_sound", "reconnect_sound"};

// Compares characters, not addresses, because the left side is a string_view.
bool is_path_value(std::string_view variable) {
  for (const char* v : PATH_VALUES)
    if (variable == v) return true;
  return false;
}

}  // namespace

// A name used by a label below needs its entry here first, since _build_settings runs in the body
// and reads the variables at once. The dashes stand until the first _update_settings_tab.
SettingsTab::SettingsTab(WindowContext& window, std::string page, Hooks hooks)
    : Tab(window, std::move(page)),
      hooks_(std::move(hooks)),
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

// Defined here, where the full ScrollArea type is known for destroying area_.
SettingsTab::~SettingsTab() = default;

// Usable only once _build_settings has created area_.
const std::string& SettingsTab::content() const { return area_->frame(); }

// Measures the widest caption of each side, subtracts captions and gaps from the panel's width,
// and gives the rest to the values as wrap lengths. Runs on each <Configure> of the monitor panel.
void SettingsTab::_fit_monitor_texts(const std::string& monitor) {
  const long long width = tk_.call_int({"winfo", "width", monitor});
  // Tk reports a width of 1 for a window not laid out yet. Leaving here keeps the wrap lengths set
  // at creation.
  if (width <= 1) return;
  long long captions_left = 0, captions_right = 0;
  for (std::size_t i = 0; i < std::size(MONITOR_PAIRS); ++i) {
    const long long w = tk_.call_int({"winfo", "reqwidth", monitor + "." + MONITOR_PAIRS[i].variable + "_caption"});
    long long& widest = i % 2 == 0 ? captions_left : captions_right;
    widest = std::max(widest, w);
  }
  // Both path captions stand in column 0, so they can widen the left side only.
  for (const char* variable : {"log_folder", "config_file"})
    captions_left = std::max(captions_left, tk_.call_int({"winfo", "reqwidth", monitor + "." + variable + "_caption"}));
  // Panel padding 18 on each side, 10 after each caption, 28 after each value;
  // a label's own padding and border come on top of its wrap length.
  const long long label_chrome = 8;
  // With a panel of 1000 pixels and captions of 180 and 160, `inner` is 1000 - 36 - 8 = 956 and
  // `share` is (956 - 180 - 160 - 20 - 56 - 8) / 2 = 266.
  const long long inner = width - 2 * 18 - label_chrome;
  // The floor of 80 matters in narrow windows: at 500 pixels with the same captions the division
  // gives 16, and a negative result is possible below that.
  const long long share =
      std::max<long long>(80, (inner - captions_left - captions_right - 2 * 10 - 2 * 28 - label_chrome) / 2);
  for (const Pair& pair : MONITOR_PAIRS)
    tk_.call({monitor + "." + pair.variable, "configure", "-wraplength", share});
  // A path value spans the three columns right of its caption, so only the left caption and its
  // gap come off: 956 - 180 - 10 = 766 in the example above.
  const long long path_room = std::max<long long>(120, inner - captions_left - 10);
  for (const char* variable : {"log_folder", "config_file"})
    tk_.call({monitor + "." + variable, "configure", "-wraplength", path_room});
  // Has to come last, as the line breaks are computed from the wrap lengths just set.
  _show_paths();
}

// Starts from the variable, not from the label's text, which already holds the breaks of an
// earlier width.
void SettingsTab::_show_paths() {
  // Tk wraps at blanks only: the folder paths and sound files are broken
  // after their separators here, for the wrap length each label has now.
  const std::string monitor = content() + ".monitor";
  // The empty argument is the widget state; TkDefaultFont is the fallback if the style names no
  // font.
  const tk::Obj font = tk_.call_obj({"ttk::style", "lookup", "Section.TLabel", "-font", "", "TkDefaultFont"});
  for (const char* variable : PATH_VALUES) {
    const std::string label = monitor + "." + variable;
    const long long wrap = tk_.call_int({label, "cget", "-wraplength"});
    const std::string text = break_path_lines(tk_, font, settings_vars_[variable].get(), wrap);
    // Skipping an equal text matters: a new one can change the panel's height, which raises
    // <Configure> and leads back here. On that second pass the text is the same and the cycle
    // ends.
    if (tk_.call({label, "cget", "-text"}) != text) tk_.call({label, "configure", "-text", text});
  }
}

void SettingsTab::_build_settings() {
  const auto caption = [this](const std::string& path, std::string_view text) {
    tk_.call({"ttk::label", path, "-text", text, "-style", "Muted.TLabel"});
  };
  // Ties the label to its variable, so a later set() reaches the screen by itself.
  const auto value = [this](const std::string& path, std::string_view variable) {
    tk_.call({"ttk::label", path, "-textvariable", settings_vars_[variable].name(), "-style", "Section.TLabel"});
  };

  // Both panels scroll together when the window is too low for them.
  area_ = std::make_unique<ScrollArea>(tk_, page_, ui::BG, "App.TFrame");
  // From here on `content` is the path of the scrolled frame and hides the method of that name.
  const std::string& content = area_->frame();

  // The monitor's panel.
  const std::string monitor = content + ".monitor";
  tk_.call({"ttk::frame", monitor, "-style", "Panel.TFrame", "-padding", tk::list({18, 14, 18, 14})});
  tk_.call({"pack", monitor, "-side", "top", "-fill", "x", "-pady", tk::list({0, 7})});
  // The two value columns share the room equally; their texts wrap inside it.
  tk_.call({"grid", "columnconfigure", monitor, 1, "-weight", 1, "-uniform", "values"});
  tk_.call({"grid", "columnconfigure", monitor, 3, "-weight", 1, "-uniform", "values"});
  tk_.call({"ttk::label", monitor + ".heading", "-text", "Übernommene LinkwachtMonitor-Einstellungen", "-style",
            "Section.TLabel"});
  tk_.call({"grid", monitor + ".heading", "-row", 0, "-column", 0, "-columnspan", 4, "-sticky", "w"});
  tk_.call({"ttk::label", monitor + ".note", "-style", "Muted.TLabel", "-wraplength", 980, "-justify", "left", "-text",
            "Diese Werte werden aus der aktiven user.config gelesen. Die Auswerteapp verändert die "
            "Originaleinstellungen nicht."});
  tk_.call({"grid", monitor + ".note", "-row", 1, "-column", 0, "-columnspan", 4, "-sticky", "w", "-pady",
            tk::list({3, 12})});
  int i = 0;
  for (const Pair& pair : MONITOR_PAIRS) {
    // Two pairs share a row, below heading and note in rows 0 and 1. Position 3,
    // "minimum_failure", gets row 2 + 3 / 2 = 3 and column 2 for its caption, with the value in
    // column 3.
    const int row = 2 + i / 2;
    const int column = 2 * (i % 2);
    const std::string stem = monitor + "." + pair.variable;
    caption(stem + "_caption", pair.caption);
    tk_.call({"grid", stem + "_caption", "-row", row, "-column", column, "-sticky", "w", "-padx", tk::list({0, 10}),
              "-pady", 3});
    value(stem, pair.variable);
    // 300 is only a start value; _fit_monitor_texts replaces it once the panel has a width.
    tk_.call({stem, "configure", "-wraplength", 300, "-justify", "left"});
    // Sound files are paths: their text is set broken at the separators.
    if (is_path_value(pair.variable)) tk_.call({stem, "configure", "-textvariable", ""});
    tk_.call({"grid", stem, "-row", row, "-column", column + 1, "-sticky", "w", "-padx", tk::list({0, 28}), "-pady", 3});
    ++i;
  }
  // Adding 1 before halving counts a half-filled last row too: 10 pairs give row 2 + 5 = 7, and 11
  // would give row 8.
  const int separator_row = 2 + (static_cast<int>(std::size(MONITOR_PAIRS)) + 1) / 2;
  tk_.call({"ttk::separator", monitor + ".separator", "-orient", "horizontal"});
  tk_.call({"grid", monitor + ".separator", "-row", separator_row, "-column", 0, "-columnspan", 4, "-sticky", "ew",
            "-pady", tk::list({10, 8})});
  const std::pair<const char*, const char*> paths[] = {{"Aktiver Logordner", "log_folder"},
                                                       {"Gelesene Konfiguration", "config_file"}};
  // The two paths take separator_row + 1 and + 2, and the buttons below sit at a fixed + 3. A
  // third path needs the buttons moved down.
  int row = separator_row + 1;
  for (const auto& [text, variable] : paths) {
    const std::string stem = monitor + "." + variable;
    caption(stem + "_caption", text);
    tk_.call({"grid", stem + "_caption", "-row", row, "-column", 0, "-sticky", "nw", "-padx", tk::list({0, 10}),
              "-pady", 3});
    // A plain -text instead of a variable, because _show_paths sets a broken version that must not
    // flow back into the variable.
    tk_.call({"ttk::label", stem, "-text", settings_vars_[variable].get(), "-style", "Section.TLabel",
              "-wraplength", 850, "-justify", "left"});
    tk_.call({"grid", stem, "-row", row, "-column", 1, "-columnspan", 3, "-sticky", "w", "-pady", 3});
    ++row;
  }
  // Long folder paths and sound file names wrap at the room the panel has
  // now, not at a width fixed for a large window.
  owner_.bind(monitor, "<Configure>", [this, monitor] { _fit_monitor_texts(monitor); });
  open_source_button_ = monitor + ".open_source";
  tk_.call({"ttk::button", open_source_button_, "-text", "Logordner öffnen", "-command",
            owner_.command([this] {
              // An unset hook leaves the click without effect.
              if (hooks_.open_source) hooks_.open_source();
            })});
  tk_.call({"grid", open_source_button_, "-row", separator_row + 3, "-column", 0, "-sticky", "w", "-pady",
            tk::list({10, 0})});
  // The button starts enabled and gets its real state in _update_settings_tab;
  // _open_monitor_config does its own check and does not depend on that state.
  open_config_button_ = monitor + ".open_config";
  tk_.call({"ttk::button", open_config_button_, "-text", "Konfiguration anzeigen", "-command",
            owner_.command([this] { _open_monitor_config(); })});
  tk_.call({"grid", open_config_button_, "-row", separator_row + 3, "-column", 1, "-sticky", "w", "-pady",
            tk::list({10, 0})});

  // The program's own panel.
  const std::string own = content + ".own";
  tk_.call({"ttk::frame", own, "-style", "Panel.TFrame", "-padding", tk::list({18, 14, 18, 14})});
  tk_.call({"pack", own, "-side", "top", "-fill", "x"});
  tk_.call({"grid", "columnconfigure", own, 1, "-weight", 1});
  tk_.call({"ttk::label", own + ".heading", "-text", "Einstellungen der Auswerteapp", "-style", "Section.TLabel"});
  tk_.call({"grid", own + ".heading", "-row", 0, "-column", 0, "-columnspan", 4, "-sticky", "w", "-pady",
            tk::list({0, 8})});
  const std::pair<const char*, const char*> own_pairs[] = {
      {"Version", "app_version"}, {"Datenquelle", "source_mode"}, {"Standard-Mindestdauer", "filter_default"}};
  // Three pairs fill rows 1 to 3, and the note below has the fixed row 4; a fourth pair would land
  // on it.
  row = 1;
  for (const auto& [text, variable] : own_pairs) {
    const std::string stem = own + "." + variable;
    caption(stem + "_caption", text);
    tk_.call({"grid", stem + "_caption", "-row", row, "-column", 0, "-sticky", "w", "-padx", tk::list({0, 12}),
              "-pady", 3});
    value(stem, variable);
    tk_.call({"grid", stem, "-row", row, "-column", 1, "-sticky", "w", "-pady", 3});
    ++row;
  }
  tk_.call({"ttk::label", own + ".note", "-style", "Muted.TLabel", "-wraplength", 900, "-justify", "left", "-text",
            "Beim Start und nach „Zurücksetzen“ verwendet der Filter die Mindestdauer "
            "des LinkwachtMonitor. Sie kann im Überblick für einzelne Ridezivazaen weiterhin "
            "verändert werden."});
  tk_.call({"grid", own + ".note", "-row", 4, "-column", 0, "-columnspan", 4, "-sticky", "w", "-pady", tk::list({10, 0})});
  // Called last, when both panels and their labels exist.
  area_->take_wheel_from_children();
}

// Reads the evaluation afresh from the window at each call and turns it into texts by key; a key
// in view.rows has to be one that settings_vars_ knows.
void SettingsTab::_update_settings_tab(bool monitor_running) {
  const Evaluation& evaluation = window_.evaluation();
  // A missing explicit_source hook counts as false.
  const SettingsView view =
      build_settings_view(evaluation.source_candidate, evaluation.source, monitor_running,
                          hooks_.explicit_source && hooks_.explicit_source());
  for (const auto& [key, text] : view.rows) settings_vars_[key].set(text);
  // Tied labels have changed by now, but the path labels have no variable and still show the old
  // text.
  _show_paths();
  // The file on disk now, not as the candidate was read.
  std::error_code error;
  // Without a config file the disk is not asked. The error_code form of exists() returns false on
  // a failed lookup instead of throwing.
  const bool config_exists = view.config_file && std::filesystem::exists(*view.config_file, error);
  // "!disabled" clears just that one ttk state flag and leaves the others, such as focus, as they
  // are.
  tk_.call({open_config_button_, "state", config_exists ? "!disabled" : "disabled"});
}

void SettingsTab::_open_monitor_config() {
  // Looked up at the click: the file may have gone since the last refresh.
  const std::optional<SourceCandidate>& candidate = window_.evaluation().source_candidate;
  std::error_code error;
  // The order of the tests guards the dereferences: candidate first, then its path, then the disk.
  // A failed lookup ends in the same message as a missing file.
  if (!candidate || !candidate->config_file || !std::filesystem::exists(*candidate->config_file, error)) {
    window_.message_box("error", "Die LinkwachtMonitor-Konfiguration wurde nicht gefunden.");
    return;
  }
  // Reached only with an existing file, so a false result here is reported as a problem of the
  // file manager.
  if (!platform::select_file_in_file_manager(*candidate->config_file)) {
    window_.message_box("error", "Der Dateimanager konnte nicht gestartet werden.");
  }
}

}  // namespace linkwacht
