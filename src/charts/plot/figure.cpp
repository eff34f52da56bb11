// [SECTION] coordinates  [SECTION] ticks  [SECTION] axes layout
// [SECTION] colour bar   [SECTION] legend [SECTION] figure
#include "charts/plot/figure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "charts/plot/date_ticks.h"
#include "charts/plot/ticks.h"

namespace linkwacht::plot {

namespace {

// [SECTION] coordinates ------------------------------------------------------

double span_of(const Axis& axis) {
  // An axis whose limits are equal counts as one unit long, so px and py do not divide by zero;
  // the value at the limit then lands on the start of the axis.
  const double span = axis.hi - axis.lo;
  return span == 0 ? 1.0 : span;
}

// Maps data values to page points. Page y grows downwards, so py measures up from the lower edge
// y1. The axes are held by pointer and must outlive the transform.
struct Transform {
  Box box;
  const Axis* x;
  const Axis* y;

  // On an axis from 0 to 10 in a box from 100 to 300, the value 4 gives t = 0.4 and lands at 180,
  // or at 220 when the axis is inverted.
  double px(double value) const {
    double t = (value - x->lo) / span_of(*x);
    if (x->inverted) t = 1 - t;
    return box.x0 + t * box.width();
  }
  double py(double value) const {
    double t = (value - y->lo) / span_of(*y);
    if (y->inverted) t = 1 - t;
    return box.y1 - t * box.height();
  }
  Point axes_point(double ax, double ay) const {
    return {box.x0 + ax * box.width(), box.y1 - ay * box.height()};
  }
  // The same as px and py, as offset and scale for a whole series.
  Affine x_affine() const {
    // An inverted axis has a negative scale. With limits 0 to 10 and a box from 100 to 300 the
    // offset is 300 and the scale -20, so 4 maps to 220 as in px.
    const double scale = box.width() / span_of(*x) * (x->inverted ? -1 : 1);
    return {px(0.0) , scale};
  }
  Affine y_affine() const {
    const double scale = -box.height() / span_of(*y) * (y->inverted ? -1 : 1);
    return {py(0.0), scale};
  }
  Box data_box(double x0, double x1, double y0, double y1) const {
    // Inverted axes and swapped limits reverse the corners, so they are sorted into a box with x0
    // <= x1 and y0 <= y1.
    const double a = px(x0), b = px(x1), c = py(y0), d = py(y1);
    return {std::min(a, b), std::min(c, d), std::max(a, b), std::max(c, d)};
  }
};

// Appends to the scene, so items stand in the order of the calls. layout_axes relies on this when
// it comes back to texts by their index.
struct Emitter {
  Scene& scene;
  void add(std::string tag, Shape shape, std::optional<Box> clip = std::nullopt) {
    scene.items.push_back(SceneItem{std::move(tag), std::move(shape), clip});
  }
};

// [SECTION] ticks -------------------------------------------------------------

struct TickSet {
  std::vector<double> positions;
  std::vector<std::string> labels;
  // Labels still to be asked for: the fixed tick index of each position.
  std::vector<std::size_t> pending;
  const Axis* source = nullptr;
  // Ticks at the whole rows [row_begin, row_end) not yet listed (Axis::row_ticks).
  std::size_t row_begin = 0, row_end = 0;
  bool rows = false;

  std::size_t count() const { return rows ? row_end - row_begin : positions.size(); }
  // Lists every k-th of the rows as a fixed tick would be.
  void list_rows(std::size_t k) {
    if (!rows) return;
    rows = false;
    const bool lazy = source != nullptr;
    for (std::size_t i = row_begin; i < row_end; i += k) {
      positions.push_back(static_cast<double>(i));
      if (lazy)
        pending.push_back(i);
      else
        labels.emplace_back();
    }
  }

  // Does nothing without a source, so thin_ticks may call it before measuring and again at its end
  // without asking for the texts twice.
  void make_labels() {
    if (!source) return;
    labels.clear();
    labels.reserve(pending.size());
    for (std::size_t i : pending) labels.push_back(source->tick_text_of(i));
    pending.clear();
    source = nullptr;
  }
};

TickSet compute_ticks(const Axis& axis, double length_pt, bool horizontal) {
  TickSet ticks;
  const double lo = std::min(axis.lo, axis.hi), hi = std::max(axis.lo, axis.hi);
  const double tolerance = (hi - lo) * 1e-9;
  switch (axis.ticks) {
    case Axis::Ticks::none: break;
    case Axis::Ticks::automatic: {
      const double per_label = axis.tick_font.size_pt * (horizontal ? 3.0 : 2.0);
      int intervals = std::clamp(static_cast<int>(std::floor(length_pt / per_label)), 1, 9);
      // A short axis still gets three labelled ticks where their labels fit
      // (a scale of "0" alone reads nothing): more intervals than one label
      // a font size apart would give, as long as the labels keep apart.
      if (!horizontal) {
        // Digits have no descenders: their boxes may share a point of leading.
        const double needed = measure_text("0", axis.tick_font).height - 1.0;
        for (int more = intervals + 1; more <= 9; ++more) {
          const auto in_range = nice_ticks(lo, hi, intervals, axis.integer_ticks);
          if (in_range.size() >= 3) break;
          const auto denser = nice_ticks(lo, hi, more, axis.integer_ticks);
          if (denser.size() < 2) continue;
          const double spacing = (denser[1] - denser[0]) / std::max(hi - lo, 1e-300) * length_pt;
          if (spacing < needed) break;
          intervals = more;
        }
      }
      for (;; --intervals) {
        ticks.positions = nice_ticks(lo, hi, intervals, axis.integer_ticks);
        ticks.labels = tick_labels(ticks.positions);
        if (!horizontal || intervals == 1 || ticks.positions.size() < 2) break;
        // Wide numbers ("100000") on a short axis: fewer ticks rather than
        // labels that touch or drop out one by one.
        const double spacing = (ticks.positions[1] - ticks.positions[0]) / std::max(hi - lo, 1e-300) * length_pt;
        double widest = 0;
        for (const std::string& label : ticks.labels) widest = std::max(widest, approximate_width(label, axis.tick_font));
        if (widest + axis.tick_font.size_pt * 0.5 <= spacing) break;
      }
      break;
    }
    case Axis::Ticks::fixed: {
      const bool lazy = axis.tick_texts.empty() && axis.tick_text_of;
      if (lazy) ticks.source = &axis;
      if (axis.tick_positions.empty() && axis.row_ticks > 0) {
        // The rows i with lo - tolerance <= i <= hi + tolerance.
        const double first = std::max(0.0, std::ceil(lo - tolerance));
        const double last = std::min(static_cast<double>(axis.row_ticks - 1), std::floor(hi + tolerance));
        ticks.rows = true;
        if (first <= last) {
          ticks.row_begin = static_cast<std::size_t>(first);
          ticks.row_end = static_cast<std::size_t>(last) + 1;
        }
        if (!lazy) {  // labels would come from tick_texts, which rows do not use
          ticks.list_rows(1);
          for (std::size_t j = 0; j < ticks.positions.size(); ++j) {
            const std::size_t i = static_cast<std::size_t>(ticks.positions[j]);
            ticks.labels[j] = i < axis.tick_texts.size() ? axis.tick_texts[i] : std::string();
          }
        }
        break;
      }
      for (std::size_t i = 0; i < axis.tick_positions.size(); ++i) {
        const double p = axis.tick_positions[i];
        if (p < lo - tolerance || p > hi + tolerance) continue;
        ticks.positions.push_back(p);
        if (lazy)
          ticks.pending.push_back(i);
        else
          ticks.labels.push_back(i < axis.tick_texts.size() ? axis.tick_texts[i] : std::string());
      }
      break;
    }
    case Axis::Ticks::dates:
      for (Time t : date_ticks(from_axis_days(lo), from_axis_days(hi), axis.min_date_ticks,
                                   axis.max_date_ticks)) {
        ticks.positions.push_back(to_axis_days(t));
        ticks.labels.push_back(format_datetime(t, axis.date_format));
      }
      break;
  }
  return ticks;
}

// Every k-th tick, k just large enough that neighbouring labels keep apart;
// then the kept ticks' labels are made.
void thin_ticks(TickSet& ticks, const Axis& axis, double length_pt, bool horizontal) {
  if (!axis.thin_to_fit || ticks.count() < 2) {
    ticks.list_rows(1);
    return ticks.make_labels();
  }
  if (horizontal) {
    ticks.list_rows(1);
    ticks.make_labels();  // their widths decide
  }
  const double span = std::max(std::fabs(axis.hi - axis.lo), 1e-300);
  double spacing = 1e300;
  if (ticks.rows)  // whole rows lie 1 apart
    spacing = 1.0 / span * length_pt;
  for (std::size_t i = 1; i < ticks.positions.size(); ++i)
    spacing = std::min(spacing, std::fabs(ticks.positions[i] - ticks.positions[i - 1]) / span * length_pt);
  double needed = 0;
  if (horizontal) {
    for (const auto& label : ticks.labels) needed = std::max(needed, approximate_width(label, axis.tick_font));
    needed += axis.tick_font.size_pt * 0.5;
  } else {
    // Labels without descenders ("Mo", "02.01.23") may share a point of
    // their boxes' leading; the seven weekdays then fit a low heat map.
    // Labels made on demand share one format: the first stands for all.
    bool descends = false;
    if (!ticks.source)
      for (const std::string& label : ticks.labels)
        descends = descends || label.find_first_of("gjpqyQ,;()") != std::string::npos;
    else if (ticks.rows && ticks.row_begin < ticks.row_end && axis.tick_text_of)
      descends = axis.tick_text_of(ticks.row_begin).find_first_of("gjpqyQ,;()") != std::string::npos;
    else if (!ticks.pending.empty() && axis.tick_text_of)
      descends = axis.tick_text_of(ticks.pending.front()).find_first_of("gjpqyQ,;()") != std::string::npos;
    needed = measure_text("0", axis.tick_font).height + (descends ? 0.5 : -1.0);
  }
  if (spacing <= 0) spacing = 1e-9;
  const std::size_t k = static_cast<std::size_t>(std::ceil(needed / spacing - 1e-9));
  if (ticks.rows) {
    ticks.list_rows(std::max<std::size_t>(k, 1));
    return ticks.make_labels();
  }
  if (k <= 1) return ticks.make_labels();
  TickSet kept;
  kept.source = ticks.source;
  for (std::size_t i = 0; i < ticks.positions.size(); i += k) {
    kept.positions.push_back(ticks.positions[i]);
    if (ticks.source)
      kept.pending.push_back(ticks.pending[i]);
    else
      kept.labels.push_back(ticks.labels[i]);
  }
  ticks = std::move(kept);
  ticks.make_labels();
}

// Shifts the text in from the right, left and bottom edges. Origin and bounds must move by the
// same amount, because later steps test the bounds while the origin places the text.
void keep_inside(TextShape& text, double width_pt, double height_pt) {
  constexpr double MARGIN = 2.0;
  double dx = 0;
  if (text.bounds.x1 > width_pt - MARGIN) dx = width_pt - MARGIN - text.bounds.x1;
  // Tested after the right edge and with its shift included, so a text wider than the page keeps
  // its beginning visible.
  if (text.bounds.x0 + dx < MARGIN) dx = MARGIN - text.bounds.x0;
  double dy = 0;
  if (text.bounds.y1 > height_pt - MARGIN) dy = height_pt - MARGIN - text.bounds.y1;
  text.origin.x += dx, text.origin.y += dy;
  text.bounds = {text.bounds.x0 + dx, text.bounds.y0 + dy, text.bounds.x1 + dx, text.bounds.y1 + dy};
}

// Greedy line breaks at blanks so that no line is wider than `max_width`
// (a single word wider than that keeps its own line).
std::string wrap_text(const std::string& text, const Font& font, double max_width) {
  if (max_width <= 0 || measure_text(text, font).width <= max_width) return text;
  std::string out, line;
  std::size_t pos = 0;
  // Blanks are the sole break points: a newline already in the text stays inside its word. A full
  // line is put out when the next word no longer fits, and the last line follows after the loop.
  while (pos <= text.size()) {
    std::size_t blank = text.find(' ', pos);
    if (blank == std::string::npos) blank = text.size();
    const std::string word = text.substr(pos, blank - pos);
    const std::string candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && measure_text(candidate, font).width > max_width) {
      out += (out.empty() ? "" : "\n") + line;
      line = word;
    } else {
      line = candidate;
    }
    pos = blank + 1;
  }
  if (!line.empty()) out += (out.empty() ? "" : "\n") + line;
  return out;
}

// An ungrouped text at its anchor, wrapped and stacked as it asks.
TextShape place_artist(const TextArtist& t, Point anchor, double page_width, std::optional<double>& previous_bottom) {
  const std::string text = t.wrap_fraction > 0 ? wrap_text(t.text, t.style.font, t.wrap_fraction * page_width) : t.text;
  TextShape shape = place_text(text, t.style.font, t.style.color, anchor, t.style.ha, t.style.va, t.style.rotation);
  // For a vertically centred text this keeps the lower edge where a single line would have it: two
  // lines of 12 points move up by (24 - 12) / 2 = 6.
  if (t.grow_upward && text != t.text) {
    const double single = measure_text("0", t.style.font).height;
    const double dy = (shape.bounds.height() - single) / 2;
    shape.origin.y -= dy;
    shape.bounds.y0 -= dy, shape.bounds.y1 -= dy;
  }
  // Pushes the text down to the end of the one placed before it, and just where they would
  // overlap. The bottom is recorded for every text, including those that do not ask to be stacked.
  if (t.below_previous && previous_bottom && shape.bounds.y0 < *previous_bottom) {
    const double dy = *previous_bottom - shape.bounds.y0;
    shape.origin.y += dy;
    shape.bounds.y0 += dy, shape.bounds.y1 += dy;
  }
  previous_bottom = shape.bounds.y1;
  return shape;
}

// [SECTION] axes layout --------------------------------------------------------

constexpr double BELOW_LABEL_GAP = 3.0;  // points between an axis label and a text kept below it

struct Page {
  double width_pt, height_pt;
};

// Which points of a region are covered, at one-point resolution.
class Occupancy {
 public:
  // The grid starts at whole points and is stored row by row. It has at least one row and one
  // column, so the index limits stay valid for an empty region.
  explicit Occupancy(const Box& region)
      : x0_(std::floor(region.x0)), y0_(std::floor(region.y0)),
        columns_(std::max(1, static_cast<int>(std::ceil(region.x1 - x0_)))),
        rows_(std::max(1, static_cast<int>(std::ceil(region.y1 - y0_)))),
        cells_(static_cast<std::size_t>(columns_) * rows_, 0) {}

  void mark(const Box& b) {
    const auto [c0, r0, c1, r1] = cells_of(b);
    for (int r = r0; r <= r1; ++r)
      std::fill(cells_.begin() + index(c0, r), cells_.begin() + index(c1, r) + 1, 1);
    sums_.clear();
  }
  // Markers of a long series, each box of half-width r around a centre:
  // boxes that cover the same cells as one marked before are skipped.
  void mark_markers(const MarkerSeriesShape& series) {
    std::vector<std::uint8_t> done(cells_.size(), 0);
    for (std::size_t i = 0; i < series.size(); ++i) {
      const MarkerStyle& style = series.styles[series.points->style_at(i)];
      const double r = style.diameter / 2 - 0.5;
      const Point c = series.center(i);
      const Box b{c.x - r, c.y - r, c.x + r, c.y + r};
      const auto [c0, r0, c1, r1] = cells_of(b);
      if (c1 < c0 || r1 < r0) continue;
      // A box is known by its first cell and whether it is one cell wider or
      // higher than the narrowest box of that size.
      const int base = static_cast<int>(std::floor(2 * r));
      const unsigned bit = 1u << (((c1 - c0) > base ? 1 : 0) + ((r1 - r0) > base ? 2 : 0));
      std::uint8_t& seen = done[index(c0, r0)];
      if (style.diameter != series.styles[0].diameter || !(seen & bit)) {
        seen |= static_cast<std::uint8_t>(bit);
        mark(b);
      }
    }
  }
  // Asked for every label candidate of a long series, up to three times a
  // point: answered from the sums of covered cells above and left of each
  // cell (made once after the marks), whatever the box's size.
  bool any(const Box& b) const {
    const auto [c0, r0, c1, r1] = cells_of(b);
    if (c1 < c0 || r1 < r0) return false;
    if (sums_.empty()) _sum();
    const auto at = [this](int c, int r) { return sums_[static_cast<std::size_t>(r) * (columns_ + 1) + c]; };
    return at(c1 + 1, r1 + 1) - at(c0, r1 + 1) - at(c1 + 1, r0) + at(c0, r0) > 0;
  }

 private:
  std::array<int, 4> cells_of(const Box& b) const {
    if (!(b.x1 >= x0_ && b.y1 >= y0_ && b.x0 <= x0_ + columns_ && b.y0 <= y0_ + rows_)) return {0, 0, -1, -1};
    // Called for every marker and label candidate of a long series: a floor
    // without the library call.
    const auto floor_of = [](double v, int last) {
      v = v >= -1 ? (v <= last + 1.0 ? v : last + 1.0) : -1;  // not a number: -1
      const int i = static_cast<int>(v);
      return std::clamp(v < i ? i - 1 : i, 0, last);
    };
    const auto clamp_c = [&](double v) { return floor_of(v - x0_, columns_ - 1); };
    const auto clamp_r = [&](double v) { return floor_of(v - y0_, rows_ - 1); };
    return {clamp_c(b.x0), clamp_r(b.y0), clamp_c(b.x1), clamp_r(b.y1)};
  }
  std::size_t index(int c, int r) const { return static_cast<std::size_t>(r) * columns_ + c; }
  // sums_[r * (columns + 1) + c]: the covered cells in rows < r and columns < c.
  void _sum() const {
    const std::size_t width = static_cast<std::size_t>(columns_) + 1;
    sums_.assign(width * (static_cast<std::size_t>(rows_) + 1), 0);
    for (int r = 0; r < rows_; ++r) {
      std::int32_t row = 0;
      for (int c = 0; c < columns_; ++c) {
        row += cells_[index(c, r)];
        sums_[(r + 1) * width + c + 1] = sums_[r * width + c + 1] + row;
      }
    }
  }

  double x0_, y0_;
  int columns_, rows_;
  std::vector<unsigned char> cells_;
  mutable std::vector<std::int32_t> sums_;  // empty until asked, and after a mark
};

// Returns the scene indexes of the texts to keep below the x axis label.
std::vector<std::size_t> layout_texts(Emitter& out, const Axes& axes, const Transform& tr, const Page& page) {
  std::vector<std::size_t> below_label;
  std::vector<std::optional<TextShape>> placed(axes.texts.size());
  std::vector<std::size_t> grouped;
  std::optional<double> previous_bottom;
  for (std::size_t i = 0; i < axes.texts.size(); ++i) {
    const TextArtist& t = axes.texts[i];
    if (t.collision_group != 0) {
      grouped.push_back(i);
      continue;
    }
    Point anchor = t.coords == Coords::data ? Point{tr.px(t.x), tr.py(t.y)} : tr.axes_point(t.x, t.y);
    anchor.x += t.offset_x_pt;
    placed[i] = place_artist(t, anchor, page.width_pt, previous_bottom);
    if (t.inside_figure) {
      const double dx = std::max(0.0, 2.0 - placed[i]->bounds.x0) - std::max(0.0, placed[i]->bounds.x1 - page.width_pt + 2.0);
      placed[i]->origin.x += dx;
      placed[i]->bounds.x0 += dx, placed[i]->bounds.x1 += dx;
    }
  }
  for (std::size_t i = axes.texts.size(); i-- > 0;) {
    if (!placed[i] || !axes.texts[i].above_next) continue;
    std::size_t next = i + 1;
    while (next < axes.texts.size() && (!placed[next] || axes.texts[next].collision_group != 0)) ++next;
    if (next == axes.texts.size()) continue;
    const double dy = placed[i]->bounds.y1 - placed[next]->bounds.y0;
    if (dy <= 0) continue;
    placed[i]->origin.y -= dy;
    placed[i]->bounds.y0 -= dy, placed[i]->bounds.y1 -= dy;
  }
  // Grouped labels and the labels of series compete in one order: by group,
  // then highest priority first. A cheap width estimate decides, and only
  // the labels kept are written and measured exactly.
  std::optional<Occupancy> shapes;
  const bool any_series_label = std::any_of(axes.label_series.begin(), axes.label_series.end(),
                                            [](const LabelSeries& l) { return l.points && l.points->size() > 0; });
  if (axes.texts_avoid_shapes && (!grouped.empty() || any_series_label)) {
    shapes.emplace(tr.box.expanded(10));
    for (const MarkerArtist& m : axes.markers) {
      const double r = m.diameter / 2 - 0.5;
      const double x = tr.px(m.x), y = tr.py(m.y);
      shapes->mark({x - r, y - r, x + r, y + r});
    }
    for (const MarkerSeries& m : axes.marker_series)
      if (m.points) shapes->mark_markers(MarkerSeriesShape{m.points, tr.x_affine(), tr.y_affine(), m.styles});
    // Touching is allowed: half a point off each side, but never all of a
    // bar, or a hundred bars a point wide (ten years of months in a small
    // window) would hide none of the value labels written across them.
    const auto mark_bar = [&](const Box& bar) {
      const double sx = std::min(0.5, bar.width() / 4), sy = std::min(0.5, bar.height() / 4);
      const Box box{bar.x0 + sx, bar.y0 + sy, bar.x1 - sx, bar.y1 - sy};
      if (box.x0 < box.x1 && box.y0 < box.y1) shapes->mark(box);
    };
    for (const BarArtist& b : axes.bars) mark_bar(tr.data_box(b.x0, b.x1, b.y0, b.y1));
    for (const BarSeries& b : axes.bar_series)
      for (std::size_t i = 0; b.spans && i < b.spans->size(); ++i)
        mark_bar(tr.data_box(b.spans->x0[i], b.spans->x1[i], b.y0, b.y1));
  }
  struct Candidate {
    int group;
    double priority;
    std::size_t text;                      // index into axes.texts, or
    const LabelSeries* series = nullptr;   // a point of a series
  };
  std::vector<Candidate> candidates;
  for (std::size_t i : grouped) candidates.push_back({axes.texts[i].collision_group, axes.texts[i].priority, i});

  Font line_font{-1, false};
  TextMetrics line;
  const auto line_of = [&](const Font& font) -> const TextMetrics& {
    if (!(font == line_font)) line_font = font, line = measure_text("0", font);
    return line;
  };
  // Ink stays within the logical box; a small shrink lets neighbouring
  // lines touch without counting as a collision.
  const auto estimate_at = [&](Point anchor, double w, HAlign ha, VAlign va, const Font& font) {
    const TextMetrics& m = line_of(font);
    const double x0 = anchor.x - (ha == HAlign::center ? w / 2 : ha == HAlign::right ? w : 0);
    double y0 = anchor.y;
    if (va == VAlign::center) y0 -= m.height / 2;
    if (va == VAlign::baseline) y0 -= m.baseline;
    if (va == VAlign::bottom) y0 -= m.height;
    return Box{x0, y0, x0 + w, y0 + m.height}.expanded(-0.6);
  };
  const auto series_anchor = [&](const LabelSeries& l, std::size_t i) {
    return Point{tr.px(l.points->x_at(i)), tr.py(l.points->y_at(i) + l.dy)};
  };
  const auto series_ha = [](const LabelSeries& l, std::size_t i) {
    return l.points->x_at(i) > l.right_above ? HAlign::right : HAlign::left;
  };
  const auto series_offset = [&](const LabelSeries& l, std::size_t i) {
    return series_ha(l, i) == HAlign::right ? -l.offset_pt : l.offset_pt;
  };
  // A point of a series whose narrowest label would cover a marker or bar at
  // every place it may take can never be labelled: in a chart of a hundred
  // thousand rows that is nearly every point, and it costs no text.
  std::vector<std::pair<const LabelSeries*, std::size_t>> series_points;
  for (const LabelSeries& l : axes.label_series) {
    if (!l.points || !l.text_of) continue;
    const double narrowest = approximate_width(l.narrowest_text, l.style.font);
    for (std::size_t i = 0; i < l.points->size(); ++i) {
      const Point anchor = series_anchor(l, i);
      const double offset = series_offset(l, i);
      bool room = !shapes;
      for (int step = 1; step <= 3 && !room; ++step) {
        const Box b = estimate_at({anchor.x + offset * step, anchor.y}, narrowest, series_ha(l, i), l.style.va,
                                  l.style.font);
        room = !shapes->any(b);
        if (offset == 0) break;
      }
      if (!room) continue;
      candidates.push_back({l.collision_group, l.points->x_at(i), series_points.size(), &l});
      series_points.emplace_back(&l, i);
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.group != b.group) return a.group < b.group;
    return a.priority > b.priority;
  });
  // Neighbouring labels of a group keep this much room between them side by
  // side; above each other their line boxes may touch.
  constexpr double LABEL_GAP = 2.0;
  std::vector<std::pair<int, Box>> kept;
  std::vector<std::pair<std::size_t, TextShape>> series_placed;  // by series point
  for (const Candidate& c : candidates) {
    const TextArtist* t = c.series ? nullptr : &axes.texts[c.text];
    const LabelSeries* l = c.series;
    const std::size_t point = l ? series_points[c.text].second : 0;
    const TextStyle& style = t ? t->style : l->style;
    const HAlign ha = t ? style.ha : series_ha(*l, point);
    Point anchor = t ? (t->coords == Coords::data ? Point{tr.px(t->x), tr.py(t->y)} : tr.axes_point(t->x, t->y))
                     : series_anchor(*l, point);
    const double offset = t ? t->offset_x_pt : series_offset(*l, point);
    std::string text = t ? t->text : l->text_of(point);
    const double w = approximate_width(text, style.font);
    const auto collides = [&](const Box& estimate) {
      // Side by side the shrink of both boxes is given back, then the gap added.
      const double side = LABEL_GAP + 2 * 0.6;
      const Box apart{estimate.x0 - side, estimate.y0, estimate.x1 + side, estimate.y1};
      for (const auto& [group, box] : kept)
        if (group == c.group && box.intersects(apart)) return true;
      return shapes && shapes->any(estimate);
    };
    // Where the label would cover a marker or bar it moves away from its
    // point by up to two offsets; a label that finds no free place is left out.
    // The estimate rules places out, the exact measure confirms a place.
    std::optional<TextShape> chosen;
    for (int step = 1; step <= 3 && !chosen; ++step) {
      const double x = anchor.x + offset * step;
      if (!collides(estimate_at({x, anchor.y}, w, ha, style.va, style.font))) {
        TextShape shape = place_text(text, style.font, style.color, {x, anchor.y}, ha, style.va, style.rotation);
        if (!collides(shape.bounds.expanded(-0.6))) chosen = std::move(shape);
      }
      if (offset == 0) break;
    }
    if (!chosen) continue;
    TextShape shape = std::move(*chosen);
    const Box& e = shape.bounds;
    kept.emplace_back(c.group, Box{e.x0 + 0.6, e.y0 + 0.6, e.x1 - 0.6, e.y1 - 0.6});
    if (t)
      placed[c.text] = std::move(shape);
    else
      series_placed.emplace_back(c.text, std::move(shape));
  }
  for (std::size_t i = 0; i < axes.texts.size(); ++i) {
    if (!placed[i]) continue;
    const TextArtist& t = axes.texts[i];
    if (t.segment && t.overflow_halo) {
      const double segment_width = std::fabs(tr.px(t.segment->second) - tr.px(t.segment->first));
      if (placed[i]->bounds.width() > segment_width) {
        placed[i]->halo = t.overflow_halo;
        placed[i]->halo_width = 1.6;
      }
    }
    if (t.below_axis_label) below_label.push_back(out.scene.items.size());
    out.add(t.tag, std::move(*placed[i]));
  }
  std::sort(series_placed.begin(), series_placed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [index, shape] : series_placed) out.add(series_points[index].first->tag, std::move(shape));
  return below_label;
}

// The colour bar's ticks: whole numbers from its minimum, its maximum always
// among them (the range is what the colours mean), in place of the last
// nice tick when the two labels would touch.
std::vector<double> colorbar_ticks(const Colorbar& bar, double vmax, double bar_height) {
  const int intervals = std::clamp(static_cast<int>(bar_height / (bar.tick_font.size_pt * 2)), 1, 9);
  std::vector<double> ticks = nice_ticks(bar.vmin, vmax, intervals, true);
  if (ticks.empty() || ticks.front() > bar.vmin) ticks.insert(ticks.begin(), bar.vmin);
  if (ticks.back() < vmax) {
    const double apart = measure_text("0", bar.tick_font).height + 0.5;
    const double per_unit = bar_height / std::max(vmax - bar.vmin, 1e-300);
    if (ticks.size() > 1 && (vmax - ticks.back()) * per_unit < apart) ticks.pop_back();
    ticks.push_back(vmax);
  }
  return ticks;
}

void layout_colorbar(Emitter& out, const Colorbar& bar, const Box& box, const std::string& prefix) {
  constexpr int STEPS = 256;
  ImageShape image{box, 1, STEPS, {}};
  image.cells.reserve(STEPS);
  for (int row = 0; row < STEPS; ++row) image.cells.push_back(bar.colormap(1.0 - (row + 0.5) / STEPS));
  out.add(bar.tag + ".image", std::move(image));
  out.add(bar.tag + ".outline", RectShape{box, std::nullopt, bar.outline, 0.8, std::nullopt});

  const double vmax = bar.vmax > bar.vmin ? bar.vmax : bar.vmin + 1;
  const auto ticks = colorbar_ticks(bar, vmax, box.height());
  const auto labels = tick_labels(ticks);
  double right = box.x1 + 7.0;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const double y = box.y1 - (ticks[i] - bar.vmin) / (vmax - bar.vmin) * box.height();
    out.add(bar.tag + ".tick", LineShape{{box.x1, y}, {box.x1 + 3.5, y}, bar.tick_color, 0.8});
    TextShape text = place_text(labels[i], bar.tick_font, bar.tick_color, {box.x1 + 7.0, y},
                                HAlign::left, VAlign::center);
    right = std::max(right, text.bounds.x1);
    out.add(bar.tag + ".ticklabel", std::move(text));
  }
  if (!bar.label.empty())
    out.add(bar.tag + ".label", place_text(bar.label, bar.label_font, bar.tick_color,
                                           {right + 4.0, box.center_y()}, HAlign::left,
                                           VAlign::center, 90));
}

// Room right of a colour bar for its tick labels and label.
double colorbar_label_room(const Colorbar& bar, double bar_height) {
  const double vmax = bar.vmax > bar.vmin ? bar.vmax : bar.vmin + 1;
  double widest = 0;
  for (const auto& label : tick_labels(colorbar_ticks(bar, vmax, bar_height)))
    widest = std::max(widest, measure_text(label, bar.tick_font).width);
  const double label = bar.label.empty() ? 0 : 4.0 + measure_text(bar.label, bar.label_font).height;
  return 7.0 + widest + label + 2.0;
}

// [SECTION] legend ---------------------------------------------------------------

void layout_legend(Emitter& out, const Legend& legend, const Transform& tr, const std::string& prefix) {
  const double f = legend.font_size;
  const Font font{f, false};
  // All distances are multiples of the font size, so the legend keeps its proportions: at 10
  // points a patch is 20 wide and 7 high.
  const double pad = 0.4 * f, handle_w = 2.0 * f, handle_h = 0.7 * f, text_pad = 0.8 * f,
               column_gap = 2.0 * f, row_gap = 0.5 * f;
  const double row_h = measure_text("0", font).height;
  const Point anchor = tr.axes_point(legend.x, legend.y);
  const int columns = std::max(1, legend.columns);
  // Rounds up and fills column by column: 7 entries in 3 columns stand as 3, 3 and 1. With no
  // entries this is 0, but then the loop does not start.
  const std::size_t per_column = (legend.entries.size() + columns - 1) / columns;
  double x = anchor.x + pad;
  for (std::size_t start = 0; start < legend.entries.size(); start += per_column) {
    double widest = 0;
    double y = anchor.y + pad;
    for (std::size_t i = start; i < std::min(legend.entries.size(), start + per_column); ++i) {
      const LegendEntry& e = legend.entries[i];
      const double mid = y + row_h / 2;
      out.add(prefix + ".legend.patch",
              RectShape{{x, mid - handle_h / 2, x + handle_w, mid + handle_h / 2}, e.fill, e.edge,
                        e.edge_width, e.hatch});
      TextShape text = place_text(e.label, font, legend.text_color, {x + handle_w + text_pad, mid},
                                  HAlign::left, VAlign::center);
      widest = std::max(widest, text.bounds.width());
      out.add(prefix + ".legend.text", std::move(text));
      y += row_h + row_gap;
    }
    // Each column is as wide as its own widest label.
    x += handle_w + text_pad + widest + column_gap;
  }
}

Box literal_box(const Axes& axes, const Page& page) {
  // Axes fractions count from the bottom and page points from the top. With bottom 0.1 and height
  // 0.8, a page 500 high gives y from 50 to 450.
  return {axes.left * page.width_pt, (1 - axes.bottom - axes.height) * page.height_pt,
          (axes.left + axes.width) * page.width_pt, (1 - axes.bottom) * page.height_pt};
}

// The plotting area moved in from each side of its cell where the title,
// tick labels or axis labels would leave the cell.
Box fit_to_cell(const Axes& axes, Box box, const Box& cell, const Page& page) {
  // Without a frame no ticks, axis labels or title are drawn, so no room is needed for them.
  if (!axes.frame_visible) return box;
  constexpr double EDGE = 2.0;  // points kept free at the cell's border
  // These ticks are an estimate for the box before it shrinks. layout_axes computes them again for
  // the final box, where they may be fewer.
  TickSet xt = compute_ticks(axes.x, box.width(), true);
  thin_ticks(xt, axes.x, box.width(), true);
  TickSet yt = compute_ticks(axes.y, box.height(), false);
  thin_ticks(yt, axes.y, box.height(), false);

  // Adds up what layout_axes stacks under the box, in its order: ticks and their labels, the axis
  // label, then the texts kept below it. The two must change together.
  double below = 0;
  if (!xt.positions.empty()) {
    double tallest = 0;
    for (const std::string& label : xt.labels)
      tallest = std::max(tallest, place_text(label, axes.x.tick_font, {}, {0, 0}, HAlign::center, VAlign::top,
                                             axes.x.tick_label_rotation).bounds.height());
    below += axes.x.tick_length + axes.x.tick_pad + tallest;
  }
  if (!axes.x.label.empty()) below += axes.x.label_pad + measure_text(axes.x.label, axes.x.label_font).height;
  // Wrapped as in place_artist, so that the height matches the number of lines drawn.
  for (const TextArtist& t : axes.texts)
    if (t.below_axis_label) {
      const std::string text =
          t.wrap_fraction > 0 ? wrap_text(t.text, t.style.font, t.wrap_fraction * page.width_pt) : t.text;
      below += BELOW_LABEL_GAP + measure_text(text, t.style.font).height;
    }
  double left = 0;
  if (!yt.positions.empty()) {
    double widest = 0;
    for (const std::string& label : yt.labels) widest = std::max(widest, measure_text(label, axes.y.tick_font).width);
    left += axes.y.tick_length + axes.y.tick_pad + widest;
  }
  if (!axes.y.label.empty()) left += axes.y.label_pad + measure_text(axes.y.label, axes.y.label_font).height;
  double above = 0;
  if (!axes.title.empty()) above = axes.title_pad + measure_text(axes.title, axes.title_style.font).baseline;

  // A side moves inwards where its decorations need room and otherwise stays. The right side is
  // not moved here.
  box.x0 = std::max(box.x0, cell.x0 + EDGE + left);
  box.y0 = std::max(box.y0, cell.y0 + EDGE + above);
  box.y1 = std::min(box.y1, cell.y1 - EDGE - below);
  // A cell too small for its decorations keeps a sliver of plotting area.
  if (box.y1 - box.y0 < 4) box.y1 = box.y0 + 4;
  if (box.x1 - box.x0 < 4) box.x1 = box.x0 + 4;
  return box;
}

void layout_axes(Emitter& out, const Axes& axes, Box box, const Page& page) {
  const std::string& p = axes.name;
  std::optional<Box> colorbar_box;
  if (axes.colorbar && axes.frame_visible) {
    const Colorbar& bar = *axes.colorbar;
    const double w0 = box.width();
    const double room = bar.keep_labels_inside ? colorbar_label_room(bar, box.height()) : 0;
    box.x1 = box.x0 + std::max(w0 * (1 - bar.fraction - bar.pad) - room, w0 * 0.2);
    const double bar_x0 = box.x1 + bar.pad * w0;
    colorbar_box = Box{bar_x0, box.y0, bar_x0 + bar.fraction * w0, box.y1};
  }
  const Transform tr{box, &axes.x, &axes.y};

  TickSet xt, yt;
  if (axes.frame_visible) {
    xt = compute_ticks(axes.x, box.width(), true);
    thin_ticks(xt, axes.x, box.width(), true);
    yt = compute_ticks(axes.y, box.height(), false);
    thin_ticks(yt, axes.y, box.height(), false);
    if (axes.background) out.add(p + ".background", RectShape{box, axes.background, std::nullopt, 0, std::nullopt});
    if (axes.x.grid)
      for (double v : xt.positions)
        out.add(p + ".grid", LineShape{{tr.px(v), box.y0}, {tr.px(v), box.y1}, axes.x.grid_color, axes.x.grid_width}, box);
    if (axes.y.grid)
      for (double v : yt.positions)
        out.add(p + ".grid", LineShape{{box.x0, tr.py(v)}, {box.x1, tr.py(v)}, axes.y.grid_color, axes.y.grid_width}, box);
  }

  for (const ImageArtist& im : axes.images)
    out.add(im.tag, ImageShape{tr.data_box(im.x0, im.x1, im.y0, im.y1), im.columns, im.rows, im.cells}, box);
  for (const BarArtist& b : axes.bars)
    out.add(b.tag, RectShape{tr.data_box(b.x0, b.x1, b.y0, b.y1), b.fill, b.edge, b.edge_width, b.hatch}, box);
  for (const BarSeries& b : axes.bar_series)
    if (b.spans) {
      const double ya = tr.py(b.y0), yb = tr.py(b.y1);
      const Affine x = tr.x_affine();
      out.add(b.tag, BarRowShape{b.spans, axes.x.lo, {tr.px(axes.x.lo), x.scale}, std::min(ya, yb), std::max(ya, yb), b.styles, b.abutting}, box);
    }
  // Runs of lines or markers with one tag become one set each.
  for (std::size_t i = 0; i < axes.lines.size();) {
    LineSet set;
    const std::string& tag = axes.lines[i].tag;
    set.lines.reserve(axes.lines.size() - i);
    for (; i < axes.lines.size() && axes.lines[i].tag == tag; ++i) {
      const LineArtist& l = axes.lines[i];
      set.lines.push_back(LineShape{{tr.px(l.x0), tr.py(l.y0)}, {tr.px(l.x1), tr.py(l.y1)}, l.color, l.width});
    }
    out.add(tag, std::move(set), box);
  }
  for (std::size_t i = 0; i < axes.markers.size();) {
    MarkerSet set;
    const std::string& tag = axes.markers[i].tag;
    set.markers.reserve(axes.markers.size() - i);
    for (; i < axes.markers.size() && axes.markers[i].tag == tag; ++i) {
      const MarkerArtist& m = axes.markers[i];
      set.markers.push_back(MarkerShape{{tr.px(m.x), tr.py(m.y)}, m.diameter, m.fill, m.edge, m.edge_width});
    }
    out.add(tag, std::move(set), box);
  }
  // Series keep their points where they are: the scene holds the mapping.
  for (const StemSeries& st : axes.stem_series)
    if (st.points)
      out.add(st.tag, StemSeriesShape{st.points, tr.x_affine(), tr.y_affine(), tr.px(st.base), st.color, st.width}, box);
  for (const MarkerSeries& m : axes.marker_series)
    if (m.points) out.add(m.tag, MarkerSeriesShape{m.points, tr.x_affine(), tr.y_affine(), m.styles}, box);
  const std::vector<std::size_t> below_label = layout_texts(out, axes, tr, page);

  if (!axes.frame_visible) return;

  const auto spine = [&](const Spine& s, Point a, Point b) {
    if (s.visible) out.add(p + ".spine", LineShape{a, b, s.color, s.width});
  };
  spine(axes.spine_left, {box.x0, box.y0}, {box.x0, box.y1});
  spine(axes.spine_right, {box.x1, box.y0}, {box.x1, box.y1});
  spine(axes.spine_top, {box.x0, box.y0}, {box.x1, box.y0});
  spine(axes.spine_bottom, {box.x0, box.y1}, {box.x1, box.y1});

  double xlabels_bottom = box.y1 + (xt.positions.empty() ? 0 : axes.x.tick_length);
  std::optional<Box> previous_label;
  for (std::size_t i = 0; i < xt.positions.size(); ++i) {
    const Axis& a = axes.x;
    const double x = tr.px(xt.positions[i]);
    out.add(p + ".xtick", LineShape{{x, box.y1}, {x, box.y1 + a.tick_length}, a.tick_color, a.tick_width});
    TextShape text = place_text(xt.labels[i], a.tick_font, a.tick_label_color,
                                {x, box.y1 + a.tick_length + a.tick_pad}, HAlign::center, VAlign::top,
                                a.tick_label_rotation);
    if (a.labels_inside_figure) keep_inside(text, page.width_pt, page.height_pt);
    // A label moved inside the figure may now run into its neighbour: then the
    // tick keeps its mark but not its label.
    if (a.tick_label_rotation == 0 && previous_label && previous_label->intersects(text.bounds)) continue;
    previous_label = text.bounds;
    xlabels_bottom = std::max(xlabels_bottom, text.bounds.y1);
    out.add(p + ".xticklabel", std::move(text));
  }
  double ylabels_left = box.x0 - (yt.positions.empty() ? 0 : axes.y.tick_length);
  for (std::size_t i = 0; i < yt.positions.size(); ++i) {
    const Axis& a = axes.y;
    const double y = tr.py(yt.positions[i]);
    out.add(p + ".ytick", LineShape{{box.x0 - a.tick_length, y}, {box.x0, y}, a.tick_color, a.tick_width});
    TextShape text = place_text(yt.labels[i], a.tick_font, a.tick_label_color,
                                {box.x0 - a.tick_length - a.tick_pad, y}, HAlign::right, VAlign::center,
                                a.tick_label_rotation);
    if (a.labels_inside_figure) keep_inside(text, page.width_pt, page.height_pt);
    ylabels_left = std::min(ylabels_left, text.bounds.x0);
    out.add(p + ".yticklabel", std::move(text));
  }
  double label_bottom = xlabels_bottom;
  if (!axes.x.label.empty()) {
    TextShape label = place_text(axes.x.label, axes.x.label_font, axes.x.label_color,
                                 {box.center_x(), xlabels_bottom + axes.x.label_pad}, HAlign::center, VAlign::top);
    label_bottom = label.bounds.y1;
    out.add(p + ".xlabel", std::move(label));
  }
  for (std::size_t index : below_label) {
    TextShape& text = std::get<TextShape>(out.scene.items[index].shape);
    const double dy = label_bottom + BELOW_LABEL_GAP - text.bounds.y0;
    if (dy <= 0) continue;
    text.origin.y += dy;
    text.bounds.y0 += dy, text.bounds.y1 += dy;
  }
  if (!axes.y.label.empty())
    out.add(p + ".ylabel", place_text(axes.y.label, axes.y.label_font, axes.y.label_color,
                                      {ylabels_left - axes.y.label_pad, box.center_y()}, HAlign::right,
                                      VAlign::center, 90));
  if (!axes.title.empty()) {
    const TextStyle& s = axes.title_style;
    out.add(p + ".title", place_text(axes.title, s.font, s.color, {box.x0, box.y0 - axes.title_pad},
                                     s.ha, s.va, s.rotation));
  }
  if (axes.legend) layout_legend(out, *axes.legend, tr, p);
  if (colorbar_box) layout_colorbar(out, *axes.colorbar, *colorbar_box, p);
}

}  // namespace

// [SECTION] figure ----------------------------------------------------------------

void Figure::set_size_inches(double width_in, double height_in) {
  // The lower limit keeps the page from having no width or height.
  width_in_ = std::max(width_in, 0.01);
  height_in_ = std::max(height_in, 0.01);
  // Runs after both sizes are set, and also when they have not changed. A hook that sets the size
  // itself would come back here.
  if (on_resize) on_resize(*this);
}

Axes& Figure::add_axes(double left, double bottom, double width, double height) {
  // Each chart is allocated on its own, so the returned reference stays valid when further charts
  // are added.
  axes_.push_back(std::make_unique<Axes>(left, bottom, width, height));
  return *axes_.back();
}

TextArtist& Figure::add_text(TextArtist text) {
  // Overrides whatever the caller set: layout reads the position as a fraction of the page.
  text.coords = Coords::figure;
  texts_.push_back(std::move(text));
  return texts_.back();
}

Scene Figure::layout() const {
  Scene scene;
  scene.width_pt = width_in_ * 72.0;
  scene.height_pt = height_in_ * 72.0;
  scene.background = background_;
  std::size_t expected = texts_.size();
  for (const auto& a : axes_)
    expected += a->bars.size() + a->images.size() + a->texts.size() + 64;
  scene.items.reserve(expected);
  Emitter out{scene};
  const Page page{scene.width_pt, scene.height_pt};
  std::optional<double> previous_bottom;
  double texts_bottom = 0;
  for (const TextArtist& t : texts_) {
    TextShape shape = place_artist(t, {t.x * page.width_pt, (1 - t.y) * page.height_pt}, page.width_pt, previous_bottom);
    texts_bottom = std::max(texts_bottom, shape.bounds.y1);
    out.add(t.tag, std::move(shape));
  }

  std::vector<Box> boxes;
  boxes.reserve(axes_.size());
  for (const auto& axes : axes_) {
    Box box = literal_box(*axes, page);
    if (axes->cell) {
      const Axes::Region& c = *axes->cell;
      Box cell{c.left * page.width_pt, (1 - c.bottom - c.height) * page.height_pt,
               (c.left + c.width) * page.width_pt, (1 - c.bottom) * page.height_pt};
      if (axes->cell_below_figure_texts) cell.y0 = std::max(cell.y0, texts_bottom + axes->below_figure_texts_gap);
      box = fit_to_cell(*axes, box, cell, page);
    }
    boxes.push_back(box);
  }
  // Charts side by side keep a common top and bottom, charts above each other a common left edge.
  for (std::size_t i = 0; i < axes_.size(); ++i)
    for (std::size_t j = 0; j < axes_.size(); ++j) {
      if (axes_[i]->row_group != 0 && axes_[i]->row_group == axes_[j]->row_group) {
        boxes[i].y0 = std::max(boxes[i].y0, boxes[j].y0);
        boxes[i].y1 = std::min(boxes[i].y1, boxes[j].y1);
      }
      if (axes_[i]->column_group != 0 && axes_[i]->column_group == axes_[j]->column_group)
        boxes[i].x0 = std::max(boxes[i].x0, boxes[j].x0);
    }
  for (std::size_t i = 0; i < axes_.size(); ++i) {
    if (boxes[i].y1 - boxes[i].y0 < 4) boxes[i].y1 = boxes[i].y0 + 4;
    layout_axes(out, *axes_[i], boxes[i], page);
  }
  return scene;
}

}  // namespace linkwacht::plot
