// Construction of the main window, its settings and its themed styles.
#include "app.h"

#include <cstdlib>
#include <stdexcept>

#include "app_info.h"
#include "source_detection.h"

namespace linkwacht {

namespace {

constexpr std::string_view EN_DASH = "\xE2\x80\x93";

std::string app_version_text() {
  return std::string(APP_VERSION) + " (Build " + std::string(APP_BUILD) + ")";
}

// Test-only: LINKWACHT_TEST_POLL_MS shortens the change poll so window tests
// need not wait 30 seconds. Ignored unless it is a positive whole number.
int poll_interval_from_environment() {
  const char* value = std::getenv("LINKWACHT_TEST_POLL_MS");
  if (!value || !*value) return LinkwachtApp::POLL_INTERVAL_MS;
  char* end = nullptr;
  const long ms = std::strtol(value, &end, 10);
  if (*end != '\0' || ms <= 0 || ms > LinkwachtApp::POLL_INTERVAL_MS) return LinkwachtApp::POLL_INTERVAL_MS;
  return static_cast<int>(ms);
}

tk::Obj font(std::initializer_list<tk::Arg> parts) { return tk::list(parts); }

}  // namespace

TextVarGroup::TextVarGroup(tk::Interp& tk,
                           std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  for (const auto& [key, initial] : entries) entries_.emplace_back(std::string(key), tk::StringVar(tk, initial));
}

tk::StringVar& TextVarGroup::operator[](std::string_view key) {
  for (auto& [name, var] : entries_) {
    if (name == key) return var;
  }
  throw std::out_of_range("unbekannter Schlüssel: " + std::string(key));
}

const tk::StringVar& TextVarGroup::operator[](std::string_view key) const {
  return const_cast<TextVarGroup&>(*this)[key];
}

LinkwachtApp::LinkwachtApp(tk::Interp& tk_, const std::optional<std::filesystem::path>& source_arg,
                           bool skip_update_check)
    : tk(tk_),
      explicit_source(source_arg ? std::optional(absolute_resolved(*source_arg)) : std::nullopt),
      source(explicit_source ? *explicit_source : std::filesystem::path()),
      status_var(tk_, "Daten werden geladen \xE2\x80\xA6"),
      source_var(tk_, ""),
      period_var(tk_, ""),
      filter_result_var(tk_, ""),
      coverage_caption_var(tk_, EN_DASH),
      assessment_var(tk_, ""),
      suggestions_var(tk_, ""),
      duration_filter_var(tk_, 0),
      duration_label_var(tk_, "ab 0 Sekunden"),
      duration_title_var(tk_, "Mindestdauer"),
      start_date_var(tk_, "Alle"),
      end_date_var(tk_, "Alle"),
      cause_var(tk_, "Alle Ursachen"),
      wrap_var(tk_, true),
      kpi_vars(tk_, {{"availability", EN_DASH},
                     {"coverage", EN_DASH},
                     {"downtime", EN_DASH},
                     {"outages", EN_DASH},
                     {"longest", EN_DASH},
                     {"monitoring", EN_DASH}}),
      detail_vars(tk_, {{"start", EN_DASH},
                        {"end", EN_DASH},
                        {"duration", EN_DASH},
                        {"cause", EN_DASH},
                        {"router", EN_DASH},
                        {"source", EN_DASH},
                        {"note", EN_DASH}}),
      settings_vars(tk_, {{"monitor_version", EN_DASH},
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
                          {"source_mode", "Automatische Erkennung"}}),
      runtime_vars(tk_, {{"coverage", EN_DASH},
                         {"running", EN_DASH},
                         {"gap", EN_DASH},
                         {"period", EN_DASH},
                         {"note", EN_DASH}}),
      poll_interval_ms_(poll_interval_from_environment()) {
  _configure_root();
  _build_styles();
  _build_menu();
  _build_header();
  _build_tabs();
  _load_data();
  _start_update_check(skip_update_check);
  _schedule_poll();
}

LinkwachtApp::~LinkwachtApp() {
  closed = true;
  poll_timer_.cancel();
}

// [SECTION] helpers

std::string LinkwachtApp::command(std::function<void()> fn) {
  return command(tk::Callback([fn = std::move(fn)](const tk::CallArgs&) { fn(); }));
}

std::string LinkwachtApp::command(tk::Callback fn) {
  commands_.push_back(tk.command(std::move(fn)));
  return commands_.back().name();
}

void LinkwachtApp::bind(const std::string& tag, std::string_view event, std::function<void()> fn) {
  commands_.push_back(tk.command([fn = std::move(fn)](const tk::CallArgs&) { fn(); }));
  tk.bind(tag, event, commands_.back());
}

HoverTip& LinkwachtApp::add_hover_tip(const std::string& widget, std::string text) {
  hover_tips.push_back(std::make_unique<HoverTip>(tk, widget, std::move(text)));
  return *hover_tips.back();
}

std::string LinkwachtApp::message_box(std::string_view icon, std::string_view message, std::string_view type,
                                      std::string_view parent) {
  // Tk needs the window mapped before a box can centre on it.
  tk.try_call({"update", "idletasks"});
  std::vector<tk::Arg> args = {"tk_messageBox", "-title", APP_NAME, "-icon", icon, "-type", type, "-message", message};
  if (!parent.empty()) {
    args.emplace_back("-parent");
    args.emplace_back(parent);
  }
  return tk.call(args);
}

// [SECTION] window settings and styles

void LinkwachtApp::_configure_root() {
  tk.call({"wm", "title", root, std::string(APP_NAME) + " " + std::string(APP_VERSION)});
  tk.call({"wm", "geometry", root, "1260x820"});
  tk.call({"wm", "minsize", root, 920, 650});
  tk.call({root, "configure", "-background", BG});
  _set_window_icon();
  tk.call({"wm", "protocol", root, "WM_DELETE_WINDOW", command([this] { _close(); })});
}

void LinkwachtApp::_build_styles() {
  const std::string names = tk.call({"ttk::style", "theme", "names"});
  const auto available = tk::Obj(tk::Arg(names).obj()).elements();
  for (const char* wanted : {"xpnative", "winnative", "clam"}) {
    bool found = false;
    for (const tk::Obj& name : available) found = found || name.str() == wanted;
    if (found) {
      tk.call({"ttk::style", "theme", "use", wanted});
      break;
    }
  }
  const std::string_view family = "Segoe UI";
  auto configure = [this](std::string_view style, std::vector<tk::Arg> options) {
    std::vector<tk::Arg> args = {"ttk::style", "configure", style};
    args.insert(args.end(), options.begin(), options.end());
    tk.call(args);
  };
  configure(".", {"-font", font({family, 9})});
  configure("App.TFrame", {"-background", BG});
  configure("Panel.TFrame", {"-background", PANEL});
  configure("Header.TFrame", {"-background", INK});
  configure("Header.TLabel", {"-background", INK, "-foreground", "#FFFFFF", "-font", font({family, 17, "bold"})});
  configure("HeaderSub.TLabel", {"-background", INK, "-foreground", "#CFE2E8", "-font", font({family, 9})});
  configure("KpiTitle.TLabel", {"-background", PANEL, "-foreground", MUTED, "-font", font({family, 9})});
  configure("KpiValue.TLabel", {"-background", PANEL, "-foreground", INK, "-font", font({family, 16, "bold"})});
  configure("Section.TLabel", {"-background", PANEL, "-foreground", INK, "-font", font({family, 11, "bold"})});
  configure("Muted.TLabel", {"-background", PANEL, "-foreground", MUTED});
  configure("Status.TLabel", {"-background", "#DCE8EB", "-foreground", INK});
  configure("Accent.TButton", {"-font", font({family, 9, "bold"})});
  configure("TNotebook", {"-background", BG});
  configure("TNotebook.Tab", {"-padding", tk::list({12, 6})});
}

void LinkwachtApp::_schedule_poll() {
  poll_timer_.start(poll_interval_ms_, [this] { _poll_for_changes(); });
}

}  // namespace linkwacht
