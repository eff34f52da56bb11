// A figure of our own plotting layer: a page in inches at a dpi holding axes
// (plotting areas placed in figure coordinates) and free texts. Artists keep
// their natural coordinates (figure fractions, axes fractions or data
// values, sizes in points); `layout()` turns them into a Scene for the
// figure's current size, so a resized figure keeps its proportions while text
// sizes and line widths stay fixed in points.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "charts/plot/color.h"
#include "charts/plot/scene.h"
#include "charts/plot/text_layout.h"

namespace linkwacht::plot {

enum class Coords { figure, axes, data };

struct TextStyle {
  Font font;
  Color color;
  HAlign ha = HAlign::left;
  VAlign va = VAlign::baseline;
  double rotation = 0;
};

struct TextArtist {
  std::string text;
  double x = 0, y = 0;
  Coords coords = Coords::data;
  TextStyle style;
  std::string tag;
  // Shift right (points) after placing, e.g. to clear a marker.
  double offset_x_pt = 0;
  // Texts of the same non-zero group never overlap: in order of falling
  // priority each is shown only where it does not collide with one shown.
  int collision_group = 0;
  double priority = 0;
  // When the text is wider than the data range [x0, x1] it labels, it gets
  // an outline of this colour so that it stays legible beyond its segment.
  std::optional<std::pair<double, double>> segment;
  std::optional<Color> overflow_halo;
  // Wider than this fraction of the figure's width: broken into centred
  // lines at blanks (0: never).
  double wrap_fraction = 0;
  // The top stays below the bottom of the previous text of the same owner
  // (figure or axes, ungrouped texts only): a stack of lines never overlaps.
  bool below_previous = false;
  // A wrapped text keeps its last line where the single line would stand:
  // the extra lines go up (vertically centred texts).
  bool grow_upward = false;
  // The bottom stays above the top of the next ungrouped text of the axes.
  bool above_next = false;
  // Shifted sideways as far as needed to lie inside the figure.
  bool inside_figure = false;
  // Axes texts below the plotting area: the top stays below the x axis
  // label, and a fitted cell keeps room for the text.
  bool below_axis_label = false;
};

inline TextArtist make_text(std::string text, double x, double y, Coords coords, TextStyle style,
                            std::string tag, int collision_group = 0, double priority = 0) {
  TextArtist t;
  t.text = std::move(text);
  t.x = x, t.y = y;
  t.coords = coords;
  t.style = style;
  t.tag = std::move(tag);
  t.collision_group = collision_group;
  t.priority = priority;
  return t;
}

struct BarArtist {  // a rectangle in data coordinates
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  std::optional<Color> fill;
  std::optional<Color> edge;
  double edge_width = 0;
  std::optional<Color> hatch;
  std::string tag;
};

// A row of bars from y0 to y1 (data), one per span, drawn in span order.
struct BarSeries {
  std::shared_ptr<const BarSpans> spans;
  double y0 = 0, y1 = 1;
  std::vector<BarStyle> styles;
  std::string tag;
  bool abutting = false;  // as BarRowShape::abutting
};

struct LineArtist {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Color color;
  double width = 1;
  std::string tag;
};

struct MarkerArtist {
  double x = 0, y = 0;
  double diameter = 6.5;
  Color fill;
  Color edge;
  double edge_width = 0;
  std::string tag;
};

// A whole series of markers in one artist: point i of `points` in
// styles[its style], drawn in point order.
struct MarkerSeries {
  std::shared_ptr<const SeriesPoints> points;
  std::vector<MarkerStyle> styles;
  std::string tag;
};

// Horizontal stems from x = base to each point of a series.
struct StemSeries {
  std::shared_ptr<const SeriesPoints> points;
  double base = 0;
  Color color;
  double width = 1;
  std::string tag;
};

// A label candidate for every point of a series, in one collision group with
// the axes' grouped texts: the point's x value is its priority, and only the
// labels that find room are ever written (text_of) and placed. A label of a
// point with x above `right_above` ends at the point, others begin there,
// each `offset_pt` away from it (then two and three times that when covered).
struct LabelSeries {
  std::shared_ptr<const SeriesPoints> points;
  double dy = 0;  // data units from the point to the anchor
  std::function<std::string(std::size_t)> text_of;
  // No text of the series is narrower than this one: a slot too small for
  // it is passed over without writing the text.
  std::string narrowest_text;
  double right_above = 0;
  double offset_pt = 0;
  TextStyle style;  // its ha is ignored
  int collision_group = 1;
  std::string tag;
};

struct ImageArtist {  // cells over [x0, x1] × [y0, y1], row 0 at y0
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int columns = 0, rows = 0;
  std::vector<Color> cells;
  std::string tag;
};

struct LegendEntry {
  std::string label;
  Color fill;
  Color edge;
  double edge_width = 0.8;
  std::optional<Color> hatch;
};

struct Legend {
  std::vector<LegendEntry> entries;
  double x = 0, y = 1;  // upper left corner of the legend box, axes coordinates
  int columns = 1;
  double font_size = 10;
  Color text_color = Color::hex("#000000");
};

struct Spine {
  bool visible = true;
  Color color;
  double width = 0.8;
};

struct Axis {
  double lo = 0, hi = 1;  // view limits
  bool inverted = false;

  enum class Ticks { automatic, fixed, dates, none };
  Ticks ticks = Ticks::automatic;
  bool integer_ticks = false;                  // automatic ticks at whole numbers only
  std::vector<double> tick_positions;          // fixed ticks
  // Fixed ticks at 0, 1, ..., row_ticks - 1 without a list (with
  // tick_positions empty): a tick per row of millions of rows, of which a
  // panel shows a few dozen, costs nothing per row.
  std::size_t row_ticks = 0;
  std::vector<std::string> tick_texts;         // fixed ticks' labels
  // Without tick_texts: the label of fixed tick i, asked only for the ticks
  // that are drawn (an axis with a tick per row of a long list).
  std::function<std::string(std::size_t)> tick_text_of;
  int min_date_ticks = 5, max_date_ticks = 10; // date ticks (values are axis days)
  std::string date_format = "%d.%m.%Y";
  // Keep only every k-th tick (label, mark and grid line) with k just large
  // enough that the labels no longer overlap.
  bool thin_to_fit = false;
  // Shift labels that would stick out of the figure back inside.
  bool labels_inside_figure = false;

  Color tick_color;
  double tick_length = 3.5, tick_width = 0.8, tick_pad = 3.5;
  Font tick_font{10, false};
  Color tick_label_color;
  double tick_label_rotation = 0;

  bool grid = false;
  Color grid_color;
  double grid_width = 0.8;

  std::string label;
  Font label_font{10, false};
  Color label_color;
  double label_pad = 4;
};

struct Colorbar {
  std::function<Color(double)> colormap;  // 0..1 → colour
  double vmin = 0, vmax = 1;
  double fraction = 0.035, pad = 0.03;  // of the host's width before the bar
  Font tick_font{7, false};
  Color tick_color;
  std::string label;
  Font label_font{8, false};
  Color outline;
  // Narrow the host further so the bar's labels end at the host's old right edge.
  bool keep_labels_inside = true;
  std::string tag = "colorbar";
};

class Axes {
 public:
  Axes(double left, double bottom, double width, double height)
      : left(left), bottom(bottom), width(width), height(height) {}

  double left, bottom, width, height;  // figure coordinates
  bool frame_visible = true;           // false: no background, spines, ticks
  std::optional<Color> background;
  Spine spine_left, spine_right, spine_top, spine_bottom;
  Axis x, y;
  std::string title;
  TextStyle title_style{{10, true}, {}, HAlign::left, VAlign::baseline, 0};
  double title_pad = 10;
  std::string name;  // prefix of the tags of this axes' decorations, e.g. "monthly"

  // The region (figure coordinates) that the axes with its title, tick
  // labels and axis labels must stay in. Where they would leave it, the
  // plotting area gives way on that side; elsewhere it keeps its place.
  struct Region {
    double left = 0, bottom = 0, width = 1, height = 1;
  };
  std::optional<Region> cell;
  // The cell begins below the figure's own texts (a header).
  bool cell_below_figure_texts = false;
  double below_figure_texts_gap = 0;  // points between the figure's texts and the cell
  // Axes with the same non-zero row group share the top and bottom of their
  // plotting areas after fitting; the same for column groups and left edges.
  int row_group = 0, column_group = 0;

  std::vector<BarArtist> bars;
  std::vector<BarSeries> bar_series;  // drawn after the bars
  std::vector<LineArtist> lines;
  std::vector<MarkerArtist> markers;
  std::vector<ImageArtist> images;
  std::vector<StemSeries> stem_series;      // drawn after the lines
  std::vector<MarkerSeries> marker_series;  // drawn after the markers
  std::vector<TextArtist> texts;
  std::vector<LabelSeries> label_series;
  std::optional<Legend> legend;
  // Grouped texts also keep clear of the markers and bars (touching is
  // allowed): a text with an x offset tries twice and three times that
  // offset before it is left out.
  bool texts_avoid_shapes = false;
  std::optional<Colorbar> colorbar;

  void set_xlim(double lo, double hi) { x.lo = lo, x.hi = hi; }
  void set_ylim(double lo, double hi) { y.lo = lo, y.hi = hi; }
};

class Figure {
 public:
  Figure(double width_in, double height_in, double dpi, Color background)
      : width_in_(width_in), height_in_(height_in), dpi_(dpi), background_(background) {}

  double width_in() const { return width_in_; }
  double height_in() const { return height_in_; }
  double dpi() const { return dpi_; }
  const Color& background() const { return background_; }
  // The window fits the figure to its panel: the size in inches changes,
  // the dpi stays. Then on_resize runs.
  void set_size_inches(double width_in, double height_in);
  // Runs after every size change, before layout at the new size: a chart
  // whose texts keep their point size while the page shrinks moves its
  // artists apart here.
  std::function<void(Figure&)> on_resize;

  Axes& add_axes(double left, double bottom, double width, double height);
  TextArtist& add_text(TextArtist text);  // coords of the text: figure

  const std::vector<std::unique_ptr<Axes>>& axes() const { return axes_; }
  const std::vector<TextArtist>& texts() const { return texts_; }
  std::vector<TextArtist>& texts() { return texts_; }

  // The display list at the current size.
  Scene layout() const;

 private:
  double width_in_, height_in_, dpi_;
  Color background_;
  std::vector<std::unique_ptr<Axes>> axes_;
  std::vector<TextArtist> texts_;
};

}  // namespace linkwacht::plot
