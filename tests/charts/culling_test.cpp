// Which members of sets, series and rows of bars a target shows: tables of a
// few shapes each, with the device cells drawn out in the case's name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "charts/plot/culling.h"

namespace linkwacht::plot::culling {
namespace {

using Indices = std::vector<std::uint32_t>;

// Opaque paints shared by the cases below. Where a case needs translucency it derives it with
// with_alpha(0.5), so coverage and colour can be varied apart.
const Color BLUE = Color::hex("#287C9E"), ORANGE = Color::hex("#D77A2A");

// The columns come by value, so a const case's vectors are copied at the call and then moved into
// the series. x and y must be equally long. The style column may stay empty: cases that leave it
// so expect their markers to share one style.
std::shared_ptr<SeriesPoints> points(std::vector<double> x, std::vector<double> y, std::vector<std::uint8_t> style = {}) {
  auto p = std::make_shared<SeriesPoints>();
  p->x = std::move(x), p->y = std::move(y), p->style = std::move(style);
  return p;
}

// Stems are horizontal and start at base 0, so x is the signed length and y picks the cell. With
// cells 1.0 high, 5.1, 5.2 and 5.3 all fall into cell 5, and of the lengths 2, 9 and 4 index 1
// stays. Left and right of the base are kept separately, because a stem to one side covers nothing
// on the other.
TEST(Culling, StemsFromOneCellKeepTheLongestOfEachSide) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
    Indices kept;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A later stem must be strictly longer to replace the kept one, so two stems of length 4 leave
  // index 0. In the row with a NaN y, index 0 has no cell to share and stays, while 9 and 4 still
  // merge into index 1, giving {0, 1}.
  const Case cases[] = {
      {"three on one cell: the longest", {2, 9, 4}, {5.1, 5.2, 5.3}, {1}},
      {"equal lengths: the first", {4, 4}, {5.1, 5.2}, {0}},
      {"one to the left of the base, one to the right", {-3, 7}, {5.1, 5.2}, {0, 1}},
      {"on different cells", {2, 9}, {5.1, 6.1}, {0, 1}},
      {"a row not a number is never merged", {2, 9, 4}, {nan, 5.2, 5.3}, {0, 1}},
      {"empty", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StemSeriesShape s{points(c.x, c.y), {}, {}, 0, BLUE, 1};
    EXPECT_EQ(visible_stems(s, DeviceTransform{}, 1.0), c.kept);
  }
}

// Markers of diameter 6 with an edge 1 wide: outer dots of radius 3.5,
// inner dots of radius 2.5; a later marker hides an earlier one's fill when
// it lies less than the edge's width below it.
TEST(Culling, MarkerDotsLeaveOutLayersUnderLaterOutlines) {
  using Batch = std::pair<bool, Indices>;  // outer dots?, markers
  // The expected batches are in drawing order. Comparing them as a list checks both which dots
  // share a path and which path is painted first.
  struct Case {
    const char* name;
    std::vector<double> x, y;
    std::vector<std::uint8_t> style;
    std::vector<Batch> batches;
  };
  // A fill of radius 2.5 lies wholly under a later outer dot of radius 3.5 while the centres are
  // at most 1 apart: 0.5 below, it reaches 3.0 and is hidden; 1.5 below, it reaches 4.0 and shows.
  // Style 2 has diameter 8, so its inner dot has radius 3.5 and hides the smaller marker's outer
  // dot as well.
  const Case cases[] = {
      {"apart: outlines in one path, fills in one", {10, 30}, {10, 10}, {}, {{true, {0, 1}}, {false, {0, 1}}}},
      {"on one spot: the first's fill is hidden, its outline joins the second's path", {10, 10}, {10, 10}, {},
       {{true, {0, 1}}, {false, {1}}}},
      {"a larger one on top: the first is hidden", {10, 10}, {10, 10}, {0, 2}, {{true, {1}}, {false, {1}}}},
      {"half an edge below: the first shows its rim only, in one path with the second's outline",
       {10, 10}, {10, 10.5}, {}, {{true, {0, 1}}, {false, {1}}}},
      {"an edge and a half below: the first's fill shows", {10, 10}, {10, 11.5}, {}, {{true, {0}}, {false, {0}}, {true, {1}}, {false, {1}}}},
      {"three stacked closely: outlines in one path, the last fill", {10, 10, 10}, {10, 10.4, 10.8}, {},
       {{true, {0, 1, 2}}, {false, {2}}}},
      {"another fill colour beneath: its own batch", {10, 10}, {10, 10.5}, {1, 0}, {{true, {0, 1}}, {false, {1}}}},
      {"two fills of different colours apart", {10, 30}, {10, 10}, {0, 1}, {{true, {0, 1}}, {false, {0}}, {false, {1}}}},
      {"a third apart from the first two joins the paths of the second", {10, 10, 30}, {10, 11.5, 10}, {},
       {{true, {0}}, {false, {0}}, {true, {1, 2}}, {false, {1, 2}}}},
      {"a third over the first's fill may not join its paths", {10, 30, 10}, {10, 10, 11.5}, {},
       {{true, {0, 1}}, {false, {0, 1}}, {true, {2}}, {false, {2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Styles 0 and 1 differ in fill but share the orange edge. Their outer dots may therefore go
    // into one path while their inner dots need a batch per colour.
    MarkerSeriesShape s{points(c.x, c.y, c.style), {}, {}, {{6, BLUE, ORANGE, 1}, {6, ORANGE, ORANGE, 1}, {8, BLUE, ORANGE, 1}}};
    // The index list normally comes from an earlier thinning step; here it names each marker, so
    // what is absent from a batch was left out by the batching itself.
    Indices kept(c.x.size());
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = static_cast<std::uint32_t>(i);
    const auto batches = marker_dot_batches(s, kept, DeviceTransform{}, PRINT_CELL);
    ASSERT_TRUE(batches);
    std::vector<Batch> got;
    for (const DotBatch& b : *batches) got.push_back({b.outer, b.markers});
    EXPECT_EQ(got, c.batches);
    // Each batch is of one paint: the style of its first marker names it.
    for (const DotBatch& b : *batches)
      for (std::uint32_t i : b.markers) {
        // The first marker's style stands for the batch's paint, not for its members' style: an
        // outer batch may mix styles 0 and 1, as their edges are equal. So only the paint that is
        // drawn is compared, edge for outer dots and fill for inner ones.
        const MarkerStyle& a = s.styles[b.style];
        const MarkerStyle& m = s.styles[s.points->style_at(i)];
        EXPECT_EQ(b.outer ? a.edge : a.fill, b.outer ? m.edge : m.fill);
      }
  }
}

// The result is optional. No value means that dots would look different and the markers have to be
// drawn as they are, which is not the same as a list without batches.
TEST(Culling, MarkerDotsOnlyWhereDotsLookLikeTheMarkers) {
  const auto series = [](MarkerStyle style) {
    return MarkerSeriesShape{points({1, 2}, {1, 2}), {}, {}, {style}};
  };
  const Indices both{0, 1};
  // A uniform scale with a shift keeps circles round, so this is the accepted form; the refusals
  // below change one condition at a time.
  EXPECT_TRUE(marker_dot_batches(series({6, BLUE, ORANGE, 1}), both, DeviceTransform::scaled(2, 5, 5), PRINT_CELL));
  // Translucent paint shows overlaps that one path would merge.
  EXPECT_FALSE(marker_dot_batches(series({6, BLUE.with_alpha(0.5), ORANGE, 1}), both, DeviceTransform{}, PRINT_CELL));
  // The edge counts as much as the fill, since the outer dots are painted in the edge's colour.
  EXPECT_FALSE(marker_dot_batches(series({6, BLUE, ORANGE.with_alpha(0.5), 1}), both, DeviceTransform{}, PRINT_CELL));
  // No edge: a filled circle alone, drawn as it is.
  EXPECT_FALSE(marker_dot_batches(series({6, BLUE, ORANGE, 0}), both, DeviceTransform{}, PRINT_CELL));
  // A round dot stays round only under a uniform scale.
  EXPECT_FALSE(marker_dot_batches(series({6, BLUE, ORANGE, 1}), both, DeviceTransform{2, 0, 0, 1, 0, 0}, PRINT_CELL));
  // A shear leaves both diagonal entries at 1 and still turns a circle into an ellipse, so
  // comparing the two scales alone would not be enough.
  EXPECT_FALSE(marker_dot_batches(series({6, BLUE, ORANGE, 1}), both, DeviceTransform{1, 0.5, 0, 1, 0, 0}, PRINT_CELL));
  // Points far off the page: drawn as they are.
  EXPECT_FALSE(marker_dot_batches(MarkerSeriesShape{points({1e9, 2}, {1, 2}), {}, {}, {{6, BLUE, ORANGE, 1}}}, both,
                                  DeviceTransform{}, PRINT_CELL));
  // Without markers there is a value holding no batches: the caller has nothing to draw and need
  // not fall back to drawing markers singly.
  const auto none = marker_dot_batches(series({6, BLUE, ORANGE, 1}), {}, DeviceTransform{}, PRINT_CELL);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// The last marker of a style wins because it is painted on top of the others in its cell. With
// styles 0, 1, 0 at x 1.1, 1.5 and 1.9, all in cell 1, index 2 replaces index 0 and index 1 stays
// for its own style.
TEST(Culling, MarkersOnOneCellKeepTheLastOfEachStyle) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
    std::vector<std::uint8_t> style;
    double cell;
    Indices kept;
  };
  const Case cases[] = {
      {"three of one style on one cell: the last", {1.1, 1.5, 1.9}, {0, 0, 0}, {}, 1.0, {2}},
      {"two styles on one cell: one each", {1.1, 1.5, 1.9}, {0, 0, 0}, {0, 1, 0}, 1.0, {1, 2}},
      {"neighbouring cells", {1.1, 2.1}, {0, 0}, {}, 1.0, {0, 1}},
      {"a finer cell tells them apart", {1.1, 1.5}, {0, 0}, {}, 0.1, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkerSeriesShape s{points(c.x, c.y, c.style), {}, {}, {MarkerStyle{6, BLUE, {}, 0}, MarkerStyle{6, ORANGE, {}, 0}}};
    EXPECT_EQ(visible_markers(s, DeviceTransform{}, c.cell), c.kept);
  }
  // The transformation decides the cells: at twice the size the two fall apart.
  MarkerSeriesShape s{points({1.1, 1.7}, {0, 0}), {}, {}, {MarkerStyle{6, BLUE, {}, 0}}};
  // Untransformed, 1.1 and 1.7 both lie in cell 1, so just the later one is left.
  EXPECT_EQ(visible_markers(s, DeviceTransform{}, 1.0), (Indices{1}));
  // Doubled, they become 2.2 and 3.4 and lie in cells 2 and 3, so both stay.
  EXPECT_EQ(visible_markers(s, DeviceTransform::scaled(2), 1.0), (Indices{0, 1}));
}

TEST(Culling, MarkerSetsOnARasterKeepTheLastOfEachStyleOnEachPixel) {
  // A marker's centre decides its pixel. From (2.2, 2.2) the point (2.8, 2.9) is still pixel (2,
  // 2), while 3.2 in either direction is the next one. Centres at x -1 or 12 have no pixel in a
  // grid of 10 columns and are not merged, even when two of them are equal.
  const PixelGrid grid{10, 10};
  const MarkerShape blue{{2.2, 2.2}, 6, BLUE, {}, 0};
  MarkerShape orange = blue;
  orange.fill = ORANGE;
  struct Case {
    const char* name;
    std::vector<MarkerShape> markers;
    Indices kept;
  };
  // Takes the marker by value, so the template it is called with keeps its own centre for the next
  // case.
  const auto at = [](MarkerShape m, double x, double y) { return m.center = {x, y}, m; };
  const Case cases[] = {
      {"same style, same pixel", {blue, at(blue, 2.8, 2.9), blue}, {2}},
      {"two styles, same pixel", {blue, orange, blue}, {1, 2}},
      {"other pixels", {blue, at(blue, 3.2, 2.2), at(blue, 2.2, 3.2)}, {0, 1, 2}},
      {"off the raster: kept, however many", {at(blue, -1, 2), at(blue, -1, 2), at(blue, 12, 2)}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto kept = markers_on_pixels(MarkerSet{c.markers}, DeviceTransform{}, grid);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, c.kept);
  }
  // More styles than a byte tells apart: every marker is drawn.
  MarkerSet many;
  // Each marker gets a diameter of its own, from 1 to 300, and so a style of its own: 300 styles
  // exceed the 256 values of a byte, and the function gives no value.
  for (int i = 0; i < 300; ++i) many.markers.push_back(MarkerShape{{2.2, 2.2}, 1.0 + i, BLUE, {}, 0});
  EXPECT_FALSE(markers_on_pixels(many, DeviceTransform{}, grid));
}

// The longest line takes the place of the first in the drawing order, so lines drawn between them
// keep their order relative to the merged one.
TEST(Culling, LinesFromOnePixelBecomeTheLongestAtTheFirstsPlace) {
  const PixelGrid grid{100, 100};
  const auto line = [](double x0, double y0, double x1, double y1) { return LineShape{{x0, y0}, {x1, y1}, BLUE, 1}; };
  struct Case {
    const char* name;
    std::vector<LineShape> lines;
    Indices path;
  };
  // In the last case the lines at index 1 and 3 both start in pixel (5, 5). Index 3 reaches x 80
  // instead of 9 and moves up to the second place, which gives {0, 3, 2}. Lines that slope or run
  // leftwards stay even when their starts share a pixel.
  const Case cases[] = {
      {"three from one pixel", {line(5.1, 5.1, 20, 5.1), line(5.5, 5.6, 60, 5.6), line(5.2, 5.2, 30, 5.2)}, {1}},
      {"from other pixels", {line(5.1, 5.1, 20, 5.1), line(5.1, 7.1, 10, 7.1)}, {0, 1}},
      {"not horizontal: drawn as it is", {line(5.1, 5.1, 20, 9), line(5.1, 5.1, 20, 9)}, {0, 1}},
      {"right to left: drawn as it is", {line(20, 5.1, 5.1, 5.1), line(20.2, 5.2, 5.1, 5.2)}, {0, 1}},
      {"merged between others", {line(1, 1, 2, 1), line(5.1, 5.1, 9, 5.1), line(1, 9, 2, 9), line(5.2, 5.2, 80, 5.2)}, {0, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LineSet set{c.lines};
    EXPECT_EQ(lines_on_pixels(set, 0, set.lines.size(), DeviceTransform{}, grid), c.path);
  }
}

// A row of bars from y 0 to 10 in data x = points.
BarRowShape bar_row(std::vector<double> x0, std::vector<double> x1, std::vector<BarStyle> styles,
                    std::vector<std::uint8_t> style = {}) {
  // The two columns pair up by index, and that order is the painting order on which the cases for
  // hidden bars depend.
  auto spans = std::make_shared<BarSpans>();
  spans->x0 = std::move(x0), spans->x1 = std::move(x1), spans->style = std::move(style);
  return BarRowShape{spans, 0, Affine{0, 1}, 0, 10, std::move(styles)};
}

TEST(Culling, BarsHiddenByLaterOpaqueBarsAreLeftOutOfVectorTargets) {
  const BarStyle solid{BLUE, std::nullopt, 0, std::nullopt, ""};
  const BarStyle glass{BLUE.with_alpha(0.5), std::nullopt, 0, std::nullopt, ""};
  // The 2 wide outline reaches past the bar's own span. A later plain bar from 1 to 8 covers this
  // one's fill but not its rim, so both have to stay.
  const BarStyle outlined{BLUE, ORANGE, 2, std::nullopt, ""};
  struct Case {
    const char* name;
    BarRowShape row;
    Indices kept;
  };
  // Only what is painted later can hide a bar: the span 2 to 5 disappears under a following 1 to
  // 8, but stays when it comes second. Two bars that overlap in part both remain.
  const Case cases[] = {
      {"under a later wider bar", bar_row({2, 1}, {5, 8}, {solid}), {1}},
      {"over an earlier one: both", bar_row({1, 2}, {8, 5}, {solid}), {0, 1}},
      {"partly covered", bar_row({2, 4}, {6, 9}, {solid}), {0, 1}},
      {"under a translucent bar", bar_row({2, 1}, {5, 8}, {glass}), {0, 1}},
      {"an outline reaching past the later bar", bar_row({1, 1}, {8, 8}, {outlined, solid}, {0, 1}), {0, 1}},
      {"empty", bar_row({}, {}, {solid}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(showing_bars(c.row, DeviceTransform{}, 0.1, std::nullopt), c.kept);
  }
  // What lies only outside the clip is never drawn.
  EXPECT_EQ(showing_bars(bar_row({20, 1}, {25, 8}, {solid}), DeviceTransform{}, 0.1, Box{0, 0, 10, 10}), (Indices{1}));
  // Rotated: every bar, in order.
  const DeviceTransform rotated{0, 1, -1, 0, 0, 0};
  // The first bar was dropped above with the same spans. After a quarter turn it stays, as the
  // test for covering is not applied there.
  EXPECT_EQ(showing_bars(bar_row({2, 1}, {5, 8}, {solid}), rotated, 0.1, std::nullopt), (Indices{0, 1}));
}

// Packs a colour into 32 bits with alpha on top and the channels premultiplied by it, rounded
// after the multiplication. For a = 0.5 the alpha byte is lround(127.5) = 128.
std::uint32_t argb(double a, const Color& c) {
  const auto level = [](double v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
  return level(a) << 24 | level(a * c.r) << 16 | level(a * c.g) << 8 | level(a * c.b);
}

TEST(Culling, ARowOfBarsCompositesToTheColoursOfItsPixels) {
  const BarStyle solid{BLUE, std::nullopt, 0, std::nullopt, ""};
  const BarStyle glass{ORANGE.with_alpha(0.5), std::nullopt, 0, std::nullopt, ""};
  // Two rows taller than the bars, which run from y 0 to 10, so an image cut to the row can be
  // told from one as high as the grid.
  const PixelGrid grid{8, 12};
  {
    SCOPED_TRACE("one bar over whole pixels and half of one");
    const auto image = composite_bar_row(bar_row({1}, {3.5}, {solid}), DeviceTransform{}, std::nullopt, grid);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->x, 0);
    EXPECT_EQ(image->y, 0);
    ASSERT_EQ(image->columns, 8u);
    ASSERT_EQ(image->rows, 10u);
    // The bar from 1 to 3.5 fills columns 1 and 2 and half of column 3, which gets the colour at
    // half alpha. The image still spans all 8 columns, with 0 where nothing is painted.
    const std::uint32_t expected[] = {0, argb(1, BLUE), argb(1, BLUE), argb(0.5, BLUE), 0, 0, 0, 0};
    for (std::size_t r = 0; r < image->rows; ++r)
      for (std::size_t c = 0; c < image->columns; ++c) EXPECT_EQ(image->argb[r * image->columns + c], expected[c]) << c << ", " << r;
  }
  {
    SCOPED_TRACE("a translucent bar over an opaque one");
    const auto image = composite_bar_row(bar_row({0, 0}, {1, 1}, {solid, glass}, {0, 1}), DeviceTransform{}, std::nullopt, grid);
    ASSERT_TRUE(image);
    // Half of the upper colour over an opaque lower one: the channels mix by halves and the result
    // is opaque again, so it is packed with alpha 1.
    const Color mixed{0.5 * ORANGE.r + 0.5 * BLUE.r, 0.5 * ORANGE.g + 0.5 * BLUE.g, 0.5 * ORANGE.b + 0.5 * BLUE.b, 1};
    EXPECT_EQ(image->argb[0], argb(1, mixed));
  }
  {
    SCOPED_TRACE("cut to a clip");
    // The clip decides the image's size and its place: x from 2 to 5 gives 3 columns, y from 4 to
    // 6 gives 2 rows.
    const auto image = composite_bar_row(bar_row({0}, {8}, {solid}), DeviceTransform{}, Box{2, 4, 5, 6}, grid);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->x, 2);
    EXPECT_EQ(image->y, 4);
    EXPECT_EQ(image->columns, 3u);
    EXPECT_EQ(image->rows, 2u);
  }
  // Below the raster: nothing to draw; rotated: drawn bar by bar.
  const auto below = composite_bar_row(bar_row({0}, {8}, {solid}), DeviceTransform::scaled(1, 0, 50), std::nullopt, grid);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->columns * below->rows, 0u);
  EXPECT_FALSE(composite_bar_row(bar_row({0}, {8}, {solid}), DeviceTransform{0, 1, -1, 0, 0, 0}, std::nullopt, grid));
}

TEST(Culling, AHatchCoversItsShareOfAnyBox) {
  // Bands 1 point wide every 6 / √2 points across: √2 / 6 of a large box.
  const double share = std::sqrt(2.0) / 6;
  struct Case {
    const char* name;
    DeviceTransform t;
    Box box;  // device units
  };
  // 2500 device units at 300 / 72 per point are again 600 points. The share must not depend on the
  // scale or on where the pattern starts.
  const Case cases[] = {
      {"points", DeviceTransform{}, {0, 0, 600, 600}},
      {"at 300 dpi", DeviceTransform::scaled(300.0 / 72), {0, 0, 2500, 2500}},
      {"shifted", DeviceTransform::scaled(2, 13.3, 7.1), {3, 5, 1203, 605}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double area = c.box.width() * c.box.height();
    // The tolerance allows for bands cut off at the box's edges, which matter less the larger the
    // box is.
    EXPECT_NEAR(hatch_area(c.t, c.box.x0, c.box.y0, c.box.x1, c.box.y1) / area, share, 0.01);
  }
  // A pixel is covered between nothing and all of it.
  for (double x = 0; x < 12; x += 0.5) {
    // At four times the size a band is 4 pixels wide, so single pixels may lie inside a band,
    // between two bands or across an edge; the half steps in x try different cuts.
    const double a = hatch_area(DeviceTransform::scaled(4), x, 0, x + 1, 1);
    EXPECT_GE(a, 0);
    EXPECT_LE(a, 1);
  }
}

}  // namespace
}  // namespace linkwacht::plot::culling
