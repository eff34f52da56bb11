// [SECTION] building
// [SECTION] rows and details
// [SECTION] view: wrap, widths, columns
// [SECTION] export
#include "gui/tabs/outages.h"

#include <new>

#include "core/app_info.h"
#include "core/exports/exports.h"
#include "foundation/errors.h"
#include "foundation/text.h"
#include "gui/modal.h"
#include "gui/save_dialog.h"

namespace linkwacht {

namespace {

// Nine columns in the same order as the enum below, so index 6 is the router latency in both. A
// column added or moved here needs the same change there. The fifth value is set for duration,
// seconds and latency and left at its default for the others.
std::vector<ColumnDefinition> outage_columns() {
  return {
      {"Start", "Start", "Beginn des protokollierten Ausfalls.", 145},
      {"Ende", "Ende", "Aus Start und Dauer berechnetes Ende.", 145},
      {"Dauer", "Dauer", "Ausfalldauer im Format Stunden:Minuten:Sekunden.", 95, true},
      {"Dauer_Sekunden", "Sekunden", "Ausfalldauer als Zahl für Sortierung und Export.", 80, true},
      {"Ursache", "Ursache", "Provider-Ausfall, lokales Netzwerk oder nicht bestimmbar.", 135},
      {"Router_IP", "Router", "Vom Monitor geprüfte Router-Adresse.", 110},
      {"Router_Latenz_ms", "Router ms", "Antwortzeit des Routers in Millisekunden.", 80, true},
      {"Quelldatei", "Quelldatei", "Originale Linkwacht-Monitor-Protokolldatei.", 210},
      {"Datenhinweis", "Datenhinweis", "Hinweis auf fehlende oder abgeschnittene Quelldaten.", 230},
  };
}

// Column positions in EXPORT_COLUMNS.
enum : std::size_t { START, END, DURATION, SECONDS, CAUSE, ROUTER_IP, LATENCY, SOURCE, NOTE };

}  // namespace

OutagesTab::OutagesTab(WindowContext& window, std::string page, tk::BoolVar& wrap_var)
    : Tab(window, std::move(page)),
      wrap_var_(wrap_var),
      detail_vars_(tk_, {{"start", EN_DASH},
                         {"end", EN_DASH},
                         {"duration", EN_DASH},
                         {"cause", EN_DASH},
                         {"router", EN_DASH},
                         {"source", EN_DASH},
                         {"note", EN_DASH}}) {
  // Runs after detail_vars_ is set up, because the labels of the detail pane are tied to the names
  // of those variables.
  _build_outages();
}

OutagesTab::~OutagesTab() {
  // The exports and the timer are cancelled first, since their callbacks use this tab. The
  // chooser's window goes last, while the commands its buttons call still exist in chooser_.
  exports_.cancel();
  chooser_cleanup_.cancel();
  if (chooser_ && tk_.alive()) tk_.try_call({"destroy", chooser_->path});
}

// [SECTION] building

void OutagesTab::_build_outages() {
  const std::string toolbar = page_ + ".toolbar";
  tk_.call({"ttk::frame", toolbar, "-style", "Panel.TFrame", "-padding", tk::list({8, 6})});
  tk_.call({"pack", toolbar, "-side", "top", "-fill", "x", "-pady", tk::list({0, 6})});
  const struct {
    const char* name;
    const char* text;
    std::function<void()> action;
    const char* tip;
  } buttons[] = {
      {"columns", "Spalten …", [this] { _choose_columns(); }, "Sichtbare Tabellenspalten auswählen."},
      {"wrap", "Umbruch", [this] { _toggle_wrap(); }, "Zeilenumbruch ein- oder ausschalten."},
      {"widths", "Breite optimieren", [this] { optimize_widths(); },
       "Spalten an den verfügbaren Platz und die Inhalte anpassen."},
      {"export", "Exportieren …", [this] { _export_data(); }, "Gefilterte Ausfälle exportieren."},
  };
  // Each action is registered with the tab's owner_, so the commands live as long as the tab. The
  // tips are kept in tips_ for the same span.
  for (const auto& button : buttons) {
    const std::string path = toolbar + "." + button.name;
    tk_.call({"ttk::button", path, "-text", button.text, "-command", owner_.command(button.action)});
    tk_.call({"pack", path, "-side", "left", "-padx", tk::list({0, 6})});
    tips_.push_back(std::make_unique<HoverTip>(tk_, path, button.tip));
  }
  tk_.call({"ttk::label", toolbar + ".hint", "-text",
            "Klick auf Überschrift: sortieren · Strg+C: ausgewählte Zeile", "-style",
            "Muted.TLabel"});
  tk_.call({"pack", toolbar + ".hint", "-side", "right"});

  const std::string split = page_ + ".split";
  tk_.call({"ttk::panedwindow", split, "-orient", "vertical"});
  tk_.call({"pack", split, "-side", "top", "-fill", "both", "-expand", 1});
  const std::string table_pane = split + ".table";
  tk_.call({"ttk::frame", table_pane, "-style", "Panel.TFrame"});
  const std::string detail_pane = split + ".detail";
  tk_.call({"ttk::frame", detail_pane, "-style", "Panel.TFrame", "-padding", 10});
  // The weights share out spare height: of 60 extra pixels the table gets 50 and the details 10.
  tk_.call({split, "add", table_pane, "-weight", 5});
  tk_.call({split, "add", detail_pane, "-weight", 1});

  // Selection changes arrive in _show_outage_detail; an empty optional there stands for no
  // selected row.
  table_ = std::make_unique<SortableTable>(tk_, table_pane, outage_columns(),
                                           [this](std::optional<std::size_t> row) { _show_outage_detail(row); });
  tk_.call({"pack", table_->path(), "-fill", "both", "-expand", 1});
  // A canvas asks for about 270 pixels by default; the table asks for little
  // so that the panes share the height by weight and the detail pane stays
  // whole in the smallest window.
  tk_.call({table_->body(), "configure", "-height", 40});
  _build_detail(detail_pane);
}

// Lays out seven pairs of caption and value, four to a line. The keys must be those given to
// detail_vars_ in the constructor, as each value label shows the variable of the same key.
void OutagesTab::_build_detail(const std::string& pane) {
  tk_.call({"ttk::label", pane + ".heading", "-text", "Ausfalldetails", "-style", "Section.TLabel"});
  tk_.call({"grid", pane + ".heading", "-row", 0, "-column", 0, "-columnspan", 8, "-sticky", "w", "-pady",
            tk::list({0, 5})});
  const std::pair<const char*, const char*> details[] = {
      {"start", "Start"},   {"end", "Ende"},          {"duration", "Dauer"},       {"cause", "Ursache"},
      {"router", "Router"}, {"source", "Quelldatei"}, {"note", "Datenhinweis"},
  };
  for (int i = 0; i < 7; ++i) {
    const auto& [key, caption] = details[i];
    // Each line of pairs takes two grid rows, caption above value, below the heading in row 0. For
    // i = 5 ("source") this gives row 1 + 2 * 1 = 3 and column 1, with the value in row 4.
    const int row = 1 + 2 * (i / 4), column = i % 4;
    const std::string name = pane + "." + key;
    tk_.call({"ttk::label", name + "_caption", "-text", caption, "-style", "Muted.TLabel"});
    tk_.call({"grid", name + "_caption", "-row", row, "-column", column, "-sticky", "w", "-padx", tk::list({0, 14})});
    // Tied to the variable, the label follows a new selection without being touched again. Long
    // file names wrap at 260 pixels.
    tk_.call({"ttk::label", name, "-textvariable", detail_vars_[key].name(), "-style", "Section.TLabel",
              "-wraplength", 260});
    tk_.call({"grid", name, "-row", row + 1, "-column", column, "-sticky", "nw", "-padx", tk::list({0, 14}),
              "-pady", tk::list({0, 5})});
  }
  for (int column = 0; column < 4; ++column) tk_.call({"grid", "columnconfigure", pane, column, "-weight", 1});
}

// [SECTION] rows and details

void OutagesTab::show_outages(std::shared_ptr<const OutageSelection> outages) {
  // Null becomes an empty selection, so filtered_outages_ is never null; _export_data and the
  // export worker rely on that.
  filtered_outages_ = outages ? std::move(outages) : std::make_shared<const OutageSelection>();
  // The model is replaced before the table hears of it, so a selection reported from within
  // set_model already reads the new rows in _show_outage_detail.
  model_ = std::make_shared<OutageTableModel>(filtered_outages_);
  table_->set_model(model_);
}

// Takes a plain list of outages, wraps it in a selection and passes it to the overload above. A
// null list is replaced by an empty one first.
void OutagesTab::show_outages(std::shared_ptr<const std::vector<Outage>> outages) {
  show_outages(std::make_shared<const OutageSelection>(
      outages ? std::move(outages) : std::make_shared<const std::vector<Outage>>()));
}

void OutagesTab::_show_outage_detail(std::optional<std::size_t> row) {
  // Without a row or a model every field goes back to the dash it had at the start, so no details
  // of an earlier selection stay behind.
  if (!row || !model_) {
    for (const char* key : {"start", "end", "duration", "cause", "router", "source", "note"}) {
      detail_vars_[key].set(EN_DASH);
    }
    return;
  }
  const OutageRows& rows = model_->rows();
  // One scratch buffer serves all cells. A cell's text is only a view and may point into it, so
  // text_or copies the text into a string before the next cell is read.
  std::string buffer;
  auto text_or = [&](std::size_t column, std::string_view empty) {
    const std::string_view text = rows.value(*row, column, buffer).text;
    return std::string(text.empty() ? empty : text);
  };
  detail_vars_["start"].set(text_or(START, "Unbekannt"));
  detail_vars_["end"].set(text_or(END, "Unbekannt"));
  detail_vars_["duration"].set(text_or(DURATION, EN_DASH));
  detail_vars_["cause"].set(text_or(CAUSE, EN_DASH));
  std::string router = text_or(ROUTER_IP, EN_DASH);
  // The latency is added only when the cell holds a number: 3 turns the router text into the
  // address followed by " · 3 ms". An empty address leaves the dash in front.
  if (const CellView latency = rows.value(*row, LATENCY, buffer); latency.is_number) {
    router += " · " + std::to_string(latency.number) + " ms";
  }
  detail_vars_["router"].set(router);
  detail_vars_["source"].set(text_or(SOURCE, EN_DASH));
  detail_vars_["note"].set(text_or(NOTE, "Kein Hinweis"));
}

// [SECTION] view: wrap, widths, columns

void OutagesTab::_toggle_wrap() { wrap_var_.set(table_->toggle_wrap()); }

// The opposite direction to _toggle_wrap: here the window's variable has already changed and the
// table follows. The comparison is needed because the table can only toggle; without it, a call
// with both in step would drive them apart.
void OutagesTab::_set_wrap() {
  if (table_->wrap_enabled() != wrap_var_.get()) table_->toggle_wrap();
}

void OutagesTab::optimize_widths() { table_->optimize_widths(); }

void OutagesTab::_choose_columns() {
  // At most one chooser is open. A second request brings the existing one to the front and leaves
  // its unsaved ticks alone.
  if (chooser_) {
    tk_.try_call({"raise", chooser_->path});
    tk_.try_call({"focus", chooser_->path});
    return;
  }
  // A chooser closed just before may still be waiting for its timer. The timer is cancelled and
  // the old chooser freed now, which leaves closed_chooser_ empty for the next close.
  chooser_cleanup_.cancel();
  closed_chooser_.reset();
  chooser_ = std::make_unique<ColumnChooser>(tk_);
  ColumnChooser& chooser = *chooser_;
  chooser.path = tk_.child_path(".", "columns");
  const std::string& dialog = chooser.path;
  tk_.call({"toplevel", dialog});
  // Hidden while it is being filled, so that no half-built window appears.
  tk_.call({"wm", "withdraw", dialog});
  tk_.call({"wm", "title", dialog, "Tabellenspalten auswählen"});
  tk_.call({"wm", "transient", dialog, "."});
  tk_.call({"wm", "resizable", dialog, 0, 0});
  // The window manager's close button takes the same way as "Abbrechen". Tk's default would only
  // destroy the window and leave chooser_ set, and the next request would then try to raise a
  // window that is gone.
  tk_.call({"wm", "protocol", dialog, "WM_DELETE_WINDOW", chooser.owner.command([this] { _close_columns(); })});
  const std::string content = dialog + ".content";
  tk_.call({"ttk::frame", content, "-padding", 12});
  tk_.call({"pack", content, "-fill", "both", "-expand", 1});
  // The section font, but the dialog's own background: the section style is
  // made for white panels.
  tk_.call({"ttk::label", content + ".heading", "-text", "Sichtbare Spalten", "-style", "Section.TLabel", "-background",
            tk_.call({"ttk::style", "lookup", "TFrame", "-background"})});
  tk_.call({"pack", content + ".heading", "-anchor", "w", "-pady", tk::list({0, 6})});
  const auto& columns = table_->columns();
  // Check i belongs to column i, and _apply_columns reads them back by that index. The variables
  // stay in the chooser because each checkbutton knows its variable only by name.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    chooser.checks.push_back(std::make_unique<tk::BoolVar>(tk_, columns[i].visible));
    const std::string check = content + ".check" + std::to_string(i);
    tk_.call({"ttk::checkbutton", check, "-text", columns[i].title, "-variable", chooser.checks.back()->name()});
    tk_.call({"pack", check, "-anchor", "w", "-pady", 1});
  }
  const std::string buttons = content + ".buttons";
  tk_.call({"ttk::frame", buttons});
  tk_.call({"pack", buttons, "-fill", "x", "-pady", tk::list({10, 0})});
  tk_.call({"ttk::button", buttons + ".apply", "-text", "Übernehmen", "-command",
            chooser.owner.command([this] { _apply_columns(); })});
  tk_.call({"pack", buttons + ".apply", "-side", "right"});
  tk_.call({"ttk::button", buttons + ".cancel", "-text", "Abbrechen", "-command",
            chooser.owner.command([this] { _close_columns(); })});
  tk_.call({"pack", buttons + ".cancel", "-side", "right", "-padx", tk::list({0, 6})});
  show_modal_over_main(tk_, dialog, dialog);
}

void OutagesTab::_apply_columns() {
  if (!chooser_) return;
  // With no column ticked the table would have nothing to show. The warning belongs to the dialog,
  // which stays open with its ticks so the user can correct them.
  bool any = false;
  for (const auto& check : chooser_->checks) any = any || check->get();
  if (!any) {
    window_.message_box("warning", "Mindestens eine Spalte muss sichtbar bleiben.", "ok", chooser_->path);
    return;
  }
  // This is a reference to the table's own columns: the flags change in place, and the redraw
  // below makes them visible. Up to here the ticks have not touched the table, so "Abbrechen" has
  // nothing to undo.
  auto& columns = table_->columns();
  for (std::size_t i = 0; i < columns.size() && i < chooser_->checks.size(); ++i) {
    columns[i].visible = chooser_->checks[i]->get();
  }
  table_->redraw();
  _close_columns();
}

// Shared end of "Übernehmen", "Abbrechen" and the window manager's button. With no chooser open it
// does nothing, so a second call is harmless. The Tk calls are tolerant ones, as the window may
// already be gone.
void OutagesTab::_close_columns() {
  if (!chooser_) return;
  tk_.try_call({"grab", "release", chooser_->path});
  tk_.try_call({"destroy", chooser_->path});
  // This may run inside one of the dialog's own commands: they go a moment later.
  closed_chooser_ = std::move(chooser_);
  // A delay of 0 still waits for the event loop, so the running button command returns before its
  // owner is freed. Meanwhile chooser_ is already empty, and a new chooser can be opened.
  chooser_cleanup_.start(0, [this] { closed_chooser_.reset(); });
}

// [SECTION] export

void OutagesTab::_export_data() {
  // Checked before the dialog, so that nobody picks a file name for an export without rows.
  if (filtered_outages_->empty()) {
    window_.message_box("info", "Im aktuellen Filter gibt es keine Ausfälle.");
    return;
  }
  // Lets Tk finish pending layout and drawing before the save dialog takes over.
  tk_.try_call({"update", "idletasks"});
  const std::string chosen = ask_save_file(tk_, ".", "Gefilterte Ausfalldaten exportieren", std::string(DEFAULT_FILE_NAME),
                                           {{"CSV", ".csv"},
                                            {"Text (Tabulator)", ".txt"},
                                            {"JSON", ".json"},
                                            {"XML", ".xml"},
                                            {"OpenDocument", ".ods"},
                                            {"Excel 97-2003", ".xls"}});
  // An empty answer means that no file was chosen; the export ends without a message.
  if (chosen.empty()) return;
  _export_to(chosen);
}

// The worker gets copies of the shared pointer and the path and touches neither the tab nor Tk. It
// does not read its stop token, so cancelling the group does not interrupt the writing. Its
// outcome travels as a string to _export_finished.
void OutagesTab::_export_to(const std::string& chosen) {
  // The worker shares the outages of this filter: a later filter or load
  // replaces the tab's list, not the one being written.
  exports_.run(
      [outages = filtered_outages_, chosen](const tk::StopToken&) {
        // Empty means success. Every standard exception is turned into text here, on the worker,
        // because the message box belongs to the window's side.
        std::string error;
        try {
          export_rows(path_from_utf8(chosen), OutageRows(outages));
        } catch (const Error& e) {
          error = std::string(e.kind_name()) + ": " + e.what();
        } catch (const std::bad_alloc&) {
          // Caught ahead of std::exception, from which bad_alloc derives; otherwise the user would
          // see only the library's bare wording.
          error = "MemoryError: Nicht genügend Arbeitsspeicher für den Export.";
        } catch (const std::exception& e) {
          error = std::string("Error: ") + e.what();
        }
        return error;
      },
      [this, chosen](const std::string& error) { _export_finished(chosen, error); });
}

void OutagesTab::_export_finished(const std::string& chosen, const std::string& error) {
  // The worker's empty string marks success; otherwise the text already starts with the kind of
  // error, as in "MemoryError: …".
  if (!error.empty()) {
    window_.message_box("error", "Export fehlgeschlagen:\n" + error);
  } else {
    window_.message_box("info", "Export gespeichert:\n" + chosen);
  }
}

}  // namespace linkwacht
