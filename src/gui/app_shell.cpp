// Menu bar, key bindings, header, status bar and the notebook with its pages.
#include "charts/palette.h"
#include "core/app_info.h"
#include "core/fault_reports.h"
#include "gui/app.h"
#include "gui/tabs/fault_reports.h"
#include "gui/tabs/help.h"
#include "gui/tabs/outages.h"
#include "gui/tabs/overview.h"
#include "gui/tabs/quality.h"
#include "gui/tabs/runtime.h"
#include "gui/tabs/settings.h"

namespace linkwacht {

using namespace ui;

// Builds three drop-down menus under one bar, then binds the shortcuts on the main window. Each
// owner_.command() call turns a lambda into a command Tk can run. The lambdas look up outages_,
// overview_ and help_ only when they run, so the menus may be built before _build_tabs() creates
// those tabs, but no entry may be invoked until then.
void LinkwachtApp::_build_menu() {
  const std::string menubar = ".menubar";
  // Without -tearoff 0 Tk puts a dashed tear-off line at the top of a menu; the same holds for the
  // three submenus.
  tk_.call({"menu", menubar, "-tearoff", 0});

  const std::string file_menu = menubar + ".file";
  tk_.call({"menu", file_menu, "-tearoff", 0});
  // -accelerator only prints the text beside the label. The key itself works through the
  // owner_.bind() calls at the end of this method, so a shortcut has to be changed in both places.
  tk_.call({file_menu, "add", "command", "-label", "Logordner wählen …", "-accelerator", "Strg+O",
           "-command", owner_.command([this] { _choose_source(); })});
  tk_.call({file_menu, "add", "command", "-label", "Logordner im Explorer öffnen", "-command",
           owner_.command([this] { _open_source(); })});
  tk_.call({file_menu, "add", "separator"});
  tk_.call({file_menu, "add", "command", "-label", "Ausfalldaten exportieren …", "-accelerator", "Strg+E",
           "-command", owner_.command([this] { outages_->_export_data(); })});
  tk_.call({file_menu, "add", "command", "-label", "Diagramme exportieren …", "-command",
           owner_.command([this] { overview_->_export_chart(); })});
  tk_.call({file_menu, "add", "command", "-label", "Bericht erstellen …", "-command",
           owner_.command([this] { _create_report(); })});
  tk_.call({file_menu, "add", "separator"});
  tk_.call({file_menu, "add", "command", "-label", "Beenden", "-command", owner_.command([this] { _close(); })});
  tk_.call({menubar, "add", "cascade", "-label", "Datei", "-menu", file_menu});

  const std::string view_menu = menubar + ".view";
  tk_.call({"menu", view_menu, "-tearoff", 0});
  tk_.call({view_menu, "add", "command", "-label", "Aktualisieren", "-accelerator", "F5", "-command",
           owner_.command([this] { _load_data(); })});
  tk_.call({view_menu, "add", "separator"});
  // Tk writes 1 or 0 to wrap_var_ before it runs the command, so the new state is already there
  // when _set_wrap() is called without an argument. _build_tabs() hands the same variable to the
  // outages tab.
  tk_.call({view_menu, "add", "checkbutton", "-label", "Zeilenumbruch in der Tabelle", "-variable", wrap_var_.name(),
           "-onvalue", 1, "-offvalue", 0, "-command", owner_.command([this] { outages_->_set_wrap(); })});
  tk_.call({view_menu, "add", "command", "-label", "Tabellenbreite optimieren", "-command",
           owner_.command([this] { outages_->optimize_widths(); })});
  tk_.call({view_menu, "add", "command", "-label", "Spalten auswählen …", "-command",
           owner_.command([this] { outages_->_choose_columns(); })});
  tk_.call({menubar, "add", "cascade", "-label", "Ansicht", "-menu", view_menu});

  const std::string help_menu = menubar + ".help";
  tk_.call({"menu", help_menu, "-tearoff", 0});
  tk_.call({help_menu, "add", "command", "-label", "Hilfe", "-accelerator", "F1", "-command",
           owner_.command([this] { help_->_show_help(); })});
  tk_.call({help_menu, "add", "command", "-label", "Datenschutz", "-command", owner_.command([this] { help_->_open_privacy(); })});
  tk_.call({help_menu, "add", "separator"});
  tk_.call({help_menu, "add", "command", "-label", "Info …", "-command", owner_.command([this] { help_->_show_info(); })});
  tk_.call({menubar, "add", "cascade", "-label", "Hilfe", "-menu", help_menu});

  // Until this call the menus exist but are not shown; it makes them the window's menu bar.
  tk_.call({root_, "configure", "-menu", menubar});

  // Bound on the main window's own tag: they act wherever the focus is inside
  // it, but not in other top-level windows.
  owner_.bind(root_, "<Control-o>", [this] { _choose_source(); });
  owner_.bind(root_, "<Control-e>", [this] { outages_->_export_data(); });
  owner_.bind(root_, "<F5>", [this] { _load_data(); });
  owner_.bind(root_, "<F1>", [this] { help_->_show_help(); });
}

// Builds two strips, the header and the status bar. Both are packed to the top, as is the
// notebook, so call order decides the stacking: this must run before _build_tabs(), or both strips
// would end up below the pages.
void LinkwachtApp::_build_header() {
  const std::string header = ".header";
  tk_.call({"ttk::frame", header, "-style", "Header.TFrame", "-padding", tk::list({14, 10})});
  // Column 1 takes all spare width, which keeps the logo at the left edge and the button at the
  // right one. Without a logo, column 0 is empty and takes no width, so the title moves left.
  tk_.call({"grid", "columnconfigure", header, 1, "-weight", 1});
  if (const auto logo = _load_logo()) {
    tk_.call({"ttk::label", header + ".logo", "-image", *logo, "-background", INK});
    tk_.call({"grid", header + ".logo", "-row", 0, "-column", 0, "-rowspan", 2, "-padx", tk::list({0, 12})});
  }
  tk_.call({"ttk::label", header + ".title", "-text", APP_NAME, "-style", "Header.TLabel"});
  tk_.call({"grid", header + ".title", "-row", 0, "-column", 1, "-sticky", "w"});
  tk_.call({"ttk::label", header + ".subtitle", "-text",
           "Verfügbarkeit, Ausfälle und Datenqualität auf einen Blick", "-style",
           "HeaderSub.TLabel"});
  tk_.call({"grid", header + ".subtitle", "-row", 1, "-column", 1, "-sticky", "w"});
  refresh_button_ = header + ".refresh";
  tk_.call({"ttk::button", refresh_button_, "-text", "Aktualisieren", "-style", "Accent.TButton", "-command",
           owner_.command([this] { _load_data(); })});
  tk_.call({"grid", refresh_button_, "-row", 0, "-column", 2, "-rowspan", 2, "-sticky", "e", "-padx", tk::list({12, 0})});
  refresh_tip_ = std::make_unique<HoverTip>(tk_, refresh_button_, "Protokolldateien neu einlesen und Ansicht aktualisieren.");
  tk_.call({"pack", header, "-side", "top", "-fill", "x"});

  const std::string status = ".status";
  tk_.call({"ttk::frame", status, "-style", "Status.TLabel", "-padding", tk::list({12, 5})});
  status_dot_ = status + ".dot";
  // A canvas is not a ttk widget and has no -style, so it gets the bar's colour directly. Nothing
  // is drawn on it here; its path is kept in status_dot_ for that.
  tk_.call({"canvas", status_dot_, "-width", 14, "-height", 14, "-highlightthickness", 0, "-background", shade::STATUS_BAR});
  tk_.call({"pack", status_dot_, "-side", "left", "-padx", tk::list({0, 5})});
  tk_.call({"ttk::label", status + ".period", "-textvariable", period_var_.name(), "-style", "Status.TLabel"});
  // A gap keeps a long status text (a deep folder path) from running into the period.
  tk_.call({"pack", status + ".period", "-side", "right", "-padx", tk::list({16, 0})});
  // The label follows status_var_: setting the variable, as _handle_update_status() does for an
  // available update, changes the text with no further call.
  tk_.call({"ttk::label", status + ".text", "-textvariable", status_var_.name(), "-style", "Status.TLabel"});
  // Packed after the period on purpose: pack hands out space in packing order, so in a narrow
  // window this text is cut first and the period stays readable.
  tk_.call({"pack", status + ".text", "-side", "left", "-fill", "x", "-expand", 1});
  tk_.call({"pack", status, "-side", "top", "-fill", "x"});
}

// Creates the empty page frames first, then the tab objects that fill them, and connects the tabs
// through callbacks so that they need not know each other.
void LinkwachtApp::_build_tabs() {
  notebook_ = ".notebook";
  tk_.call({"ttk::notebook", notebook_});
  tk_.call({"pack", notebook_, "-side", "top", "-fill", "both", "-expand", 1, "-padx", 10, "-pady", tk::list({8, 10})});
  // The order here is both the order on screen and the index into `paths` below: "outages" is
  // third, so its tab gets paths[2], ".notebook.outages". Inserting a page means shifting the
  // later indices too.
  const std::pair<const char*, const char*> pages[] = {
      {"overview", "Überblick"}, {"runtime", "Monitorlaufzeiten"},
      {"outages", "Ausfälle"},      {"quality", "Datenqualität"},
      {"fault_reports", "Störungsmeldungen"},
      {"settings", "Einstellungen"},       {"help", "Hilfe"},
  };
  std::vector<std::string> paths;
  for (const auto& [name, title] : pages) {
    paths.push_back(notebook_ + "." + name);
    tk_.call({"ttk::frame", paths.back(), "-style", "App.TFrame"});
    tk_.call({notebook_, "add", paths.back(), "-text", title});
  }
  // The overview's filter step reaches the outage table, the runtime tab, the
  // status bar and the settings tab only through these hooks.
  OverviewTab::Hooks hooks;
  // Captures `this`, not the tabs, because outages_ and runtime_ are still null here. The hook may
  // therefore run only after both are created further down, not while the overview is being
  // constructed.
  hooks.filtered = [this](const FilterOutcome& outcome) {
    outages_->show_outages(outcome.filtered_outages);
    runtime_->_update_runtime_tab(outcome.summary, outcome.monitoring_periods);
  };
  hooks.filter_default_changed = [this](const std::string& text) { settings_->set_filter_default(text); };
  overview_ = std::make_unique<OverviewTab>(*this, paths[0], std::move(hooks));
  // The callback goes the other way, from the runtime tab back to the overview's filters.
  runtime_ = std::make_unique<RuntimeTab>(*this, paths[1], [this] { overview_->_reset_filters(); });
  outages_ = std::make_unique<OutagesTab>(*this, paths[2], wrap_var_);
  quality_ = std::make_unique<QualityTab>(*this, paths[3]);
  fault_reports_ = std::make_unique<FaultReportsTab>(*this, paths[4], fault_reports_path());
  // The second hook reads explicit_source_ each time it is called, so the answer follows a later
  // change of the source.
  settings_ = std::make_unique<SettingsTab>(
      *this, paths[5], SettingsTab::Hooks{[this] { _open_source(); }, [this] { return explicit_source_.has_value(); }});
  help_ = std::make_unique<HelpTab>(*this, paths[6]);
  // Plain pointers in page order; the unique_ptr members stay the owners. Replacing one of those
  // tabs later would leave a dangling pointer here unless the list is rebuilt.
  tabs_ = {overview_.get(), runtime_.get(), outages_.get(), quality_.get(), fault_reports_.get(), settings_.get(),
           help_.get()};
  tk_.call({notebook_, "select", paths[0]});
}

}  // namespace linkwacht
