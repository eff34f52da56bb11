// [SECTION] values and text measuring
// [SECTION] wrapping and cutting
// [SECTION] construction
// [SECTION] rows, sorting, selection, copy
// [SECTION] layout and drawing
// [SECTION] heading interaction
#include "gui/table_widget.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

#include "charts/palette.h"
#include "core/formatters.h"
#include "foundation/text.h"

namespace linkwacht {

using namespace ui;

// [SECTION] values and text measuring

namespace {

const TableValue* find_value(const TableRow& row, std::string_view key) {
  // Keys are compared in row order, so of two equal keys the first counts. The returned pointer
  // leads into the row and lives no longer than it does.
  for (const auto& [name, value] : row) {
    if (name == key) return &value;
  }
  return nullptr;
}

}  // namespace

std::string value_text(const TableValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* whole = std::get_if<std::int64_t>(&value)) return std::to_string(*whole);
  return shortest_double(std::get<double>(value));
}

// A key not seen before is entered with the next free index, so this model does not answer
// NO_COLUMN. A key that no row holds becomes a column without values, which shows as empty text.
std::size_t RowListModel::column_of(std::string_view key) const {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) return i;
  }
  keys_.emplace_back(key);
  return keys_.size() - 1;
}

// The column must be an index that column_of() gave out, because keys_ is read without a range
// check.
const TableValue* RowListModel::_value(std::size_t row, std::size_t column) const {
  const TableRow& cells = rows_[row];
  // Rows are usually built with their keys in column order: try that first.
  if (column < cells.size() && cells[column].first == keys_[column]) return &cells[column].second;
  return find_value(cells, keys_[column]);
}

namespace {

constexpr std::string_view ELLIPSIS = "…";  // U+2026
constexpr int CELL_PAD = 6;
// Twice CELL_PAD. Layout and drawing both subtract it from the column's width, so counted and
// drawn lines agree.
constexpr int TEXT_INSET = 12;  // both sides of a cell's text together
constexpr int MIN_ROW_HEIGHT = 24;

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    // Continuation bytes of UTF-8 have the form 10xxxxxx and are not counted: the two bytes C3 A4
    // make one character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The text form of a value without copying texts; numbers go to `buffer`.
std::string_view value_view(const TableValue* value, std::string& buffer) {
  if (!value) return {};
  if (const auto* text = std::get_if<std::string>(value)) return *text;
  if (const auto* whole = std::get_if<std::int64_t>(value)) {
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so the conversion has
    // room for every value.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, *whole).ptr;
    buffer.assign(digits, end);
    return buffer;
  }
  buffer = value_text(*value);
  return buffer;
}

}  // namespace

std::string_view RowListModel::text(std::size_t row, std::size_t column, std::string& buffer) const {
  return value_view(_value(row, column), buffer);
}

SortValue RowListModel::sort_value(std::size_t row, std::size_t column, std::string& buffer) const {
  const TableValue* value = _value(row, column);
  if (!value) return {};
  if (const auto* whole = std::get_if<std::int64_t>(value)) return {true, static_cast<long double>(*whole), {}};
  if (const auto* real = std::get_if<double>(value)) return {true, *real, {}};
  // The text refers to the row's own string and not to the buffer, so nothing is copied for
  // sorting.
  return {false, 0, std::get<std::string>(*value)};
}

namespace {

// Plain ASCII without capitals: full case folding would return it unchanged.
bool folds_to_itself(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || (byte >= 'A' && byte <= 'Z')) return false;
  }
  return true;
}

// Sort text of a value: full case folding, with plain ASCII lowered directly
// (the same result, without the Unicode tables).
std::string fold_for_sort(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return casefold(text);
  }
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

int line_count(std::string_view text) {
  // An empty text has one line, and a trailing break opens another: "a\n" counts as 2.
  return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Wraps `value` to `width` pixels; returns the number of lines and writes the
// text to `out` when given. Shared by drawing (text) and layout (count only).
int wrap_into(std::string_view value, int width, const TextMeasure& measure, std::string* out) {
  if (out) out->clear();
  if (value.empty()) return 1;
  // At least 20 pixels are assumed, so a very narrow or negative width still gives a usable limit.
  const int limit = std::max(20, width);
  if (!out) {
    // Counting only: plain ASCII whose only white space is the blank and that
    // fits is one line (collapsing blanks only makes it narrower). Most cells
    // end here.
    int sum = 0;
    bool simple = true;
    for (const char ch : value) {
      const auto byte = static_cast<unsigned char>(ch);
      // Any white space but the blank may turn into a blank of another width.
      if (byte >= 0x80 || (byte >= 0x09 && byte <= 0x0D) || (byte >= 0x1C && byte <= 0x1F)) {
        simple = false;
        break;
      }
      sum += measure.char_width(byte);
    }
    if (simple && sum <= limit) return 1;
  }
  // Words are collected character by character and placed greedily. With a limit of 50 and a blank
  // of 4, words of 30, 20 and 15 need two lines: 30 + 4 + 20 is 54 and breaks, then 20 + 4 + 15 is
  // 39 and fits.
  const int space = measure.char_width(U' ');
  int lines = 0;
  bool any_word = false;
  bool line_empty = true;
  int line_width = 0;
  std::string word;
  int word_width = 0;

  auto finish_line = [&] {
    ++lines;
    if (out) out->push_back('\n');
  };
  auto take_word = [&] {
    any_word = true;
    // Holds for the first word only: each later line is opened by the word that did not fit on the
    // one before.
    if (line_empty) {
      line_empty = false;
      line_width = word_width;
      if (out) out->append(word);
    } else if (line_width + space + word_width <= limit) {
      line_width += space + word_width;
      if (out) {
        out->push_back(' ');
        out->append(word);
      }
    } else {
      finish_line();
      // The word starts the new line whatever its width. One wider than the limit is not split and
      // runs past it.
      line_width = word_width;
      if (out) out->append(word);
    }
    word.clear();
    word_width = 0;
  };

  bool in_word = false;
  std::size_t pos = 0;
  while (pos < value.size()) {
    const std::size_t start = pos;
    const auto byte = static_cast<unsigned char>(value[pos]);
    const char32_t c = byte < 0x80 ? (++pos, char32_t{byte}) : next_code_point(value, pos);
    // A carriage return is dropped without ending the word, so "a\rb" becomes "ab". A line feed
    // counts as white space and turns into a blank or a wrap.
    if (c == U'\r') continue;
    if (c < 0x80 ? (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) : is_unicode_space(c)) {
      if (in_word) take_word();
      in_word = false;
      continue;
    }
    in_word = true;
    if (out) word.append(value.substr(start, pos - start));
    word_width += measure.char_width(c);
  }
  // The last word has no white space after it that would have placed it.
  if (in_word) take_word();
  // A text of nothing but white space is kept as it is, and its own line breaks give the count.
  if (!any_word) {
    if (out) out->assign(value);
    return line_count(value);
  }
  // The last line is finished without a trailing break.
  ++lines;
  return lines;
}

// The line counts of the last few distinct texts of one column. Columns
// repeat their texts a lot (a cause, a file's name over its run of outages,
// the form of every date), and comparing a text is cheaper than measuring it.
// Kept by the text itself (`Stored` std::string, looked up by string_view) or
// by the model's layout key (a number compared, no text made).
template <class Stored, class Lookup>
class Recent {
 public:
  // The entry found last is tried first: neighbouring rows mostly agree.
  const int* find(Lookup key) {
    if (used_ == 0) return nullptr;
    if (Lookup(keys_[last_]) == key) return &lines_[last_];
    for (std::size_t i = 0; i < used_; ++i) {
      if (Lookup(keys_[i]) == key) {
        last_ = i;
        return &lines_[i];
      }
    }
    return nullptr;
  }
  void add(Lookup key, int lines) {
    keys_[next_] = Stored(key);
    lines_[next_] = lines;
    last_ = next_;
    next_ = (next_ + 1) % SIZE;
    used_ = std::min(used_ + 1, SIZE);
  }

 private:
  static constexpr std::size_t SIZE = 8;
  std::array<Stored, SIZE> keys_{};
  std::array<int, SIZE> lines_{};
  std::size_t next_ = 0, used_ = 0, last_ = 0;
};
using RecentCounts = Recent<std::string, std::string_view>;
using RecentKeys = Recent<std::uint64_t, std::uint64_t>;

std::string ellipsize(std::string_view value, int width, const TextMeasure& measure) {
  const int limit = std::max(20, width);
  if (measure.width(value) <= limit) return std::string(value);
  const int ellipsis = measure.width(ELLIPSIS);
  // Byte offset and width of every prefix, so removing characters costs nothing.
  std::vector<std::pair<std::size_t, int>> prefixes;
  // The empty prefix comes first, so prefixes[k] describes the first k characters.
  prefixes.emplace_back(0, 0);
  std::size_t pos = 0;
  int sum = 0;
  while (pos < value.size()) {
    const char32_t c = next_code_point(value, pos);
    sum += measure.char_width(c);
    prefixes.emplace_back(pos, sum);
  }
  // Starts one character short of the whole text, which is known not to fit. With six characters
  // of 10 pixels, an ellipsis of 10 and a limit of 45, it passes over 5 and 4 characters and keeps
  // 3, since 30 + 10 fits.
  for (std::size_t keep = prefixes.size() - 1; keep-- > 0;) {
    // With nothing left to keep, the ellipsis is returned alone even if it is wider than the
    // limit.
    if (keep == 0 || prefixes[keep].second + ellipsis <= limit) {
      return std::string(value.substr(0, prefixes[keep].first)) + std::string(ELLIPSIS);
    }
  }
  return std::string(ELLIPSIS);
}

}  // namespace

TextMeasure::TextMeasure(const tk::Font& font) : font_(font), ascii_(128, 0) {
  // Each ASCII character is measured once here. Texts are then measured by adding up character
  // widths without asking Tk again.
  for (int c = 0; c < 128; ++c) {
    const char byte = static_cast<char>(c);
    ascii_[static_cast<std::size_t>(c)] = font_.width(std::string_view(&byte, 1));
  }
  // If the ten digits share one width, a text of zeros is as wide as any number of the same shape.
  // _ensure_layout() relies on this to count lines from the model's forms.
  digits_alike_ = std::all_of(ascii_.begin() + '0', ascii_.begin() + '9' + 1,
                              [this](int w) { return w == ascii_['0']; });
}

int TextMeasure::other_width(char32_t c) const {
  // Characters beyond the ASCII table are measured when first met and remembered, so the font is
  // asked once for each.
  if (const auto it = other_.find(c); it != other_.end()) return it->second;
  std::string utf8;
  append_utf8(utf8, c);
  const int w = font_.width(utf8);
  other_.emplace(c, w);
  return w;
}

int TextMeasure::width(std::string_view text) const {
  // Adds the same character widths that wrap_into() and ellipsize() add, so all three agree on
  // what fits. Kerning between neighbours is not taken into account.
  int sum = 0;
  std::size_t pos = 0;
  while (pos < text.size()) sum += char_width(next_code_point(text, pos));
  return sum;
}

// [SECTION] wrapping and cutting

std::string SortableTable::_wrap_text(std::string_view value, int width, const TextMeasure& font) {
  std::string out;
  wrap_into(value, width, font, &out);
  return out;
}

std::string SortableTable::_ellipsize(std::string_view value, int width, const TextMeasure& font) {
  return ellipsize(value, width, font);
}

// [SECTION] construction

SortableTable::SortableTable(tk::Interp& tk, const std::string& master,
                             std::vector<ColumnDefinition> columns, SelectCallback on_select)
    : tk_(tk),
      frame_(tk.child_path(master, "table")),
      header_(frame_ + ".header"),
      body_(frame_ + ".body"),
      scrollbar_(frame_ + ".scroll"),
      xscrollbar_(frame_ + ".xscroll"),
      columns_(std::move(columns)),
      on_select_(std::move(on_select)),
      tooltip_(tk, frame_) {
  for (const ColumnDefinition& column : columns_) model_columns_.push_back(model_->column_of(column.key));
  tk_.call({"ttk::frame", frame_});
  tk_.call({"canvas", header_, "-height", HEADER_HEIGHT, "-highlightthickness", 0, "-background",
            shade::TABLE_HEADING});
  tk_.call({"canvas", body_, "-highlightthickness", 0, "-background", shade::TABLE_ROW, "-takefocus", 1});
  tk_.call({"ttk::scrollbar", scrollbar_, "-orient", "vertical", "-command", tk::list({body_, "yview"})});
  auto scrolled = tk_.command([this](const tk::CallArgs& args) { _scrolled(args); });
  tk_.call({body_, "configure", "-yscrollcommand", scrolled.name()});
  commands_.push_back(std::move(scrolled));
  // Heading and rows scroll sideways together; the bar shows only while the
  // columns are wider than the view.
  auto xview = tk_.command([this](const tk::CallArgs& args) {
    std::vector<tk::Arg> call = {body_, "xview"};
    for (std::size_t i = 0; i < args.size(); ++i) call.emplace_back(args.str(i));
    tk_.call(call);
  });
  tk_.call({"ttk::scrollbar", xscrollbar_, "-orient", "horizontal", "-command", xview.name()});
  commands_.push_back(std::move(xview));
  auto xscrolled = tk_.command([this](const tk::CallArgs& args) { _xscrolled(args); });
  tk_.call({body_, "configure", "-xscrollcommand", xscrolled.name()});
  commands_.push_back(std::move(xscrolled));
  tk_.call({"grid", header_, "-row", 0, "-column", 0, "-sticky", "ew"});
  tk_.call({"grid", body_, "-row", 1, "-column", 0, "-sticky", "nsew"});
  tk_.call({"grid", scrollbar_, "-row", 1, "-column", 1, "-sticky", "ns"});
  tk_.call({"grid", xscrollbar_, "-row", 2, "-column", 0, "-sticky", "ew"});
  tk_.call({"grid", "remove", xscrollbar_});
  tk_.call({"grid", "columnconfigure", frame_, 0, "-weight", 1});
  tk_.call({"grid", "rowconfigure", frame_, 1, "-weight", 1});

  cell_font_ = std::make_unique<tk::Font>(tk_, tk::Obj(tk::Arg("TkDefaultFont").obj()));
  std::vector<tk::Arg> bold;
  for (const tk::Obj& item : tk_.call_obj({"font", "actual", "TkDefaultFont"}).elements()) bold.emplace_back(item);
  bold.emplace_back("-weight");
  bold.emplace_back("bold");
  heading_font_ = std::make_unique<tk::Font>(tk_, tk::list(bold));
  cell_measure_ = std::make_unique<TextMeasure>(*cell_font_);
  heading_measure_ = std::make_unique<TextMeasure>(*heading_font_);
  for (ColumnDefinition& column : columns_) {
    column.width = std::max(column.width, heading_measure_->width(column.title) + 2 * HEADING_PAD);
  }

  auto bind = [this](const std::string& widget, std::string_view event, tk::Callback fn,
                     std::string_view fields = {}) {
    tk::Command cmd = tk_.command(std::move(fn));
    tk_.bind(widget, event, cmd, fields);
    commands_.push_back(std::move(cmd));
  };
  // Heading handlers work in column coordinates: the heading may be scrolled sideways.
  bind(header_, "<Button-1>", [this](const tk::CallArgs& a) { _header_press(_header_x(a.integer(0))); }, "%x");
  bind(header_, "<B1-Motion>", [this](const tk::CallArgs& a) { _header_drag(_header_x(a.integer(0))); }, "%x");
  bind(header_, "<ButtonRelease-1>", [this](const tk::CallArgs&) { _header_release(); });
  bind(header_, "<Motion>", [this](const tk::CallArgs& a) { _header_motion(_header_x(a.integer(0))); }, "%x");
  bind(header_, "<Leave>", [this](const tk::CallArgs&) { _header_leave(); });
  bind(header_, "<Configure>", [this](const tk::CallArgs&) { redraw(); });
  bind(body_, "<Button-1>", [this](const tk::CallArgs& a) { _body_click(static_cast<int>(a.integer(0))); }, "%y");
  bind(body_, "<Configure>", [this](const tk::CallArgs&) { redraw(); });
  bind(body_, "<Control-c>", [this](const tk::CallArgs&) { copy_selected(); });
  bind(body_, "<Control-C>", [this](const tk::CallArgs&) { copy_selected(); });
  // The wheel: X11 reports it as buttons 4 and 5, the
  // other systems as <MouseWheel> with a delta; Shift turns it sideways.
  for (const std::string& widget : {header_, body_}) {
    bind(widget, "<Button-4>", [this](const tk::CallArgs&) { wheel(-1, false); });
    bind(widget, "<Button-5>", [this](const tk::CallArgs&) { wheel(1, false); });
    bind(widget, "<Shift-Button-4>", [this](const tk::CallArgs&) { wheel(-1, true); });
    bind(widget, "<Shift-Button-5>", [this](const tk::CallArgs&) { wheel(1, true); });
    bind(widget, "<MouseWheel>", [this](const tk::CallArgs& a) { _wheel_delta(a.integer(0), false); }, "%D");
    bind(widget, "<Shift-MouseWheel>", [this](const tk::CallArgs& a) { _wheel_delta(a.integer(0), true); }, "%D");
  }
}

void SortableTable::wheel(int notches, bool sideways) {
  if (notches == 0) return;
  // A notch moves a fifth of the view: fast through many rows, still easy to follow.
  tk_.call({body_, sideways ? "xview" : "yview", "scroll", WHEEL_UNITS * notches, "units"});
}

void SortableTable::_wheel_delta(long long delta, bool sideways) {
  // Windows reports multiples of 120 per notch, macOS small steps: each
  // event moves at least one notch, against the wheel's turn.
  long long notches = -delta / 120;
  if (notches == 0) notches = delta > 0 ? -1 : 1;
  if (delta != 0) wheel(static_cast<int>(notches), sideways);
}

int SortableTable::_header_x(long long x) const {
  return static_cast<int>(std::trunc(tk_.call_double({header_, "canvasx", x})));
}

void SortableTable::_xscrolled(const tk::CallArgs& args) {
  const std::string first = args.str(0), last = args.str(1);
  tk_.call({xscrollbar_, "set", first, last});
  tk_.call({header_, "xview", "moveto", first});
  const bool needed = std::stod(first) > 0.0 || std::stod(last) < 1.0;
  const bool shown = tk_.call({"winfo", "manager", xscrollbar_}) == "grid";
  if (needed && !shown) {
    tk_.call({"grid", xscrollbar_});
  } else if (!needed && shown) {
    tk_.call({"grid", "remove", xscrollbar_});
  }
}

SortableTable::~SortableTable() {
  // The delayed tooltip's callback uses this object, so it must not run any more.
  tooltip_after_.cancel();
  // The widgets' bindings name this object's commands: they go together.
  if (tk_.alive()) tk_.try_call({"destroy", frame_});
}

// Gives indexes into columns_, in the order in which the columns are shown from left to right.
std::vector<std::size_t> SortableTable::visible_columns() const {
  std::vector<std::size_t> visible;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].visible) visible.push_back(i);
  }
  return visible;
}

// [SECTION] rows, sorting, selection, copy

void SortableTable::set_model(std::shared_ptr<const TableModel> model) {
  model_ = std::move(model);
  model_columns_.clear();
  for (const ColumnDefinition& column : columns_) model_columns_.push_back(model_->column_of(column.key));
  // Counts per record carry over to a model of the same records (the next
  // filter of one load); any other model starts afresh.
  std::shared_ptr<const void> records = model_->records();
  _invalidate_layout();
  if (records && records == layout_records_) {
    heights_valid_ = false;
  } else {
    line_cache_.clear();
  }
  layout_records_ = std::move(records);
  _apply_sort();
  selected_index_.reset();
  redraw();
  if (on_select_) on_select_(std::nullopt);
}

void SortableTable::set_rows(std::vector<TableRow> rows) {
  set_model(std::make_shared<RowListModel>(std::move(rows)));
}

void SortableTable::sort_by(const std::string& key) {
  // The same key again turns the direction round; another key starts ascending.
  if (sort_key_ && *sort_key_ == key) {
    sort_reverse_ = !sort_reverse_;
  } else {
    sort_key_ = key;
    sort_reverse_ = false;
  }
  _apply_sort();
  // selected_index_ is a position and not a model row, so after reordering it would mark a
  // different row.
  selected_index_.reset();
  redraw();
}

namespace {

// A double as an unsigned key with the same order (zeros of either sign alike).
std::uint64_t ordered_key(double value) {
  if (value == 0) value = 0;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Sorts `rows` by `keys` (parallel arrays), ascending and stable: radix by
// 16 bits from the lowest, skipping the digits that every key shares (the
// high digits of durations and instants). Costs a few passes over the rows
// whatever their order, where a comparison sort of millions takes seconds.
template <typename Key>
void radix_sort(std::vector<Key>& keys, std::vector<std::uint32_t>& rows) {
  const std::size_t n = keys.size();
  if (n < 2) return;
  constexpr int DIGITS = static_cast<int>(sizeof(Key) / 2);
  std::vector<std::array<std::uint32_t, 65536>> counts(DIGITS);
  for (auto& c : counts) c.fill(0);
  for (const Key key : keys)
    for (int d = 0; d < DIGITS; ++d) ++counts[static_cast<std::size_t>(d)][(key >> (16 * d)) & 0xFFFF];
  std::vector<Key> keys_out;
  std::vector<std::uint32_t> rows_out;
  for (int d = 0; d < DIGITS; ++d) {
    auto& count = counts[static_cast<std::size_t>(d)];
    if (count[(keys[0] >> (16 * d)) & 0xFFFF] == n) continue;  // one value: no move
    if (keys_out.empty()) {
      keys_out.resize(n);
      rows_out.resize(n);
    }
    std::uint32_t sum = 0;
    for (std::uint32_t& c : count) sum += std::exchange(c, sum);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t at = count[(keys[i] >> (16 * d)) & 0xFFFF]++;
      keys_out[at] = keys[i];
      rows_out[at] = rows[i];
    }
    keys.swap(keys_out);
    rows.swap(rows_out);
  }
}

// Numbers as 32-bit keys of the same order where they allow it: whole
// multiples of one unit (an instant's whole seconds in microseconds, whole
// seconds, counts) less than 2^31 units away from the first number, and the
// infinities at the two ends. Half the room of 64-bit keys and half the
// passes of the radix sort, for the instants and durations of millions of
// rows.
class NarrowKeys {
 public:
  static constexpr std::int64_t MICROS = 1'000'000;

  // The key of `value`; false when it has none (nothing written then).
  bool put(double value, std::uint32_t& key) {
    if (std::isinf(value)) {
      key = value < 0 ? 0 : UINT32_MAX;
      return true;
    }
    if (!(std::fabs(value) < 0x1p62) || value != std::trunc(value)) return false;
    const auto whole = static_cast<std::int64_t>(value);
    if (!based_) {
      based_ = true;
      base_ = whole;
      unit_ = whole != 0 && whole % MICROS == 0 ? MICROS : 1;
    }
    std::int64_t units = whole - base_;
    if (unit_ != 1) {
      if (units % MICROS != 0) return false;
      units /= MICROS;
    }
    if (units <= INT32_MIN || units >= INT32_MAX) return false;
    key = static_cast<std::uint32_t>(units + (std::int64_t{1} << 31));
    return true;
  }
  // The 64-bit key (ordered_key) of a number's 32-bit one.
  std::uint64_t widen(std::uint32_t key) const {
    if (key == 0) return ordered_key(-std::numeric_limits<double>::infinity());
    if (key == UINT32_MAX) return ordered_key(std::numeric_limits<double>::infinity());
    const std::int64_t units = static_cast<std::int64_t>(key) - (std::int64_t{1} << 31);
    return ordered_key(static_cast<double>(base_ + units * unit_));
  }

 private:
  bool based_ = false;
  std::int64_t base_ = 0, unit_ = 1;
};

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace

void SortableTable::_apply_sort() {
  const std::size_t n = model_->row_count();
  tops_valid_ = false;
  const std::shared_ptr<const void> records = model_->records();
  // An order of other records is of no use (and would keep them alive).
  if (records != sorted_records_.records) sorted_records_ = {};
  // The old order goes before the new one is made: millions of rows are
  // not held twice.
  order_ = std::make_shared<const std::vector<std::uint32_t>>();
  const auto identity = [n] {
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    return order;
  };
  const auto keep = [this](std::vector<std::uint32_t> order) {
    order_ = std::make_shared<const std::vector<std::uint32_t>>(std::move(order));
  };
  if (!sort_key_) return keep(identity());
  // The model's typed sort value of every row: numbers before texts, texts
  // by their case-folded code points; a column the model lacks sorts as the
  // empty text, every row alike (the order stays).
  const std::size_t column = model_->column_of(*sort_key_);
  if (column == TableModel::NO_COLUMN) return keep(identity());
  // Rows standing for records in the records' order sort as those records
  // do among all of them (ties keep the records' order, which is the rows'):
  // the next filter of a load takes its rows from the last order of all
  // records instead of sorting again.
  bool increasing = records != nullptr;
  for (std::size_t r = 1; r < n && increasing; ++r) increasing = model_->record_of(r - 1) < model_->record_of(r);
  if (increasing && records == sorted_records_.records && sorted_records_.column == column &&
      sorted_records_.reverse == sort_reverse_) {
    const std::vector<std::uint32_t>& sorted = *sorted_records_.order;
    // Every record, each its own row: that order is this one.
    if (n == sorted.size()) {
      order_ = sorted_records_.order;
      return;
    }
    std::vector<std::uint32_t> row_of(sorted.size(), static_cast<std::uint32_t>(-1));
    for (std::size_t r = 0; r < n; ++r) row_of[model_->record_of(r)] = static_cast<std::uint32_t>(r);
    std::vector<std::uint32_t> order(n);
    std::size_t at = 0;
    for (const std::uint32_t record : sorted)
      if (row_of[record] != static_cast<std::uint32_t>(-1)) order[at++] = row_of[record];
    return keep(std::move(order));
  }
  // Every record, in their order: this order serves the next filters, and
  // the last one of them goes first.
  const bool every_record = increasing && n == model_->record_count();
  if (every_record) sorted_records_ = {};
  std::vector<std::uint32_t> order = identity();
  _sort_rows(column, order);
  keep(std::move(order));
  if (every_record) sorted_records_ = {records, column, sort_reverse_, order_};
}

void SortableTable::_sort_rows(std::size_t column, std::vector<std::uint32_t>& order) {
  const std::size_t n = order.size();
  // Each row becomes one key: a number the double that holds it exactly
  // (instants, seconds, milliseconds), a text the rank of its folded form
  // among the column's distinct texts, which repeat a lot (a cause, a
  // file's name). Keys are 32 bits while every number allows it (see
  // NarrowKeys), else 64. Only numbers beyond a double's exact range take
  // the comparison sort below.
  std::vector<std::uint32_t> narrow(n);
  std::vector<std::uint64_t> wide;  // once a number has no narrow key
  NarrowKeys numbers;
  std::vector<std::uint8_t> is_text;  // per row, once a text was seen
  std::size_t text_rows = 0;
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> text_ids;
  std::vector<std::string_view> raw_texts;  // by id: the map's own keys
  // Neighbouring rows often share their text (one file's outages): the last
  // one is tried before the map.
  std::string last_text;
  std::uint32_t last_id = 0;
  bool exact = true;
  std::string buffer;
  for (std::size_t r = 0; r < n && exact; ++r) {
    const SortValue value = model_->sort_value(r, column, buffer);
    if (value.is_number) {
      const double number = static_cast<double>(value.number);
      exact = static_cast<long double>(number) == value.number;
      if (wide.empty()) {
        if (numbers.put(number, narrow[r])) continue;
        wide.resize(n);
        for (std::size_t k = 0; k < r; ++k)
          wide[k] = !is_text.empty() && is_text[k] ? narrow[k] : numbers.widen(narrow[k]);
        narrow = {};
      }
      wide[r] = ordered_key(number);
      continue;
    }
    if (is_text.empty()) is_text.assign(n, 0);
    is_text[r] = 1;
    std::uint32_t id;
    if (text_rows > 0 && value.text == last_text) {
      id = last_id;
    } else {
      auto found = text_ids.find(value.text);
      if (found == text_ids.end()) {
        found = text_ids.emplace(std::string(value.text), static_cast<std::uint32_t>(raw_texts.size())).first;
        raw_texts.push_back(found->first);
      }
      id = found->second;
      last_text.assign(value.text);
      last_id = id;
    }
    ++text_rows;
    if (wide.empty())
      narrow[r] = id;
    else
      wide[r] = id;
  }
  if (!exact) return _apply_sort_exactly(column, order);
  const bool reverse = sort_reverse_;
  const auto sort_by = [&](auto& keys) {
    using Key = typename std::decay_t<decltype(keys)>::value_type;
    if (!raw_texts.empty()) {
      // Texts that fold alike share a rank.
      std::vector<std::string> folded(raw_texts.size());
      for (std::size_t id = 0; id < raw_texts.size(); ++id)
        folded[id] = folds_to_itself(raw_texts[id]) ? std::string(raw_texts[id]) : fold_for_sort(raw_texts[id]);
      std::vector<std::string> distinct = folded;
      // Byte order of UTF-8 is code point order.
      std::sort(distinct.begin(), distinct.end());
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      std::vector<Key> rank(raw_texts.size());
      for (std::size_t id = 0; id < raw_texts.size(); ++id)
        rank[id] = static_cast<Key>(std::lower_bound(distinct.begin(), distinct.end(), folded[id]) - distinct.begin());
      for (std::size_t r = 0; r < n; ++r)
        if (is_text[r]) keys[r] = rank[keys[r]];
    }
    // Descending sorts the keys turned over, so equal rows keep the input
    // order in both directions.
    if (text_rows == 0 || text_rows == n) {
      if (reverse)
        for (Key& key : keys) key = static_cast<Key>(~key);
      // A filter's rows often come in the column's order already (by time).
      if (!std::is_sorted(keys.begin(), keys.end())) radix_sort(keys, order);
      return;
    }
    // Numbers and texts: each part sorted on its own, texts after numbers
    // (before them descending).
    const auto sorted_part = [&](bool texts) {
      std::vector<Key> part_keys;
      std::vector<std::uint32_t> part_rows;
      for (std::size_t r = 0; r < n; ++r) {
        if ((is_text[r] != 0) != texts) continue;
        part_keys.push_back(reverse ? static_cast<Key>(~keys[r]) : keys[r]);
        part_rows.push_back(static_cast<std::uint32_t>(r));
      }
      if (!std::is_sorted(part_keys.begin(), part_keys.end())) radix_sort(part_keys, part_rows);
      return part_rows;
    };
    const std::vector<std::uint32_t> first = sorted_part(reverse);
    std::copy(first.begin(), first.end(), order.begin());
    const std::vector<std::uint32_t> second = sorted_part(!reverse);
    std::copy(second.begin(), second.end(), order.begin() + static_cast<std::ptrdiff_t>(first.size()));
  };
  if (wide.empty())
    sort_by(narrow);
  else
    sort_by(wide);
}

void SortableTable::_apply_sort_exactly(std::size_t column, std::vector<std::uint32_t>& order) {
  // Numbers beyond a double's exact range: each row's typed value, compared
  // as it is (numbers as long doubles, then folded texts).
  const std::size_t n = order.size();
  struct Entry {
    long double number;
    std::uint32_t row;
    std::uint32_t kind;
    std::size_t offset, length;  // folded text in the arena
  };
  std::vector<Entry> entries(n);
  // Folded texts live in one arena: a handful of allocations, not one per row.
  std::string arena;
  std::string buffer;
  for (std::size_t r = 0; r < n; ++r) {
    Entry& entry = entries[r];
    entry = {0, static_cast<std::uint32_t>(r), 1, arena.size(), 0};
    const SortValue value = model_->sort_value(r, column, buffer);
    if (value.is_number) {
      entry.kind = 0;
      entry.number = value.number;
    } else if (folds_to_itself(value.text)) {
      arena.append(value.text);
    } else {
      arena.append(fold_for_sort(value.text));
    }
    entry.length = arena.size() - entry.offset;
  }
  const char* texts = arena.data();
  auto less = [texts](const Entry& x, const Entry& y) {
    if (x.kind != y.kind) return x.kind < y.kind;
    if (x.kind == 0) return x.number < y.number;
    return std::string_view(texts + x.offset, x.length) < std::string_view(texts + y.offset, y.length);
  };
  // Descending uses the reversed comparison, so equal rows keep the input order.
  if (sort_reverse_) {
    std::stable_sort(entries.begin(), entries.end(), [&less](const Entry& a, const Entry& b) { return less(b, a); });
  } else {
    std::stable_sort(entries.begin(), entries.end(), less);
  }
  for (std::size_t i = 0; i < n; ++i) order[i] = entries[i].row;
}

std::optional<std::size_t> SortableTable::selected_row() const {
  if (!selected_index_ || *selected_index_ >= order_->size()) return std::nullopt;
  return (*order_)[*selected_index_];
}

std::string SortableTable::display_text(std::size_t i, std::string_view key) const {
  const std::size_t column = model_->column_of(key);
  if (column == TableModel::NO_COLUMN) return {};
  std::string buffer;
  return std::string(model_->text((*order_)[i], column, buffer));
}

std::size_t SortableTable::row_bytes() const {
  std::size_t bytes = order_->capacity() * sizeof((*order_)[0]) + row_lines_.capacity() * sizeof(row_lines_[0]) +
                      tops_.capacity() * sizeof(tops_[0]);
  for (const auto& [column, cache] : line_cache_)
    bytes += cache.lines.capacity() * sizeof(cache.lines[0]) + cache.counted.capacity() / 8;
  return bytes;
}

void SortableTable::copy_selected() {
  const std::optional<std::size_t> row = selected_row();
  // Without a selection the clipboard keeps what it held.
  if (!row) return;
  std::string text;
  std::string buffer;
  bool first = true;
  for (const std::size_t c : visible_columns()) {
    if (!first) text.push_back('\t');
    first = false;
    // Takes the model's text, so the copy is complete even where the drawn cell is wrapped or cut.
    text += _cell_text(*row, c, buffer);
  }
  tk_.call({"clipboard", "clear", "-displayof", body_});
  // The double dash ends the options, so a text that begins with a minus sign is not taken for
  // one.
  tk_.call({"clipboard", "append", "-displayof", body_, "--", text});
}

void SortableTable::_body_click(int y) {
  const double canvas_y = tk_.call_double({body_, "canvasy", y});
  const int py = static_cast<int>(std::trunc(canvas_y));
  tk_.call({"focus", body_});
  selected_index_.reset();
  // Without a visible column the last drawing drew no row, so nothing is hit.
  if (tops_valid_ && !header_boundaries_.empty() && !order_->empty() && py >= 0) {
    // The row whose range holds y: top included, bottom excluded.
    const std::size_t position = _tops_upto(py);
    if (position >= 1 && position <= order_->size()) selected_index_ = position - 1;
  }
  redraw();
  if (on_select_) on_select_(selected_row());
}

bool SortableTable::toggle_wrap() {
  wrap_enabled_ = !wrap_enabled_;
  // The redraw notices the changed mode and makes new heights. Line counts already cached stay for
  // the next time wrapping is on.
  redraw();
  return wrap_enabled_;
}

void SortableTable::optimize_widths() {
  const std::vector<std::size_t> visible = visible_columns();
  if (visible.empty()) return;
  const int body_width = static_cast<int>(tk_.call_int({"winfo", "width", body_}));
  const int available = std::max(320, body_width - 4);
  const std::size_t sample = std::min<std::size_t>(250, order_->size());
  std::vector<double> weights;
  std::string buffer;
  for (const std::size_t c : visible) {
    const ColumnDefinition& column = columns_[c];
    std::size_t longest = 8;
    if (sample > 0) {
      longest = 0;
      for (std::size_t i = 0; i < sample; ++i) {
        longest = std::max(longest, code_point_count(_cell_text((*order_)[i], c, buffer)));
      }
    }
    const std::size_t weight = std::max(code_point_count(column.title) + 2, std::min<std::size_t>(42, longest));
    weights.push_back(static_cast<double>(weight));
  }
  double total = 0;
  for (const double w : weights) total += w;
  total = std::max(1.0, total);
  int sum = 0;
  for (std::size_t i = 0; i < visible.size(); ++i) {
    const int width = std::max(MIN_FIT_WIDTH, static_cast<int>(std::trunc(available * weights[i] / total)));
    columns_[visible[i]].width = width;
    sum += width;
  }
  ColumnDefinition& last = columns_[visible.back()];
  last.width = std::max(MIN_FIT_WIDTH, last.width + (available - sum));
  redraw();
}

// [SECTION] layout and drawing

std::string_view SortableTable::_cell_text(std::size_t row, std::size_t column, std::string& buffer) const {
  // The column is an index into columns_, and the model may number its columns differently.
  const std::size_t model_column = model_columns_[column];
  if (model_column == TableModel::NO_COLUMN) return {};
  return model_->text(row, model_column, buffer);
}

std::string_view SortableTable::_layout_text(std::size_t row, std::size_t column, std::string& buffer) const {
  const std::size_t model_column = model_columns_[column];
  if (model_column == TableModel::NO_COLUMN) return {};
  // This text is good for counting lines only: its digits may be zeros in place of the real ones.
  return model_->layout_text(row, model_column, buffer);
}

int SortableTable::_row_height_for_lines(int lines) const {
  // The 8 pixels are the 4 that _draw_rows() leaves above the text and as many below. With a line
  // height of 15, one line gives 23 and is raised to 24, and two give 38.
  return std::max(MIN_ROW_HEIGHT, lines * cell_measure_->linespace() + 8);
}

void SortableTable::_invalidate_layout() {
  heights_valid_ = false;
  tops_valid_ = false;
}

void SortableTable::_ensure_layout(const std::vector<std::size_t>& visible) {
  std::vector<std::pair<std::size_t, int>> key;
  for (const std::size_t c : visible) key.emplace_back(c, columns_[c].width);
  if (!heights_valid_ || key != layout_key_ || wrap_enabled_ != layout_wrap_) {
    const std::size_t n = model_->row_count();
    row_lines_ = {};
    if (wrap_enabled_) {
      const bool by_record = layout_records_ != nullptr;
      const std::size_t records = by_record ? model_->record_count() : n;
      const auto record_of = [&](std::size_t r) { return by_record ? model_->record_of(r) : r; };
      // A model with every record (each row a record of its own) counts them
      // all in one pass: no marks needed of which are counted.
      const bool partial = by_record && n < records;
      // Columns with records still to count are counted together, row by
      // row, so every row's cells are visited while they are in the cache.
      std::vector<std::size_t> stale;
      for (const std::size_t c : visible) {
        LineCache& cache = line_cache_[c];
        const int text_width = columns_[c].width - TEXT_INSET;
        if (cache.width != text_width || cache.records != records) {
          cache = LineCache{};
          cache.width = text_width;
          cache.records = records;
        }
        if (!cache.all_counted) stale.push_back(c);
      }
      std::vector<LineCache*> stale_caches;
      for (const std::size_t c : stale) stale_caches.push_back(&line_cache_[c]);
      // With equally wide digits a date or a number wraps like its form, which
      // the model gives without making the text; the forms repeat, so most
      // cells are found among the column's recent texts and not measured.
      const bool by_form = cell_measure_->digits_alike();
      std::vector<RecentCounts> recent(stale.size());
      std::vector<RecentKeys> recent_keys(stale.size());
      std::string buffer;
      // In chunks of rows, column by column: each column's state stays at
      // hand over its run of cells, while the chunk's records stay in the
      // cache for the next column.
      constexpr std::size_t CHUNK = 4096;
      std::vector<std::size_t> chunk_records(std::min(n, CHUNK));
      for (std::size_t from = 0; from < n && !stale.empty(); from += CHUNK) {
        const std::size_t to = std::min(n, from + CHUNK);
        for (std::size_t r = from; r < to; ++r) chunk_records[r - from] = record_of(r);
        for (std::size_t k = 0; k < stale.size(); ++k) {
          LineCache& cache = *stale_caches[k];
          const std::size_t model_column = model_columns_[stale[k]];
          const bool keyed = by_form && model_column != TableModel::NO_COLUMN;
          for (std::size_t r = from; r < to; ++r) {
            const std::size_t record = chunk_records[r - from];
            if (!cache.counted.empty() && cache.counted[record]) continue;
            const std::uint64_t key = keyed ? model_->layout_key(r, model_column) : TableModel::NO_LAYOUT_KEY;
            const int* known = key != TableModel::NO_LAYOUT_KEY ? recent_keys[k].find(key) : nullptr;
            int lines;
            if (known) {
              lines = *known;
            } else {
              const std::string_view text = by_form ? _layout_text(r, stale[k], buffer) : _cell_text(r, stale[k], buffer);
              if (const int* seen = recent[k].find(text)) {
                lines = *seen;
              } else {
                lines = wrap_into(text, cache.width, *cell_measure_, nullptr);
                recent[k].add(text, lines);
              }
              if (key != TableModel::NO_LAYOUT_KEY) recent_keys[k].add(key, lines);
            }
            // Most columns wrap every row alike (a date's form, a cause): their
            // counts take no room until a cell differs.
            const auto count = static_cast<std::uint16_t>(std::min(lines, 65535));
            if (!cache.any_counted) cache.common = count;
            cache.any_counted = true;
            if (count != cache.common && cache.lines.empty()) cache.lines.assign(records, cache.common);
            if (!cache.lines.empty()) cache.lines[record] = count;
            if (partial) {
              if (cache.counted.empty()) cache.counted.assign(records, false);
              cache.counted[record] = true;
            }
          }
        }
      }
      for (LineCache* cache : stale_caches) {
        // Rows of their own are all counted now; records only once every one was.
        cache->all_counted = !partial || std::find(cache->counted.begin(), cache->counted.end(), false) == cache->counted.end();
        if (cache->all_counted) cache->counted = {};
      }
      // A row is as high as its cell with the most lines; rows all alike
      // keep no heights at all.
      std::uint16_t most = 1;
      for (const std::size_t c : visible) {
        const LineCache& cache = line_cache_[c];
        if (cache.lines.empty()) most = std::max(most, cache.common);
      }
      for (const std::size_t c : visible) {
        const LineCache& cache = line_cache_[c];
        if (cache.lines.empty()) continue;
        if (row_lines_.empty()) row_lines_.assign(n, most);
        for (std::size_t r = 0; r < n; ++r) row_lines_[r] = std::max(row_lines_[r], cache.lines[record_of(r)]);
      }
      uniform_height_ = _row_height_for_lines(most);
    } else {
      uniform_height_ = _row_height_for_lines(1);
    }
    layout_key_ = std::move(key);
    layout_wrap_ = wrap_enabled_;
    heights_valid_ = true;
    tops_valid_ = false;
  }
  if (!tops_valid_) {
    // Rows of one height need no list of tops: a row's top is its position times the height.
    tops_.clear();
    if (!row_lines_.empty()) {
      const std::vector<std::uint32_t>& order = *order_;
      const std::size_t n = order.size();
      const int linespace = cell_measure_->linespace();
      tops_.reserve(n / TOPS_BLOCK + 1);
      int top = 0;
      for (std::size_t i = 0; i <= n; ++i) {
        if (i % TOPS_BLOCK == 0) tops_.push_back(top);
        // As _row_height_for_lines, without a call a row.
        if (i < n) top += std::max(MIN_ROW_HEIGHT, row_lines_[order[i]] * linespace + 8);
      }
    }
    tops_.shrink_to_fit();
    tops_valid_ = true;
  }
}

int SortableTable::_position_height(std::size_t i) const {
  return row_lines_.empty() ? uniform_height_ : _row_height_for_lines(row_lines_[(*order_)[i]]);
}

int SortableTable::_top(std::size_t i) const {
  if (tops_.empty()) return static_cast<int>(i) * uniform_height_;
  int top = tops_[i / TOPS_BLOCK];
  for (std::size_t j = i - i % TOPS_BLOCK; j < i; ++j) top += _position_height(j);
  return top;
}

std::size_t SortableTable::_tops_upto(int y) const {
  if (y < 0) return 0;
  const std::size_t n = order_->size();
  if (tops_.empty()) return std::min<std::size_t>(n + 1, static_cast<std::size_t>(y / uniform_height_) + 1);
  // The last block starting at or above y, then its rows one by one: tops
  // grow with every row.
  const std::size_t block = static_cast<std::size_t>(std::upper_bound(tops_.begin(), tops_.end(), y) - tops_.begin()) - 1;
  std::size_t position = block * TOPS_BLOCK;
  int top = tops_[block];
  while (position < n) {
    const int next = top + _position_height(position);
    if (next > y) break;
    top = next;
    ++position;
  }
  return position + 1;
}

std::pair<int, int> SortableTable::row_range(std::size_t i) const {
  if (!tops_valid_ || i >= order_->size()) return {0, 0};
  return {_top(i), _top(i + 1)};
}

void SortableTable::redraw() {
  tk_.call({header_, "delete", "all"});
  tk_.call({body_, "delete", "all"});
  header_boundaries_.clear();
  drawn_first_ = drawn_last_ = 0;
  drawn_top_ = drawn_bottom_ = 0;
  const std::vector<std::size_t> visible = visible_columns();
  if (visible.empty()) return;
  _draw_header(visible);
  _ensure_layout(visible);
  const int total_height = _top(order_->size());
  const int body_width = static_cast<int>(tk_.call_int({"winfo", "width", body_}));
  tk_.call({header_, "configure", "-scrollregion", tk::list({0, 0, total_width_, HEADER_HEIGHT})});
  tk_.call({body_, "configure", "-scrollregion",
            tk::list({0, 0, std::max(total_width_, body_width), total_height})});
  _draw_rows(visible);
}

void SortableTable::_draw_header(const std::vector<std::size_t>& visible) {
  int x = 0;
  const tk::Obj& font = heading_font_->spec();
  for (const std::size_t c : visible) {
    const ColumnDefinition& column = columns_[c];
    const int right = x + column.width;
    tk_.call({header_, "create", "rectangle", x, 0, right, HEADER_HEIGHT, "-fill", shade::TABLE_HEADING, "-outline",
              shade::TABLE_HEADING_LINE});
    const bool sorted = sort_key_ && *sort_key_ == column.key;
    const std::string_view mark = !sorted ? "" : sort_reverse_ ? "▼" : "▲";
    // A heading stays inside its column: a right-aligned one would otherwise
    // run over its left neighbour's. Where title and sort arrow do not fit
    // between the usual margins ("Router ▲" in a fitted column), the margins
    // shrink and the blank before the arrow narrows; only then is the title
    // cut, the arrow kept.
    const std::string wide_arrow = sorted ? " " + std::string(mark) : std::string();
    const std::string thin_arrow = sorted ? "\u2009" + std::string(mark) : std::string();
    const std::pair<int, const std::string*> layouts[] = {
        {HEADING_PAD, &wide_arrow}, {HEADING_TIGHT_PAD, &wide_arrow}, {HEADING_TIGHT_PAD, &thin_arrow}};
    int pad = HEADING_TIGHT_PAD;
    std::string title;
    for (const auto& [margin, arrow] : layouts) {
      if (heading_measure_->width(column.title + *arrow) <= column.width - 2 * margin) {
        pad = margin;
        title = column.title + *arrow;
        break;
      }
    }
    if (title.empty()) {
      const int room = column.width - 2 * pad;
      const int arrow_width = heading_measure_->width(thin_arrow);
      title = ellipsize(column.title, room - arrow_width, *heading_measure_);
      if (heading_measure_->width(title) + arrow_width > room) title.clear();  // not even the ellipsis fits
      title += thin_arrow;
    }
    if (column.numeric) {
      tk_.call({header_, "create", "text", right - pad, HEADER_HEIGHT / 2, "-text", title, "-anchor", "e",
                "-font", font, "-fill", INK});
    } else {
      tk_.call({header_, "create", "text", x + pad, HEADER_HEIGHT / 2, "-text", title, "-anchor", "w",
                "-font", font, "-fill", INK});
    }
    header_boundaries_.emplace_back(right, c);
    x = right;
  }
  total_width_ = x;
}

void SortableTable::_draw_rows(const std::vector<std::size_t>& visible) {
  tk_.call({body_, "delete", "row"});
  drawn_first_ = drawn_last_ = 0;
  if (order_->empty()) {
    drawn_top_ = drawn_bottom_ = 0;
    return;
  }
  // The view plus one screen above and below, so small scrolls need no drawing.
  const int view_top = static_cast<int>(tk_.call_double({body_, "canvasy", 0}));
  const int view_height = std::max<int>(1, static_cast<int>(tk_.call_int({"winfo", "height", body_})));
  const int low = view_top - view_height;
  const int high = view_top + 2 * view_height;
  std::size_t first = _tops_upto(std::max(0, low));
  first = first == 0 ? 0 : first - 1;
  const tk::Obj cell_font(tk::Arg("TkDefaultFont").obj());
  const tk::Obj row_tag(tk::Arg("row").obj());
  std::size_t i = first;
  std::string text;
  std::string buffer;
  const std::vector<std::uint32_t>& order = *order_;
  int bottom = _top(first);
  for (; i < order.size() && bottom < high; ++i) {
    const std::size_t row = order[i];
    const int y = bottom;
    bottom = y + _position_height(i);
    const std::string_view fill = selected_index_ && *selected_index_ == i ? shade::TABLE_ROW_SELECTED : (i % 2 == 0 ? shade::TABLE_ROW : shade::TABLE_ROW_ALTERNATE);
    tk_.call({body_, "create", "rectangle", 0, y, total_width_, bottom, "-fill", fill, "-outline", "", "-tags",
              row_tag});
    int x = 0;
    for (const std::size_t c : visible) {
      const ColumnDefinition& column = columns_[c];
      const int right = x + column.width;
      const std::string_view raw = _cell_text(row, c, buffer);
      if (wrap_enabled_) {
        wrap_into(raw, column.width - TEXT_INSET, *cell_measure_, &text);
      } else {
        text = ellipsize(raw, column.width - TEXT_INSET, *cell_measure_);
      }
      if (!text.empty()) {
        if (column.numeric) {
          tk_.call({body_, "create", "text", right - CELL_PAD, y + 4, "-text", text, "-anchor", "ne", "-justify",
                    "right", "-font", cell_font, "-fill", shade::TABLE_TEXT, "-tags", row_tag});
        } else {
          tk_.call({body_, "create", "text", x + CELL_PAD, y + 4, "-text", text, "-anchor", "nw", "-justify",
                    "left", "-font", cell_font, "-fill", shade::TABLE_TEXT, "-tags", row_tag});
        }
      }
      tk_.call({body_, "create", "line", right, y, right, bottom, "-fill", shade::TABLE_COLUMN_LINE, "-tags", row_tag});
      x = right;
    }
    tk_.call({body_, "create", "line", 0, bottom, total_width_, bottom, "-fill", shade::TABLE_ROW_LINE, "-tags", row_tag});
  }
  drawn_first_ = first;
  drawn_last_ = i;
  drawn_top_ = _top(first);
  drawn_bottom_ = _top(i);
}

void SortableTable::_scrolled(const tk::CallArgs& args) {
  tk_.call({scrollbar_, "set", args.str(0), args.str(1)});
  if (order_->empty() || header_boundaries_.empty()) return;
  const int view_top = static_cast<int>(tk_.call_double({body_, "canvasy", 0}));
  const int view_height = static_cast<int>(tk_.call_int({"winfo", "height", body_}));
  const bool covered = (view_top >= drawn_top_ || drawn_first_ == 0) &&
                       (view_top + view_height <= drawn_bottom_ || drawn_last_ >= order_->size());
  if (!covered) _draw_rows(visible_columns());
}

// [SECTION] heading interaction

std::optional<std::size_t> SortableTable::_column_at(int x) const {
  int left = 0;
  for (const std::size_t c : visible_columns()) {
    const int right = left + columns_[c].width;
    // The left edge belongs to the column and the right edge to its neighbour, so no position hits
    // two columns.
    if (x >= left && x < right) return c;
    left = right;
  }
  return std::nullopt;
}

std::optional<std::size_t> SortableTable::_boundary_at(int x) const {
  const std::vector<std::size_t> visible = visible_columns();
  int right = 0;
  // Stops before the last column, whose right edge cannot be dragged.
  for (std::size_t i = 0; i + 1 < visible.size(); ++i) {
    right += columns_[visible[i]].width;
    // Names the column left of the edge, which is the one a drag resizes. Where zones overlap
    // between narrow columns, the leftmost edge wins.
    if (std::abs(x - right) <= BOUNDARY_ZONE) return visible[i];
  }
  return std::nullopt;
}

void SortableTable::_header_press(int x) {
  // Edges are tested first because their zone lies over the columns; otherwise taking hold of an
  // edge would sort.
  if (const auto boundary = _boundary_at(x)) {
    resize_column_ = boundary;
    resize_start_x_ = x;
    resize_start_width_ = columns_[*boundary].width;
    return;
  }
  if (const auto column = _column_at(x)) sort_by(columns_[*column].key);
}

void SortableTable::_header_drag(int x) {
  if (!resize_column_) return;
  // Reckoned from the start of the drag and not from the last step: a width of 120 taken at 300
  // becomes 150 at 330. After going below the minimum, the edge meets the pointer again on the way
  // back.
  columns_[*resize_column_].width = std::max(MIN_DRAG_WIDTH, resize_start_width_ + x - resize_start_x_);
  redraw();
}

void SortableTable::_header_release() { resize_column_.reset(); }

void SortableTable::_header_motion(int x) {
  // An empty name gives the canvas its default cursor back.
  tk_.call({header_, "configure", "-cursor", _boundary_at(x) ? "sb_h_double_arrow" : ""});
  const std::optional<std::size_t> column = _column_at(x);
  // Movement within one column neither restarts the delay nor hides a tooltip already shown.
  if (column == hover_column_) return;
  hover_column_ = column;
  tooltip_.hide();
  tooltip_after_.cancel();
  if (!column) return;
  // The column is captured by value, as it was when the delay began.
  tooltip_after_.start(TOOLTIP_DELAY_MS, [this, c = *column] {
    if (c >= columns_.size()) return;
    // The pointer may have moved during the delay, so its position is asked for only now, in
    // screen coordinates.
    const auto xy = tk_.call_obj({"winfo", "pointerxy", header_}).elements();
    if (xy.size() != 2) return;
    tooltip_.show(columns_[c].description + "\n" + HEADING_HINT, static_cast<int>(xy[0].to_int()),
                  static_cast<int>(xy[1].to_int()));
  });
}

void SortableTable::_header_leave() {
  // Forgotten so that coming back to the same column counts as a change and starts the delay anew.
  hover_column_.reset();
  tooltip_.hide();
  tooltip_after_.cancel();
}

}  // namespace linkwacht
