// [SECTION] the day table's model
// [SECTION] building
// [SECTION] the store and the count
// [SECTION] the list and the days
// [SECTION] add, edit, delete, fee
// [SECTION] the law
#include "gui/tabs/fault_reports.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "charts/palette.h"
#include "core/formatters.h"
#include "core/models.h"
#include "foundation/errors.h"
#include "foundation/platform/file_manager.h"
#include "foundation/text.h"
#include "gui/tabs/fault_report_dialog.h"
#include "gui/tooltip.h"

namespace linkwacht {

using namespace ui;

namespace {

// [SECTION] the day table's model

enum DayColumn : std::size_t { DATE, NUMBER, KIND, MONITORED, DOWNTIME, COVERAGE, COUNTED, AMOUNT, DAY_COLUMNS };
// The enumerators double as indexes into DAY_KEYS, the width specs, COMPENSATION_COLUMNS and each
// row's cells. This check catches a different number of headings, not a different order, so a
// column that moves has to move in all of these places together.
static_assert(DAY_COLUMNS == COMPENSATION_COLUMNS.size());

// In DayColumn order, because column_of returns the position found here as the column index.
constexpr std::string_view DAY_KEYS[] = {"date",     "number",   "kind",    "monitored",
                                         "downtime", "coverage", "counted", "amount"};

// Widths for 920 pixels of window: the eight columns side by side without
// sideways scrolling. A heading wider than its column widens it (the table does).
std::vector<ColumnDefinition> day_columns(tk::Interp& tk) {
  // "ja, schon gezählt" on one line, in whatever font the cells get.
  const int counted_width = static_cast<int>(tk.call_int({"font", "measure", "TkDefaultFont", "ja, schon gezählt"})) + 18;
  // One entry per DayColumn, in the same order: the loop below joins description, width and
  // alignment to the key and heading with the same index.
  const struct {
    const char* description;
    int width;
    bool numeric;
  } specs[] = {
      {"Kalendertag ab dem Eingang der Meldung beim Anbieter.", 90, false},
      {"Tag 0 ist der Eingang, Tag 1 und 2 sind die Frist zur Entstörung; gezählt wird ab Tag 3.", 44, true},
      {"Was die Protokolle für diesen Kalendertag zeigen.", 208, false},
      {"Zeit, in der der Monitor an diesem Tag lief.", 86, true},
      {"Ausfallzeit innerhalb der überwachten Zeit, ohne Ausfälle des lokalen Netzwerks.", 86, true},
      {"Überwachter Anteil des Kalendertags.", 84, true},
      {"Ob der Tag als Tag des vollständigen Ausfalls zählt; „schon gezählt“: eine früher eingegangene Meldung "
       "zählt ihn bereits.",
       std::max(100, counted_width), false},
      {"Entschädigung für diesen Tag nach der Regel.", 76, true},
  };
  std::vector<ColumnDefinition> columns;
  for (std::size_t i = 0; i < DAY_COLUMNS; ++i) {
    columns.push_back({std::string(DAY_KEYS[i]), std::string(COMPENSATION_COLUMNS[i]), specs[i].description,
                       specs[i].width, specs[i].numeric});
  }
  return columns;
}

// One report's days: shown as the core words them, sorted by the values behind the words.
class DayTableModel final : public TableModel {
 public:
  // The texts are made once here, so that drawing and sorting only look them up. days_ and cells_
  // keep the same row order, which lets text and sort_value use one row index for both.
  explicit DayTableModel(std::vector<CompensationDay> days) : days_(std::move(days)) {
    cells_.reserve(days_.size());
    for (const CompensationDay& day : days_) cells_.push_back(compensation_day_cells(day));
  }
  std::size_t row_count() const override { return days_.size(); }
  std::size_t column_of(std::string_view key) const override {
    for (std::size_t i = 0; i < DAY_COLUMNS; ++i)
      if (DAY_KEYS[i] == key) return i;
    return NO_COLUMN;
  }
  // The view points into cells_, so it holds only as long as this model does. The caller's buffer
  // is not needed.
  std::string_view text(std::size_t row, std::size_t column, std::string&) const override {
    return cells_[row][column];
  }
  // Quantities sort by their raw numbers, since their words would sort wrongly: as text "10" comes
  // before "9". KIND and COUNTED have no number behind them and fall to the default, which sorts
  // by the text shown.
  SortValue sort_value(std::size_t row, std::size_t column, std::string&) const override {
    const CompensationDay& day = days_[row];
    const auto number = [](long double value) { return SortValue{true, value, {}}; };
    switch (column) {
      case DATE:
        // Days since 1 January 1970, so 2 January 1970 sorts as 1 and later days as larger
        // numbers.
        return number(std::chrono::sys_days(day.day).time_since_epoch().count());
      case NUMBER:
        return number(day.number);
      case MONITORED:
        return number(static_cast<long double>(day.monitored_seconds));
      case DOWNTIME:
        return number(static_cast<long double>(day.downtime_seconds));
      case COVERAGE:
        return number(day.coverage_percent);
      case AMOUNT:
        return number(static_cast<long double>(day.amount_cents));
      default:
        return SortValue{false, 0, cells_[row][column]};
    }
  }

 private:
  std::vector<CompensationDay> days_;
  std::vector<std::array<std::string, DAY_COLUMNS>> cells_;
};

// `width` is the least width in pixels, since a wider heading raises it; `stretch` marks the
// column that takes up spare width.
struct ListColumn {
  const char* key;
  const char* heading;
  int width;
  bool stretch;
};

// _fill_list passes its values in this order, without keys. A column added or moved here needs the
// same change there.
constexpr ListColumn LIST_COLUMNS[] = {
    {"received", "Eingang beim Anbieter", 170, false},
    {"ticket", "Ticketnummer", 170, false},
    {"note", "Notiz", 330, true},
    {"fixed", "behoben am", 110, false},
};

// Receipt order: the day, then the time (a report without one first), then the file's order.
bool received_before(const FaultReport& a, const FaultReport& b) {
  if (a.received_day != b.received_day) return a.received_day < b.received_day;
  // A missing time counts as -1, which sorts before minute 0 of the same day. Two reports with
  // equal day and time compare as neither before the other, and the stable sort in _fill_list then
  // leaves them in the book's order.
  return a.received_minute.value_or(-1) < b.received_minute.value_or(-1);
}

// Rethrows the stored exception to reach its text, so the pointer must hold one; _store calls this
// from inside its catch block.
std::string error_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unbekannter Fehler.";
  }
}

}  // namespace

// [SECTION] building

FaultReportsTab::FaultReportsTab(WindowContext& window, std::string page, std::filesystem::path store)
    : Tab(window, std::move(page)),
      store_(std::move(store)),
      vars_(tk_, {{"heading", "Keine Meldung ausgewählt"}, {"sum", ""}, {"total", ""}, {"end", ""}}) {
  // The widgets come first: loading writes the fee into its entry, and the count fills the list,
  // the labels and the day table.
  _build();
  FaultReportLoad load = load_fault_reports(store_);
  book_ = std::move(load.book);
  load_message_ = std::move(load.message);
  // A book without a fee leaves the entry empty, which _apply_fee reads back as "no fee".
  if (book_.monthly_fee_cents) tk_.call({fee_entry_, "insert", 0, euro_entry_text(*book_.monthly_fee_cents)});
  _recount();
  if (!load_message_.empty()) _show_load_message();
}

// The timers stop first, because their callbacks use this object and the dialogs. The destructor
// also has to stand in this file: the header only declares FaultReportDialog, and its unique_ptr
// members need the full type to delete it.
FaultReportsTab::~FaultReportsTab() {
  load_message_timer_.cancel();
  dialog_cleanup_.cancel();
  dialog_.reset();
  closed_dialog_.reset();
}

std::optional<std::string> FaultReportsTab::dialog() const {
  return dialog_ ? std::optional(dialog_->path()) : std::nullopt;
}

void FaultReportsTab::_build() {
  // The sentences beneath take the height they need (up to a limit); the
  // list and the days share the rest.
  const std::string notes = page_ + ".notes";
  // Packed before the panes, so the packer gives the sentences their height first and a low window
  // takes it from the list and the days.
  tk_.call({"ttk::frame", notes, "-style", "Panel.TFrame", "-padding", tk::list({10, 8})});
  tk_.call({"pack", notes, "-side", "bottom", "-fill", "x", "-pady", tk::list({6, 0})});
  const std::string split = page_ + ".split";
  tk_.call({"ttk::panedwindow", split, "-orient", "vertical"});
  tk_.call({"pack", split, "-side", "top", "-fill", "both", "-expand", 1});
  const std::string list = split + ".list", days = split + ".days";
  for (const std::string& pane : {list, days}) {
    tk_.call({"ttk::frame", pane, "-style", "Panel.TFrame", "-padding", tk::list({10, 8})});
  }
  // Weights share out the spare height: of 70 extra pixels the list gets 20 and the days get 50.
  tk_.call({split, "add", list, "-weight", 2});
  tk_.call({split, "add", days, "-weight", 5});
  // The days must be built before the notes: _build_days assigns wrapped_labels_ afresh and
  // _build_notes appends to it. The other way round the disclaimer would drop out of the list and
  // no longer wrap.
  _build_list(list);
  _build_days(days);
  _build_notes(notes);
}

void FaultReportsTab::_build_list(const std::string& pane) {
  // One line: the buttons left, the fee right.
  const std::string top = pane + ".top";
  tk_.call({"ttk::frame", top, "-style", "Panel.TFrame"});
  tk_.call({"pack", top, "-side", "top", "-fill", "x", "-pady", tk::list({0, 6})});
  add_button_ = top + ".add";
  edit_button_ = top + ".edit";
  delete_button_ = top + ".delete";
  tk_.call({"ttk::button", add_button_, "-text", "Neue Meldung …", "-command", owner_.command([this] { _add_report(); })});
  tk_.call({"ttk::button", edit_button_, "-text", "Bearbeiten …", "-command", owner_.command([this] { _edit_report(); })});
  tk_.call({"ttk::button", delete_button_, "-text", "Löschen", "-command", owner_.command([this] { _delete_report(); })});
  for (const std::string& button : {add_button_, edit_button_, delete_button_})
    tk_.call({"pack", button, "-side", "left", "-padx", tk::list({0, 6})});
  // Widgets packed to the right fill the line from its right edge inwards, so they are created in
  // reverse: button, unit, entry, caption. On the screen they read caption, entry, €, button.
  fee_button_ = top + ".fee_apply";
  tk_.call({"ttk::button", fee_button_, "-text", "Übernehmen", "-command", owner_.command([this] { _apply_fee(); })});
  tk_.call({"pack", fee_button_, "-side", "right"});
  tk_.call({"ttk::label", top + ".fee_unit", "-text", "€", "-style", "Muted.TLabel"});
  tk_.call({"pack", top + ".fee_unit", "-side", "right", "-padx", tk::list({4, 8})});
  fee_entry_ = top + ".fee";
  tk_.call({"ttk::entry", fee_entry_, "-width", 10, "-justify", "right"});
  tk_.call({"pack", fee_entry_, "-side", "right"});
  owner_.bind(fee_entry_, "<Return>", [this] { _apply_fee(); });
  owner_.bind(fee_entry_, "<KP_Enter>", [this] { _apply_fee(); });
  tk_.call({"ttk::label", top + ".fee_caption", "-text", "Vereinbartes Monatsentgelt", "-style", "Muted.TLabel"});
  tk_.call({"pack", top + ".fee_caption", "-side", "right", "-padx", tk::list({16, 6})});
  tips_.push_back(std::make_unique<HoverTip>(
      tk_, fee_entry_,
      "Das Entgelt laut Vertrag in Euro, zum Beispiel 39,99. Ohne Angabe gelten die Mindestbeträge."));

  report_tree_ = pane + ".tree";
  const std::string scrollbar = pane + ".scroll";
  std::vector<tk::Arg> keys;
  for (const ListColumn& column : LIST_COLUMNS) keys.emplace_back(column.key);
  tk_.call({"ttk::treeview", report_tree_, "-columns", tk::list(keys), "-show", "headings", "-selectmode", "browse",
            "-height", 3, "-yscrollcommand", tk::list({scrollbar, "set"})});
  tk_.call({"ttk::scrollbar", scrollbar, "-orient", "vertical", "-command", tk::list({report_tree_, "yview"})});
  // A theme may set no font for headings, in which case the lookup gives an empty string and Tk's
  // named heading font is measured instead.
  std::string heading_font = tk_.call({"ttk::style", "lookup", "Heading", "-font"});
  if (heading_font.empty()) heading_font = "TkHeadingFont";
  for (const ListColumn& column : LIST_COLUMNS) {
    // No heading starts cut, in whatever font stands in for the one asked for.
    const long long width =
        std::max<long long>(column.width, tk_.call_int({"font", "measure", heading_font, column.heading}) + 16);
    // The larger of the two widths wins: a heading measured at 180 pixels needs 196 and widens a
    // column of 170, while one of 120 leaves it at 170.
    tk_.call({report_tree_, "column", column.key, "-width", width, "-minwidth", 60, "-stretch",
              column.stretch ? 1 : 0});
    tk_.call({report_tree_, "heading", column.key, "-text", column.heading, "-anchor", "w"});
  }
  tk_.call({"pack", scrollbar, "-side", "right", "-fill", "y"});
  tk_.call({"pack", report_tree_, "-side", "left", "-fill", "both", "-expand", 1});
  owner_.bind(report_tree_, "<<TreeviewSelect>>", [this] { _report_selected(); });
  // A double click on a report edits it; on a heading or a column border it does nothing.
  owner_.bind(report_tree_, "<Double-Button-1>", "%x %y", [this](const tk::CallArgs& args) {
    // The coordinates are those of the click within the tree. The first click of the pair has
    // already selected the row, so _edit_report finds it through selected_id.
    if (tk_.call({report_tree_, "identify", "region", args.integer(0), args.integer(1)}) == "cell") _edit_report();
  });
  owner_.bind(report_tree_, "<Delete>", [this] { _delete_report(); });
}

void FaultReportsTab::_build_days(const std::string& pane) {
  // The labels show text variables, so _show_days changes their text by setting vars_ and never
  // touches the widgets.
  tk_.call({"ttk::label", pane + ".heading", "-textvariable", vars_["heading"].name(), "-style", "Section.TLabel"});
  tk_.call({"pack", pane + ".heading", "-side", "top", "-anchor", "w", "-pady", tk::list({0, 6})});
  // Sum and end under the table, always in view: packed before it.
  tk_.call({"ttk::label", pane + ".total", "-textvariable", vars_["total"].name(), "-style", "Muted.TLabel"});
  tk_.call({"pack", pane + ".total", "-side", "bottom", "-anchor", "w"});
  const std::string sum = pane + ".result";
  tk_.call({"ttk::frame", sum, "-style", "Panel.TFrame"});
  tk_.call({"pack", sum, "-side", "bottom", "-fill", "x", "-pady", tk::list({6, 0})});
  tk_.call({"ttk::label", sum + ".sum", "-textvariable", vars_["sum"].name(), "-style", "Section.TLabel"});
  tk_.call({"pack", sum + ".sum", "-side", "left", "-anchor", "nw"});
  tk_.call({"ttk::label", sum + ".end", "-textvariable", vars_["end"].name(), "-style", "Muted.TLabel", "-justify",
            "left"});
  tk_.call({"pack", sum + ".end", "-side", "left", "-anchor", "w", "-padx", tk::list({14, 0})});
  // Only labels that span the pane's whole width belong here. The end sentence shares its line
  // with the sum and gets its own wrap length below.
  wrapped_labels_ = {pane + ".total"};
  // The end sentence wraps in what the sum leaves of the line.
  owner_.bind(sum, "<Configure>", "%w", [this, sum](const tk::CallArgs& args) {
    // The 24 pixels cover the 14 of padding between the two labels and a small reserve. In a line
    // of 800 pixels with a sum of 200, the sentence wraps at 576.
    const long long room = args.integer(0) - tk_.call_int({"winfo", "reqwidth", sum + ".sum"}) - 24;
    // Before the first real layout the width can be tiny or the difference negative. The old wrap
    // length then stays, as a very small one would break the sentence into a tall column.
    if (room > 40) tk_.try_call({sum + ".end", "configure", "-wraplength", room});
  });
  owner_.bind(pane, "<Configure>", "%w", [this](const tk::CallArgs& args) { _fit_labels(args.integer(0)); });
  day_table_ = std::make_unique<SortableTable>(tk_, pane, day_columns(tk_));
  tk_.call({"pack", day_table_->path(), "-side", "top", "-fill", "both", "-expand", 1});
  // The panes share the height by weight: the table asks for little.
  tk_.call({day_table_->body(), "configure", "-height", 40});
}

void FaultReportsTab::_build_notes(const std::string& pane) {
  // The law (name and link) and what the table is not: at the bottom, always in view.
  const std::string law = pane + ".law";
  tk_.call({"ttk::frame", law, "-style", "Panel.TFrame"});
  tk_.call({"pack", law, "-side", "bottom", "-fill", "x", "-pady", tk::list({4, 0})});
  tk_.call({"ttk::label", law + ".name", "-text", "Rechtsgrundlage: " + std::string(COMPENSATION_LAW_NAME), "-style",
            "Muted.TLabel"});
  tk_.call({"pack", law + ".name", "-side", "left"});
  law_link_ = law + ".link";
  tk_.call({"label", law_link_, "-text", "Gesetzestext auf gesetze-im-internet.de", "-foreground", BLUE, "-background",
            PANEL, "-font", tk::list({"Segoe UI", 9, "underline"}), "-cursor", "hand2", "-borderwidth", 0});
  tk_.call({"pack", law_link_, "-side", "left", "-padx", tk::list({10, 0})});
  // Only a click opens the browser.
  owner_.bind(law_link_, "<Button-1>", [this] { _open_law(); });
  tips_.push_back(std::make_unique<HoverTip>(tk_, law_link_, std::string(COMPENSATION_LAW_URL)));
  disclaimer_ = pane + ".disclaimer";
  tk_.call({"ttk::label", disclaimer_, "-text", COMPENSATION_DISCLAIMER, "-font",
            tk::list({"Segoe UI", 9, "bold"}), "-foreground", INK, "-background", PANEL, "-justify", "left"});
  tk_.call({"pack", disclaimer_, "-side", "bottom", "-anchor", "w", "-pady", tk::list({4, 0})});
  // Wraps with the total by the width of the days pane, which _fit_labels receives; both panes
  // have the same side padding.
  wrapped_labels_.push_back(disclaimer_);

  // The sentences: a read-only text that wraps at any width and scrolls when the window is low.
  notes_text_ = pane + ".text";
  const std::string scrollbar = pane + ".scroll";
  tk_.call({"text", notes_text_, "-wrap", "word", "-borderwidth", 0, "-highlightthickness", 0, "-background", PANEL,
            "-foreground", INK, "-font", tk::list({"Segoe UI", 9}), "-height", 4, "-width", 40, "-padx", 0, "-pady",
            0, "-cursor", "", "-takefocus", 0});
  tk_.call({"ttk::scrollbar", scrollbar, "-orient", "vertical", "-command", tk::list({notes_text_, "yview"})});
  // Tk calls this with the visible part of the text as two fractions. 0 and 1 mean that everything
  // fits; 0 and 0.6 mean that the last 40 percent are hidden, so the bar is needed.
  tk_.call({notes_text_, "configure", "-yscrollcommand",
            owner_.command([this, scrollbar](const tk::CallArgs& args) {
              tk_.call({scrollbar, "set", args.str(0), args.str(1)});
              // The bar shows only while the text is higher than its place.
              const bool needed = args.number(0) > 0.0 || args.number(1) < 1.0;
              // "winfo manager" names the geometry manager and is empty for an unpacked widget.
              // Asking first avoids packing the bar again at every scroll step.
              const bool shown = tk_.call({"winfo", "manager", scrollbar}) == "pack";
              if (needed && !shown) {
                // Placed before the text in the packing order, since the text expands and would
                // otherwise leave the bar no width.
                tk_.call({"pack", scrollbar, "-side", "right", "-fill", "y", "-before", notes_text_});
              } else if (!needed && shown) {
                tk_.call({"pack", "forget", scrollbar});
              }
            })});
  tk_.call({"pack", notes_text_, "-side", "top", "-fill", "both", "-expand", 1});
  // A disabled text ignores inserts and deletes from the program as well as from the keyboard,
  // which is why _set_notes enables it for its changes.
  tk_.call({notes_text_, "configure", "-state", "disabled"});
  owner_.bind(notes_text_, "<Configure>", [this] { _fit_notes(); });
  // A lower window leaves the sentences fewer lines.
  owner_.bind(page_, "<Configure>", [this] { _fit_notes(); });
}

void FaultReportsTab::_fit_notes() {
  // As many lines as the sentences take at this width, up to what the page
  // can spare beside the list and the day table; past that the text scrolls.
  long long pixels = 0;
  long long page_height = 0;
  try {
    // Counts the height of the whole text including wrapped lines; "-update" makes Tk bring its
    // line heights up to date first, as they are otherwise worked out later in the background.
    pixels = tk_.call_int({notes_text_, "count", "-update", "-ypixels", "1.0", "end"});
    page_height = tk_.call_int({"winfo", "height", page_});
  } catch (const tk::TclError&) {
    return;
  }
  // At least 1, because the heights below are divided by it.
  const long long line = std::max<long long>(1, tk_.call_int({"font", "metrics", tk_.call({notes_text_, "cget", "-font"}),
                                                               "-linespace"}));
  // A height of 1 means that the page has not been laid out yet, so the full limit applies for now
  // and the page's <Configure> corrects it. With lines of 15 pixels, a page of 460 leaves (460 -
  // 400) / 15 = 4 lines.
  const long long room = page_height > 1 ? (page_height - RESERVED_HEIGHT) / line : MAX_NOTE_LINES;
  // The text's height is rounded up to whole lines: 100 pixels at 15 per line make 7. The inner
  // clamp keeps the limit between 2 and MAX_NOTE_LINES even when a low page makes `room` negative,
  // so the outer clamp never gets an upper bound below its lower one.
  const long long wanted = std::clamp<long long>((pixels + line - 1) / line, 2, std::clamp<long long>(room, 2, MAX_NOTE_LINES));
  // Only a changed height is set: a new one resizes the text, which brings another <Configure> and
  // calls this method again.
  if (wanted != tk_.call_int({notes_text_, "cget", "-height"})) tk_.call({notes_text_, "configure", "-height", wanted});
}

void FaultReportsTab::_fit_labels(long long width) {
  // A pane not yet laid out reports a tiny width, and subtracting 24 from it could give a zero or
  // negative wrap length.
  if (width <= 40) return;
  for (const std::string& label : wrapped_labels_) tk_.try_call({label, "configure", "-wraplength", width - 24});
}

// [SECTION] the store and the count

void FaultReportsTab::_show_load_message() {
  // Told on the whole window, centred on it, once: the store is read before
  // the window is first mapped.
  if (tk_.call({"winfo", "ismapped", "."}) != "1") {
    // Looks again every 20 milliseconds until the main window is mapped. The destructor cancels
    // the timer if the tab goes first.
    load_message_timer_.start(20, [this] { _show_load_message(); });
    return;
  }
  const std::string message = std::exchange(load_message_, {});
  try {
    window_.message_box("warning", message);
  } catch (const tk::TclError&) {
    // The window is going away; nothing left to tell.
  }
}

// Takes the changed book by value and replaces book_ only after the file is written, so a failed
// save needs no undoing. It does not recount: after true the caller must run _refresh, because
// until then overview_ and the list still belong to the old book.
bool FaultReportsTab::_store(FaultReportBook book, const std::string& parent) {
  try {
    save_fault_reports(store_, book);
  } catch (...) {
    window_.message_box("error", "Die Störungsmeldungen konnten nicht gespeichert werden:\n" +
                                     error_text(std::current_exception()),
                        "ok", parent);
    return false;
  }
  book_ = std::move(book);
  return true;
}

void FaultReportsTab::_recount() {
  // Dropping the logs makes _refresh build them from the current evaluation. Changes to reports or
  // the fee call _refresh directly and reuse the logs already gathered.
  logs_.reset();
  _refresh(selected_id());
}

void FaultReportsTab::_refresh(const std::string& select_id) {
  // The logs are gathered for the count only once a report asks for them:
  // they are a copy of every outage, which at millions of outages costs a
  // load half a second and a hundred megabytes that nobody without a
  // report needs.
  if (!logs_ && !book_.reports.empty())
    logs_ = std::make_unique<CompensationLogs>(window_.evaluation().parsed, current_time());
  // Stands in only while the book is empty, so no report is ever counted against these empty logs.
  static const CompensationLogs no_logs(OutageView(), {});
  overview_ = count_compensation(book_, logs_ ? *logs_ : no_logs, book_.monthly_fee_cents);
  _fill_list(select_id);
}

// [SECTION] the list and the days

std::string FaultReportsTab::selected_id() const {
  // The tree selects in "browse" mode, so there is at most one item to look at.
  const auto selection = tk_.call_obj({report_tree_, "selection"}).elements();
  if (selection.empty()) return {};
  const std::string item = selection.front().str();
  std::size_t index = 0;
  try {
    // The item id is "r" and the index into list_ids_: "r3" gives 3. An id without a number after
    // its first character throws and counts as no selection.
    index = std::stoul(item.substr(1));
  } catch (const std::exception&) {
    return {};
  }
  return index < list_ids_.size() ? list_ids_[index] : std::string();
}

void FaultReportsTab::_fill_list(const std::string& select_id) {
  // Pointers are sorted, not the reports: overview_.counts follows the order of book_.reports, and
  // _show_days relies on the two matching. The pointers hold only while book_ stays unchanged,
  // which covers this method.
  std::vector<const FaultReport*> order;
  for (const FaultReport& report : book_.reports) order.push_back(&report);
  std::stable_sort(order.begin(), order.end(),
                   [](const FaultReport* a, const FaultReport* b) { return received_before(*a, *b); });
  const auto children = tk_.call_obj({report_tree_, "children", ""});
  if (!children.elements().empty()) tk_.call({report_tree_, "delete", children});
  list_ids_.clear();
  std::string select_item;
  for (const FaultReport* report : order) {
    // The id is made before the push, so the size is the index the report is about to get: the
    // first is "r0".
    const std::string item = "r" + std::to_string(list_ids_.size());
    list_ids_.push_back(report->id);
    tk_.call({report_tree_, "insert", "", "end", "-id", item, "-values",
              tk::list({received_text(*report), report->ticket, report->note,
                        report->fixed_on ? date_text(*report->fixed_on) : std::string()})});
    if (report->id == select_id) select_item = item;
  }
  // The report that was selected stays so; else the latest received.
  if (select_item.empty() && !list_ids_.empty()) select_item = "r" + std::to_string(list_ids_.size() - 1);
  if (!select_item.empty()) {
    tk_.call({report_tree_, "selection", "set", select_item});
    tk_.call({report_tree_, "see", select_item});
  }
  // <<TreeviewSelect>> comes only at the next idle moment: the days follow now.
  _show_days();
}

void FaultReportsTab::_report_selected() { _show_days(); }

// Brings everything beneath the list in line with the selected report: buttons, heading, sum, end
// sentence, day table and notes. It runs from _fill_list and again whenever the tree reports a
// selection, and reads only overview_ without counting anew.
void FaultReportsTab::_show_days() {
  const std::string id = selected_id();
  const auto it = std::find_if(book_.reports.begin(), book_.reports.end(),
                               [&](const FaultReport& report) { return report.id == id; });
  const bool any = it != book_.reports.end();
  for (const std::string& button : {edit_button_, delete_button_})
    tk_.call({button, "state", any ? "!disabled" : "disabled"});
  // With a single report the total would repeat its sum, so it appears from two reports on.
  vars_["total"].set(book_.reports.size() > 1 ? compensation_total_text(overview_) : std::string());
  _set_notes();
  if (!any) {
    vars_["heading"].set(book_.reports.empty() ? "Noch keine Störungsmeldung erfasst: „Neue Meldung …“ legt eine an."
                                               : "Keine Meldung ausgewählt");
    vars_["sum"].set("");
    vars_["end"].set("");
    // An empty model clears the rows of the report shown before.
    day_table_->set_model(std::make_shared<DayTableModel>(std::vector<CompensationDay>{}));
    return;
  }
  // The position in the book, not in the sorted list, picks the count. This needs a _refresh after
  // every change of book_; otherwise at() throws or picks another report's count.
  const std::size_t index = static_cast<std::size_t>(it - book_.reports.begin());
  const CompensationCount& count = overview_.counts.at(index);
  vars_["heading"].set(fault_report_heading(*it));
  vars_["sum"].set(compensation_sum_text(count));
  vars_["end"].set(compensation_end_sentence(count));
  day_table_->set_model(std::make_shared<DayTableModel>(count.days));
}

void FaultReportsTab::_set_notes() {
  tk_.call({notes_text_, "configure", "-state", "normal"});
  tk_.call({notes_text_, "delete", "1.0", "end"});
  // The sentences that apply to this count, then the rule's conditions.
  for (const std::string& note : overview_.notes) tk_.call({notes_text_, "insert", "end", note + "\n"});
  tk_.call({notes_text_, "insert", "end", COMPENSATION_CONDITIONS});
  _fit_notes();
  tk_.call({notes_text_, "configure", "-state", "disabled"});
}

// [SECTION] add, edit, delete, fee

void FaultReportsTab::_add_report() {
  // The new report is only a draft with an id. It enters the book when the dialog is saved, so
  // "Abbrechen" leaves nothing to remove.
  FaultReport report;
  report.id = new_fault_report_id(book_);
  _open_dialog(report, true);
}

void FaultReportsTab::_edit_report() {
  const FaultReport* report = book_.find(selected_id());
  if (!report) return;
  _open_dialog(*report, false);
}

void FaultReportsTab::_open_dialog(const FaultReport& report, bool is_new) {
  // One dialog at a time: a second request brings the open one to the front and drops the report
  // it was called with, so typed text is not lost.
  if (dialog_) {
    tk_.try_call({"raise", dialog_->path()});
    tk_.try_call({"focus", dialog_->path()});
    return;
  }
  // A dialog closed just before may still be waiting for its timer; it is released here, before
  // the new one is created.
  dialog_cleanup_.cancel();
  closed_dialog_.reset();
  dialog_ = std::make_unique<FaultReportDialog>(
      tk_, report, is_new, [this] { _dialog_saved(); }, [this] { _close_dialog(); });
}

void FaultReportsTab::_dialog_saved() {
  if (!dialog_) return;
  const std::string path = dialog_->path();
  FaultReportDialog::Entered entered = dialog_->entered();
  if (!entered.report) {
    window_.message_box("warning", entered.error, "ok", path);
    tk_.try_call({"focus", entered.field});
    return;
  }
  // Works on a copy so that a failed save leaves book_ and the list as they were.
  FaultReportBook book = book_;
  // Copied before the report is moved from, as _refresh needs it at the end to select the saved
  // report.
  const std::string id = entered.report->id;
  // A known id means an edit and replaces the report in its place; an unknown one is a new report
  // and goes to the end.
  if (FaultReport* existing = book.find(id)) {
    *existing = std::move(*entered.report);
  } else {
    book.reports.push_back(std::move(*entered.report));
  }
  if (!_store(std::move(book), path)) return;
  _close_dialog();
  _refresh(id);
}

void FaultReportsTab::_close_dialog() {
  if (!dialog_) return;
  // The window goes at once, while the object moves to closed_dialog_. From then on dialog_ is
  // empty, so dialog() reports none and a second call returns early.
  dialog_->destroy();
  // This may run inside one of the dialog's own commands: they go a moment later.
  closed_dialog_ = std::move(dialog_);
  dialog_cleanup_.start(0, [this] { closed_dialog_.reset(); });
}

void FaultReportsTab::_delete_report() {
  const std::string id = selected_id();
  const FaultReport* report = book_.find(id);
  if (!report) return;
  std::string question = "Die Störungsmeldung vom " + received_text(*report);
  if (!report->ticket.empty()) question += " (Ticket " + report->ticket + ")";
  question += " löschen?";
  // Any answer but "yes" keeps the report. The box appears over the main window.
  if (window_.message_box("question", question, "yesno", ".") != "yes") return;
  // The neighbour in the list takes the selection.
  const auto position = std::find(list_ids_.begin(), list_ids_.end(), id);
  std::string next;
  if (position != list_ids_.end()) {
    // The report after it is preferred, then the one before: of A, B, C, deleting B selects C and
    // deleting C selects B. When the only report goes, `next` stays empty and nothing is selected.
    if (position + 1 != list_ids_.end()) {
      next = *(position + 1);
    } else if (position != list_ids_.begin()) {
      next = *(position - 1);
    }
  }
  FaultReportBook book = book_;
  book.reports.erase(std::remove_if(book.reports.begin(), book.reports.end(),
                                    [&](const FaultReport& r) { return r.id == id; }),
                     book.reports.end());
  if (!_store(std::move(book), ".")) return;
  _refresh(next);
}

void FaultReportsTab::_apply_fee() {
  const std::string text(trim_unicode(tk_.call({fee_entry_, "get"})));
  std::optional<std::int64_t> fee;
  // An empty field leaves `fee` without a value, which removes the stored fee. Text that does not
  // parse returns early, leaving both the field and the stored fee as they are.
  if (!text.empty()) {
    const Parsed<std::int64_t> parsed = parse_euro_text(text);
    if (!parsed) {
      window_.message_box("warning", parsed.error);
      tk_.try_call({"focus", fee_entry_});
      return;
    }
    fee = parsed.value;
  }
  // Optionals compare by presence and value, so no fee and a fee of 0 count as different. An
  // unchanged fee skips the save and the recount but still gets its text tidied below.
  if (fee != book_.monthly_fee_cents) {
    FaultReportBook book = book_;
    book.monthly_fee_cents = fee;
    // After a failed save the field keeps what was typed while the old fee stays in force, so
    // "Übernehmen" can be tried again.
    if (!_store(std::move(book), ".")) return;
    _refresh(selected_id());
  }
  // The stored form: "39,9" shows as "39,90".
  tk_.call({fee_entry_, "delete", 0, "end"});
  if (fee) tk_.call({fee_entry_, "insert", 0, euro_entry_text(*fee)});
}

// [SECTION] the law

void FaultReportsTab::_open_law() {
  // Failure to start the browser is told to the user, since a click would otherwise seem to do
  // nothing.
  if (!platform::open_url(std::string(COMPENSATION_LAW_URL))) {
    window_.message_box("error", "Der Browser konnte nicht gestartet werden.");
  }
}

}  // namespace linkwacht
