// The sortable table driven through real canvases and Tk events.
#include "gui/table_widget.h"

#include <functional>
#include <limits>
#include <map>
#include <set>

#include "foundation/text.h"
#include "gui/row_models.h"
#include "gui_support.h"

namespace linkwacht::testing {
namespace {

// Drives the sortable table in a real interpreter, through its own methods and through generated
// mouse and key events, and reads the results from its canvases, its row ranges and its selection
// callback. The fixture builds the table, shows it and collects the callback's reports. Rows
// arrive as typed values or through a model; two small models here cover typed sort values and
// texts built in the caller's buffer. Several tests recompute line counts and heights with the
// table's own wrapping and measuring, which holds the quick layout against the full one.
const std::string ELLIPSIS = "\xE2\x80\xA6";

TableRow row(std::initializer_list<std::pair<std::string, TableValue>> entries) { return TableRow(entries); }

class TableTest : public TkTest {
 protected:
  void TearDown() override {
    table.reset();  // widgets go before their interpreter
    TkTest::TearDown();
  }

  void make_table(std::vector<ColumnDefinition> columns, int width = 800, int height = 400) {
    table = std::make_unique<SortableTable>(*tk, ".", std::move(columns),
                                            [this](std::optional<std::size_t> r) { selections.push_back(r); });
    // The table is packed to fill the window, so the size given to show_root decides how much room
    // the body gets.
    tk->call({"pack", table->path(), "-fill", "both", "-expand", 1});
    show_root(width, height);
  }

  // The fields are key, title, tooltip, width and whether the column is numeric; a sixth, used
  // further down, is whether it is visible. The edges lie at x = 200 and x = 350, and the event
  // positions in the tests depend on that.
  static std::vector<ColumnDefinition> two_columns() {
    return {{"name", "Name", "Der Name", 200}, {"value", "Wert", "Der Wert", 150, true}};
  }

  // Shown texts of one column in display order.
  std::vector<std::string> shown(const std::string& key) const {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < table->row_count(); ++i) values.push_back(table->display_text(i, key));
    return values;
  }

  std::vector<std::string> canvas_texts(const std::string& canvas) {
    std::vector<std::string> texts;
    // "find all" lists items from the lowest to the highest, which is the order of drawing unless
    // items are raised or lowered. Lines and rectangles are passed over.
    for (const tk::Obj& id : tk->call_obj({canvas, "find", "all"}).elements()) {
      if (tk->call({canvas, "type", id}) == "text") texts.push_back(tk->call({canvas, "itemcget", id, "-text"}));
    }
    return texts;
  }

  // Press and release at one spot without motion make a click, not a drag. The x must stay more
  // than 5 pixels away from an inner column edge, or the press starts a resize instead of a sort.
  void press_header(int x) {
    tk->call({"event", "generate", table->header(), "<ButtonPress-1>", "-x", x, "-y", 10});
    tk->call({"event", "generate", table->header(), "<ButtonRelease-1>", "-x", x, "-y", 10});
  }

  // `rows` sorted by the column "k" up and then down show the stable order
  // of `less` over (value, input position), reversed comparison downwards.
  template <class Less>
  void expect_stable_order_both_ways(const std::vector<TableRow>& rows,
                                     const std::vector<std::pair<TableValue, int>>& values, const Less& less,
                                     const std::string& what) {
    for (const bool descending : {false, true}) {
      std::vector<std::pair<TableValue, int>> expected = values;
      if (descending)
        std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) { return less(b, a); });
      else
        std::stable_sort(expected.begin(), expected.end(), less);
      if (!table->sort_key() || *table->sort_key() != "k") table->sort_by("k");
      table->set_rows(rows);
      if (table->sort_reverse() != descending) table->sort_by("k");
      std::vector<std::string> ids;
      for (const auto& [value, position] : expected) ids.push_back(std::to_string(position));
      EXPECT_EQ(shown("id"), ids) << what << (descending ? ", down" : ", up");
    }
  }
  std::unique_ptr<SortableTable> table;
  std::vector<std::optional<std::size_t>> selections;
};

TEST_F(TableTest, NumbersSortBeforeEmptyTextsAndEqualRowsKeepInputOrderBothWays) {
  make_table({{"id", "Nr", "", 80}, {"latency", "Latenz", "", 80, true}});
  // Row b has an empty text and row e no entry at all; both have to sort as empty. Whole and
  // fractional numbers are mixed on purpose.
  table->set_rows({row({{"id", "a"}, {"latency", std::int64_t{5}}}), row({{"id", "b"}, {"latency", ""}}),
                   row({{"id", "c"}, {"latency", 3.5}}), row({{"id", "d"}, {"latency", std::int64_t{5}}}),
                   row({{"id", "e"}}), row({{"id", "f"}, {"latency", std::int64_t{10}}})});
  table->sort_by("latency");
  // The numbers come first, 3.5, 5, 5, 10, with a before d as in the input, and then the two empty
  // rows b and e.
  EXPECT_EQ(shown("id"), (std::vector<std::string>{"c", "a", "d", "f", "b", "e"}));
  table->sort_by("latency");
  EXPECT_TRUE(table->sort_reverse());
  // Not the ascending order reversed: equal rows stay in input order.
  EXPECT_EQ(shown("id"), (std::vector<std::string>{"b", "e", "f", "a", "d", "c"}));
  // New rows are shown under the same sort column and direction.
  table->set_rows({row({{"id", "x"}, {"latency", std::int64_t{1}}}), row({{"id", "y"}, {"latency", std::int64_t{2}}})});
  EXPECT_EQ(shown("id"), (std::vector<std::string>{"y", "x"}));
}

TEST_F(TableTest, NumberColumnsSortStablyInBothDirectionsWhetherOrderedAlreadyOrNot) {
  // Numbers only take a shorter way than mixed columns; equal values must
  // still keep their input order both ways, rows already in order stay, and
  // whole numbers beyond a double's precision still compare exactly.
  make_table({{"id", "Nr", "", 80}, {"n", "Zahl", "", 80, true}});
  // In the expected orders each letter names a row by its place in the values. For 1, 2, 2, 5
  // descending is "dbca": d holds 5, b and c tie at 2 and keep their order, a holds 1. The two
  // values beyond doubles round to the same double, so comparing them as doubles would find a tie
  // and give "ab" both ways.
  const struct {
    const char* what;
    std::vector<TableValue> values;  // of rows "a", "b", ... in this order
    const char* ascending;
    const char* descending;
  } cases[] = {
      {"in order", {std::int64_t{1}, std::int64_t{2}, std::int64_t{2}, std::int64_t{5}}, "abcd", "dbca"},
      {"reversed", {std::int64_t{5}, std::int64_t{2}, std::int64_t{2}, std::int64_t{1}}, "dbca", "abcd"},
      {"mixed", {2.5, std::int64_t{-3}, 2.5, std::int64_t{0}, std::int64_t{-3}}, "bedac", "acdbe"},
      {"beyond doubles", {std::int64_t{9007199254740993}, std::int64_t{9007199254740992}}, "ba", "ab"},
      {"all equal", {std::int64_t{7}, std::int64_t{7}, std::int64_t{7}}, "abc", "abc"},
  };
  const auto ids = [&] {
    std::string joined;
    for (const std::string& id : shown("id")) joined += id;
    return joined;
  };
  // Sorting before there are rows sets the column and the direction, and set_rows then applies
  // them to each case.
  table->sort_by("n");
  for (const auto& c : cases) {
    std::vector<TableRow> rows;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      rows.push_back(row({{"id", std::string(1, static_cast<char>('a' + i))}, {"n", c.values[i]}}));
    }
    table->set_rows(rows);
    // A case that began descending would swap the two expected orders, so the loop stops here if
    // the direction is off.
    ASSERT_FALSE(table->sort_reverse());
    EXPECT_EQ(ids(), c.ascending) << c.what;
    table->sort_by("n");
    EXPECT_EQ(ids(), c.descending) << c.what << ", descending";
    // Sorting again by the same column turns the direction back to ascending for the next case.
    table->sort_by("n");
  }
  // Enough rows with ties that an unstable sort would show.
  std::vector<TableRow> many;
  std::vector<std::string> up, down;
  // i * 7 % 5 runs 0, 2, 4, 1, 3 and repeats, so each of the five values falls on 60 of the 300
  // rows.
  for (int i = 0; i < 300; ++i) many.push_back(row({{"id", std::to_string(i)}, {"n", std::int64_t{i * 7 % 5}}}));
  // Collecting the rows value by value, in input order within each, is by definition a stable
  // sort. 4 - v walks the values from 4 down to 0 for the descending list.
  for (int v = 0; v < 5; ++v) {
    for (int i = 0; i < 300; ++i) {
      if (i * 7 % 5 == v) up.push_back(std::to_string(i));
      if (i * 7 % 5 == 4 - v) down.push_back(std::to_string(i));
    }
  }
  table->set_rows(many);
  EXPECT_EQ(shown("id"), up);
  table->sort_by("n");
  EXPECT_EQ(shown("id"), down);
}

// Thousands of rows whose keys differ in every 16-bit part (instants in
// microseconds, negative numbers, zeros of both signs, ties), alone and mixed
// with texts that fold alike: the order is the stable one of the comparison
// "numbers by value, then texts case-folded", reversed comparison downwards.
TEST_F(TableTest, LargeColumnsSortLikeTheStableComparisonBothWays) {
  make_table({{"id", "Nr", "", 80}, {"k", "Wert", "", 80, true}});
  const char* words[] = {"Straße", "STRASSE", "alpha", "Alpha", "", "zulu", "Émile"};
  std::uint64_t seed = 7;
  const auto next = [&seed] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
  for (const bool with_texts : {false, true}) {
    std::vector<TableRow> rows;
    std::vector<std::pair<TableValue, int>> values;  // value, input position
    for (int i = 0; i < 5000; ++i) {
      const std::uint64_t r = next() >> 20;
      TableValue value;
      switch (r % 6) {
        case 0: value = std::int64_t{1451606400000000} + static_cast<std::int64_t>(r % 300000000000); break;
        case 1: value = -static_cast<std::int64_t>(r % 70000); break;
        case 2: value = (r & 64) ? -0.0 : 0.0; break;
        case 3: value = static_cast<double>(r % 5000) / 4; break;
        case 4: value = std::int64_t{static_cast<std::int64_t>(r % 3)}; break;
        default:
          if (with_texts) value = std::string(words[r % 7]);
          else value = std::int64_t{1} << (r % 62);
      }
      rows.push_back(row({{"id", std::to_string(i)}, {"k", value}}));
      values.emplace_back(value, i);
    }
    const auto folded = [](const TableValue& v) { return casefold(std::get<std::string>(v)); };
    const auto less = [&](const std::pair<TableValue, int>& a, const std::pair<TableValue, int>& b) {
      const bool ta = std::holds_alternative<std::string>(a.first), tb = std::holds_alternative<std::string>(b.first);
      if (ta != tb) return tb;
      if (ta) return folded(a.first) < folded(b.first);
      const auto number = [](const TableValue& v) {
        return std::holds_alternative<double>(v) ? static_cast<long double>(std::get<double>(v))
                                                 : static_cast<long double>(std::get<std::int64_t>(v));
      };
      return number(a.first) < number(b.first);
    };
    expect_stable_order_both_ways(rows, values, less, with_texts ? "with texts" : "numbers only");
  }
}

// Columns of instants, durations and counts sort by 32-bit keys while every
// number is a whole multiple of one unit (a second in microseconds, or 1)
// near the first, and by 64-bit keys from the first number that is not;
// texts and the infinities of outages without start may come on either
// side of that number. Every way must give the stable comparison's order.
TEST_F(TableTest, NarrowAndWideSortKeysGiveTheComparisonsOrder) {
  make_table({{"id", "Nr", "", 80}, {"k", "Wert", "", 80, true}});
  constexpr std::int64_t second = 1'000'000, instant = 1'451'606'400 * second;
  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::int64_t span = std::int64_t{1} << 31;
  struct Case {
    const char* what;
    std::function<TableValue(int)> value;  // of row i of 3000
  };
  const Case cases[] = {
      {"whole seconds in microseconds", [&](int i) -> TableValue {
         if (i % 97 == 5) return -inf;
         return instant + (i * 7919 % 3001) * second;
       }},
      {"a microsecond off after a while",
       [&](int i) -> TableValue { return instant + (i * 7919 % 3001) * second + (i == 2500 ? 1 : 0); }},
      {"texts and infinities before the break", [&](int i) -> TableValue {
         if (i % 11 == 3) return std::string(i % 2 ? "Quelle" : "quelle");
         if (i % 13 == 4) return i % 2 ? inf : -inf;
         return instant + (i * 7919 % 3001) * second + (i == 2000 ? 999 : 0);
       }},
      {"durations from zero", [&](int i) -> TableValue { return std::int64_t{i * 7919 % 3001} - (i == 0 ? 3001 : 0); }},
      {"a million first", [&](int i) -> TableValue { return i == 0 ? std::int64_t{second} : std::int64_t{i * 37 % 101}; }},
      {"at the edges of 32 bits", [&](int i) -> TableValue {
         const std::int64_t edges[] = {0, span - 2, -(span - 2), span - 3, 5};
         return edges[i % 5];
       }},
      {"beyond 32 bits", [&](int i) -> TableValue {
         const std::int64_t far[] = {0, span - 1, -5, 7, 1 - span};
         return far[i % 5] * (i % 3 == 0 ? 1 : -1);
       }},
      {"halves", [&](int i) -> TableValue { return i % 2 ? static_cast<double>(i % 50) / 2 : static_cast<double>(i % 9); }},
  };
  const auto less = [](const std::pair<TableValue, int>& a, const std::pair<TableValue, int>& b) {
    const bool ta = std::holds_alternative<std::string>(a.first), tb = std::holds_alternative<std::string>(b.first);
    if (ta != tb) return tb;
    if (ta) return casefold(std::get<std::string>(a.first)) < casefold(std::get<std::string>(b.first));
    const auto number = [](const TableValue& v) {
      return std::holds_alternative<double>(v) ? static_cast<long double>(std::get<double>(v))
                                               : static_cast<long double>(std::get<std::int64_t>(v));
    };
    return number(a.first) < number(b.first);
  };
  for (const Case& c : cases) {
    std::vector<TableRow> rows;
    std::vector<std::pair<TableValue, int>> values;
    for (int i = 0; i < 3000; ++i) {
      rows.push_back(row({{"id", std::to_string(i)}, {"k", c.value(i)}}));
      values.emplace_back(c.value(i), i);
    }
    expect_stable_order_both_ways(rows, values, less, c.what);
  }
}

// Words and dates shown as texts; a date may sort by a typed number instead
// of its text, the way the runtime table's periods sort by their instants.
class DatedWords final : public TableModel {
 public:
  struct Row {
    std::string word, date;
    // Without a value the date sorts by its shown text.
    std::optional<std::int64_t> date_order;
  };
  explicit DatedWords(std::vector<Row> rows) : rows_(std::move(rows)) {}
  std::size_t row_count() const override { return rows_.size(); }
  std::size_t column_of(std::string_view key) const override {
    return key == "word" ? 0 : key == "date" ? 1 : NO_COLUMN;
  }
  // The views point into the stored rows, so the buffer stays unused, unlike in the model further
  // down that fills it.
  std::string_view text(std::size_t row, std::size_t column, std::string&) const override {
    return column == 0 ? rows_[row].word : rows_[row].date;
  }
  // The first field tells which of the other two counts: the number if it is true, the text if it
  // is false.
  SortValue sort_value(std::size_t row, std::size_t column, std::string& buffer) const override {
    if (column == 1 && rows_[row].date_order) return {true, static_cast<long double>(*rows_[row].date_order), {}};
    return {false, 0, text(row, column, buffer)};
  }

 private:
  std::vector<Row> rows_;
};

TEST_F(TableTest, TextsCompareCaseFoldedByCodePointAndTypedSortValuesWin) {
  make_table({{"word", "Wort", "", 120}, {"date", "Datum", "", 120}});
  table->set_model(std::make_shared<DatedWords>(std::vector<DatedWords::Row>{
      {"STRASSE", "15.12.2023", {}},
      {"Stra\xC3\x9F" "e", "02.01.2024", {}},
      {"stra\xC3\x9F" "e", "01.06.2023", {}},
      {"Apfel", "x", 1},
      {"\xC3\x84pfel", "y", {}},
      {"apfel", "z", {}}}));
  // The three spellings of "Straße" all fold to "strasse" and keep their input order, as do
  // "Apfel" and "apfel".
  table->sort_by("word");
  // Ä (U+00C4) folds to ä, which comes after every ASCII letter by code point.
  EXPECT_EQ(shown("word"), (std::vector<std::string>{"Apfel", "apfel", "STRASSE", "Stra\xC3\x9F" "e",
                                                     "stra\xC3\x9F" "e", "\xC3\x84pfel"}));
  table->sort_by("date");
  // Dates as text sort by their characters; a typed number sorts first.
  EXPECT_EQ(shown("date"), (std::vector<std::string>{"x", "01.06.2023", "02.01.2024", "15.12.2023", "y", "z"}));
}

TEST_F(TableTest, HeadingPressesToggleDirectionAndShowTheArrow) {
  make_table(two_columns());
  table->set_rows({row({{"name", "b"}, {"value", std::int64_t{1}}}), row({{"name", "a"}, {"value", std::int64_t{2}}})});
  // With edges at 200 and 350, x = 20 hits "Name", 250 hits "Wert" and 500 lies beyond both.
  press_header(20);
  EXPECT_EQ(table->sort_key(), "name");
  EXPECT_FALSE(table->sort_reverse());
  EXPECT_EQ(canvas_texts(table->header()), (std::vector<std::string>{"Name \xE2\x96\xB2", "Wert"}));
  press_header(20);
  EXPECT_TRUE(table->sort_reverse());
  EXPECT_EQ(canvas_texts(table->header())[0], "Name \xE2\x96\xBC");
  press_header(20);
  EXPECT_FALSE(table->sort_reverse());
  // Leaves "Name" descending, so the next press shows that the direction is not carried over to
  // another heading.
  press_header(20);
  press_header(250);  // another heading always starts ascending
  EXPECT_EQ(table->sort_key(), "value");
  EXPECT_FALSE(table->sort_reverse());
  EXPECT_EQ(canvas_texts(table->header()), (std::vector<std::string>{"Name", "Wert \xE2\x96\xB2"}));
  press_header(500);  // right of the last column: nothing
  EXPECT_EQ(table->sort_key(), "value");
  EXPECT_FALSE(table->sort_reverse());
}

TEST_F(TableTest, HeadingsStayInsideTheirColumnsCutBeforeTheArrow) {
  // A right-aligned heading wider than its column ran over its neighbour's.
  // Narrow columns (the least a drag leaves, and narrower than a title at
  // the start) next to numeric ones, unsorted and sorted both ways.
  make_table({{"a", "Quelldatei", "", 52},
              {"b", "Sekunden", "", 52, true},
              {"c", "Router ms", "", 60, true},
              {"d", "Dauer", "", 80, true},
              {"e", "Ursache", "", 200}});
  // Measured in the font the headings are drawn in.
  const tk::Obj first = tk->call_obj({table->header(), "find", "withtag", "all"}).elements().at(1);
  ASSERT_EQ(tk->call({table->header(), "type", first}), "text");
  tk::Font bold(*tk, tk->call_obj({table->header(), "itemcget", first, "-font"}));
  TextMeasure heading(bold);
  const auto& columns = table->columns();
  // Columns start at least as wide as their titles.
  for (const ColumnDefinition& column : columns) {
    EXPECT_GE(column.width, heading.width(column.title) + 2 * SortableTable::HEADING_PAD) << column.title;
  }
  const struct {
    const char* what;
    int width;  // of every column but the last; 0 keeps them
    std::optional<std::string> sort;
    bool reverse;
  } cases[] = {
      {"as built", 0, std::nullopt, false},  {"sorted, as built", 0, "b", false},
      {"sorted down", 0, "b", true},         {"dragged narrow", 52, std::nullopt, false},
      {"narrow and sorted", 52, "c", false}, {"narrow, sorted down", 52, "a", true},
  };
  for (const auto& c : cases) {
    if (c.width > 0) {
      for (std::size_t i = 0; i + 1 < table->columns().size(); ++i) table->columns()[i].width = c.width;
    }
    if (c.sort) {
      table->sort_by(*c.sort);
      if (table->sort_reverse() != c.reverse) table->sort_by(*c.sort);
    }
    table->redraw();
    int left = 0;
    std::size_t k = 0;
    for (const tk::Obj& id : tk->call_obj({table->header(), "find", "all"}).elements()) {
      if (tk->call({table->header(), "type", id}) != "text") continue;
      ASSERT_LT(k, table->columns().size());
      const ColumnDefinition& column = table->columns()[k++];
      const int right = left + column.width;
      const std::string text = tk->call({table->header(), "itemcget", id, "-text"});
      const auto box = tk->call_obj({table->header(), "bbox", id}).elements();
      ASSERT_EQ(box.size(), 4u);
      EXPECT_GE(box[0].to_int(), left) << c.what << ": " << text;
      EXPECT_LE(box[2].to_int(), right) << c.what << ": " << text;
      // A sort lasts until another column is sorted.
      const bool sorted = table->sort_key() == column.key;
      const std::string arrow = !sorted ? "" : table->sort_reverse() ? " \xE2\x96\xBC" : " \xE2\x96\xB2";
      // Where the margins leave too little room, they shrink and the blank
      // before the arrow becomes a thin one before the title is cut.
      const std::string thin = !sorted ? "" : table->sort_reverse() ? "\u2009\xE2\x96\xBC" : "\u2009\xE2\x96\xB2";
      if (heading.width(column.title + arrow) <= column.width - 2 * SortableTable::HEADING_TIGHT_PAD) {
        EXPECT_EQ(text, column.title + arrow) << c.what;
      } else if (heading.width(column.title + thin) <= column.width - 2 * SortableTable::HEADING_TIGHT_PAD) {
        EXPECT_EQ(text, column.title + thin) << c.what;
      } else {
        // Cut: a beginning of the title, the ellipsis, then the whole arrow.
        const std::string& arrow = thin;
        ASSERT_GE(text.size(), arrow.size()) << c.what << ": " << text;
        EXPECT_EQ(text.substr(text.size() - arrow.size()), arrow) << c.what << ": " << text;
        const std::string cut = text.substr(0, text.size() - arrow.size());
        if (!cut.empty()) {
          ASSERT_GE(cut.size(), ELLIPSIS.size()) << c.what << ": " << text;
          EXPECT_EQ(cut.substr(cut.size() - ELLIPSIS.size()), ELLIPSIS) << c.what << ": " << text;
          EXPECT_EQ(column.title.rfind(cut.substr(0, cut.size() - ELLIPSIS.size()), 0), 0u) << c.what << ": " << text;
        }
      }
      left = right;
    }
    EXPECT_EQ(k, table->columns().size()) << c.what;
  }
}

TEST_F(TableTest, BoundaryZoneIsFivePixelsEachSideAndNeverAtTheLastEdge) {
  make_table({{"a", "A", "", 100}, {"b", "B", "", 100}, {"c", "C", "", 100}});
  table->set_rows({row({{"a", "1"}})});
  enum Outcome { resize, sort, nothing };
  struct Case {
    int x;
    Outcome outcome;
  };
  // The inner edges lie at 100 and 200. 95 to 105 resizes, while 94 and 106 already sort. The last
  // edge at 300 has no such zone: 295 and 299 still sort the third column, and from 300 on there
  // is no heading.
  for (const Case c : {Case{95, resize}, Case{105, resize}, Case{100, resize}, Case{94, sort}, Case{106, sort},
                       Case{195, resize}, Case{206, sort}, Case{194, sort}, Case{295, sort}, Case{299, sort},
                       Case{300, nothing}, Case{305, nothing}}) {
    // A resize case leaves a column at 130, which would shift the edges for the next x.
    table->columns()[0].width = table->columns()[1].width = table->columns()[2].width = 100;
    table->redraw();
    const auto key_before = table->sort_key();
    const bool reverse_before = table->sort_reverse();
    tk->call({"event", "generate", table->header(), "<ButtonPress-1>", "-x", c.x, "-y", 10});
    // The pointer moves 30 pixels in each case, so a resize shows as 100 + 30 = 130, and a press
    // that sorts must leave the widths alone.
    tk->call({"event", "generate", table->header(), "<B1-Motion>", "-x", c.x + 30, "-y", 10});
    tk->call({"event", "generate", table->header(), "<ButtonRelease-1>", "-x", c.x + 30, "-y", 10});
    // Picks the column whose right edge is nearest to x, the one a drag would widen: below 150 the
    // first, below 250 the second, otherwise the last.
    const std::size_t left_of_edge = c.x < 150 ? 0 : (c.x < 250 ? 1 : 2);
    // Pressing the heading that is already sorted changes nothing but the direction, so both have
    // to be compared.
    const bool sorted = table->sort_key() != key_before || table->sort_reverse() != reverse_before;
    EXPECT_EQ(table->columns()[left_of_edge].width, c.outcome == resize ? 130 : 100) << "x = " << c.x;
    EXPECT_EQ(sorted, c.outcome == sort) << "x = " << c.x;
  }
}

TEST_F(TableTest, DraggingFarLeftStopsAtFiftyTwoPixelsAndSelectionSurvives) {
  make_table(two_columns());
  table->set_rows({row({{"name", "a"}}), row({{"name", "b"}})});
  table->_body_click(30);  // second row (rows are at least 24 pixels high)
  ASSERT_EQ(table->selected_index(), 1u);
  tk->call({"event", "generate", table->header(), "<ButtonPress-1>", "-x", 200, "-y", 10});
  tk->call({"event", "generate", table->header(), "<B1-Motion>", "-x", -400, "-y", 10});
  tk->call({"event", "generate", table->header(), "<ButtonRelease-1>", "-x", -400, "-y", 10});
  EXPECT_EQ(table->columns()[0].width, 52);
  EXPECT_EQ(detail::TableProbe::header_boundaries(*table).front().first, 52);
  EXPECT_EQ(table->selected_index(), 1u);
  // Motion after the release no longer resizes.
  tk->call({"event", "generate", table->header(), "<Motion>", "-x", 300, "-y", 10});
  EXPECT_EQ(table->columns()[0].width, 52);
}

TEST_F(TableTest, WidthFittingWithoutRowsAndWithANarrowBody) {
  std::vector<ColumnDefinition> columns = {{"a", "Ab", "", 10},
                                           {"b", "Eine lange \xC3\x9C" "berschrift", "", 10},
                                           {"hidden", "Versteckt", "", 99, false, false}};
  make_table(columns, 250, 300);  // body narrower than 324 pixels
  // The visible columns share 320 pixels by weight: 320 * 8 / 32 = 80 and 320 * 24 / 32 = 240. The
  // hidden column takes no share and keeps its 99.
  table->optimize_widths();
  // Weights: max(2 + 2, 8) = 8 and 22 code points + 2 = 24; A = 320, T = 32.
  EXPECT_EQ(table->columns()[0].width, 80);
  EXPECT_EQ(table->columns()[1].width, 240);
  EXPECT_EQ(table->columns()[2].width, 99);

  table->set_rows({row({{"a", std::string(100, 'x')}, {"b", "kurz"}})});
  tk->call({"wm", "geometry", ".", "1004x300"});
  tk->call({"update"});
  // The fitting leaves 4 pixels of the body's width unused, and the expected widths have to start
  // from the same figure.
  const int available = static_cast<int>(tk->call_int({"winfo", "width", table->body()})) - 4;
  table->optimize_widths();
  // Weights 42 (capped) and 24; the last column takes the rounding remainder.
  const int first = std::max(72, static_cast<int>(available * 42.0 / 66.0));
  EXPECT_EQ(table->columns()[0].width, first);
  EXPECT_EQ(table->columns()[1].width, available - first);
}

TEST_F(TableTest, WrappingKeepsLongWordsWholeAndWhiteSpaceValuesUnchanged) {
  make_table(two_columns());
  tk::Font font(*tk, tk::Obj(tk::Arg("TkDefaultFont").obj()));
  TextMeasure measure(font);
  const int word = measure.width("Wort");
  const int space = measure.width(" ");
  // Two words fit exactly at the limit; a third goes on a new line.
  EXPECT_EQ(SortableTable::_wrap_text("Wort Wort Wort", 2 * word + space, measure), "Wort Wort\nWort");
  // One pixel less than the pair needs moves the second word to a new line, which fixes the limit
  // as inclusive.
  EXPECT_EQ(SortableTable::_wrap_text("Wort Wort", 2 * word + space - 1, measure), "Wort\nWort");
  // A word wider than the cell stays whole on its own line.
  EXPECT_EQ(SortableTable::_wrap_text("a Donaudampfschifffahrt b", 40, measure), "a\nDonaudampfschifffahrt\nb");
  // Breaks, tabs, no-break spaces and carriage returns are not kept.
  EXPECT_EQ(SortableTable::_wrap_text("x\r\ny\tz\xC2\xA0w", 1000, measure), "x y z w");
  // A carriage return inside a word vanishes without splitting it, while the one before a line
  // break above goes with the break.
  EXPECT_EQ(SortableTable::_wrap_text("ab\rcd", 1000, measure), "abcd");
  EXPECT_EQ(SortableTable::_wrap_text(" \n\t ", 1000, measure), " \n\t ");
  EXPECT_EQ(SortableTable::_wrap_text("", 1000, measure), "");
  // A width under 20 pixels counts as 20.
  EXPECT_EQ(SortableTable::_wrap_text("i i", -50, measure), SortableTable::_wrap_text("i i", 20, measure));
}

TEST_F(TableTest, EllipsisCutsByCodePointAndCanLeaveTheEllipsisAlone) {
  make_table(two_columns());
  tk::Font font(*tk, tk::Obj(tk::Arg("TkDefaultFont").obj()));
  TextMeasure measure(font);
  const std::string text = "\xC3\x84rger \xC3\xBC" "ber Ausf\xC3\xA4lle";
  EXPECT_EQ(SortableTable::_ellipsize(text, measure.width(text), measure), text);
  // One pixel less than the full width is enough to force a cut, and the result has to stay within
  // that limit together with its ellipsis.
  const std::string cut = SortableTable::_ellipsize(text, measure.width(text) - 1, measure);
  ASSERT_GE(cut.size(), ELLIPSIS.size());
  EXPECT_EQ(cut.substr(cut.size() - ELLIPSIS.size()), ELLIPSIS);
  EXPECT_LE(measure.width(cut), measure.width(text) - 1);
  EXPECT_TRUE(text.starts_with(cut.substr(0, cut.size() - ELLIPSIS.size())));
  // Cutting goes one character at a time; with a width under 20 the limit is 20.
  std::string expected = ELLIPSIS;
  // Builds the longest run of W that still fits in 20 pixels together with the ellipsis. If not
  // even one W fits, the loop does not run and the ellipsis stands alone.
  for (std::string kept = "W"; measure.width(kept) + measure.width(ELLIPSIS) <= 20; kept += "W") expected = kept + ELLIPSIS;
  EXPECT_EQ(SortableTable::_ellipsize("WWWWWWWWWW", 0, measure), expected);
  EXPECT_EQ(SortableTable::_ellipsize("WWWWWWWWWW", -7, measure), expected);
  // Line breaks stay in a value that fits.
  EXPECT_EQ(SortableTable::_ellipsize("a\r\nb", 1000, measure), "a\r\nb");
}

TEST_F(TableTest, NarrowCellInEllipsisModeShowsTheEllipsisAlone) {
  make_table({{"a", "A", "", 14}, {"b", "B", "", 200}});
  tk::Font font(*tk, tk::Obj(tk::Arg("TkDefaultFont").obj()));
  TextMeasure measure(font);
  // Characters wider than 20 pixels minus the ellipsis's width.
  std::string wide = "WWWW";
  // A condition on the font in use: if one W fitted beside the ellipsis, the cell would rightly
  // show more than the ellipsis alone.
  ASSERT_GT(measure.width("W") + measure.width(ELLIPSIS), 20);
  table->set_rows({row({{"a", wide}, {"b", "ok"}})});
  // toggle_wrap returns the new state, so false means that the table now cuts its texts instead of
  // wrapping them.
  EXPECT_FALSE(table->toggle_wrap());
  const auto texts = canvas_texts(table->body());
  EXPECT_EQ(texts, (std::vector<std::string>{ELLIPSIS, "ok"}));
}

TEST_F(TableTest, LineCountsOfTheLayoutMatchTheDrawnText) {
  // Row heights come from a counting pass with a shortcut for plain ASCII;
  // the drawn text comes from the full wrap. Both must agree on every value.
  make_table({{"a", "A", "", 90}});
  tk::Font font(*tk, tk::Obj(tk::Arg("TkDefaultFont").obj()));
  TextMeasure measure(font);
  const std::vector<std::string> values = {"kurz", "a\tb", "a\t\t\t\t\t\t\tb", "a  b   c", "  vorn und hinten  ",
                                           "zwei\nZeilen", "\xC3\xA4 \xC3\xB6 \xC3\xBC \xC3\x9F", "x\xC2\xA0y",
                                           "WWWWWWWWWWWWWWWWWW", "ein zwei drei vier f\xC3\xBCnf sechs", "\t", " "};
  std::vector<TableRow> rows;
  for (const std::string& v : values) rows.push_back(row({{"a", v}}));
  table->set_rows(rows);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A cell's text gets the column's width less 12 pixels, so 78 of the 90.
    const std::string wrapped = SortableTable::_wrap_text(values[i], 90 - 12, measure);
    const int lines = static_cast<int>(std::count(wrapped.begin(), wrapped.end(), '\n')) + 1;
    // A row is as high as its lines at the font's line spacing plus 8 pixels, and at least 24.
    EXPECT_EQ(table->row_range(i).second - table->row_range(i).first, std::max(24, lines * font.linespace() + 8))
        << values[i];
  }
}

// Two columns whose texts are made in the caller's buffer for every call, as
// a model that formats its cells does: one address, changing contents.
class MadeTexts final : public TableModel {
 public:
  explicit MadeTexts(std::vector<std::pair<std::string, std::string>> rows) : rows_(std::move(rows)) {}
  std::size_t row_count() const override { return rows_.size(); }
  std::size_t column_of(std::string_view key) const override { return key == "a" ? 0 : key == "b" ? 1 : NO_COLUMN; }
  // The view holds only until the next call with the same buffer, so a caller that wants to
  // compare two texts has to copy the first.
  std::string_view text(std::size_t row, std::size_t column, std::string& buffer) const override {
    buffer = column == 0 ? rows_[row].first : rows_[row].second;
    return buffer;
  }
  SortValue sort_value(std::size_t row, std::size_t column, std::string& buffer) const override {
    return {false, 0, text(row, column, buffer)};
  }

 private:
  std::vector<std::pair<std::string, std::string>> rows_;
};

TEST_F(TableTest, RowHeightsEqualAFullCountOfEveryCellThroughResizesAndWrapToggles) {
  // Layout skips measuring where it can (a text seen shortly before, the form
  // of a number); every height must still be what wrapping every cell gives.
  // Neighbouring texts of one byte length but different widths or line
  // breaks, and a text coming back after others, catch a shortcut that
  // matches too loosely.
  const std::vector<std::pair<std::string, std::string>> cells = {
      {"kurz", "1"},
      {"", "22"},
      {"iiiiiiiiiiiiiiii", "11111111 11111111"},
      {"WWWWWWWWWWWWWWWW", "00000000 00000000"},
      {"\n\n", "  "},
      {"  ", "\n\n"},
      {"ein zwei drei vier fÃ¼nf sechs sieben acht neun zehn", "1"},
      {"StÃ¶rung Ã¼" "ber der AuÃ" "enleitung", "12:00:00"},
      {"æ¼¢å­ æ¼¢å­ æ¼¢å­ æ¼¢å­",
       "ï·½ ï·½ ï·½"},
      {"æ¼¢å­æ¼¢å­æ¼¢å­", "a\tb\tc\td\te\tf\tg"},
      {"kurz", "22"},
      {"15.12.2023 14:03:22", "Linkwacht Log 000001.txt"},
      {"15.12.2023 14:03:22", "Linkwacht Log 000001.txt"},
      {"WWWWWWWWWWWWWWWW", "11111111 11111111"},
      {"iiiiiiiiiiiiiiii", "00000000 00000000"},
      {"x", "\n\n"},
  };
  make_table({{"a", "A", "", 120}, {"b", "B", "", 90, true}});
  tk::Font font(*tk, tk::Obj(tk::Arg("TkDefaultFont").obj()));
  TextMeasure measure(font);
  const struct Step {
    const char* what;
    int a, b;
    bool wrap;
  } steps[] = {
      {"as built", 120, 90, true},      {"A narrower", 60, 90, true}, {"A wider", 320, 90, true},
      {"B narrower", 320, 52, true},    {"B wider", 320, 400, true},  {"both narrow", 52, 52, true},
      {"wrap off", 52, 52, false},      {"wrap on again", 52, 52, true},
      {"wrap on, A back", 120, 52, true},
  };
  // The same cells go in twice, first as stored rows and then through the model with one buffer,
  // where a text's address says nothing about its contents.
  for (const bool made : {false, true}) {
    if (made) {
      table->set_model(std::make_shared<MadeTexts>(cells));
    } else {
      std::vector<TableRow> rows;
      for (const auto& [a, b] : cells) rows.push_back(row({{"a", a}, {"b", b}}));
      table->set_rows(rows);
    }
    for (const Step& step : steps) {
      // The widths are set directly, without a drag, so they take effect with the redraw below.
      table->columns()[0].width = step.a;
      table->columns()[1].width = step.b;
      // The call toggles, so it must run only when the state differs. The last step ends with
      // wrapping on, which is also what the second round begins with.
      if (table->wrap_enabled() != step.wrap) table->toggle_wrap();
      table->redraw();
      // Each row must begin where the one before it ends, so a single wrong height shows in the
      // rows after it as well.
      int top = 0;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        // With wrapping off a row counts as one line, whatever breaks its texts contain.
        int lines = 1;
        if (step.wrap) {
          // The cell with the most lines decides the row's height, so both columns have to be
          // counted.
          for (const auto& [text, width] : {std::pair{cells[i].first, step.a}, std::pair{cells[i].second, step.b}}) {
            const std::string wrapped = SortableTable::_wrap_text(text, width - 12, measure);
            lines = std::max(lines, static_cast<int>(std::count(wrapped.begin(), wrapped.end(), '\n')) + 1);
          }
        }
        const int height = std::max(24, lines * font.linespace() + 8);
        EXPECT_EQ(table->row_range(i), (std::pair{top, top + height}))
            << step.what << (made ? ", made texts" : ", stored texts") << ", row " << i;
        top += height;
      }
      const auto region = tk->call_obj({table->body(), "cget", "-scrollregion"}).elements();
      ASSERT_EQ(region.size(), 4u);
      // The fourth number of the scroll region is its bottom. If it were less than the sum of the
      // heights, the last rows could not be scrolled into view.
      EXPECT_EQ(region[3].to_int(), top) << step.what;
    }
  }
}

// Filters of one load choose from one list of outages: the table carries
// each outage's line counts over to the next selection. Rows chosen anew,
// rows seen before in another order, and a width change in between must
// give the heights a table laying out the same rows afresh gives.
TEST_F(TableTest, LineCountsCarriedOverBetweenSelectionsOfOneListEqualAFreshLayout) {
  auto all = std::make_shared<std::vector<Outage>>();
  const char* notes[] = {"", "Startzeit fehlt im Originalprotokoll", "", "kurz",
                         "Ende abgeschnitten, weil die Datei mitten in der Zeile endet"};
  for (int i = 0; i < 40; ++i) {
    Outage o;
    o.start = DateTime{std::chrono::seconds(1700000000 + 5000 * i)};
    o.duration_seconds = i % 7 == 0 ? 40000 + i : 10 + i;
    o.cause = static_cast<Cause>(i % 3);
    o.data_note = notes[i % 5];
    all->push_back(o);
  }
  const std::shared_ptr<const std::vector<Outage>> list = all;
  std::vector<ColumnDefinition> columns = {{"Start", "Start", "", 90},      {"Dauer", "Dauer", "", 60, true},
                                           {"Ursache", "Ursache", "", 80}, {"Datenhinweis", "Hinweis", "", 120}};
  make_table(columns);
  SortableTable fresh(*tk, ".", columns);
  tk->call({"pack", fresh.path(), "-fill", "both", "-expand", 1});
  const auto selection = [&](std::vector<std::uint32_t> rows) {
    return std::make_shared<OutageTableModel>(std::make_shared<const OutageSelection>(list, std::move(rows)));
  };
  std::vector<std::uint32_t> odd, every, backwards;
  for (std::uint32_t i = 0; i < 40; ++i) {
    if (i % 2) odd.push_back(i);
    every.push_back(i);
    backwards.push_back(39 - i);
  }
  const struct Step {
    const char* what;
    std::shared_ptr<OutageTableModel> model;
    int note_width;
  } steps[] = {
      {"odd rows", selection(odd), 120},
      {"every row, half of them new", selection(every), 120},
      {"backwards", selection(backwards), 120},
      {"note column narrower", selection(odd), 70},
      {"every row again", std::make_shared<OutageTableModel>(std::make_shared<const OutageSelection>(list)), 70},
  };
  for (const Step& step : steps) {
    for (SortableTable* t : {table.get(), &fresh}) {
      t->columns()[3].width = step.note_width;
      t->set_model(step.model);
    }
    // The fresh table forgets what it counted: a model of other records in between.
    fresh.set_rows({});
    fresh.set_model(step.model);
    for (std::size_t i = 0; i < step.model->row_count(); ++i)
      EXPECT_EQ(table->row_range(i), fresh.row_range(i)) << step.what << ", row " << i;
    EXPECT_GT(table->row_range(step.model->row_count() - 1).second, 24 * static_cast<int>(step.model->row_count()))
        << step.what << ": some rows wrap";
  }
}

// After a sort of every outage, the next selections of the same list take
// their order from it: it must be the order a table sorting them afresh
// gives, ties included, both ways, and for a selection out of list order.
TEST_F(TableTest, SelectionsOfASortedListSortAsAFreshTableSortsThem) {
  auto all = std::make_shared<std::vector<Outage>>();
  for (int i = 0; i < 300; ++i) {
    Outage o;
    o.start = DateTime{std::chrono::seconds(1700000000 + 977 * ((i * 37) % 300))};
    o.duration_seconds = 10 + (i * 13) % 17;  // many ties
    o.cause = static_cast<Cause>(i % 3);
    all->push_back(o);
  }
  const std::shared_ptr<const std::vector<Outage>> list = all;
  const std::vector<ColumnDefinition> columns = {
      {"Start", "Start", "", 90}, {"Dauer", "Dauer", "", 60, true}, {"Ursache", "Ursache", "", 80}};
  make_table(columns);
  const auto model_of = [&](std::vector<std::uint32_t> rows) {
    return std::make_shared<OutageTableModel>(std::make_shared<const OutageSelection>(list, std::move(rows)));
  };
  std::vector<std::uint32_t> every, some, shuffled;
  for (std::uint32_t i = 0; i < 300; ++i) {
    every.push_back(i);
    if (i % 3 != 1) some.push_back(i);
  }
  for (std::uint32_t i = 0; i < 300; ++i) shuffled.push_back((i * 7) % 300);
  for (const char* key : {"Dauer", "Start", "Ursache"}) {
    for (const bool descending : {false, true}) {
      const std::string what = std::string(key) + (descending ? " down" : " up");
      table->set_model(model_of(every));
      while (!(table->sort_key() == key && table->sort_reverse() == descending)) table->sort_by(key);
      for (const auto& [name, rows] : {std::pair{"some", &some}, std::pair{"shuffled", &shuffled}, std::pair{"every", &every}}) {
        const auto model = model_of(*rows);
        table->set_model(model);
        SortableTable fresh(*tk, ".", columns);
        fresh.set_model(model);
        while (!(fresh.sort_key() == key && fresh.sort_reverse() == descending)) fresh.sort_by(key);
        ASSERT_EQ(table->row_count(), fresh.row_count());
        for (std::size_t i = 0; i < fresh.row_count(); ++i)
          ASSERT_EQ(table->display_text(i, "Start") + table->display_text(i, "Dauer"),
                    fresh.display_text(i, "Start") + fresh.display_text(i, "Dauer"))
              << what << ", " << name << ", row " << i;
      }
    }
  }
}

// "9:59:59" and "1:00:00" both become "0:00:00", while "10:00:00" stays different: length, signs
// and all other characters still count.
std::string digits_as_zeros(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= '0' && c <= '9') c = '0';
  }
  return out;
}

// The table counts the lines of a model's layout text in place of its shown
// text when digits are equally wide; the two may differ in their digits only.
TEST(TableModelForms, OutageAndPeriodLayoutTextsDifferFromTheShownTextsInDigitsOnly) {
  const DateTime day = make_datetime(2023, 12, 15, 14, 3, 22);
  const DateTime last_year = make_datetime(9999, 12, 31, 23, 30, 0);
  const struct {
    std::optional<DateTime> start;
    std::int64_t seconds;
    std::optional<std::int64_t> latency;
  } outage_cases[] = {
      {day, 0, {}},
      {day, 59, 3},
      {day, 3599, 12345},
      {day, 3600, -7},
      {day, 35999, 0},
      {day, 36000, 999},
      {day, 3'600'000, {}},
      {day, 100'000'000'000, 1},  // eight-digit hours, a five-digit year at the end
      {day, -5, {}},              // shown as 0:00:00, counted as seconds
      {std::nullopt, 120, 5},
      {last_year, 60, {}},        // starts in 9999, ends in 10000
      {make_datetime(10000, 1, 1), 60, {}},
      {make_datetime(0, 1, 1), 60, {}},
      {make_datetime(-1, 12, 31, 23, 59, 30), 60, {}},  // ends in year 0
  };
  auto outages = std::make_shared<std::vector<Outage>>();
  for (const auto& c : outage_cases) {
    Outage outage;
    outage.start = c.start;
    outage.duration_seconds = c.seconds;
    outage.router_latency_ms = c.latency;
    outage.router_ip = outages->size() % 3 ? "192.168.178.1" : "10.0.0.1";
    outage.source_file = std::filesystem::path(outages->size() % 2 ? "Linkwacht Log 000123.txt" : "Log 2.txt");
    outage.cause = static_cast<Cause>(outages->size() % 3);
    outage.data_note = outages->size() % 4 ? "" : outages->size() % 8 ? "Hinweis" : "Ein anderer Hinweis";
    outages->push_back(outage);
  }
  const OutageTableModel outage_model(std::shared_ptr<const std::vector<Outage>>(std::move(outages)));
  std::string shown_buffer, form_buffer;
  // Per column: the layout text each layout key stood for. One key, one text.
  std::vector<std::map<std::uint64_t, std::string>> key_texts(EXPORT_COLUMNS.size());
  for (std::size_t r = 0; r < outage_model.row_count(); ++r) {
    for (std::size_t c = 0; c < EXPORT_COLUMNS.size(); ++c) {
      const std::string shown(outage_model.text(r, c, shown_buffer));
      const std::string form(outage_model.layout_text(r, c, form_buffer));
      EXPECT_EQ(digits_as_zeros(form), digits_as_zeros(shown))
          << "outage " << r << ", " << EXPORT_COLUMNS[c] << ": " << shown;
      const std::uint64_t key = outage_model.layout_key(r, c);
      if (key == TableModel::NO_LAYOUT_KEY) continue;
      const auto [known, added] = key_texts[c].emplace(key, form);
      EXPECT_EQ(known->second, form) << "outage " << r << ", " << EXPORT_COLUMNS[c] << ": key " << key;
    }
  }
  for (std::size_t c = 0; c < EXPORT_COLUMNS.size(); ++c)
    EXPECT_GE(key_texts[c].size(), 2u) << EXPORT_COLUMNS[c] << ": the cases hold different forms under keys";

  const std::int64_t period_seconds[] = {0, 59, 60, 3599, 3600, 86399, 86400, 10 * 86400 + 5, 1000 * 86400};
  auto periods = std::make_shared<std::vector<MonitoringPeriod>>();
  for (const std::int64_t seconds : period_seconds) {
    periods->push_back({MonitoringStatus::running, day, add_seconds(day, seconds)});
  }
  periods->push_back({MonitoringStatus::gap, last_year, add_seconds(last_year, 3600)});
  periods->push_back({MonitoringStatus::gap, make_datetime(-1, 12, 31, 23, 0, 0), make_datetime(0, 1, 1, 1, 0, 0)});
  const PeriodTableModel period_model(std::shared_ptr<const std::vector<MonitoringPeriod>>(std::move(periods)));
  for (std::size_t r = 0; r < period_model.row_count(); ++r) {
    for (const char* key : {"status", "start", "end", "duration"}) {
      const std::size_t c = period_model.column_of(key);
      const std::string shown(period_model.text(r, c, shown_buffer));
      EXPECT_EQ(digits_as_zeros(period_model.layout_text(r, c, form_buffer)), digits_as_zeros(shown))
          << "period " << r << ", " << key << ": " << shown;
    }
  }
}

// Rows of different heights keep the top of every 64th display position
// only: each row's range, the scroll region and a click on the first and the
// last pixel of a row must be as if every top were kept, in any block and
// after a sort that reorders the heights.
TEST_F(TableTest, RowRangesAndClicksHoldAcrossBlocksOfRowsOfMixedHeights) {
  make_table({{"a", "A", "", 120}, {"n", "Nr", "", 80, true}}, 400, 300);
  tk::Font font(*tk, tk::Obj(tk::Arg("TkDefaultFont").obj()));
  const int one = std::max(24, font.linespace() + 8);
  TextMeasure measure(font);
  std::vector<TableRow> rows;
  std::vector<int> heights;  // by model row
  for (int i = 0; i < 300; ++i) {
    const std::string text = i % 7 == 0 ? "eins zwei drei vier fünf sechs sieben acht" : i % 5 == 0 ? "eins zwei drei vier" : "eins";
    const std::string wrapped = SortableTable::_wrap_text(text, 120 - 12, measure);
    const int lines = static_cast<int>(std::count(wrapped.begin(), wrapped.end(), '\n')) + 1;
    rows.push_back(row({{"a", text}, {"n", std::int64_t{i * 149 % 300}}}));
    heights.push_back(std::max(24, lines * font.linespace() + 8));
  }
  ASSERT_GT(heights[0], heights[5]);
  ASSERT_GT(heights[0], one);
  table->set_rows(rows);
  for (const bool sorted : {false, true}) {
    if (sorted) table->sort_by("n");
    std::vector<int> tops = {0};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::size_t model_row = sorted ? static_cast<std::size_t>(
                                                 std::find_if(rows.begin(), rows.end(), [&](const TableRow& r) {
                                                   return std::get<std::int64_t>(r[1].second) ==
                                                          static_cast<std::int64_t>(i);
                                                 }) - rows.begin())
                                           : i;
      tops.push_back(tops.back() + heights[model_row]);
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
      ASSERT_EQ(table->row_range(i), (std::pair{tops[i], tops[i + 1]})) << (sorted ? "sorted, " : "") << i;
    const auto region = tk->call_obj({table->body(), "cget", "-scrollregion"}).elements();
    ASSERT_EQ(region.size(), 4u);
    EXPECT_EQ(region[3].to_int(), tops.back());
    for (const std::size_t i : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{130},
                                std::size_t{299}}) {
      tk->call({table->body(), "yview", "moveto", static_cast<double>(tops[i]) / tops.back()});
      tk->call({"update", "idletasks"});
      const int offset = static_cast<int>(tk->call_double({table->body(), "canvasy", 0}));
      for (const int y : {tops[i], tops[i + 1] - 1}) {
        tk->call({"event", "generate", table->body(), "<Button-1>", "-x", 10, "-y", y - offset});
        ASSERT_TRUE(table->selected_index()) << i;
        EXPECT_EQ(*table->selected_index(), i) << (sorted ? "sorted, " : "") << "pixel " << y;
      }
    }
  }
}

TEST_F(TableTest, RowHeightsFollowWrappedLineCounts) {
  make_table({{"a", "A", "", 80}, {"b", "B", "", 200}});
  tk::Font font(*tk, tk::Obj(tk::Arg("TkDefaultFont").obj()));
  const int line = font.linespace();
  table->set_rows({row({{"a", "x"}}), row({{"a", "eins zwei drei vier"}, {"b", "y"}}), row({{"b", "\n\n\n"}})});
  TextMeasure measure(font);
  // 68 is the column's 80 pixels less the 12 that a cell keeps free.
  const std::string wrapped = SortableTable::_wrap_text("eins zwei drei vier", 68, measure);
  const int lines = static_cast<int>(std::count(wrapped.begin(), wrapped.end(), '\n')) + 1;
  // If the font were so narrow that the text fitted on one line, the second row would not test
  // wrapping.
  ASSERT_GT(lines, 1);
  EXPECT_EQ(table->row_range(0), (std::pair{0, std::max(24, line + 8)}));
  const int second = std::max(24, lines * line + 8);
  EXPECT_EQ(table->row_range(1).second - table->row_range(1).first, second);
  // White space only is drawn unchanged: four lines.
  EXPECT_EQ(table->row_range(2).second - table->row_range(2).first, std::max(24, 4 * line + 8));
  // With wrapping off the heights all fall back to one line, even for the row that consists of
  // line breaks.
  table->toggle_wrap();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(table->row_range(i).second - table->row_range(i).first, std::max(24, line + 8));
  }
  const auto region = tk->call_obj({table->body(), "cget", "-scrollregion"}).elements();
  ASSERT_EQ(region.size(), 4u);
  EXPECT_EQ(region[3].to_int(), 3 * std::max(24, line + 8));
}

TEST_F(TableTest, ClicksSelectRowsAndABlankClickClearsTheSelection) {
  make_table(two_columns());
  table->set_rows({row({{"name", "a"}}), row({{"name", "b"}})});
  // Building the table reported nothing; the single entry comes from set_rows.
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_FALSE(selections.back());  // set_rows reports "no row"
  const int second_top = table->row_range(1).first;
  // row_range counts from the top of the whole table and the event from the top of the window. The
  // two agree here because nothing has been scrolled.
  tk->call({"event", "generate", table->body(), "<Button-1>", "-x", 10, "-y", second_top});
  ASSERT_EQ(selections.size(), 2u);
  ASSERT_TRUE(selections.back());
  EXPECT_EQ(*selections.back(), 1u);  // the model's row "b"
  // The click also takes the keyboard focus, which the copy shortcut needs to reach the body.
  EXPECT_EQ(tk->call({"focus"}), table->body());
  tk->call({"event", "generate", table->body(), "<Button-1>", "-x", 10, "-y", second_top});
  EXPECT_EQ(selections.size(), 3u);  // clicking it again reports it again
  EXPECT_EQ(table->selected_index(), 1u);

  // Sorting clears the selection without a report.
  table->sort_by("name");
  EXPECT_FALSE(table->selected_index());
  EXPECT_EQ(selections.size(), 3u);

  // The end of a row's range no longer belongs to it, so this is the first y below the last row.
  tk->call({"event", "generate", table->body(), "<Button-1>", "-x", 10, "-y", table->row_range(1).second});
  ASSERT_EQ(selections.size(), 4u);
  EXPECT_FALSE(selections.back());
  EXPECT_FALSE(table->selected_index());
  EXPECT_FALSE(table->selected_row());
}

TEST_F(TableTest, ControlCCopiesVisibleValuesWholeAndLeavesTheClipboardWithoutSelection) {
  std::vector<ColumnDefinition> columns = {{"start", "Start", "", 60},
                                           {"secret", "Versteckt", "", 60, false, false},
                                           {"text", "Text", "", 60},
                                           {"n", "Zahl", "", 60, true}};
  make_table(columns);
  table->toggle_wrap();  // ellipsis mode: copying still takes the whole value
  table->set_rows({row({{"start", "01.02.2024 10:00:00"}, {"secret", "geheim"},
                        {"text", "ein sehr langer Text, der abgeschnitten wird"}, {"n", std::int64_t{42}}}),
                   row({{"text", "zweite"}})});
  tk->call({"clipboard", "clear"});
  // A known text on the clipboard makes it visible that copying without a selection changed
  // nothing.
  tk->call({"clipboard", "append", "--", "vorher"});
  // Key events go to the window with the focus, and -force takes it even when another application
  // holds it.
  tk->call({"focus", "-force", table->body()});
  tk->call({"event", "generate", table->body(), "<Control-c>"});
  EXPECT_EQ(tk->call({"clipboard", "get"}), "vorher");

  table->_body_click(table->row_range(0).first + 1);
  tk->call({"event", "generate", table->body(), "<Control-c>"});
  // The visible cells are joined with tabs: the hidden column is left out, and the long text is
  // copied whole although the cell shows it cut.
  EXPECT_EQ(tk->call({"clipboard", "get"}), "01.02.2024 10:00:00\tein sehr langer Text, der abgeschnitten wird\t42");
  table->_body_click(table->row_range(1).first + 1);
  // The capital letter is a key symbol of its own in Tk, as typed with Shift or Caps Lock, and
  // needs its own binding.
  tk->call({"event", "generate", table->body(), "<Control-C>"});
  // Missing values keep their place, so three visible columns always give two tabs.
  EXPECT_EQ(tk->call({"clipboard", "get"}), "\tzweite\t");
}

TEST_F(TableTest, NoVisibleColumnLeavesBothCanvasesEmpty) {
  make_table(two_columns());
  table->set_rows({row({{"name", "a"}})});
  for (auto& column : table->columns()) column.visible = false;
  table->redraw();
  EXPECT_EQ(tk->call({table->header(), "find", "all"}), "");
  EXPECT_EQ(tk->call({table->body(), "find", "all"}), "");
  // No row is drawn, so a click hits none.
  table->_body_click(5);
  EXPECT_FALSE(table->selected_index());
  ASSERT_FALSE(selections.empty());
  EXPECT_FALSE(selections.back());
  table->optimize_widths();  // nothing to fit
  // With no visible column there is nothing to share out, and the width stays as it was set.
  EXPECT_EQ(table->columns()[0].width, 200);
}

TEST_F(TableTest, HeadingTooltipAppearsAfterHalfASecondAndFollowsTheColumn) {
  make_table(two_columns());
  const auto entered = std::chrono::steady_clock::now();
  tk->call({"event", "generate", table->header(), "<Motion>", "-warp", 1, "-x", 30, "-y", 12});
  pump(*tk, 300);
  // Only a check made before the delay ran out can tell "not yet" (a busy
  // machine may stall the test longer).
  if (std::chrono::steady_clock::now() - entered < std::chrono::milliseconds(480)) {
    EXPECT_FALSE(table->tooltip().window());
  }
  ASSERT_TRUE(pump_until(*tk, [&] { return table->tooltip().window().has_value(); }, 2000));
  const std::string tip = *table->tooltip().window();
  EXPECT_EQ(tk->call({tip + ".text", "cget", "-text"}),
            "Der Name\nKlicken: sortieren. Spaltengrenze ziehen: Breite \xC3\xA4ndern.");
  // Moving within the same column keeps it; a press does not hide it.
  tk->call({"event", "generate", table->header(), "<Motion>", "-x", 60, "-y", 12});
  tk->call({"event", "generate", table->header(), "<ButtonPress-1>", "-x", 60, "-y", 12});
  tk->call({"event", "generate", table->header(), "<ButtonRelease-1>", "-x", 60, "-y", 12});
  EXPECT_EQ(table->tooltip().window(), tip);
  // Another column: hidden at once, the new one comes after the delay.
  tk->call({"event", "generate", table->header(), "<Motion>", "-x", 260, "-y", 12});
  EXPECT_FALSE(table->tooltip().window());
  ASSERT_TRUE(pump_until(*tk, [&] { return table->tooltip().window().has_value(); }, 2000));
  EXPECT_EQ(tk->call({*table->tooltip().window() + ".text", "cget", "-text"}).substr(0, 8), "Der Wert");
  tk->call({"event", "generate", table->header(), "<Leave>"});
  EXPECT_FALSE(table->tooltip().window());
  EXPECT_FALSE(detail::TableProbe::hover_column(*table));
}

TEST_F(TableTest, CursorShowsTheResizeArrowOnlyInTheBoundaryZone) {
  make_table(two_columns());
  // The edge lies at 200: 196 is 4 pixels away and within the zone, 190 is 10 away and outside it.
  tk->call({"event", "generate", table->header(), "<Motion>", "-x", 196, "-y", 12});
  EXPECT_EQ(tk->call({table->header(), "cget", "-cursor"}), "sb_h_double_arrow");
  tk->call({"event", "generate", table->header(), "<Motion>", "-x", 190, "-y", 12});
  EXPECT_EQ(tk->call({table->header(), "cget", "-cursor"}), "");
}

TEST_F(TableTest, OnlyRowsNearTheViewAreDrawnAndScrollingDrawsMore) {
  make_table(two_columns(), 600, 300);
  std::vector<TableRow> rows;
  for (int i = 0; i < 5000; ++i) rows.push_back(row({{"name", "Zeile " + std::to_string(i)}, {"value", std::int64_t{i}}}));
  table->set_rows(std::move(rows));
  const auto [first, last] = detail::TableProbe::drawn_rows(*table);
  EXPECT_EQ(first, 0u);
  EXPECT_LT(last, 100u);
  const int total = table->row_range(4999).second;
  const auto region = tk->call_obj({table->body(), "cget", "-scrollregion"}).elements();
  EXPECT_EQ(region[3].to_int(), total);

  tk->call({table->body(), "yview", "moveto", 0.5});
  tk->call({"update"});
  const auto [first2, last2] = detail::TableProbe::drawn_rows(*table);
  EXPECT_GT(first2, 2000u);
  EXPECT_LT(last2, 3000u);
  const auto texts = canvas_texts(table->body());
  const int view_top = static_cast<int>(tk->call_double({table->body(), "canvasy", 0}));
  // The row at the top of the view is drawn and a click there selects it.
  std::size_t at_top = 0;
  while (table->row_range(at_top).second <= view_top + 5) ++at_top;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Zeile " + std::to_string(at_top)), texts.end());
  table->_body_click(5);
  EXPECT_EQ(table->selected_index(), at_top);
}

TEST_F(TableTest, TextMeasureAgreesWithTk) {
  tk::Font font(*tk, tk::Obj(tk::Arg("TkDefaultFont").obj()));
  TextMeasure measure(font);
  // The samples hold pairs such as "AV" and "WA" that fonts may move closer, and "ffi" that may
  // become one glyph; there the sum of single character widths can differ from the width of the
  // whole text.
  for (const std::string text : {"Linkwacht Monitor", "Ausf\xC3\xA4lle \xC3\x9C" "bersicht", "AVAWATov 1:00:45",
                                 "192.168.178.1", "Stra\xC3\x9F" "e \xE2\x80\x93 \xE2\x80\xA6", "ffi fl WiFi"}) {
    EXPECT_EQ(measure.width(text), font.width(text)) << text;
  }
}

}  // namespace
}  // namespace linkwacht::testing
