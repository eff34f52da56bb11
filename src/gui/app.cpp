// [SECTION] helpers
// [SECTION] window settings and styles
// Construction of the main window, its settings and its themed styles.
#include "gui/app.h"

#include <cstdlib>
#include <stdexcept>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "charts/palette.h"
#include "core/app_info.h"
#include "core/source_detection.h"
#include "gui/tabs/fault_reports.h"
#include "gui/tabs/help.h"
#include "gui/tabs/outages.h"
#include "gui/tabs/overview.h"
#include "gui/tabs/quality.h"
#include "gui/tabs/runtime.h"
#include "gui/tabs/settings.h"

namespace linkwacht {

using namespace ui;

namespace {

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

// A filter at millions of outages makes and drops lists of tens of MB, on
// the window's thread and the figure's worker. The C library's default
// raises its threshold for separate mappings to the largest block freed, so
// that such lists then stay in each thread's heap after they are dropped and
// the next ones come on top (40 to 70 MB more at 3 M outages): blocks from
// four megabytes on (the lists of a million rows) always get their own
// mapping, given back when freed; the smaller ones of ten years stay quick.
void give_large_blocks_back() {
#if defined(__GLIBC__)
  static const bool done = mallopt(M_MMAP_THRESHOLD, 4 << 20) != 0;
  (void)done;
#endif
}

}  // namespace

LinkwachtApp::LinkwachtApp(tk::Interp& tk, const std::optional<std::filesystem::path>& source_arg,
                           bool skip_update_check)
    : tk_(tk),
      explicit_source_(source_arg ? std::optional(absolute_resolved(*source_arg)) : std::nullopt),
      evaluation_(std::make_shared<Evaluation>()),
      status_var_(tk, "Daten werden geladen …"),
      period_var_(tk, ""),
      wrap_var_(tk, true),
      owner_(tk),
      tasks_(tk),
      poll_interval_ms_(poll_interval_from_environment()) {
  if (explicit_source_) {
    auto placeholder = std::make_shared<Evaluation>();
    placeholder->source = *explicit_source_;
    evaluation_ = std::move(placeholder);
  }
  give_large_blocks_back();
  _configure_root();
  _build_styles();
  _build_menu();
  _build_header();
  _build_tabs();
  update_check_waiting_ = skip_update_check;
  _load_data();
  _schedule_poll();
}

LinkwachtApp::~LinkwachtApp() {
  closed_ = true;
  tasks_.cancel();
  poll_timer_.cancel();
  refusal_timer_.cancel();
  // The Tk window may outlive this object (tests build several windows on one
  // interpreter): take the widgets, the menu and the bindings along, or their
  // next event would call a command that is gone.
  if (tk_.alive()) {
    tk_.try_call({"wm", "protocol", root_, "WM_DELETE_WINDOW", ""});
    tk_.try_call({root_, "configure", "-menu", "", "-cursor", ""});
    for (const char* event : {"<Control-o>", "<Control-e>", "<F5>", "<F1>"}) tk_.try_call({"bind", root_, event, ""});
    try {
      for (const tk::Obj& child : tk_.call_obj({"winfo", "children", root_}).elements()) {
        tk_.try_call({"destroy", child});
      }
    } catch (const tk::TclError&) {
    }
  }
  // Tabs first: their commands and traces refer to variables and widgets of the window.
  tabs_.clear();
  help_.reset();
  settings_.reset();
  fault_reports_.reset();
  quality_.reset();
  outages_.reset();
  runtime_.reset();
  overview_.reset();
}

// [SECTION] helpers

std::string LinkwachtApp::message_box(std::string_view icon, std::string_view message, std::string_view type,
                                      std::string_view parent) {
  // Tk needs the window mapped before a box can centre on it.
  tk_.try_call({"update", "idletasks"});
  std::vector<tk::Arg> args = {"tk_messageBox", "-title", APP_NAME, "-icon", icon, "-type", type, "-message", message};
  if (!parent.empty()) {
    args.emplace_back("-parent");
    args.emplace_back(parent);
  }
  return tk_.call(args);
}

// [SECTION] window settings and styles

void LinkwachtApp::_configure_root() {
  tk_.call({"wm", "title", root_, std::string(APP_NAME) + " " + std::string(APP_VERSION)});
  tk_.call({"wm", "geometry", root_, "1260x820"});
  tk_.call({"wm", "minsize", root_, 920, 650});
  tk_.call({root_, "configure", "-background", BG});
  _set_window_icon();
  tk_.call({"wm", "protocol", root_, "WM_DELETE_WINDOW", owner_.command([this] { _close(); })});
}

void LinkwachtApp::_build_styles() {
  const std::string names = tk_.call({"ttk::style", "theme", "names"});
  const auto available = tk::Obj(tk::Arg(names).obj()).elements();
  for (const char* wanted : {"xpnative", "winnative", "clam"}) {
    bool found = false;
    for (const tk::Obj& name : available) found = found || name.str() == wanted;
    if (found) {
      tk_.call({"ttk::style", "theme", "use", wanted});
      break;
    }
  }
  const std::string_view family = "Segoe UI";
  auto configure = [this](std::string_view style, std::vector<tk::Arg> options) {
    std::vector<tk::Arg> args = {"ttk::style", "configure", style};
    args.insert(args.end(), options.begin(), options.end());
    tk_.call(args);
  };
  configure(".", {"-font", font({family, 9})});
  configure("App.TFrame", {"-background", BG});
  configure("Panel.TFrame", {"-background", PANEL});
  configure("Header.TFrame", {"-background", INK});
  configure("Header.TLabel", {"-background", INK, "-foreground", shade::WHITE, "-font", font({family, 17, "bold"})});
  configure("HeaderSub.TLabel", {"-background", INK, "-foreground", shade::HEADER_SUBTITLE, "-font", font({family, 9})});
  configure("KpiTitle.TLabel", {"-background", PANEL, "-foreground", MUTED, "-font", font({family, 9})});
  configure("KpiValue.TLabel", {"-background", PANEL, "-foreground", INK, "-font", font({family, 16, "bold"})});
  configure("Section.TLabel", {"-background", PANEL, "-foreground", INK, "-font", font({family, 11, "bold"})});
  configure("Muted.TLabel", {"-background", PANEL, "-foreground", MUTED});
  configure("Status.TLabel", {"-background", shade::STATUS_BAR, "-foreground", INK});
  configure("Accent.TButton", {"-font", font({family, 9, "bold"})});
  configure("TNotebook", {"-background", BG});
  configure("TNotebook.Tab", {"-padding", tk::list({12, 6})});
}

}  // namespace linkwacht
