// A figure in a panel: drawn at the panel's size at an idle moment, redrawn
// after size changes (throttled while dragging, the last size always drawn),
// and gone with the panel.
#include "gui/figure_panel.h"

#include "gui_support.h"

namespace linkwacht::testing {
namespace {

using FigurePanelTest = TkTest;

plot::Figure small_figure() {
  plot::Figure figure(4, 2, 100, plot::Color::hex("#FFFFFF"));
  plot::TextArtist title;
  title.text = "Probe";
  title.x = 0.5;
  title.y = 0.5;
  title.coords = plot::Coords::figure;
  figure.add_text(title);
  return figure;
}

TEST_F(FigurePanelTest, DrawsAtThePanelSizeAndFollowsItsChanges) {
  show_root(600, 400);
  tk->call({"frame", ".host", "-width", 400, "-height", 200});
  tk->call({"pack", ".host", "-fill", "both", "-expand", 1});
  auto panel = std::make_unique<FigurePanel>(*tk, ".host");
  panel->show(small_figure());
  EXPECT_EQ(panel->render_count(), 0);  // requested, not drawn yet
  ASSERT_TRUE(pump_until(*tk, [&] { return panel->render_count() >= 1 && !panel->draw_pending(); }));
  const std::string image = tk->call({panel->canvas(), "itemcget", tk->call({panel->canvas(), "find", "all"}), "-image"});
  EXPECT_EQ(tk->call({"image", "width", image}), tk->call({"winfo", "width", panel->canvas()}));
  EXPECT_EQ(tk->call({"image", "height", image}), tk->call({"winfo", "height", panel->canvas()}));
  EXPECT_DOUBLE_EQ(panel->figure()->width_in(), std::stod(tk->call({"winfo", "width", panel->canvas()})) / 100.0);

  // A drag: many sizes in a row. Fewer renderings than sizes, and the last size is drawn.
  const int before = panel->render_count();
  for (int width = 300; width <= 560; width += 20) {
    tk->call({"wm", "geometry", ".", std::to_string(width) + "x300"});
    tk->call({"update", "idletasks"});
    pump(*tk, 5);
  }
  ASSERT_TRUE(pump_until(*tk, [&] {
    return !panel->draw_pending() && tk->call({"image", "width", image}) == tk->call({"winfo", "width", panel->canvas()});
  }));
  EXPECT_EQ(tk->call({"winfo", "width", panel->canvas()}), "560");
  EXPECT_LT(panel->render_count() - before, 14);

  // A new figure replaces the old one; the panel's end takes its canvas and image along.
  panel->show(small_figure());
  const std::string canvas = panel->canvas();
  panel.reset();
  pump(*tk, 50);
  EXPECT_EQ(tk->call({"winfo", "exists", canvas}), "0");
  EXPECT_EQ(tk->call({"lsearch", "-exact", tk->call_obj({"image", "names"}), image}), "-1");
}

}  // namespace
}  // namespace linkwacht::testing
