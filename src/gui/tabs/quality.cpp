#include "gui/tabs/quality.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "core/views/quality.h"
#include "foundation/text.h"

namespace linkwacht {

namespace {

struct ColumnSpec {
  std::string_view key;
  std::string_view heading;
  int width;
  std::string_view anchor;
  bool stretch;
  std::string_view description;
};

constexpr ColumnSpec COLUMN_SPECS[] = {
    {"severity", "Stufe", 85, "w", false, "Schweregrad des Datenhinweises."},
    {"file", "Datei", 250, "w", false, "Betroffene originale Protokolldatei."},
    {"line", "Zeile", 65, "e", false, "Zeilennummer im Originalprotokoll, falls bekannt."},
    {"message", "Hinweis", 600, "w", true, "Erklärung des erkannten Datenqualitätsproblems."},
};

// The message column's width without notes: its heading and sort arrow.
constexpr long long MESSAGE_COLUMN_MIN = 200;
constexpr std::string_view SORT_HINT = "Klicken: auf- oder absteigend sortieren.";
constexpr std::string_view ARROW_UP = " ▲";
constexpr std::string_view ARROW_DOWN = " ▼";

std::size_t column_index(std::string_view key) {
  for (std::size_t i = 0; i < std::size(COLUMN_SPECS); ++i) {
    if (COLUMN_SPECS[i].key == key) return i;
  }
  return std::size(COLUMN_SPECS);
}

}  // namespace

QualityTab::QualityTab(WindowContext& window, std::string page) : Tab(window, std::move(page)) {
  _build_quality();
}

QualityTab::~QualityTab() = default;

void QualityTab::_build_quality() {
  const std::string frame = page_ + ".panel";
  tk_.call({"ttk::frame", frame, "-style", "Panel.TFrame", "-padding", 10});
  tk_.call({"pack", frame, "-fill", "both", "-expand", 1});
  tk_.call({"ttk::label", frame + ".heading", "-text", "Prüfhinweise zu den Quelldaten", "-style", "Section.TLabel"});
  tk_.call({"pack", frame + ".heading", "-anchor", "w"});
  tk_.call({"ttk::label", frame + ".explanation", "-style", "Muted.TLabel", "-wraplength", 900, "-justify", "left", "-text",
            "Ein Hinweis bedeutet nicht automatisch einen Fehler. Offene Logdateien gehören zum laufenden Monitor; "
            "abgeschnittene alte Dateien werden transparent gekennzeichnet."});
  tk_.call({"pack", frame + ".explanation", "-anchor", "w", "-fill", "x", "-pady", tk::list({3, 8})});
  // The sentence wraps at the panel's width now, not at one fixed for a
  // large window (at 920 px its last word was cut).
  owner_.bind(frame, "<Configure>", "%w", [this, frame](const tk::CallArgs& args) {
    const long long wrap = std::max<long long>(200, args.integer(0) - 2 * 10 - 8);
    if (tk_.call_int({frame + ".explanation", "cget", "-wraplength"}) != wrap)
      tk_.call({frame + ".explanation", "configure", "-wraplength", wrap});
    if (tk_.call_int({detail_label_, "cget", "-wraplength"}) != wrap)
      tk_.call({detail_label_, "configure", "-wraplength", wrap});
  });

  warning_tree_ = frame + ".tree";
  const std::string scrollbar = frame + ".scroll";
  std::vector<tk::Arg> keys;
  for (const ColumnSpec& column : COLUMN_SPECS) keys.emplace_back(column.key);
  warning_xscrollbar_ = frame + ".xscroll";
  tk_.call({"ttk::treeview", warning_tree_, "-columns", tk::list(keys), "-show", "headings", "-selectmode", "browse",
            "-yscrollcommand", tk::list({scrollbar, "set"}), "-xscrollcommand",
            owner_.command([this](const tk::CallArgs& args) { _warning_xscrolled(args.str(0), args.str(1)); })});
  tk_.call({"ttk::scrollbar", scrollbar, "-orient", "vertical", "-command", tk::list({warning_tree_, "yview"})});
  tk_.call({"ttk::scrollbar", warning_xscrollbar_, "-orient", "horizontal", "-command",
            tk::list({warning_tree_, "xview"})});
  for (const ColumnSpec& column : COLUMN_SPECS) {
    tk_.call({warning_tree_, "column", column.key, "-width", column.width, "-anchor", column.anchor, "-stretch",
              column.stretch ? 1 : 0});
    const std::string key(column.key);
    tk_.call({warning_tree_, "heading", column.key, "-text", column.heading, "-command",
              owner_.command([this, key] { _sort_warning_tree(key); })});
  }
  // The chosen note in full below the list, wrapped between words: a
  // message wider than the window's list is cut at its edge there.
  detail_label_ = frame + ".detail";
  tk_.call({"ttk::label", detail_label_, "-style", "Muted.TLabel", "-justify", "left", "-wraplength", 900, "-text", ""});
  tk_.call({"pack", detail_label_, "-side", "bottom", "-anchor", "w", "-fill", "x", "-pady", tk::list({6, 0})});
  owner_.bind(warning_tree_, "<<TreeviewSelect>>", [this] { _show_selected_note(); });
  tk_.call({"pack", scrollbar, "-side", "right", "-fill", "y"});
  tk_.call({"pack", warning_tree_, "-side", "left", "-fill", "both", "-expand", 1});

  warning_header_tip_ = std::make_unique<ToolTip>(tk_, warning_tree_);
  owner_.bind(warning_tree_, "<Motion>", "%x %y", [this](const tk::CallArgs& args) {
    _warning_header_motion(static_cast<int>(args.integer(0)), static_cast<int>(args.integer(1)));
  });
  owner_.bind(warning_tree_, "<Leave>", [this] { _warning_header_leave(); });
}

// The sideways bar shows only while the columns are wider than the list.
void QualityTab::_warning_xscrolled(const std::string& first, const std::string& last) {
  tk_.call({warning_xscrollbar_, "set", first, last});
  const bool needed = std::stod(first) > 0.0 || std::stod(last) < 1.0;
  const bool shown = tk_.call({"winfo", "manager", warning_xscrollbar_}) == "pack";
  if (needed && !shown) {
    tk_.call({"pack", warning_xscrollbar_, "-side", "bottom", "-fill", "x", "-before", warning_tree_});
  } else if (!needed && shown) {
    tk_.call({"pack", "forget", warning_xscrollbar_});
  }
}

void QualityTab::_populate_quality() { show_warnings(window_.evaluation().parsed.warnings); }

void QualityTab::show_warnings(const std::vector<ParseWarning>& warnings) {
  // The same objects for the fixed words of every call, so that Tcl looks up
  // the widget command, the subcommand and the options once, not per row.
  const tk::Obj tree = tk::Arg(warning_tree_).obj();
  if (!rows_.empty()) {
    std::vector<tk::Arg> ids;
    ids.reserve(rows_.size());
    for (const Row& row : rows_) ids.emplace_back(row.id);
    tk_.call({tree, "delete", tk::list(ids)});
    rows_.clear();
  }
  std::vector<QualityRow> cells = quality_rows(warnings);
  rows_.reserve(cells.size());
  for (QualityRow& cell_row : cells)
    rows_.push_back(Row{tk::Arg("n" + std::to_string(rows_.size())).obj(), std::move(cell_row.cells)});
  _fit_file_column();
  _fit_message_column();
  tk_.call({detail_label_, "configure", "-text", ""});
  // Notes repeat their severity, file and message many times: one text object each.
  std::unordered_map<std::string_view, tk::Obj> shared;
  const auto cell = [&shared](const std::string& text) {
    auto [it, added] = shared.try_emplace(text);
    if (added) it->second = tk::Arg(text).obj();
    return it->second;
  };
  const tk::Obj insert = tk::Arg("insert").obj(), root = tk::Arg("").obj(), first = tk::Arg(0).obj(),
                id_option = tk::Arg("-id").obj(), values_option = tk::Arg("-values").obj();
  // Inserted from the last to the first, each before all others, so that the
  // tree list never has to look for its end.
  for (auto row = rows_.rbegin(); row != rows_.rend(); ++row) {
    const tk::Obj values = tk::list({cell(row->cells[0]), cell(row->cells[1]), row->cells[2], cell(row->cells[3])});
    tk_.call_obj({tree, insert, root, first, id_option, row->id, values_option, values});
  }
}

void QualityTab::_fit_file_column() {
  // The column's 250 pixels hold a monitor's file name in the font the window
  // asks for; a wider substitute font would cut off its end. Widened to the
  // longest names (by characters, a few measured), never narrowed below what
  // it has, so a width the user dragged stays.
  std::vector<const std::string*> names;
  for (const Row& row : rows_) names.push_back(&row.cells[1]);
  const std::size_t measured = std::min<std::size_t>(names.size(), 5);
  std::partial_sort(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(measured), names.end(),
                    [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
  std::string font = tk_.call({"ttk::style", "lookup", "Treeview", "-font"});
  if (font.empty()) font = "TkDefaultFont";
  long long needed = 0;
  for (std::size_t i = 0; i < measured; ++i) {
    needed = std::max(needed, tk_.call_int({"font", "measure", font, *names[i]}) + 12);
  }
  if (needed > tk_.call_int({warning_tree_, "column", "file", "-width"})) {
    tk_.call({warning_tree_, "column", "file", "-width", needed});
  }
}

void QualityTab::_fit_message_column() {
  // As wide as the longest message (by characters, a few measured) and no
  // wider: the list's sideways bar then reaches the end of every message,
  // and in a window as narrow as 920 px the usual ones need no scrolling.
  std::vector<const std::string*> messages;
  std::unordered_map<std::string_view, bool> seen;
  for (const Row& row : rows_)
    if (seen.try_emplace(row.cells[3], true).second) messages.push_back(&row.cells[3]);
  const std::size_t measured = std::min<std::size_t>(messages.size(), 5);
  std::partial_sort(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(measured), messages.end(),
                    [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
  std::string font = tk_.call({"ttk::style", "lookup", "Treeview", "-font"});
  if (font.empty()) font = "TkDefaultFont";
  long long needed = MESSAGE_COLUMN_MIN;
  for (std::size_t i = 0; i < measured; ++i)
    // A cell's text has 4 px on each side.
    needed = std::max(needed, tk_.call_int({"font", "measure", font, *messages[i]}) + 8);
  // The list shrinks a stretching column to fit its width: never below this.
  tk_.call({warning_tree_, "column", "message", "-minwidth", needed, "-width", needed});
}

void QualityTab::_show_selected_note() {
  const std::string selected = tk_.call({warning_tree_, "selection"});
  std::string text;
  for (const Row& row : rows_) {
    if (row.id.str() != selected) continue;
    text = row.cells[1];
    if (!row.cells[2].empty()) text += ", Zeile " + row.cells[2];
    text += ": " + row.cells[3];
    break;
  }
  tk_.call({detail_label_, "configure", "-text", text});
}

void QualityTab::_sort_warning_tree(std::string_view key) {
  if (column_index(key) == std::size(COLUMN_SPECS)) return;
  if (warning_sort_key_ == key) {
    warning_sort_reverse_ = !warning_sort_reverse_;
  } else {
    warning_sort_key_ = std::string(key);
    warning_sort_reverse_ = false;
  }
  const std::size_t column = column_index(key);
  std::vector<std::pair<const QualitySortKey*, std::size_t>> order;
  order.reserve(rows_.size());
  // Folded once per distinct text: notes repeat their files and messages.
  std::unordered_map<std::string_view, QualitySortKey> keys;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const std::string& text = rows_[i].cells[column];
    auto [it, added] = keys.try_emplace(text);
    if (added) it->second = quality_sort_key(key, text);
    order.emplace_back(&it->second, i);
  }
  // Stable in both directions: rows with equal keys keep their current order,
  // so an earlier sort by another column breaks the ties.
  const bool reverse = warning_sort_reverse_;
  std::stable_sort(order.begin(), order.end(), [reverse](const auto& a, const auto& b) {
    if (a.first == b.first) return false;  // the same text
    return reverse ? *b.first < *a.first : *a.first < *b.first;
  });
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  std::vector<tk::Arg> ids;
  ids.reserve(rows_.size());
  for (const auto& entry : order) {
    ids.emplace_back(rows_[entry.second].id);
    sorted.push_back(std::move(rows_[entry.second]));
  }
  rows_ = std::move(sorted);
  tk_.call_obj({warning_tree_, "children", "", tk::list(ids)});
  _set_headings();
}

void QualityTab::_set_headings() {
  for (const ColumnSpec& column : COLUMN_SPECS) {
    std::string text(column.heading);
    if (warning_sort_key_ == column.key) text += warning_sort_reverse_ ? ARROW_DOWN : ARROW_UP;
    tk_.call({warning_tree_, "heading", column.key, "-text", text});
  }
}

void QualityTab::_warning_header_motion(int x, int y) {
  if (tk_.call({warning_tree_, "identify", "region", x, y}) != "heading") {
    _warning_header_leave();
    return;
  }
  // "#1" is the first shown column; right of the last one there is none.
  const std::string display_column = tk_.call({warning_tree_, "identify", "column", x, y});
  std::size_t index = 0;
  if (display_column.size() < 2 || display_column[0] != '#') return;
  try {
    index = std::stoul(display_column.substr(1));
  } catch (const std::exception&) {
    return;
  }
  if (index < 1 || index > std::size(COLUMN_SPECS)) return;
  const ColumnSpec& column = COLUMN_SPECS[index - 1];
  if (warning_hover_column_ == column.key) return;
  _warning_header_leave();
  warning_hover_column_ = std::string(column.key);
  const std::string text = std::string(column.description) + "\n" + std::string(SORT_HINT);
  warning_header_after_.start(HEADER_TIP_DELAY_MS, [this, text] {
    // Where the pointer is when the delay ends, not where it was.
    const auto xy = tk_.call_obj({"winfo", "pointerxy", warning_tree_}).elements();
    if (xy.size() != 2) return;
    warning_header_tip_->show(text, static_cast<int>(xy[0].to_int()), static_cast<int>(xy[1].to_int()));
  });
}

void QualityTab::_warning_header_leave() {
  warning_hover_column_.clear();
  warning_header_after_.cancel();
  warning_header_tip_->hide();
}

}  // namespace linkwacht
