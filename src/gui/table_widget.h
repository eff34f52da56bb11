// The program's own read-only table: headings and rows drawn on two canvases,
// sorting by heading click, column resizing by dragging a heading boundary,
// wrapped or cut cell texts, width fitting, row selection and row copy.
//
// Rows come from a TableModel (no copies of the caller's records). Only the
// rows in view (plus a margin of one screen) become canvas items;
// row heights, the scroll region, hit-testing and copying always cover all
// rows. Line counts are cached per column and width, so sorting, scrolling
// and resizing the window do not measure texts again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "gui/tk/interp.h"
#include "gui/tooltip.h"

namespace linkwacht {

// What the table shows, read through a small interface so that a caller's
// records need not be copied into rows: the outage table reads the outages
// themselves, the runtime table its periods. The table keeps its own display
// order, layout and selection; it never changes the model.
//
// Every value sorts by a typed value: numbers (compared by value) come before
// texts (compared by code points after full case folding).
struct SortValue {
  bool is_number = false;
  long double number = 0;
  std::string_view text;  // may live in the buffer passed to sort_value
};

class TableModel {
 public:
  static constexpr std::size_t NO_COLUMN = static_cast<std::size_t>(-1);

  virtual ~TableModel() = default;
  virtual std::size_t row_count() const = 0;
  // The model's column behind a column key, or NO_COLUMN: its cells are then
  // empty and sort as the empty text.
  virtual std::size_t column_of(std::string_view key) const = 0;
  // The shown text of a cell; a text made for the call lives in `buffer`
  // until the buffer's next use.
  virtual std::string_view text(std::size_t row, std::size_t column, std::string& buffer) const = 0;
  // The value that sorts the column; it may differ from the shown text (a
  // date shown as day.month.year sorts by its instant).
  virtual SortValue sort_value(std::size_t row, std::size_t column, std::string& buffer) const = 0;
  // A text that wraps like the shown one while every digit is as wide as
  // every other: the shown text with any digit replaced by any digit. A model
  // whose texts are made from numbers can answer with a fixed form ("0:00:00")
  // instead of making the text; the table asks for it only to count lines,
  // and only when the font's digits are all equally wide.
  virtual std::string_view layout_text(std::size_t row, std::size_t column, std::string& buffer) const {
    return text(row, column, buffer);
  }
  // A number that stands for a cell's layout text: two cells of one column
  // with the same key have the same layout text (a date's form, a cause, a
  // pooled text's slot). Lets the table find a count without making the
  // text; NO_LAYOUT_KEY (the default) when the model has none for the cell.
  static constexpr std::uint64_t NO_LAYOUT_KEY = 0;
  virtual std::uint64_t layout_key(std::size_t /*row*/, std::size_t /*column*/) const { return NO_LAYOUT_KEY; }
  // Rows that stand for records of a longer list, which the next model may
  // choose from again (a filter's selection of the parse result's outages):
  // the list (kept alive by the pointer), its length, and each row's record.
  // A row's texts and sort values must then depend on its record alone: the
  // table keeps its line counts and its last sorted order per record and
  // carries them over to the next model of the same list. Null (the
  // default): counts and order belong to this model's rows.
  virtual std::shared_ptr<const void> records() const { return nullptr; }
  virtual std::size_t record_count() const { return row_count(); }
  virtual std::size_t record_of(std::size_t row) const { return row; }
};

// A cell value of a hand-made row: text or number.
using TableValue = std::variant<std::string, std::int64_t, double>;
// A hand-made row: column key -> value, in the caller's order. A key the row
// lacks shows as an empty cell.
using TableRow = std::vector<std::pair<std::string, TableValue>>;

// Integers as plain digits, floating-point numbers in shortest form.
std::string value_text(const TableValue& value);

// Hand-made rows as a model: each value sorts as itself.
class RowListModel final : public TableModel {
 public:
  explicit RowListModel(std::vector<TableRow> rows) : rows_(std::move(rows)) {}
  std::size_t row_count() const override { return rows_.size(); }
  std::size_t column_of(std::string_view key) const override;
  std::string_view text(std::size_t row, std::size_t column, std::string& buffer) const override;
  SortValue sort_value(std::size_t row, std::size_t column, std::string& buffer) const override;
  const std::vector<TableRow>& rows() const { return rows_; }

 private:
  const TableValue* _value(std::size_t row, std::size_t column) const;

  std::vector<TableRow> rows_;
  mutable std::vector<std::string> keys_;  // the keys asked for, by model column
};

struct ColumnDefinition {
  std::string key;
  std::string title;
  std::string description;
  int width = 100;
  bool numeric = false;
  bool visible = true;
};

// Text widths the way Tk measures them, with a cache per code point. Tk's X11
// font code measures text one character at a time, so a sum of character
// advances is exactly what Tk_TextWidth gives (a test checks this).
class TextMeasure {
 public:
  explicit TextMeasure(const tk::Font& font);
  int width(std::string_view text) const;
  int char_width(char32_t c) const {
    return c < 128 ? ascii_[c] : other_width(c);
  }
  int linespace() const { return font_.linespace(); }
  const tk::Font& font() const { return font_; }
  // Whether "0" to "9" all have one advance, so that a text wraps the same
  // whichever digits it holds.
  bool digits_alike() const { return digits_alike_; }

 private:
  int other_width(char32_t c) const;

  const tk::Font& font_;
  std::vector<int> ascii_;  // measured once, up front: the hot path of layout
  bool digits_alike_ = false;
  mutable std::unordered_map<char32_t, int> other_;
};

namespace detail {
struct TableProbe;
}

class SortableTable {
 public:
  // The selected row's index in the model, or no value.
  using SelectCallback = std::function<void(std::optional<std::size_t>)>;

  static constexpr int HEADER_HEIGHT = 34;
  static constexpr int BOUNDARY_ZONE = 5;
  static constexpr int MIN_DRAG_WIDTH = 52;
  static constexpr int MIN_FIT_WIDTH = 72;
  static constexpr int TOOLTIP_DELAY_MS = 500;
  // Scroll units (a tenth of the view each) per wheel notch.
  static constexpr int WHEEL_UNITS = 2;
  // Between a heading's text and either edge of its column.
  static constexpr int HEADING_PAD = 7;
  // The margin left where a heading and its sort arrow need the room.
  static constexpr int HEADING_TIGHT_PAD = 2;
  static constexpr const char* HEADING_HINT = "Klicken: sortieren. Spaltengrenze ziehen: Breite ändern.";

  // Creates the frame as a child of `master`; the caller places it. A column
  // narrower than its heading's title (plus HEADING_PAD on both sides) is
  // widened to it, so that no heading starts cut.
  SortableTable(tk::Interp& tk, const std::string& master, std::vector<ColumnDefinition> columns,
                SelectCallback on_select = {});
  ~SortableTable();
  SortableTable(const SortableTable&) = delete;
  SortableTable& operator=(const SortableTable&) = delete;

  // Widget paths.
  const std::string& path() const { return frame_; }
  const std::string& header() const { return header_; }
  const std::string& body() const { return body_; }
  const std::string& scrollbar() const { return scrollbar_; }
  // Shown only while the visible columns are wider than the view.
  const std::string& xscrollbar() const { return xscrollbar_; }

  // The column records themselves: a change of `width` or `visible` made here
  // is seen by the table at its next redraw.
  std::vector<ColumnDefinition>& columns() { return columns_; }
  const std::vector<ColumnDefinition>& columns() const { return columns_; }
  // Indices into columns() of the visible ones, in definition order.
  std::vector<std::size_t> visible_columns() const;

  // Shows the model's rows: sorted as before, no selection, redrawn; then
  // on_select with no value.
  void set_model(std::shared_ptr<const TableModel> model);
  // Hand-made rows: set_model with a RowListModel of them.
  void set_rows(std::vector<TableRow> rows);
  void sort_by(const std::string& key);
  bool toggle_wrap();
  void optimize_widths();
  // The selected row's index in the model.
  std::optional<std::size_t> selected_row() const;
  void copy_selected();
  void redraw();
  // Scrolls by wheel notches (positive: down or right).
  void wheel(int notches, bool sideways);

  const TableModel& model() const { return *model_; }
  std::size_t row_count() const { return order_->size(); }
  // The model row at position `i` of the display order.
  // The shown text of display position `i` under a column key ("" for an unknown key).
  std::string display_text(std::size_t i, std::string_view key) const;
  // Bytes the table holds for its rows (order, layout, caches), not counting the model.
  std::size_t row_bytes() const;
  const std::optional<std::size_t>& selected_index() const { return selected_index_; }
  bool wrap_enabled() const { return wrap_enabled_; }
  const std::optional<std::string>& sort_key() const { return sort_key_; }
  bool sort_reverse() const { return sort_reverse_; }
  // Top and bottom of the row at display position i (all rows, not only drawn ones).
  std::pair<int, int> row_range(std::size_t i) const;
  const ToolTip& tooltip() const { return tooltip_; }

  static std::string _wrap_text(std::string_view value, int width, const TextMeasure& font);
  static std::string _ellipsize(std::string_view value, int width, const TextMeasure& font);

  // Event handlers (bound to the canvases; public so tests can reason about them).
  void _header_press(int x);
  void _header_drag(int x);
  void _header_release();
  void _header_motion(int x);
  void _header_leave();
  void _body_click(int y);
  std::optional<std::size_t> _column_at(int x) const;
  std::optional<std::size_t> _boundary_at(int x) const;

 private:
  friend struct detail::TableProbe;
  // A column's line counts at one width, per record (see TableModel::records).
  struct LineCache {
    int width = -1;
    std::size_t records = 0;            // how many records the counts are for
    std::vector<bool> counted;          // per record, until all are
    bool all_counted = false;
    bool any_counted = false;
    std::uint16_t common = 1;           // the lines of every counted record while `lines` is empty
    std::vector<std::uint16_t> lines;   // per record, once counted ones differ
    std::uint16_t of(std::size_t record) const { return lines.empty() ? common : lines[record]; }
  };

  void _apply_sort();
  // Sort `order` (the model's rows, ascending) by the column.
  void _sort_rows(std::size_t column, std::vector<std::uint32_t>& order);
  void _apply_sort_exactly(std::size_t column, std::vector<std::uint32_t>& order);
  std::string_view _cell_text(std::size_t row, std::size_t column, std::string& buffer) const;
  std::string_view _layout_text(std::size_t row, std::size_t column, std::string& buffer) const;
  void _ensure_layout(const std::vector<std::size_t>& visible);
  void _draw_header(const std::vector<std::size_t>& visible);
  void _draw_rows(const std::vector<std::size_t>& visible);
  void _scrolled(const tk::CallArgs& args);
  void _xscrolled(const tk::CallArgs& args);
  void _wheel_delta(long long delta, bool sideways);
  int _header_x(long long x) const;
  int _row_height_for_lines(int lines) const;
  // The height of display position i, once the layout is valid.
  int _position_height(std::size_t i) const;
  // The top of display position i (0 to n; n is the bottom of the last row).
  int _top(std::size_t i) const;
  // How many of the tops 0 to n lie at or above y.
  std::size_t _tops_upto(int y) const;
  void _invalidate_layout();

  tk::Interp& tk_;
  std::string frame_, header_, body_, scrollbar_, xscrollbar_;
  std::vector<ColumnDefinition> columns_;
  std::shared_ptr<const TableModel> model_ = std::make_shared<RowListModel>(std::vector<TableRow>{});
  std::vector<std::size_t> model_columns_;  // per column: the model's column
  // Display order: model rows. Shared with sorted_records_ while both are
  // the order of every record, so millions of rows are held once.
  std::shared_ptr<const std::vector<std::uint32_t>> order_ = std::make_shared<const std::vector<std::uint32_t>>();
  SelectCallback on_select_;
  std::optional<std::size_t> selected_index_;
  bool wrap_enabled_ = true;
  std::optional<std::string> sort_key_;
  bool sort_reverse_ = false;
  std::vector<std::pair<int, std::size_t>> header_boundaries_;
  std::optional<std::size_t> resize_column_;
  int resize_start_x_ = 0;
  int resize_start_width_ = 0;
  std::optional<std::size_t> hover_column_;
  ToolTip tooltip_;
  tk::Timer tooltip_after_;

  std::unique_ptr<tk::Font> cell_font_;
  std::unique_ptr<tk::Font> heading_font_;
  std::unique_ptr<TextMeasure> cell_measure_;
  std::unique_ptr<TextMeasure> heading_measure_;

  // Layout: line counts per column (model order), each row's most lines
  // (model order), the top of every TOPS_BLOCK-th display position (the rows
  // between are added up when asked for). Where every row has one line, as
  // in most tables, the counts and tops are empty and the rows are
  // uniform_height_ high: millions of rows cost no layout memory.
  static constexpr std::size_t TOPS_BLOCK = 64;
  std::unordered_map<std::size_t, LineCache> line_cache_;
  std::shared_ptr<const void> layout_records_;  // the records the line counts are for; null: the model's rows
  // The last sorted order of every record of a model with records (see
  // TableModel::records), by the model column and direction it was sorted by.
  struct SortedRecords {
    std::shared_ptr<const void> records;
    std::size_t column = TableModel::NO_COLUMN;
    bool reverse = false;
    std::shared_ptr<const std::vector<std::uint32_t>> order;  // records
  };
  SortedRecords sorted_records_;
  std::vector<std::uint16_t> row_lines_;
  std::vector<int> tops_;  // of positions 0, TOPS_BLOCK, 2 TOPS_BLOCK, ... up to n
  int uniform_height_ = 24;
  bool heights_valid_ = false;
  bool tops_valid_ = false;
  std::vector<std::pair<std::size_t, int>> layout_key_;  // visible columns and widths
  bool layout_wrap_ = true;
  int total_width_ = 0;
  std::size_t drawn_first_ = 0, drawn_last_ = 0;  // [first, last)
  int drawn_top_ = 0, drawn_bottom_ = 0;

  std::vector<tk::Command> commands_;
};

namespace detail {
// Test-only: what the last drawing left behind.
struct TableProbe {
  // Right edge and column index of each visible column.
  static const std::vector<std::pair<int, std::size_t>>& header_boundaries(const SortableTable& table) {
    return table.header_boundaries_;
  }
  // Display positions of the rows that are canvas items right now.
  static std::pair<std::size_t, std::size_t> drawn_rows(const SortableTable& table) {
    return {table.drawn_first_, table.drawn_last_};
  }
  static std::optional<std::size_t> hover_column(const SortableTable& table) { return table.hover_column_; }
};
}  // namespace detail

}  // namespace linkwacht
