// The display list a figure lays out into: every primitive with its final
// geometry in points (1/72 inch) from the figure's top left corner, y down.
// Renderers only draw scenes; tests inspect them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "charts/plot/color.h"

namespace linkwacht::plot {

struct Point {
  double x = 0, y = 0;
};

// x0 <= x1, y0 <= y1, y growing downward.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  double center_x() const { return (x0 + x1) / 2; }
  double center_y() const { return (y0 + y1) / 2; }
  bool intersects(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  Box united(const Box& o) const {
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  Box expanded(double d) const { return {x0 - d, y0 - d, x1 + d, y1 + d}; }
};

enum class FontFamily : std::uint8_t { sans, mono };

struct Font {
  double size_pt = 10;
  bool bold = false;
  FontFamily family = FontFamily::sans;
  friend bool operator==(const Font&, const Font&) = default;
};

struct RectShape {
  Box box;
  std::optional<Color> fill;
  std::optional<Color> edge;
  double edge_width = 0;  // points
  // Diagonal lines rising to the right ("////"), in this colour.
  std::optional<Color> hatch;
};

struct LineShape {
  Point from, to;
  Color color;
  double width = 1;  // points
};

struct MarkerShape {  // a filled circle
  Point center;
  double diameter = 6;
  Color fill;
  Color edge;
  double edge_width = 0;
};

struct TextShape {
  std::string text;
  Font font;
  Color color;
  // Where the top left corner of the unrotated text's logical box goes;
  // the text is rotated counter-clockwise by `rotation` degrees around it.
  Point origin;
  double rotation = 0;
  // The axis-aligned box the (rotated) text occupies.
  Box bounds;
  // A dark outline that keeps light letters legible on light ground.
  std::optional<Color> halo;
  double halo_width = 0;
};

struct ImageShape {  // flat cells, nearest neighbour, row 0 at the top
  Box box;
  int columns = 0, rows = 0;
  std::vector<Color> cells;  // row-major
};

// Many lines or markers of one artist kind in one item, drawn in order: a
// chart with ten thousand rows stays one compact item.
struct LineSet {
  std::vector<LineShape> lines;
};
struct MarkerSet {
  std::vector<MarkerShape> markers;
};

struct MarkerStyle {
  double diameter = 6;
  Color fill;
  Color edge;
  double edge_width = 0;
};

// The points of a series in data coordinates, shared by the artist and every
// scene laid out from it: a chart of a hundred thousand rows holds a few
// numbers a row, not an object.
struct SeriesPoints {
  std::vector<double> x;
  // Values that take few distinct whole numbers (durations in seconds shown
  // in minutes) can be held as those numbers instead, half the room of `x`:
  // point i then lies at x_of_whole[x_whole[i] - x_whole_first], the very
  // double `x` would hold, looked up instead of divided in every pass.
  std::vector<std::int32_t> x_whole;
  std::int32_t x_whole_first = 0;
  std::vector<double> x_of_whole;
  std::vector<double> y;            // empty: point i lies at y = i
  std::vector<std::uint8_t> style;  // empty: every point has style 0

  std::size_t size() const { return x_whole.empty() ? x.size() : x_whole.size(); }
  double x_at(std::size_t i) const {
    return x_whole.empty() ? x[i] : x_of_whole[static_cast<std::size_t>(x_whole[i] - x_whole_first)];
  }
  double y_at(std::size_t i) const { return y.empty() ? static_cast<double>(i) : y[i]; }
  std::uint8_t style_at(std::size_t i) const { return style.empty() ? 0 : style[i]; }
};

// A data coordinate to points: offset + scale * value.
struct Affine {
  double offset = 0, scale = 1;
  double operator()(double value) const { return offset + scale * value; }
};

// Markers of a series, point i at (to_x(x), to_y(y)) in styles[style], drawn
// in point order.
struct MarkerSeriesShape {
  std::shared_ptr<const SeriesPoints> points;
  Affine to_x, to_y;
  std::vector<MarkerStyle> styles;

  std::size_t size() const { return points ? points->size() : 0; }
  Point center(std::size_t i) const { return {to_x(points->x_at(i)), to_y(points->y_at(i))}; }
  MarkerShape at(std::size_t i) const {
    const MarkerStyle& s = styles[points->style_at(i)];
    return MarkerShape{center(i), s.diameter, s.fill, s.edge, s.edge_width};
  }
};

// Horizontal stems of a series, from base_x (points) to each point.
struct StemSeriesShape {
  std::shared_ptr<const SeriesPoints> points;
  Affine to_x, to_y;
  double base_x = 0;
  Color color;
  double width = 1;

  std::size_t size() const { return points ? points->size() : 0; }
  LineShape at(std::size_t i) const {
    const double y = to_y(points->y_at(i));
    return LineShape{{base_x, y}, {to_x(points->x_at(i)), y}, color, width};
  }
};

// The bars of one row in data x: bar i spans [x0[i], x1[i]] in its style.
struct BarSpans {
  std::vector<double> x0, x1;
  std::vector<std::uint8_t> style;  // empty: every bar has style 0

  std::size_t size() const { return x0.size(); }
  std::uint8_t style_at(std::size_t i) const { return style.empty() ? 0 : style[i]; }
};

struct BarStyle {
  std::optional<Color> fill;
  std::optional<Color> edge;
  double edge_width = 0;  // points
  std::optional<Color> hatch;
  std::string tag;  // of the bars in this style, e.g. "timeline.gap"
  // A bar narrower than this (points) has no outline: an outline wider than
  // its bar would paint the bar's neighbours in its colour, so that at ten
  // years of short periods the outlines alone decide the row's colour.
  double min_outlined_width = 0;
};

// A row of bars from y0 to y1 (points), bar i from to_x(x0 - origin) to
// to_x(x1 - origin) in styles[its style], drawn in bar order: ten years of
// monitor restarts stay one item with two numbers a bar. Dates lie far from
// zero; measured from the origin, a second keeps its width to the last digits.
struct BarRowShape {
  std::shared_ptr<const BarSpans> spans;
  double origin = 0;
  Affine to_x;
  double y0 = 0, y1 = 0;
  std::vector<BarStyle> styles;
  // The bars follow each other without overlapping (a timeline): a pixel
  // then takes each bar's fill by the share of it the bar covers, as if the
  // bars were one picture, rather than each drawn over the one before, which
  // lets the last few bars on a pixel and the paper beneath decide its colour.
  bool abutting = false;

  std::size_t size() const { return spans ? spans->size() : 0; }
  const BarStyle& style_of(std::size_t i) const { return styles[spans->style_at(i)]; }
  Box box(std::size_t i) const {
    const double a = to_x(spans->x0[i] - origin), b = to_x(spans->x1[i] - origin);
    return {std::min(a, b), y0, std::max(a, b), y1};
  }
  bool outlined(std::size_t i) const {
    const BarStyle& s = style_of(i);
    if (!s.edge || s.edge_width <= 0) return false;
    const Box b = box(i);
    return b.x1 - b.x0 >= s.min_outlined_width;
  }
  RectShape at(std::size_t i) const {
    const BarStyle& s = style_of(i);
    return outlined(i) ? RectShape{box(i), s.fill, s.edge, s.edge_width, s.hatch}
                       : RectShape{box(i), s.fill, std::nullopt, 0, s.hatch};
  }
};

// Single lines of text in one font and colour, each from the start of its
// baseline, set glyph by glyph from the font's advances (no shaping): the
// hundreds of thousands of cells of a long table. A line with a character
// the font lacks is set by Pango instead (the page flow gives such lines as
// TextShape in their place).
struct TextRunSet {
  struct Run {
    Point baseline;
    std::uint32_t begin = 0, size = 0;  // in `text`
  };
  Font font;
  Color color;
  std::string text;  // the runs' texts back to back
  std::vector<Run> runs;

  void add(Point baseline, std::string_view line) {
    runs.push_back({baseline, static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(line.size())});
    text.append(line);
  }
  std::string_view text_of(const Run& run) const { return std::string_view(text).substr(run.begin, run.size); }
};

struct Scene;

// Another scene drawn into `box` at `scale` (box points per scene point),
// on the scene's background and cut to the box: a figure on a page.
struct SubSceneShape {
  std::shared_ptr<const Scene> scene;
  Box box;
  double scale = 1;
};

using Shape = std::variant<RectShape, LineShape, MarkerShape, TextShape, ImageShape, LineSet, MarkerSet,
                           MarkerSeriesShape, StemSeriesShape, BarRowShape, TextRunSet, SubSceneShape>;

// A shape of a scene as `shapes` finds it: the scene's own, or a member of a
// series made on request. Used like a pointer.
template <class T>
class ShapeRef {
 public:
  explicit ShapeRef(const T* shape) : shape_(shape) {}
  explicit ShapeRef(T made) : made_(std::move(made)) {}
  const T* operator->() const { return shape_ ? shape_ : &*made_; }
  const T& operator*() const { return *operator->(); }

 private:
  const T* shape_ = nullptr;
  std::optional<T> made_;
};

struct SceneItem {
  // What the item shows, e.g. "monthly.bar"; tests find items by it.
  std::string tag;
  Shape shape;
  std::optional<Box> clip;
};

struct Scene {
  double width_pt = 0, height_pt = 0;
  Color background;
  std::vector<SceneItem> items;

  // Items with the given tag, in drawing order.
  std::vector<const SceneItem*> tagged(std::string_view tag) const {
    std::vector<const SceneItem*> found;
    for (const auto& item : items)
      if (item.tag == tag) found.push_back(&item);
    return found;
  }
  // Shapes of one kind with the given tag, in drawing order; lines and
  // markers include the members of sets and series (one per point), and
  // rectangles the bars of rows (found by their row's tag or their style's).
  template <class T>
  std::vector<ShapeRef<T>> shapes(std::string_view tag) const {
    std::vector<ShapeRef<T>> found;
    for (const auto& item : items) {
      if constexpr (std::is_same_v<T, RectShape>) {
        if (const auto* row = std::get_if<BarRowShape>(&item.shape)) {
          for (std::size_t i = 0; i < row->size(); ++i)
            if (item.tag == tag || row->style_of(i).tag == tag) found.emplace_back(row->at(i));
          continue;
        }
      }
      if (item.tag != tag) continue;
      if (const T* s = std::get_if<T>(&item.shape)) found.emplace_back(s);
      if constexpr (std::is_same_v<T, LineShape>) {
        if (const auto* set = std::get_if<LineSet>(&item.shape))
          for (const auto& line : set->lines) found.emplace_back(&line);
        if (const auto* series = std::get_if<StemSeriesShape>(&item.shape))
          for (std::size_t i = 0; i < series->size(); ++i) found.emplace_back(series->at(i));
      }
      if constexpr (std::is_same_v<T, MarkerShape>) {
        if (const auto* set = std::get_if<MarkerSet>(&item.shape))
          for (const auto& marker : set->markers) found.emplace_back(&marker);
        if (const auto* series = std::get_if<MarkerSeriesShape>(&item.shape))
          for (std::size_t i = 0; i < series->size(); ++i) found.emplace_back(series->at(i));
      }
    }
    return found;
  }
};

}  // namespace linkwacht::plot
