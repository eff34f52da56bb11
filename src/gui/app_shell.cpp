// Menu bar, key bindings, header, status bar and the notebook with its pages.
#include "app.h"
#include "app_info.h"

namespace linkwacht {

void LinkwachtApp::_build_menu() {
  const std::string menubar = ".menubar";
  tk.call({"menu", menubar, "-tearoff", 0});

  const std::string file_menu = menubar + ".file";
  tk.call({"menu", file_menu, "-tearoff", 0});
  tk.call({file_menu, "add", "command", "-label", "Logordner w\xC3\xA4hlen \xE2\x80\xA6", "-accelerator", "Strg+O",
           "-command", command([this] { _choose_source(); })});
  tk.call({file_menu, "add", "command", "-label", "Logordner im Explorer \xC3\xB6" "ffnen", "-command",
           command([this] { _open_source(); })});
  tk.call({file_menu, "add", "separator"});
  tk.call({file_menu, "add", "command", "-label", "Ausfalldaten exportieren \xE2\x80\xA6", "-accelerator", "Strg+E",
           "-command", command([this] { _export_data(); })});
  tk.call({file_menu, "add", "command", "-label", "Diagramme exportieren \xE2\x80\xA6", "-command",
           command([this] { _export_chart(); })});
  tk.call({file_menu, "add", "separator"});
  tk.call({file_menu, "add", "command", "-label", "Beenden", "-command", command([this] { _close(); })});
  tk.call({menubar, "add", "cascade", "-label", "Datei", "-menu", file_menu});

  const std::string view_menu = menubar + ".view";
  tk.call({"menu", view_menu, "-tearoff", 0});
  tk.call({view_menu, "add", "command", "-label", "Aktualisieren", "-accelerator", "F5", "-command",
           command([this] { _load_data(); })});
  tk.call({view_menu, "add", "separator"});
  tk.call({view_menu, "add", "checkbutton", "-label", "Zeilenumbruch in der Tabelle", "-variable", wrap_var.name(),
           "-onvalue", 1, "-offvalue", 0, "-command", command([this] { _set_wrap(); })});
  tk.call({view_menu, "add", "command", "-label", "Tabellenbreite optimieren", "-command",
           command([this] { _optimize_table_widths(); })});
  tk.call({view_menu, "add", "command", "-label", "Spalten ausw\xC3\xA4hlen \xE2\x80\xA6", "-command",
           command([this] { _choose_columns(); })});
  tk.call({menubar, "add", "cascade", "-label", "Ansicht", "-menu", view_menu});

  const std::string help_menu = menubar + ".help";
  tk.call({"menu", help_menu, "-tearoff", 0});
  tk.call({help_menu, "add", "command", "-label", "Hilfe", "-accelerator", "F1", "-command",
           command([this] { _show_help(); })});
  tk.call({help_menu, "add", "command", "-label", "Datenschutz", "-command", command([this] { _open_privacy(); })});
  tk.call({help_menu, "add", "separator"});
  tk.call({help_menu, "add", "command", "-label", "Info \xE2\x80\xA6", "-command", command([this] { _show_info(); })});
  tk.call({menubar, "add", "cascade", "-label", "Hilfe", "-menu", help_menu});

  tk.call({root, "configure", "-menu", menubar});

  // Bound on the main window's own tag: they act wherever the focus is inside
  // it, but not in other top-level windows.
  bind(root, "<Control-o>", [this] { _choose_source(); });
  bind(root, "<Control-e>", [this] { _export_data(); });
  bind(root, "<F5>", [this] { _load_data(); });
  bind(root, "<F1>", [this] { _show_help(); });
}

void LinkwachtApp::_build_header() {
  const std::string header = ".header";
  tk.call({"ttk::frame", header, "-style", "Header.TFrame", "-padding", tk::list({14, 10})});
  tk.call({"grid", "columnconfigure", header, 1, "-weight", 1});
  if (const auto logo = _load_logo()) {
    tk.call({"ttk::label", header + ".logo", "-image", *logo, "-background", INK});
    tk.call({"grid", header + ".logo", "-row", 0, "-column", 0, "-rowspan", 2, "-padx", tk::list({0, 12})});
  }
  tk.call({"ttk::label", header + ".title", "-text", APP_NAME, "-style", "Header.TLabel"});
  tk.call({"grid", header + ".title", "-row", 0, "-column", 1, "-sticky", "w"});
  tk.call({"ttk::label", header + ".subtitle", "-text",
           "Verf\xC3\xBCgbarkeit, Ausf\xC3\xA4lle und Datenqualit\xC3\xA4t auf einen Blick", "-style",
           "HeaderSub.TLabel"});
  tk.call({"grid", header + ".subtitle", "-row", 1, "-column", 1, "-sticky", "w"});
  refresh_button = header + ".refresh";
  tk.call({"ttk::button", refresh_button, "-text", "Aktualisieren", "-style", "Accent.TButton", "-command",
           command([this] { _load_data(); })});
  tk.call({"grid", refresh_button, "-row", 0, "-column", 2, "-rowspan", 2, "-sticky", "e", "-padx", tk::list({12, 0})});
  add_hover_tip(refresh_button, "Protokolldateien neu einlesen und Ansicht aktualisieren.");
  tk.call({"pack", header, "-side", "top", "-fill", "x"});

  const std::string status = ".status";
  tk.call({"ttk::frame", status, "-style", "Status.TLabel", "-padding", tk::list({12, 5})});
  status_dot = status + ".dot";
  tk.call({"canvas", status_dot, "-width", 14, "-height", 14, "-highlightthickness", 0, "-background", "#DCE8EB"});
  tk.call({"pack", status_dot, "-side", "left", "-padx", tk::list({0, 5})});
  tk.call({"ttk::label", status + ".period", "-textvariable", period_var.name(), "-style", "Status.TLabel"});
  tk.call({"pack", status + ".period", "-side", "right"});
  tk.call({"ttk::label", status + ".text", "-textvariable", status_var.name(), "-style", "Status.TLabel"});
  tk.call({"pack", status + ".text", "-side", "left", "-fill", "x", "-expand", 1});
  tk.call({"pack", status, "-side", "top", "-fill", "x"});
}

void LinkwachtApp::_build_tabs() {
  notebook = ".notebook";
  tk.call({"ttk::notebook", notebook});
  tk.call({"pack", notebook, "-side", "top", "-fill", "both", "-expand", 1, "-padx", 10, "-pady", tk::list({8, 10})});
  const std::pair<std::string*, std::pair<const char*, const char*>> pages[] = {
      {&overview_tab, {"overview", "\xC3\x9C" "berblick"}},
      {&runtime_tab, {"runtime", "Monitorlaufzeiten"}},
      {&outages_tab, {"outages", "Ausf\xC3\xA4lle"}},
      {&quality_tab, {"quality", "Datenqualit\xC3\xA4t"}},
      {&settings_tab, {"settings", "Einstellungen"}},
      {&help_tab, {"help", "Hilfe"}},
  };
  for (const auto& [member, page] : pages) {
    *member = notebook + "." + page.first;
    tk.call({"ttk::frame", *member, "-style", "App.TFrame"});
    tk.call({notebook, "add", *member, "-text", page.second});
  }
  _build_overview();
  _build_runtime();
  _build_outages();
  _build_quality();
  _build_settings();
  _build_help();
  tk.call({notebook, "select", overview_tab});
}

void LinkwachtApp::_optimize_table_widths() {
  if (table) table->optimize_widths();
}

}  // namespace linkwacht
