// Sorted headings drawn on the real header canvas: the title and its arrow fit.
#include "gui/table_widget.h"

#include "gui_support.h"

namespace linkwacht::testing {
namespace {

// Clicks three headings in columns forced to 72 pixels and checks the drawn text items: the arrow
// is whole, an ellipsis appears only where expected, and the text stays inside its column. The
// table is destroyed before the interpreter its widgets live in.
class TableHeadingTest : public TkTest {
 protected:
  void TearDown() override {
    table.reset();
    TkTest::TearDown();
  }
  std::unique_ptr<SortableTable> table;
};

TEST_F(TableHeadingTest, SortArrowFindsRoomBeforeTheTitleIsCut) {
  // 72 px is the narrowest a fitted column gets; "Router ▲" is wider than
  // that minus the usual margins.
  table = std::make_unique<SortableTable>(*tk, ".",
                                          std::vector<ColumnDefinition>{{"router", "Router", "", 72},
                                                                        {"ms", "Router ms", "", 72, true},
                                                                        {"long", "Eine sehr lange Überschrift", "", 72}},
                                          [](std::optional<std::size_t>) {});
  tk->call({"pack", table->path(), "-fill", "both", "-expand", 1});
  show_root(600, 300);
  table->set_rows({TableRow({{"router", "a"}, {"ms", std::int64_t{1}}, {"long", "x"}})});
  // As narrow as width fitting makes them.
  for (ColumnDefinition& column : table->columns()) column.width = 72;
  table->redraw();
  const std::string header = table->header();
  // Canvas items are listed in stacking order, so the text at an index belongs to the column at
  // that index. Ids are looked up anew on each call because a sort may redraw the header.
  auto heading = [&](std::size_t index, std::string& text) {
    std::vector<std::string> ids;
    for (const tk::Obj& id : tk->call_obj({header, "find", "all"}).elements())
      if (tk->call({header, "type", id}) == "text") ids.push_back(id.str());
    text = tk->call({header, "itemcget", ids.at(index), "-text"});
    return tk->call_obj({header, "bbox", ids.at(index)}).elements();
  };
  const struct {
    std::size_t index;
    int x;
    // Whether the title must lose characters to make room for the arrow.
    bool cut;
  } cases[] = {{0, 30, false}, {1, 100, true}, {2, 180, true}};
  for (const auto& c : cases) {
    // The first click on a new column sorts ascending, the second turns it round. Press and
    // release share one x, well away from the column edges, so neither starts a resize.
    for (int click = 0; click < 2; ++click) {
      tk->call({"event", "generate", header, "<ButtonPress-1>", "-x", c.x, "-y", 10});
      tk->call({"event", "generate", header, "<ButtonRelease-1>", "-x", c.x, "-y", 10});
      pump(*tk, 20);
      std::string text;
      const auto box = heading(c.index, text);
      const std::string arrow = click == 0 ? "\xE2\x96\xB2" : "\xE2\x96\xBC";
      // Guards the subtraction below, which would wrap round on a shorter text.
      ASSERT_GE(text.size(), arrow.size());
      EXPECT_EQ(text.substr(text.size() - arrow.size()), arrow) << text;
      EXPECT_EQ(text.find("\xE2\x80\xA6") != std::string::npos, c.cut) << text;
      ASSERT_EQ(box.size(), 4u);
      // Column 1, for example, spans 72 to 144.
      const int left = static_cast<int>(c.index) * 72, right = left + 72;
      EXPECT_GE(box[0].to_int(), left) << text;
      EXPECT_LE(box[2].to_int(), right) << text;
    }
  }
}

}  // namespace
}  // namespace linkwacht::testing
