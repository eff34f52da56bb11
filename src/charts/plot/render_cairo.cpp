#include "charts/plot/render_cairo.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <stb_image_write.h>

#include <climits>
#include <cmath>
#include <tuple>
#include <numbers>
#include <memory>
#include <unordered_map>

#include "charts/plot/text_layout.h"
#include "foundation/errors.h"

namespace linkwacht::plot {

namespace {

void set_color(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Diagonals rising to the right, 12 an inch along a row,
// anchored to the page so neighbouring hatched areas line up.
void draw_hatch(cairo_t* cr, const Box& box, const Color& color) {
  constexpr double SPACING = 6.0;  // points, along a row
  cairo_save(cr);
  cairo_rectangle(cr, box.x0, box.y0, box.width(), box.height());
  cairo_clip(cr);
  // Lines x + y = c (y down): rising to the right on the page.
  const double first = std::floor((box.x0 + box.y0) / SPACING) * SPACING;
  for (double c = first; c <= box.x1 + box.y1 + SPACING; c += SPACING) {
    cairo_move_to(cr, c - box.y0, box.y0);
    cairo_line_to(cr, c - box.y1, box.y1);
  }
  set_color(cr, color);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void draw_rect(cairo_t* cr, const RectShape& r) {
  if (r.fill) {
    cairo_rectangle(cr, r.box.x0, r.box.y0, r.box.width(), r.box.height());
    set_color(cr, *r.fill);
    cairo_fill(cr);
  }
  if (r.hatch) draw_hatch(cr, r.box, *r.hatch);
  if (r.edge && r.edge_width > 0) {
    cairo_rectangle(cr, r.box.x0, r.box.y0, r.box.width(), r.box.height());
    set_color(cr, *r.edge);
    cairo_set_line_width(cr, r.edge_width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
  }
}

// The device pixel a point of the page falls on, and the raster it lies in:
// what a raster target shows is decided per pixel, so many shapes on one
// pixel are decided once. Nothing of this applies to vector targets.
struct PixelGrid {
  int width = 0, height = 0;

  static std::optional<PixelGrid> of(cairo_t* cr) {
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
    return PixelGrid{cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)};
  }
  // The index of the pixel under (x, y) in user space, or -1 off the raster.
  std::int64_t index(cairo_t* cr, double x, double y) const {
    cairo_user_to_device(cr, &x, &y);
    const double px = std::floor(x), py = std::floor(y);
    if (px < 0 || py < 0 || px >= width || py >= height) return -1;
    return static_cast<std::int64_t>(py) * width + static_cast<std::int64_t>(px);
  }
  std::size_t size() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
};

// Lines of one colour and width become one path: one stroke for thousands.
// On a raster, of horizontal lines that start on the same device pixel only
// the longest goes into the path: it covers the others but for a fraction
// of a pixel at their edges, and a hundred thousand rows cost by pixels.
void draw_lines(cairo_t* cr, const LineSet& set) {
  const std::optional<PixelGrid> grid = set.lines.size() >= 256 ? PixelGrid::of(cr) : std::nullopt;
  std::unordered_map<std::int64_t, std::size_t> longest;
  std::vector<std::pair<std::size_t, std::int64_t>> kept;  // line, its pixel (-1: drawn as it is)
  std::size_t i = 0;
  while (i < set.lines.size()) {
    const LineShape& first = set.lines[i];
    std::size_t j = i;
    longest.clear();
    kept.clear();
    for (; j < set.lines.size() && set.lines[j].color == first.color && set.lines[j].width == first.width; ++j) {
      const LineShape& l = set.lines[j];
      const std::int64_t pixel = grid && l.from.y == l.to.y && l.to.x >= l.from.x ? grid->index(cr, l.from.x, l.from.y) : -1;
      if (pixel < 0) {
        kept.emplace_back(j, -1);
        continue;
      }
      const auto [it, inserted] = longest.try_emplace(pixel, j);
      if (inserted)
        kept.emplace_back(j, pixel);
      else if (set.lines[it->second].to.x < l.to.x)
        it->second = j;
    }
    for (const auto& [index, pixel] : kept) {
      // A merged pixel's place in the path holds its longest line.
      const LineShape& l = set.lines[pixel < 0 ? index : longest.at(pixel)];
      cairo_move_to(cr, l.from.x, l.from.y);
      cairo_line_to(cr, l.to.x, l.to.y);
    }
    set_color(cr, first.color);
    cairo_set_line_width(cr, first.width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
    i = j;
  }
}

void draw_line(cairo_t* cr, const LineShape& l) {
  cairo_move_to(cr, l.from.x, l.from.y);
  cairo_line_to(cr, l.to.x, l.to.y);
  set_color(cr, l.color);
  cairo_set_line_width(cr, l.width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_stroke(cr);
}

// Raster targets draw markers from pre-rendered sprites, one per style and
// quarter-pixel phase: many thousand markers cost a blit each, not a path.
bool same_style(const MarkerShape& a, const MarkerShape& b) {
  return a.diameter == b.diameter && a.fill == b.fill && a.edge == b.edge && a.edge_width == b.edge_width;
}

// Of a series, the members a target shows. Shapes whose key cell (device
// units of `cell` size) repeats are decided once: of markers of one style on
// one cell the last, which covers the earlier ones but for a rim fraction;
// of stems from one cell the longest, which covers the shorter ones. On a
// raster a cell is a pixel, so a hundred thousand rows cost by pixels; on a
// vector target it is a tenth of a unit, below anything printed or shown.
struct CellKeys {
  std::vector<std::int64_t> cx, cy;  // cell of each member
  std::int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;

  CellKeys(cairo_t* cr, std::size_t n, double cell, const auto& point_of) : cx(n), cy(n) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    for (std::size_t i = 0; i < n; ++i) {
      const Point p = point_of(i);
      const double dx = (m.xx * p.x + m.xy * p.y + m.x0) / cell, dy = (m.yx * p.x + m.yy * p.y + m.y0) / cell;
      // Far off the page (or not a number): a cell of its own, never merged.
      cx[i] = std::isfinite(dx) && std::fabs(dx) < 1e12 ? static_cast<std::int64_t>(std::floor(dx)) : INT64_MIN;
      cy[i] = std::isfinite(dy) && std::fabs(dy) < 1e12 ? static_cast<std::int64_t>(std::floor(dy)) : INT64_MIN;
      if (cx[i] == INT64_MIN || cy[i] == INT64_MIN) continue;
      if (x1 < x0) x0 = x1 = cx[i], y0 = y1 = cy[i];
      x0 = std::min(x0, cx[i]), x1 = std::max(x1, cx[i]), y0 = std::min(y0, cy[i]), y1 = std::max(y1, cy[i]);
    }
  }
  bool mergeable(std::size_t i) const { return cx[i] != INT64_MIN && cy[i] != INT64_MIN; }
  // A dense index of (cell, variant), or nothing when the cells span too
  // much for a dense table.
  std::optional<std::size_t> dense_size(std::size_t variants) const {
    if (x1 < x0) return 0;
    const double cells = (double(x1 - x0) + 1) * (double(y1 - y0) + 1) * double(variants);
    if (cells > 16e6) return std::nullopt;
    return static_cast<std::size_t>(cells);
  }
  std::size_t dense(std::size_t i, std::size_t variant, std::size_t variants) const {
    return (static_cast<std::size_t>(cy[i] - y0) * static_cast<std::size_t>(x1 - x0 + 1) +
            static_cast<std::size_t>(cx[i] - x0)) * variants + variant;
  }
};

// The members that a cell keeps, by `better(candidate, kept)`, in their
// order; members that cannot be merged are all kept.
template <class Variant, class Better>
std::vector<std::uint32_t> keep_per_cell(const CellKeys& keys, std::size_t n, std::size_t variants,
                                         const Variant& variant_of, const Better& better) {
  std::vector<std::uint32_t> kept;
  if (const auto size = keys.dense_size(variants)) {
    std::vector<std::uint32_t> best(*size, 0);  // member + 1; 0: none
    for (std::size_t i = 0; i < n; ++i) {
      if (!keys.mergeable(i)) continue;
      std::uint32_t& b = best[keys.dense(i, variant_of(i), variants)];
      if (b == 0 || better(i, b - 1)) b = static_cast<std::uint32_t>(i + 1);
    }
    for (std::size_t i = 0; i < n; ++i)
      if (!keys.mergeable(i) || best[keys.dense(i, variant_of(i), variants)] == i + 1)
        kept.push_back(static_cast<std::uint32_t>(i));
    return kept;
  }
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  const auto key = [&](std::uint32_t i) { return std::tuple(keys.cy[i], keys.cx[i], variant_of(i)); };
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
  for (std::size_t a = 0; a < n;) {
    std::size_t b = a;
    std::uint32_t best = order[a];
    for (; b < n && key(order[b]) == key(order[a]); ++b)
      if (!keys.mergeable(order[b])) kept.push_back(order[b]);
      else if (better(order[b], best)) best = order[b];
    if (keys.mergeable(best)) kept.push_back(best);
    a = b;
  }
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

// A printed page shows no more than 300 dots an inch: finer cells in a PDF
// only add paths nobody can see. SVG may be enlarged without limit.
double series_cell(cairo_t* cr) {
  switch (cairo_surface_get_type(cairo_get_target(cr))) {
    case CAIRO_SURFACE_TYPE_IMAGE: return 1.0;
    case CAIRO_SURFACE_TYPE_PDF: return 72.0 / 300.0;
    default: return 0.1;
  }
}

void draw_stem_series(cairo_t* cr, const StemSeriesShape& s) {
  const std::size_t n = s.size();
  if (n == 0) return;
  const CellKeys keys(cr, n, series_cell(cr), [&](std::size_t i) { return Point{s.base_x, s.to_y(s.points->y_at(i))}; });
  // Stems to the left and to the right of the base are told apart.
  const auto side = [&](std::size_t i) -> std::size_t { return s.to_x(s.points->x[i]) < s.base_x ? 1 : 0; };
  const auto longer = [&](std::size_t a, std::size_t b) {
    return std::fabs(s.to_x(s.points->x[a]) - s.base_x) > std::fabs(s.to_x(s.points->x[b]) - s.base_x);
  };
  for (std::uint32_t i : keep_per_cell(keys, n, 2, side, longer)) {
    const LineShape l = s.at(i);
    cairo_move_to(cr, l.from.x, l.from.y);
    cairo_line_to(cr, l.to.x, l.to.y);
  }
  set_color(cr, s.color);
  cairo_set_line_width(cr, s.width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_stroke(cr);
}

std::vector<std::uint32_t> visible_markers(cairo_t* cr, const MarkerSeriesShape& s) {
  const std::size_t n = s.size();
  const CellKeys keys(cr, n, series_cell(cr), [&](std::size_t i) { return s.center(i); });
  return keep_per_cell(keys, n, std::max<std::size_t>(s.styles.size(), 1),
                       [&](std::size_t i) -> std::size_t { return s.points->style_at(i); },
                       [](std::size_t a, std::size_t b) { return a > b; });
}

// A row of bars is decided per device cell, walking from the last bar back:
// each cell keeps how much of what lies beneath still shows through (its
// transmittance), and once that is too little to matter the cell is closed
// and earlier bars no longer visit it. Fifty bars on one pixel column then
// cost a handful each, not fifty, while the many faint antialiased outlines
// at the row's upper and lower rims, which only build up to a colour
// together, are all counted.
class RowCells {
 public:
  // Cells `cell` device units wide over [x0, x1) × [y0, y1) (device units).
  RowCells(double x0, double y0, double x1, double y1, double cell, double closed_below)
      : cell_(cell), closed_below_(closed_below) {
    c0_ = static_cast<std::int64_t>(std::floor(x0 / cell));
    r0_ = static_cast<std::int64_t>(std::floor(y0 / cell));
    columns_ = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(x1 / cell)) - c0_, 0);
    rows_ = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(y1 / cell)) - r0_, 0);
    clip_ = {x0, y0, x1, y1};
    const std::size_t n = static_cast<std::size_t>(columns_ * rows_);
    light_.assign(n, 1.0f);
    open_rows_.resize(n);
    open_count_.assign(static_cast<std::size_t>(columns_), static_cast<std::uint32_t>(rows_));
    for (std::int64_t c = 0; c < columns_; ++c)
      for (std::int64_t r = 0; r < rows_; ++r) open_rows_[static_cast<std::size_t>(c * rows_ + r)] = static_cast<std::uint16_t>(r);
    next_open_.resize(static_cast<std::size_t>(columns_) + 1);
    for (std::size_t c = 0; c < next_open_.size(); ++c) next_open_[c] = static_cast<std::uint32_t>(c);
    if (rows_ == 0)
      for (std::int64_t c = 0; c < columns_; ++c) next_open_[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(c + 1);
  }
  // Whether cells of that size over the area make a table of sane size;
  // otherwise the caller draws bar by bar.
  static bool fit(double x0, double y0, double x1, double y1, double cell) {
    const double columns = std::ceil(x1 / cell) - std::floor(x0 / cell), rows = std::ceil(y1 / cell) - std::floor(y0 / cell);
    return std::isfinite(columns) && std::isfinite(rows) && rows <= 65535 && columns * rows <= 16e6;
  }
  bool empty() const { return columns_ == 0 || rows_ == 0; }
  std::int64_t columns() const { return columns_; }
  std::int64_t rows() const { return rows_; }
  std::int64_t first_column() const { return c0_; }
  std::int64_t first_row() const { return r0_; }
  double cell() const { return cell_; }
  // What still shows of earlier layers in cell (column, row).
  float light(std::size_t column, std::size_t row) const { return light_[column * static_cast<std::size_t>(rows_) + row]; }

  // Calls visit(cell index, cell box, light) for every open cell that
  // [x0, x1) touches, column by column; visit lowers light, the share of
  // earlier layers that still shows.
  template <class Visit>
  void visit(double x0, double x1, const Visit& visit) {
    if (!(x0 < x1) || empty()) return;  // nothing, or not a number
    x0 = std::max(x0, clip_.x0), x1 = std::min(x1, clip_.x1);
    if (x0 >= x1) return;
    const std::int64_t a = static_cast<std::int64_t>(std::floor(x0 / cell_)) - c0_;
    const std::int64_t b = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(x1 / cell_)) - c0_, columns_) - 1;
    for (std::int64_t c = open_from(std::max<std::int64_t>(a, 0)); c <= b; c = open_from(c + 1)) {
      const std::size_t base = static_cast<std::size_t>(c * rows_);
      std::uint32_t& count = open_count_[static_cast<std::size_t>(c)];
      const double cx0 = std::max(double(c + c0_) * cell_, clip_.x0), cx1 = std::min(double(c + c0_ + 1) * cell_, clip_.x1);
      for (std::uint32_t k = 0; k < count;) {
        const std::uint32_t r = open_rows_[base + k];
        const double cy0 = std::max(double(r + r0_) * cell_, clip_.y0), cy1 = std::min(double(r + r0_ + 1) * cell_, clip_.y1);
        float& light = light_[base + r];
        visit(base + r, Box{cx0, cy0, cx1, cy1}, light);
        if (light < closed_below_) open_rows_[base + k] = open_rows_[base + --count];
        else ++k;
      }
      if (count == 0) next_open_[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(c + 1);
    }
  }

 private:
  std::int64_t open_from(std::int64_t c) {
    if (c >= columns_) return columns_;
    std::uint32_t root = static_cast<std::uint32_t>(c);
    while (next_open_[root] != root) root = next_open_[root];
    for (std::uint32_t at = static_cast<std::uint32_t>(c); next_open_[at] != root;) {
      const std::uint32_t next = next_open_[at];
      next_open_[at] = root;
      at = next;
    }
    return root;
  }

  double cell_, closed_below_;
  std::int64_t c0_ = 0, r0_ = 0, columns_ = 0, rows_ = 0;
  Box clip_;
  std::vector<float> light_;
  std::vector<std::uint16_t> open_rows_;   // per column: its open rows first
  std::vector<std::uint32_t> open_count_;  // per column
  std::vector<std::uint32_t> next_open_;   // the next column with an open row
};

double overlap(double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); }

// A bar in device units: its box, and its outline's reach on each side.
struct DeviceBar {
  Box box;
  double reach_x = 0, reach_y = 0;
};

// The device geometry of a row under an axis-aligned transformation.
struct RowDevice {
  cairo_matrix_t m;
  bool axis_aligned = false;

  explicit RowDevice(cairo_t* cr) {
    cairo_get_matrix(cr, &m);
    axis_aligned = m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
  }
  Box box(const Box& b) const { return {m.xx * b.x0 + m.x0, m.yy * b.y0 + m.y0, m.xx * b.x1 + m.x0, m.yy * b.y1 + m.y0}; }
  DeviceBar bar(const BarRowShape& row, std::size_t i) const {
    const BarStyle& s = row.style_of(i);
    const double half = s.edge && s.edge_width > 0 ? s.edge_width / 2 : 0;
    return {box(row.box(i)), half * m.xx, half * m.yy};
  }
};

// Area of the rectangle [x0, x1] × [y0, y1] (device) that the hatch of
// draw_hatch covers: bands x + y = 6k (user space), 1 point wide.
double hatch_area(const cairo_matrix_t& m, double x0, double y0, double x1, double y1) {
  constexpr double SPACING = 6.0, HALF = 0.70710678118654752;  // half the band's extent along x + y
  // u + v = x + y + k0 with u = X / xx, v = Y / yy in device units X, Y.
  const double k0 = m.x0 / m.xx + m.y0 / m.yy;
  const double u0 = x0 / m.xx, u1 = x1 / m.xx, v0 = y0 / m.yy, v1 = y1 / m.yy;
  const auto g = [](double z) { return z > 0 ? z * z / 2 : 0.0; };
  const auto below = [&](double t) { return g(t - u0 - v0) - g(t - u1 - v0) - g(t - u0 - v1) + g(t - u1 - v1); };
  const double lo = u0 + v0 - k0, hi = u1 + v1 - k0;
  double area = 0;
  for (double k = std::ceil((lo - HALF) / SPACING); k * SPACING - HALF <= hi; ++k)
    area += below(k * SPACING + HALF + k0) - below(k * SPACING - HALF + k0);
  return std::clamp(area * m.xx * m.yy, 0.0, (x1 - x0) * (y1 - y0));
}

// Raster targets: the row's exact composite, pixel by pixel, as one image.
// A pixel's colour is what drawing the bars one by one leaves there (fill,
// hatch, outline, each by the share of the pixel it covers), summed from
// the last bar back until nothing beneath shows any more. False: the row
// could not be composited (too tall a row for the table, no memory for the
// image) and must be drawn bar by bar.
bool composite_bar_row(cairo_t* cr, const BarRowShape& row, const RowDevice& d, const std::optional<Box>& clip,
                       const PixelGrid& grid) {
  double reach_y = 0;
  for (const BarStyle& s : row.styles)
    if (s.edge && s.edge_width > 0) reach_y = std::max(reach_y, s.edge_width / 2 * d.m.yy);
  const Box band = d.box(Box{0, row.y0, 0, row.y1});
  Box area{0, band.y0 - reach_y, double(grid.width), band.y1 + reach_y};
  area.y0 = std::max(area.y0, 0.0), area.y1 = std::min(area.y1, double(grid.height));
  if (clip) {
    const Box c = d.box(*clip);
    area = {std::max(area.x0, c.x0), std::max(area.y0, c.y0), std::min(area.x1, c.x1), std::min(area.y1, c.y1)};
  }
  if (!(area.x0 < area.x1 && area.y0 < area.y1)) return true;
  if (!RowCells::fit(area.x0, area.y0, area.x1, area.y1, 1.0)) return false;
  RowCells cells(area.x0, area.y0, area.x1, area.y1, 1.0, 1.0f / 1024);
  if (cells.empty()) return true;
  const std::size_t columns = static_cast<std::size_t>(cells.columns()), rows = static_cast<std::size_t>(cells.rows());
  std::vector<float> paint(columns * rows * 3, 0.0f);  // premultiplied colour gathered so far
  for (std::size_t i = row.size(); i-- > 0;) {
    const BarStyle& s = row.style_of(i);
    const DeviceBar b = d.bar(row, i);
    const double ox0 = b.box.x0 - b.reach_x, ox1 = b.box.x1 + b.reach_x;
    const double oy0 = b.box.y0 - b.reach_y, oy1 = b.box.y1 + b.reach_y;
    const double ix0 = b.box.x0 + b.reach_x, ix1 = b.box.x1 - b.reach_x;
    const double iy0 = b.box.y0 + b.reach_y, iy1 = b.box.y1 - b.reach_y;
    cells.visit(ox0, ox1, [&](std::size_t at, const Box& px, float& light) {
      float* out = &paint[at * 3];
      const auto layer = [&](const Color& c, double coverage) {
        const double a = coverage * c.a;
        if (a <= 0) return;
        out[0] += static_cast<float>(light * a * c.r), out[1] += static_cast<float>(light * a * c.g),
            out[2] += static_cast<float>(light * a * c.b);
        light *= static_cast<float>(1 - a);
      };
      // Beneath each other from the top: outline, hatch, fill.
      if (s.edge && s.edge_width > 0) {
        const double inner = ix0 < ix1 && iy0 < iy1
                                 ? overlap(ix0, ix1, px.x0, px.x1) * overlap(iy0, iy1, px.y0, px.y1) : 0;
        layer(*s.edge, overlap(ox0, ox1, px.x0, px.x1) * overlap(oy0, oy1, px.y0, px.y1) - inner);
      }
      const double hx0 = std::max(b.box.x0, px.x0), hx1 = std::min(b.box.x1, px.x1);
      const double hy0 = std::max(b.box.y0, px.y0), hy1 = std::min(b.box.y1, px.y1);
      if (hx0 >= hx1 || hy0 >= hy1) return;
      if (s.hatch) layer(*s.hatch, hatch_area(d.m, hx0, hy0, hx1, hy1));
      if (s.fill) layer(*s.fill, (hx1 - hx0) * (hy1 - hy0));
    });
  }
  // The gathered colour over what is already drawn: one image of the row's pixels.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(columns), static_cast<int>(rows));
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return false;
  }
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const auto level = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  for (std::size_t r = 0; r < rows; ++r) {
    auto* line = reinterpret_cast<std::uint32_t*>(data + r * static_cast<std::size_t>(stride));
    for (std::size_t c = 0; c < columns; ++c) {
      const float* p = &paint[(c * rows + r) * 3];
      const std::uint32_t a = level(1.0 - cells.light(c, r));
      const std::uint32_t red = std::min(level(p[0]), a), green = std::min(level(p[1]), a), blue = std::min(level(p[2]), a);
      line[c] = a << 24 | red << 16 | green << 8 | blue;
    }
  }
  cairo_surface_mark_dirty(image);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  // The cells are already cut to the clip; cutting again would fade its edges.
  cairo_reset_clip(cr);
  cairo_set_source_surface(cr, image, double(cells.first_column()), double(cells.first_row()));
  cairo_rectangle(cr, double(cells.first_column()), double(cells.first_row()), double(columns), double(rows));
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
  return true;
}

// Vector targets: the bars that show in some cell of `cell` device units,
// in their order. A bar is left out only where the later bars over every
// cell it reaches let less than a quarter of it through: what is beneath
// then moves no cell to another colour. Counting only whole cells covered
// (or the last few bars of a cell) is not enough: at the rims of the
// outlines dozens of bars each cover a sliver of a dot, and together they
// make its colour.
std::vector<std::uint32_t> showing_bars(const BarRowShape& row, const RowDevice& d, double cell,
                                        const std::optional<Box>& clip) {
  std::vector<std::uint32_t> kept;
  Box area{1e300, 1e300, -1e300, -1e300};
  for (std::size_t i = 0; i < row.size(); ++i) {
    const DeviceBar b = d.bar(row, i);
    area = area.united(Box{b.box.x0 - b.reach_x, b.box.y0 - b.reach_y, b.box.x1 + b.reach_x, b.box.y1 + b.reach_y});
  }
  if (clip) {
    const Box c = d.box(*clip);
    area = {std::max(area.x0, c.x0), std::max(area.y0, c.y0), std::min(area.x1, c.x1), std::min(area.y1, c.y1)};
  }
  // Cells beyond a dense table, or far off the page: every bar is drawn.
  if (!(area.x0 < area.x1 && area.y0 < area.y1) || !RowCells::fit(area.x0, area.y0, area.x1, area.y1, cell)) {
    for (std::size_t i = 0; i < row.size(); ++i) kept.push_back(static_cast<std::uint32_t>(i));
    return kept;
  }
  RowCells cells(area.x0, area.y0, area.x1, area.y1, cell, 1.0f / 4);
  const double cell_area = cell * cell;
  for (std::size_t i = row.size(); i-- > 0;) {
    const BarStyle& s = row.style_of(i);
    const bool opaque = s.fill && s.fill->a >= 1 && (!s.edge || s.edge_width <= 0 || s.edge->a >= 1);
    const DeviceBar b = d.bar(row, i);
    const double ox0 = b.box.x0 - b.reach_x, ox1 = b.box.x1 + b.reach_x;
    const double oy0 = b.box.y0 - b.reach_y, oy1 = b.box.y1 + b.reach_y;
    bool shows = false;
    cells.visit(ox0, ox1, [&](std::size_t, const Box& c, float& light) {
      const double covered = overlap(ox0, ox1, c.x0, c.x1) * overlap(oy0, oy1, c.y0, c.y1);
      if (covered <= 0) return;
      shows = true;
      if (opaque) light *= static_cast<float>(1 - std::min(covered / cell_area, 1.0));
    });
    if (shows) kept.push_back(static_cast<std::uint32_t>(i));
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

void draw_bar_row(cairo_t* cr, const BarRowShape& row, const std::optional<Box>& clip) {
  const RowDevice d(cr);
  if (!d.axis_aligned) {
    for (std::size_t i = 0; i < row.size(); ++i) draw_rect(cr, row.at(i));
    return;
  }
  if (const std::optional<PixelGrid> grid = PixelGrid::of(cr)) {
    if (!composite_bar_row(cr, row, d, clip, *grid))
      for (std::size_t i = 0; i < row.size(); ++i) draw_rect(cr, row.at(i));
    return;
  }
  for (std::uint32_t i : showing_bars(row, d, series_cell(cr), clip)) draw_rect(cr, row.at(i));
}

class MarkerSprites {
 public:
  explicit MarkerSprites(double scale) : scale_(scale) {}
  ~MarkerSprites() {
    for (auto& [key, surface] : sprites_) cairo_surface_destroy(surface);
  }
  MarkerSprites(const MarkerSprites&) = delete;
  MarkerSprites& operator=(const MarkerSprites&) = delete;

  // Of markers of one style whose centres fall on one device pixel only the
  // last drawn is drawn, in its turn among the others and at its own place:
  // it covers the earlier ones but for a fraction of a pixel at their rims.
  // A thousand markers on a pixel then cost one sprite, not a thousand.
  void draw_set(cairo_t* cr, const MarkerSet& set) {
    const std::optional<PixelGrid> grid = set.markers.size() >= 256 ? PixelGrid::of(cr) : std::nullopt;
    if (!grid) {
      for (const MarkerShape& m : set.markers) draw(cr, m);
      return;
    }
    std::vector<const MarkerShape*> styles;
    std::vector<std::uint8_t> style_of(set.markers.size());
    for (std::size_t i = 0; i < set.markers.size(); ++i) {
      std::size_t style = 0;
      while (style < styles.size() && !same_style(*styles[style], set.markers[i])) ++style;
      if (style == styles.size()) {
        if (styles.size() == 255) {  // a set of so many styles is drawn marker by marker
          for (const MarkerShape& m : set.markers) draw(cr, m);
          return;
        }
        styles.push_back(&set.markers[i]);
      }
      style_of[i] = static_cast<std::uint8_t>(style);
    }
    // The last marker of each style on each pixel (+1; 0: none).
    std::vector<std::uint32_t> last(grid->size() * styles.size(), 0);
    std::vector<std::int64_t> cell(set.markers.size());
    for (std::size_t i = 0; i < set.markers.size(); ++i) {
      const std::int64_t pixel = grid->index(cr, set.markers[i].center.x, set.markers[i].center.y);
      cell[i] = pixel < 0 ? -1 : pixel * static_cast<std::int64_t>(styles.size()) + style_of[i];
      if (cell[i] >= 0) last[static_cast<std::size_t>(cell[i])] = static_cast<std::uint32_t>(i + 1);
    }
    for (std::size_t i = 0; i < set.markers.size(); ++i)
      if (cell[i] < 0 || last[static_cast<std::size_t>(cell[i])] == i + 1) draw(cr, set.markers[i]);
  }

  void draw_series(cairo_t* cr, const MarkerSeriesShape& s) {
    for (std::uint32_t i : visible_markers(cr, s)) draw(cr, s.at(i));
  }

  void draw(cairo_t* cr, const MarkerShape& m) {
    double dx = m.center.x, dy = m.center.y;
    cairo_user_to_device(cr, &dx, &dy);
    const double fx = std::floor(dx), fy = std::floor(dy);
    const int phase_x = static_cast<int>((dx - fx) * 4), phase_y = static_cast<int>((dy - fy) * 4);
    const int half = static_cast<int>(std::ceil((m.diameter + m.edge_width) * scale_ / 2)) + 2;
    cairo_surface_t* sprite = get(m, phase_x, phase_y, half);
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, sprite, fx - half, fy - half);
    cairo_rectangle(cr, fx - half, fy - half, 2 * half + 1, 2 * half + 1);
    cairo_fill(cr);
    cairo_set_matrix(cr, &saved);
  }

 private:
  cairo_surface_t* get(const MarkerShape& m, int phase_x, int phase_y, int half) {
    std::string key(reinterpret_cast<const char*>(&m.diameter), sizeof(double));
    key.append(reinterpret_cast<const char*>(&m.fill), sizeof(Color));
    key.append(reinterpret_cast<const char*>(&m.edge), sizeof(Color));
    key.append(reinterpret_cast<const char*>(&m.edge_width), sizeof(double));
    key += static_cast<char>(phase_x * 4 + phase_y);
    auto it = sprites_.find(key);
    if (it != sprites_.end()) return it->second;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * half + 1, 2 * half + 1);
    cairo_t* c = cairo_create(surface);
    cairo_translate(c, half + (phase_x + 0.5) / 4, half + (phase_y + 0.5) / 4);
    cairo_scale(c, scale_, scale_);
    draw_path(c, MarkerShape{{0, 0}, m.diameter, m.fill, m.edge, m.edge_width});
    cairo_destroy(c);
    sprites_.emplace(std::move(key), surface);
    return surface;
  }

 public:
  static void draw_path(cairo_t* cr, const MarkerShape& m);

 private:
  double scale_;
  std::unordered_map<std::string, cairo_surface_t*> sprites_;
};

void draw_marker(cairo_t* cr, const MarkerShape& m) { MarkerSprites::draw_path(cr, m); }

void MarkerSprites::draw_path(cairo_t* cr, const MarkerShape& m) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, m.center.x, m.center.y, m.diameter / 2, 0, 2 * std::numbers::pi);
  set_color(cr, m.fill);
  if (m.edge_width > 0) {
    cairo_fill_preserve(cr);
    set_color(cr, m.edge);
    cairo_set_line_width(cr, m.edge_width);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
}

// Cells as rectangles: exact in every format (no smoothing by SVG viewers);
// each overlaps its right and lower neighbour by a hair so no seams show.
void draw_image(cairo_t* cr, const ImageShape& im, double scale) {
  if (im.columns <= 0 || im.rows <= 0) return;
  const double w = im.box.width() / im.columns, h = im.box.height() / im.rows;
  const double overlap = 0.5 / scale;
  for (int row = 0; row < im.rows; ++row)
    for (int col = 0; col < im.columns; ++col) {
      const double ox = col + 1 < im.columns ? overlap : 0, oy = row + 1 < im.rows ? overlap : 0;
      cairo_rectangle(cr, im.box.x0 + col * w, im.box.y0 + row * h, w + ox, h + oy);
      set_color(cr, im.cells[static_cast<std::size_t>(row) * im.columns + col]);
      cairo_fill(cr);
    }
}

void draw_text(cairo_t* cr, PangoContext* context, const TextShape& t) {
  cairo_save(cr);
  cairo_translate(cr, t.origin.x, t.origin.y);
  if (t.rotation != 0) cairo_rotate(cr, -t.rotation * std::numbers::pi / 180.0);
  // No per-text context update: without hinting the layout does not depend
  // on the transformation, and Cairo renders the glyphs for the current one.
  PangoLayout* layout = detail::make_layout(context, t.text, t.font);
  cairo_move_to(cr, 0, 0);
  if (t.halo && t.halo_width > 0) {
    pango_cairo_layout_path(cr, layout);
    set_color(cr, *t.halo);
    cairo_set_line_width(cr, t.halo_width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_move_to(cr, 0, 0);
  }
  set_color(cr, t.color);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_restore(cr);
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using CairoPtr = std::unique_ptr<cairo_t, ContextDeleter>;

void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw Error(ErrorKind::render_error, std::string("Das Bild konnte nicht erzeugt werden (") +
                                   cairo_status_to_string(status) + ").");
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void stb_append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// Renders `box` of the page (device units at `scale`) into an opaque surface.
SurfacePtr render_region(const Scene& scene, double scale, const PixelBox& box) {
  const int w = std::max(1, static_cast<int>(std::lround(box.width)));
  const int h = std::max(1, static_cast<int>(std::lround(box.height)));
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
  check(cairo_surface_status(surface.get()));
  CairoPtr cr(cairo_create(surface.get()));
  set_color(cr.get(), scene.background.with_alpha(1.0));
  cairo_paint(cr.get());
  cairo_translate(cr.get(), -box.x, -box.y);
  draw_scene(cr.get(), scene, scale);
  cairo_surface_flush(surface.get());
  check(cairo_status(cr.get()));
  return surface;
}

std::vector<std::uint8_t> rgb_bytes(cairo_surface_t* surface) {
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    std::uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t px = row[x];
      out[3 * x] = (px >> 16) & 0xFF, out[3 * x + 1] = (px >> 8) & 0xFF, out[3 * x + 2] = px & 0xFF;
    }
  }
  return rgb;
}

std::string bmp_from_rgb(const std::vector<std::uint8_t>& rgb, int w, int h) {
  std::string bytes;
  if (!stbi_write_bmp_to_func(stb_append, &bytes, w, h, 3, rgb.data()))
    throw Error(ErrorKind::render_error, "Das Bild konnte nicht als Bitmap kodiert werden.");
  return bytes;
}

}  // namespace

void draw_scene(cairo_t* cr, const Scene& scene, double scale) {
  cairo_save(cr);
  cairo_scale(cr, scale, scale);
  PangoContext* context = pango_cairo_create_context(cr);
  detail::configure_context(context);
  std::optional<MarkerSprites> sprites;
  if (cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE) sprites.emplace(scale);
  std::optional<Box> active_clip;
  for (const SceneItem& item : scene.items) {
    const bool same = (!item.clip && !active_clip) ||
                      (item.clip && active_clip && item.clip->x0 == active_clip->x0 &&
                       item.clip->y0 == active_clip->y0 && item.clip->x1 == active_clip->x1 &&
                       item.clip->y1 == active_clip->y1);
    if (!same) {
      if (active_clip) cairo_restore(cr);
      active_clip = item.clip;
      if (active_clip) {
        cairo_save(cr);
        cairo_rectangle(cr, active_clip->x0, active_clip->y0, active_clip->width(), active_clip->height());
        cairo_clip(cr);
      }
    }
    std::visit(
        [&](const auto& shape) {
          using T = std::decay_t<decltype(shape)>;
          if constexpr (std::is_same_v<T, RectShape>) draw_rect(cr, shape);
          else if constexpr (std::is_same_v<T, LineShape>) draw_line(cr, shape);
          else if constexpr (std::is_same_v<T, MarkerShape>) sprites ? sprites->draw(cr, shape) : draw_marker(cr, shape);
          else if constexpr (std::is_same_v<T, ImageShape>) draw_image(cr, shape, scale);
          else if constexpr (std::is_same_v<T, LineSet>) draw_lines(cr, shape);
          else if constexpr (std::is_same_v<T, StemSeriesShape>) draw_stem_series(cr, shape);
          else if constexpr (std::is_same_v<T, BarRowShape>) draw_bar_row(cr, shape, item.clip);
          else if constexpr (std::is_same_v<T, MarkerSeriesShape>) {
            if (sprites) sprites->draw_series(cr, shape);
            else for (std::uint32_t i : visible_markers(cr, shape)) draw_marker(cr, shape.at(i));
          }
          else if constexpr (std::is_same_v<T, MarkerSet>) {
            if (sprites) sprites->draw_set(cr, shape);
            else for (const MarkerShape& m : shape.markers) draw_marker(cr, m);
          }
          else draw_text(cr, context, shape);
        },
        item.shape);
  }
  if (active_clip) cairo_restore(cr);
  g_object_unref(context);
  cairo_restore(cr);
}

RgbaImage render_rgba(const Scene& scene, int width_px, int height_px) {
  RgbaImage image;
  image.width = std::max(1, width_px);
  image.height = std::max(1, height_px);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, image.width);
  if (stride != image.width * 4) throw Error(ErrorKind::render_error, "Das Bild ist zu groß.");
  // Cairo draws straight into the result; one pass then turns its
  // premultiplied native-endian pixels into straight R, G, B, A bytes.
  image.pixels.resize(static_cast<std::size_t>(stride) * image.height);
  {
    SurfacePtr surface(cairo_image_surface_create_for_data(image.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                           image.width, image.height, stride));
    check(cairo_surface_status(surface.get()));
    CairoPtr cr(cairo_create(surface.get()));
    set_color(cr.get(), scene.background);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
    const double scale = scene.width_pt > 0 ? image.width / scene.width_pt : 1.0;
    if (scene.height_pt > 0 && scene.width_pt > 0) cairo_scale(cr.get(), 1.0, (image.height / scene.height_pt) / scale);
    draw_scene(cr.get(), scene, scale);
    check(cairo_status(cr.get()));
    cairo_surface_flush(surface.get());
  }
  auto* px = reinterpret_cast<std::uint32_t*>(image.pixels.data());
  for (std::size_t i = 0, n = static_cast<std::size_t>(image.width) * image.height; i < n; ++i) {
    const std::uint32_t p = px[i];
    const unsigned a = p >> 24;
    unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (a != 0 && a != 255) r = (r * 255 + a / 2) / a, g = (g * 255 + a / 2) / a, b = (b * 255 + a / 2) / a;
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(&px[i]);
    out[0] = static_cast<std::uint8_t>(r), out[1] = static_cast<std::uint8_t>(g);
    out[2] = static_cast<std::uint8_t>(b), out[3] = static_cast<std::uint8_t>(a);
  }
  return image;
}

std::optional<Box> drawn_extents(const Scene& scene) {
  std::optional<Box> extents;
  for (const SceneItem& item : scene.items) {
    Box b = std::visit(
        [](const auto& shape) -> Box {
          using T = std::decay_t<decltype(shape)>;
          if constexpr (std::is_same_v<T, RectShape>) {
            return shape.box.expanded(shape.edge && shape.edge_width > 0 ? shape.edge_width / 2 : 0);
          } else if constexpr (std::is_same_v<T, LineShape>) {
            return Box{std::min(shape.from.x, shape.to.x), std::min(shape.from.y, shape.to.y),
                       std::max(shape.from.x, shape.to.x), std::max(shape.from.y, shape.to.y)}
                .expanded(shape.width / 2);
          } else if constexpr (std::is_same_v<T, MarkerShape>) {
            const double r = shape.diameter / 2 + shape.edge_width / 2;
            return {shape.center.x - r, shape.center.y - r, shape.center.x + r, shape.center.y + r};
          } else if constexpr (std::is_same_v<T, TextShape>) {
            return shape.bounds.expanded(shape.halo ? shape.halo_width / 2 : 0);
          } else if constexpr (std::is_same_v<T, LineSet>) {
            Box all{1e300, 1e300, -1e300, -1e300};
            for (const LineShape& l : shape.lines)
              all = all.united(Box{std::min(l.from.x, l.to.x), std::min(l.from.y, l.to.y),
                                   std::max(l.from.x, l.to.x), std::max(l.from.y, l.to.y)}
                                   .expanded(l.width / 2));
            return all;
          } else if constexpr (std::is_same_v<T, StemSeriesShape> || std::is_same_v<T, MarkerSeriesShape>) {
            Box all{1e300, 1e300, -1e300, -1e300};
            for (std::size_t i = 0; i < shape.size(); ++i) {
              if constexpr (std::is_same_v<T, StemSeriesShape>) {
                const LineShape l = shape.at(i);
                all = all.united(Box{std::min(l.from.x, l.to.x), l.from.y, std::max(l.from.x, l.to.x), l.from.y}
                                     .expanded(l.width / 2));
              } else {
                const MarkerShape m = shape.at(i);
                const double r = m.diameter / 2 + m.edge_width / 2;
                all = all.united({m.center.x - r, m.center.y - r, m.center.x + r, m.center.y + r});
              }
            }
            return all;
          } else if constexpr (std::is_same_v<T, BarRowShape>) {
            Box all{1e300, 1e300, -1e300, -1e300};
            for (std::size_t i = 0; i < shape.size(); ++i) {
              const BarStyle& s = shape.style_of(i);
              all = all.united(shape.box(i).expanded(s.edge && s.edge_width > 0 ? s.edge_width / 2 : 0));
            }
            return all;
          } else if constexpr (std::is_same_v<T, MarkerSet>) {
            Box all{1e300, 1e300, -1e300, -1e300};
            for (const MarkerShape& m : shape.markers) {
              const double r = m.diameter / 2 + m.edge_width / 2;
              all = all.united({m.center.x - r, m.center.y - r, m.center.x + r, m.center.y + r});
            }
            return all;
          } else {
            return shape.box;
          }
        },
        item.shape);
    if (b.x0 > b.x1 || b.y0 > b.y1) continue;  // an empty set
    if (item.clip) {
      b = {std::max(b.x0, item.clip->x0), std::max(b.y0, item.clip->y0), std::min(b.x1, item.clip->x1),
           std::min(b.y1, item.clip->y1)};
      if (b.x0 >= b.x1 || b.y0 >= b.y1) continue;
    }
    extents = extents ? extents->united(b) : b;
  }
  return extents;
}

PixelBox tight_box(const Scene& scene, double dpi) {
  const double scale = dpi / 72.0;
  const std::optional<Box> drawn = drawn_extents(scene);
  if (!drawn) return {0, 0, std::round(scene.width_pt * scale), std::round(scene.height_pt * scale)};
  const double pad = dpi * 0.1;
  const double x0 = std::floor(drawn->x0 * scale - pad), y0 = std::floor(drawn->y0 * scale - pad);
  const double x1 = std::ceil(drawn->x1 * scale + pad), y1 = std::ceil(drawn->y1 * scale + pad);
  return {x0, y0, x1 - x0, y1 - y0};
}

std::string render_image(const Scene& scene, ImageFormat format, double dpi, bool tight) {
  std::string bytes;
  if (format == ImageFormat::svg) {
    const PixelBox box = tight ? tight_box(scene, 72.0) : PixelBox{0, 0, scene.width_pt, scene.height_pt};
    SurfacePtr surface(cairo_svg_surface_create_for_stream(append_bytes, &bytes, box.width, box.height));
    check(cairo_surface_status(surface.get()));
    {
      CairoPtr cr(cairo_create(surface.get()));
      cairo_rectangle(cr.get(), 0, 0, box.width, box.height);
      set_color(cr.get(), scene.background.with_alpha(1.0));
      cairo_fill(cr.get());
      cairo_translate(cr.get(), -box.x, -box.y);
      draw_scene(cr.get(), scene, 1.0);
      check(cairo_status(cr.get()));
    }
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()));
    return bytes;
  }
  return render_images(scene, {format}, dpi, tight).front();
}

std::vector<std::string> render_images(const Scene& scene, std::initializer_list<ImageFormat> formats,
                                       double dpi, bool tight) {
  const double scale = dpi / 72.0;
  const PixelBox box = tight ? tight_box(scene, dpi)
                             : PixelBox{0, 0, std::round(scene.width_pt * scale), std::round(scene.height_pt * scale)};
  SurfacePtr surface = render_region(scene, scale, box);
  const int w = cairo_image_surface_get_width(surface.get()), h = cairo_image_surface_get_height(surface.get());
  std::vector<std::string> encoded;
  for (const ImageFormat format : formats) {
    std::string bytes;
    switch (format) {
      case ImageFormat::png:
        check(cairo_surface_write_to_png_stream(surface.get(), append_bytes, &bytes));
        break;
      case ImageFormat::jpeg: {
        const auto rgb = rgb_bytes(surface.get());
        if (!stbi_write_jpg_to_func(stb_append, &bytes, w, h, 3, rgb.data(), 92))
          throw Error(ErrorKind::render_error, "Das Bild konnte nicht als JPEG kodiert werden.");
        break;
      }
      case ImageFormat::bmp:
        bytes = bmp_from_rgb(rgb_bytes(surface.get()), w, h);
        break;
      case ImageFormat::svg:
        throw Error(ErrorKind::value_error, "SVG ist kein Rasterformat.");
    }
    encoded.push_back(std::move(bytes));
  }
  return encoded;
}

std::string encode_bmp(const RgbaImage& image) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  for (std::size_t i = 0, n = static_cast<std::size_t>(image.width) * image.height; i < n; ++i) {
    const std::uint8_t* p = &image.pixels[4 * i];
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = static_cast<std::uint8_t>((p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255);
  }
  return bmp_from_rgb(rgb, image.width, image.height);
}

}  // namespace linkwacht::plot
