// Tooltips placed through real popups on the Xvfb screen.
#include "gui/tooltip.h"

#include "gui_support.h"

namespace linkwacht::testing {
namespace {

class ToolTipTest : public TkTest {};

TEST_F(ToolTipTest, PopupStaysOnTheScreenAtEveryCorner) {
  show_root(400, 300);
  ToolTip tip(*tk, ".");
  const int sw = static_cast<int>(tk->call_obj({"winfo", "screenwidth", "."}).to_int());
  const int sh = static_cast<int>(tk->call_obj({"winfo", "screenheight", "."}).to_int());
  const std::string text = "Ein langer Hinweis, der über mehrere Wörter läuft und damit breit wird.";
  // Unshifted, the popup sits 12 right of and 18 below the pointer. At x = sw - 3 its left edge
  // would be sw + 9, and at y = sh - 3 its top would be sh + 15, both off the screen, so these
  // cases must be moved whatever the popup's size.
  const struct {
    int x, y;
    bool moved;
  } cases[] = {{100, 100, false}, {sw - 3, 100, true}, {100, sh - 3, true}, {sw - 1, sh - 1, true}};
  for (const auto& c : cases) {
    tip.show(text, c.x, c.y);
    ASSERT_TRUE(tip.window());
    const std::string path = *tip.window();
    ASSERT_TRUE(pump_until(*tk, [&] { return tk->call({"winfo", "ismapped", path}) == "1"; }, 2000));
    pump(*tk, 50);
    const int left = static_cast<int>(tk->call_obj({"winfo", "rootx", path}).to_int());
    const int top = static_cast<int>(tk->call_obj({"winfo", "rooty", path}).to_int());
    const int width = static_cast<int>(tk->call_obj({"winfo", "width", path}).to_int());
    const int height = static_cast<int>(tk->call_obj({"winfo", "height", path}).to_int());
    // A Tk window that was never laid out reports a width of 1 and would meet the screen limits
    // below without proving anything.
    EXPECT_GT(width, 100) << c.x << "," << c.y;
    EXPECT_GE(left, 0) << c.x << "," << c.y;
    EXPECT_GE(top, 0) << c.x << "," << c.y;
    EXPECT_LE(left + width, sw) << c.x << "," << c.y;
    EXPECT_LE(top + height, sh) << c.x << "," << c.y;
    if (!c.moved) {
      EXPECT_EQ(left, c.x + 12);
      EXPECT_EQ(top, c.y + 18);
    }
    // The pointer's spot stays uncovered: a popup above the pointer ends above it.
    if (c.y + 18 + height > sh) {
      // Strictly less, because top + height is the first row below the popup; equality would put
      // the popup's end directly against the pointer's row.
      EXPECT_LT(top + height, c.y);
    }
  }
  tip.hide();
}

}  // namespace
}  // namespace linkwacht::testing
