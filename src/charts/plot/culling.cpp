// [SECTION] cells and series  [SECTION] sets on a raster  [SECTION] rows of bars
// [SECTION] print thinning
#include "charts/plot/culling.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>
#include <unordered_map>

namespace linkwacht::plot::culling {

std::int64_t PixelGrid::index(const DeviceTransform& t, Point p) const {
  const Point d = t.apply(p);
  const double px = std::floor(d.x), py = std::floor(d.y);
  if (px < 0 || py < 0 || px >= width || py >= height) return -1;
  return static_cast<std::int64_t>(py) * width + static_cast<std::int64_t>(px);
}

namespace {

// [SECTION] cells and series

// Of a series, the members a target shows. Shapes whose key cell (device
// units of `cell` size) repeats are decided once: of markers of one style on
// one cell the last, which covers the earlier ones but for a rim fraction;
// of stems from one cell the longest, which covers the shorter ones. On a
// raster a cell is a pixel, so a hundred thousand rows cost by pixels; on a
// vector target it is a tenth of a unit, below anything printed or shown.
template <class PointOf>
struct CellKeys {
  // The cells are worked out again where asked for rather than kept: at
  // millions of members two numbers each would outweigh the series.
  const DeviceTransform& m;
  double cell;
  PointOf point_of;
  std::int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;

  CellKeys(const DeviceTransform& m, std::size_t n, double cell, PointOf point_of)
      : m(m), cell(cell), point_of(std::move(point_of)) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto [cx, cy] = at(i);
      if (cx == INT64_MIN || cy == INT64_MIN) continue;
      if (x1 < x0) x0 = x1 = cx, y0 = y1 = cy;
      x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy), y1 = std::max(y1, cy);
    }
  }
  // The cell of member i.
  std::pair<std::int64_t, std::int64_t> at(std::size_t i) const {
    const Point p = point_of(i);
    const double dx = (m.xx * p.x + m.xy * p.y + m.x0) / cell, dy = (m.yx * p.x + m.yy * p.y + m.y0) / cell;
    // Far off the page (or not a number): a cell of its own, never merged.
    return {std::isfinite(dx) && std::fabs(dx) < 1e12 ? static_cast<std::int64_t>(std::floor(dx)) : INT64_MIN,
            std::isfinite(dy) && std::fabs(dy) < 1e12 ? static_cast<std::int64_t>(std::floor(dy)) : INT64_MIN};
  }
  static bool mergeable(std::pair<std::int64_t, std::int64_t> c) { return c.first != INT64_MIN && c.second != INT64_MIN; }
  bool mergeable(std::size_t i) const { return mergeable(at(i)); }
  // A dense index of (cell, variant), or nothing when the cells span too
  // much for a dense table.
  std::optional<std::size_t> dense_size(std::size_t variants) const {
    if (x1 < x0) return 0;
    const double cells = (double(x1 - x0) + 1) * (double(y1 - y0) + 1) * double(variants);
    if (cells > 16e6) return std::nullopt;
    return static_cast<std::size_t>(cells);
  }
  std::size_t dense(std::pair<std::int64_t, std::int64_t> c, std::size_t variant, std::size_t variants) const {
    return (static_cast<std::size_t>(c.second - y0) * static_cast<std::size_t>(x1 - x0 + 1) +
            static_cast<std::size_t>(c.first - x0)) * variants + variant;
  }
};

// The members that a cell keeps, by `better(candidate, kept)`, in their
// order; members that cannot be merged are all kept.
template <class Keys, class Variant, class Better>
std::vector<std::uint32_t> keep_per_cell(const Keys& keys, std::size_t n, std::size_t variants,
                                         const Variant& variant_of, const Better& better) {
  std::vector<std::uint32_t> kept;
  if (const auto size = keys.dense_size(variants)) {
    std::vector<std::uint32_t> best(*size, 0);  // member + 1; 0: none
    for (std::size_t i = 0; i < n; ++i) {
      const auto c = keys.at(i);
      if (!Keys::mergeable(c)) continue;
      std::uint32_t& b = best[keys.dense(c, variant_of(i), variants)];
      if (b == 0 || better(i, b - 1)) b = static_cast<std::uint32_t>(i + 1);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const auto c = keys.at(i);
      if (!Keys::mergeable(c) || best[keys.dense(c, variant_of(i), variants)] == i + 1)
        kept.push_back(static_cast<std::uint32_t>(i));
    }
    return kept;
  }
  // Cells spread too far for a table: sorted by cell, each asked once.
  std::vector<std::int64_t> cx(n), cy(n);
  for (std::size_t i = 0; i < n; ++i) std::tie(cx[i], cy[i]) = keys.at(i);
  const auto mergeable = [&](std::uint32_t i) { return cx[i] != INT64_MIN && cy[i] != INT64_MIN; };
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  const auto key = [&](std::uint32_t i) { return std::tuple(cy[i], cx[i], variant_of(i)); };
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
  for (std::size_t a = 0; a < n;) {
    std::size_t b = a;
    std::uint32_t best = order[a];
    for (; b < n && key(order[b]) == key(order[a]); ++b)
      if (!mergeable(order[b])) kept.push_back(order[b]);
      else if (better(order[b], best)) best = order[b];
    if (mergeable(best)) kept.push_back(best);
    a = b;
  }
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

// A printed page shows no more than 300 dots an inch: finer cells in a PDF

}  // namespace

std::vector<std::uint32_t> visible_stems(const StemSeriesShape& s, const DeviceTransform& t, double cell) {
  const std::size_t n = s.size();
  if (n == 0) return {};
  const CellKeys keys(t, n, cell, [&](std::size_t i) { return Point{s.base_x, s.to_y(s.points->y_at(i))}; });
  // Stems to the left and to the right of the base are told apart.
  const auto side = [&](std::size_t i) -> std::size_t { return s.to_x(s.points->x_at(i)) < s.base_x ? 1 : 0; };
  const auto longer = [&](std::size_t a, std::size_t b) {
    return std::fabs(s.to_x(s.points->x_at(a)) - s.base_x) > std::fabs(s.to_x(s.points->x_at(b)) - s.base_x);
  };
  return keep_per_cell(keys, n, 2, side, longer);
}

std::vector<std::uint32_t> visible_markers(const MarkerSeriesShape& s, const DeviceTransform& t, double cell) {
  const std::size_t n = s.size();
  const CellKeys keys(t, n, cell, [&](std::size_t i) { return s.center(i); });
  return keep_per_cell(keys, n, std::max<std::size_t>(s.styles.size(), 1),
                       [&](std::size_t i) -> std::size_t { return s.points->style_at(i); },
                       [](std::size_t a, std::size_t b) { return a > b; });
}

// [SECTION] dots on a page

namespace {

// Cells of a grid wholly covered by the outer dots drawn so far (from the
// last marker back), one bit a cell.
class CoverGrid {
 public:
  CoverGrid(double x0, double y0, double step, std::size_t columns, std::size_t rows)
      : x0_(x0), y0_(y0), step_(step), columns_(columns), rows_(rows), words_((columns + 63) / 64),
        bits_(words_ * rows, 0) {}
  CoverGrid(const CoverGrid&) = delete;

  // Every cell the disc touches is covered. From the top down: what shows
  // of an earlier marker is mostly its upper rim.
  bool covers(Point c, double r) const {
    return spans(c, r, false, [&](std::size_t row, std::size_t a, std::size_t b) { return full(row, a, b); });
  }
  // Marks the cells wholly inside the disc.
  void add(Point c, double r) {
    spans(c, r, true, [&](std::size_t row, std::size_t a, std::size_t b) {
      set(row, a, b);
      return true;
    });
  }

 private:
  // Per row the cells [a, b) wholly inside (`inside`) or touched by the
  // disc, until `each` answers false; false then.
  template <class Each>
  bool spans(Point c, double r, bool inside, const Each& each) const {
    // In cells: the grid's corner at 0, one cell a unit.
    const double cx = (c.x - x0_) / step_, cy = (c.y - y0_) / step_, rr = r / step_;
    const std::int64_t first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(cy - rr)));
    const std::int64_t last = std::min<std::int64_t>(static_cast<std::int64_t>(rows_) - 1,
                                                     static_cast<std::int64_t>(std::floor(cy + rr)));
    const double columns = static_cast<double>(columns_);
    for (std::int64_t row = first; row <= last; ++row) {
      const double top = static_cast<double>(row) - cy, bottom = top + 1;  // the row's edges from the centre
      const double dy = inside ? std::max(-top, bottom) : (top <= 0 && bottom >= 0 ? 0 : std::min(std::fabs(top), std::fabs(bottom)));
      // A touched row the disc misses: nothing to test; an inside row: nothing wholly inside.
      if (dy > rr) continue;
      const double h = std::sqrt(rr * rr - dy * dy);
      const double a = std::max(inside ? std::ceil(cx - h) : std::floor(cx - h), 0.0);
      const double b = std::min(inside ? std::floor(cx + h) : std::ceil(cx + h), columns);
      if (a < b && !each(static_cast<std::size_t>(row), static_cast<std::size_t>(a), static_cast<std::size_t>(b)))
        return false;
    }
    return true;
  }
  void set(std::size_t row, std::size_t a, std::size_t b) {
    std::uint64_t* w = bits_.data() + row * words_;
    for (std::size_t i = a; i < b;) {
      const std::size_t word = i / 64, bit = i % 64, n = std::min<std::size_t>(64 - bit, b - i);
      w[word] |= (n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1)) << bit;
      i += n;
    }
  }
  bool full(std::size_t row, std::size_t a, std::size_t b) const {
    const std::uint64_t* w = bits_.data() + row * words_;
    for (std::size_t i = a; i < b;) {
      const std::size_t word = i / 64, bit = i % 64, n = std::min<std::size_t>(64 - bit, b - i);
      const std::uint64_t mask = (n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1)) << bit;
      if ((w[word] & mask) != mask) return false;
      i += n;
    }
    return true;
  }

  double x0_, y0_, step_;
  std::size_t columns_, rows_, words_;
  std::vector<std::uint64_t> bits_;
};

}  // namespace

std::optional<std::vector<DotBatch>> marker_dot_batches(const MarkerSeriesShape& s,
                                                        const std::vector<std::uint32_t>& kept,
                                                        const DeviceTransform& t, double cell) {
  if (!t.axis_aligned() || t.xx != t.yy || s.styles.empty() || s.styles.size() > 256) return std::nullopt;
  for (const MarkerStyle& style : s.styles)
    if (style.fill.a != 1 || style.edge.a != 1 || !(style.edge_width > 0) || !(style.diameter > style.edge_width))
      return std::nullopt;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s.points->style_at(i) >= s.styles.size()) return std::nullopt;
  std::vector<DotBatch> batches;
  if (kept.empty()) return batches;
  const double scale = t.xx;
  const auto outer_r = [&](std::uint32_t i) {
    const MarkerStyle& st = s.styles[s.points->style_at(i)];
    return (st.diameter + st.edge_width) / 2 * scale;
  };
  const auto inner_r = [&](std::uint32_t i) {
    const MarkerStyle& st = s.styles[s.points->style_at(i)];
    return (st.diameter - st.edge_width) / 2 * scale;
  };
  // The grid spans the dots; finer than a printed dot so that the rims a
  // later dot leaves of an earlier one count as showing.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  std::vector<Point> centre(kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) {
    centre[k] = t.apply(s.center(kept[k]));
    const double r = outer_r(kept[k]);
    if (!std::isfinite(centre[k].x) || !std::isfinite(centre[k].y) || std::fabs(centre[k].x) > 1e7 ||
        std::fabs(centre[k].y) > 1e7)
      return std::nullopt;
    x0 = std::min(x0, centre[k].x - r), y0 = std::min(y0, centre[k].y - r);
    x1 = std::max(x1, centre[k].x + r), y1 = std::max(y1, centre[k].y + r);
  }
  double step = cell / 4;
  // At most 64 Mbit (8 MB): a coarser grid only hides fewer layers.
  while ((x1 - x0) / step * ((y1 - y0) / step) > 64e6) step *= 2;
  const double margin = cell / 4;
  CoverGrid grid(x0 - step, y0 - step, step, static_cast<std::size_t>((x1 - x0) / step) + 3,
                 static_cast<std::size_t>((y1 - y0) / step) + 3);
  // From the last marker back: what later outer dots cover does not show.
  std::vector<std::uint8_t> shows(kept.size(), 0);  // bit 0: outer, bit 1: inner
  for (std::size_t k = kept.size(); k-- > 0;) {
    const double ro = outer_r(kept[k]), ri = inner_r(kept[k]);
    // The inner dot lies within the outer one: when it shows, so does the outer.
    if (!grid.covers(centre[k], ri + margin)) shows[k] = 3;
    else if (!grid.covers(centre[k], ro + margin)) shows[k] = 1;
    grid.add(centre[k], ro);
  }
  // A layer joins the last batch of its paint when no layer of a later
  // batch overlaps it: drawn earlier, it changes nothing. Overlaps are
  // looked up on a coarse grid (half the largest dot a cell), each cell
  // holding the latest batch a layer over it belongs to.
  double largest = 0;
  for (const std::uint32_t i : kept) largest = std::max(largest, 2 * outer_r(i));
  const double coarse = std::max(largest / 2, cell);
  const std::size_t gc = static_cast<std::size_t>((x1 - x0) / coarse) + 2,
                    gr = static_cast<std::size_t>((y1 - y0) / coarse) + 2;
  std::vector<std::int32_t> latest(gc * gr, -1);
  const auto cells_of = [&](Point c, double r, const auto& each) {
    const std::size_t a = static_cast<std::size_t>(std::max(0.0, std::floor((c.x - r - x0) / coarse)));
    const std::size_t b = std::min(gc - 1, static_cast<std::size_t>(std::max(0.0, std::floor((c.x + r - x0) / coarse))));
    const std::size_t top = static_cast<std::size_t>(std::max(0.0, std::floor((c.y - r - y0) / coarse)));
    const std::size_t bottom = std::min(gr - 1, static_cast<std::size_t>(std::max(0.0, std::floor((c.y + r - y0) / coarse))));
    for (std::size_t row = top; row <= bottom; ++row)
      for (std::size_t col = a; col <= b; ++col) each(latest[row * gc + col]);
  };
  // The paints: an outer dot's edge colour and width, an inner dot's fill colour and width.
  struct Paint {
    bool outer;
    Color color;
    double width;
    std::int32_t last_batch;
  };
  std::vector<Paint> paints;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const std::uint8_t style = s.points->style_at(kept[k]);
    const MarkerStyle& st = s.styles[style];
    // An inner dot that shows needs its outer dot beneath it.
    if (shows[k] & 2) shows[k] |= 1;
    for (const bool outer : {true, false}) {
      if (!(shows[k] & (outer ? 1 : 2))) continue;
      const Color color = outer ? st.edge : st.fill;
      const double width = outer ? st.diameter + st.edge_width : st.diameter - st.edge_width;
      std::size_t p = 0;
      while (p < paints.size() && !(paints[p].outer == outer && paints[p].color == color && paints[p].width == width)) ++p;
      if (p == paints.size()) paints.push_back({outer, color, width, -1});
      const double r = width / 2 * scale;
      std::int32_t over = -1;
      cells_of(centre[k], r, [&](std::int32_t& c) { over = std::max(over, c); });
      std::int32_t batch = paints[p].last_batch;
      if (batch < 0 || over > batch) {
        batch = static_cast<std::int32_t>(batches.size());
        batches.push_back({outer, style, {}});
        paints[p].last_batch = batch;
      }
      batches[static_cast<std::size_t>(batch)].markers.push_back(kept[k]);
      cells_of(centre[k], r, [&](std::int32_t& c) { c = std::max(c, batch); });
    }
  }
  return batches;
}

// [SECTION] sets on a raster

namespace {
bool same_style(const MarkerShape& a, const MarkerShape& b) {
  return a.diameter == b.diameter && a.fill == b.fill && a.edge == b.edge && a.edge_width == b.edge_width;
}
}  // namespace

std::optional<std::vector<std::uint32_t>> markers_on_pixels(const MarkerSet& set, const DeviceTransform& t,
                                                            const PixelGrid& grid) {
  std::vector<const MarkerShape*> styles;
  std::vector<std::uint8_t> style_of(set.markers.size());
  for (std::size_t i = 0; i < set.markers.size(); ++i) {
    std::size_t style = 0;
    while (style < styles.size() && !same_style(*styles[style], set.markers[i])) ++style;
    if (style == styles.size()) {
      if (styles.size() == 255) return std::nullopt;
      styles.push_back(&set.markers[i]);
    }
    style_of[i] = static_cast<std::uint8_t>(style);
  }
  // The last marker of each style on each pixel (+1; 0: none).
  std::vector<std::uint32_t> last(grid.size() * styles.size(), 0);
  std::vector<std::int64_t> cell(set.markers.size());
  for (std::size_t i = 0; i < set.markers.size(); ++i) {
    const std::int64_t pixel = grid.index(t, set.markers[i].center);
    cell[i] = pixel < 0 ? -1 : pixel * static_cast<std::int64_t>(styles.size()) + style_of[i];
    if (cell[i] >= 0) last[static_cast<std::size_t>(cell[i])] = static_cast<std::uint32_t>(i + 1);
  }
  std::vector<std::uint32_t> kept;
  for (std::size_t i = 0; i < set.markers.size(); ++i)
    if (cell[i] < 0 || last[static_cast<std::size_t>(cell[i])] == i + 1) kept.push_back(static_cast<std::uint32_t>(i));
  return kept;
}

std::vector<std::uint32_t> lines_on_pixels(const LineSet& set, std::size_t begin, std::size_t end,
                                           const DeviceTransform& t, const PixelGrid& grid) {
  std::unordered_map<std::int64_t, std::uint32_t> longest;
  std::vector<std::pair<std::uint32_t, std::int64_t>> kept;  // line, its pixel (-1: drawn as it is)
  for (std::size_t j = begin; j < end; ++j) {
    const LineShape& l = set.lines[j];
    const std::int64_t pixel = l.from.y == l.to.y && l.to.x >= l.from.x ? grid.index(t, l.from) : -1;
    if (pixel < 0) {
      kept.emplace_back(static_cast<std::uint32_t>(j), -1);
      continue;
    }
    const auto [it, inserted] = longest.try_emplace(pixel, static_cast<std::uint32_t>(j));
    if (inserted)
      kept.emplace_back(static_cast<std::uint32_t>(j), pixel);
    else if (set.lines[it->second].to.x < l.to.x)
      it->second = static_cast<std::uint32_t>(j);
  }
  std::vector<std::uint32_t> path;
  path.reserve(kept.size());
  // A merged pixel's place in the path holds its longest line.
  for (const auto& [index, pixel] : kept) path.push_back(pixel < 0 ? index : longest.at(pixel));
  return path;
}

// [SECTION] rows of bars

namespace {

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
  float& light_at(std::size_t cell) { return light_[cell]; }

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
  DeviceTransform m;

  explicit RowDevice(const DeviceTransform& t) : m(t) {}
  Box box(const Box& b) const { return {m.xx * b.x0 + m.x0, m.yy * b.y0 + m.y0, m.xx * b.x1 + m.x0, m.yy * b.y1 + m.y0}; }
  DeviceBar bar(const BarRowShape& row, std::size_t i) const {
    const double half = row.outlined(i) ? row.style_of(i).edge_width / 2 : 0;
    return {box(row.box(i)), half * m.xx, half * m.yy};
  }
};

}  // namespace

double hatch_area(const DeviceTransform& m, double x0, double y0, double x1, double y1) {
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

std::optional<RowImage> composite_bar_row(const BarRowShape& row, const DeviceTransform& t,
                                          const std::optional<Box>& clip, const PixelGrid& grid) {
  if (!t.axis_aligned()) return std::nullopt;
  const RowDevice d(t);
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
  if (!(area.x0 < area.x1 && area.y0 < area.y1)) return RowImage{};
  if (!RowCells::fit(area.x0, area.y0, area.x1, area.y1, 1.0)) return std::nullopt;
  RowCells cells(area.x0, area.y0, area.x1, area.y1, 1.0, 1.0f / 1024);
  if (cells.empty()) return RowImage{};
  const std::size_t columns = static_cast<std::size_t>(cells.columns()), rows = static_cast<std::size_t>(cells.rows());
  std::vector<float> paint(columns * rows * 3, 0.0f);  // premultiplied colour gathered so far
  // Abutting bars: their fills and hatches summed by the share of each
  // pixel they cover, beneath every outline (outlines reach past their bar).
  // The bars of a row share their height, so a bar's share of a pixel is
  // its share of the pixel's column: gathered per column and style, the
  // pixels are then coloured once each, however many bars they hold.
  const std::size_t style_count = row.styles.size();
  std::vector<double> column_cover;
  if (row.abutting) column_cover.assign(columns * style_count, 0.0);
  const auto add_fill = [&](std::size_t style, const Box& b) {
    const double x0 = std::max(b.x0, area.x0), x1 = std::min(b.x1, area.x1);
    if (!(x0 < x1)) return;
    const std::int64_t c_first = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(x0)) - cells.first_column(), 0);
    const std::int64_t c_last = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(x1)) - cells.first_column(),
                                                       static_cast<std::int64_t>(columns));
    for (std::int64_t c = c_first; c < c_last; ++c) {
      const double px0 = double(c + cells.first_column()), px1 = px0 + 1;
      column_cover[static_cast<std::size_t>(c) * style_count + style] += overlap(x0, x1, px0, px1);
    }
  };
  for (std::size_t i = row.size(); i-- > 0;) {
    const BarStyle& s = row.style_of(i);
    const bool outlined = row.outlined(i);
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
      if (outlined) {
        const double inner = ix0 < ix1 && iy0 < iy1
                                 ? overlap(ix0, ix1, px.x0, px.x1) * overlap(iy0, iy1, px.y0, px.y1) : 0;
        layer(*s.edge, overlap(ox0, ox1, px.x0, px.x1) * overlap(oy0, oy1, px.y0, px.y1) - inner);
      }
      if (row.abutting) return;
      const double hx0 = std::max(b.box.x0, px.x0), hx1 = std::min(b.box.x1, px.x1);
      const double hy0 = std::max(b.box.y0, px.y0), hy1 = std::min(b.box.y1, px.y1);
      if (hx0 >= hx1 || hy0 >= hy1) return;
      if (s.hatch) layer(*s.hatch, hatch_area(d.m, hx0, hy0, hx1, hy1));
      if (s.fill) layer(*s.fill, (hx1 - hx0) * (hy1 - hy0));
    });
    if (row.abutting) add_fill(row.spans->style_at(i), b.box);
  }
  if (row.abutting) {
    for (std::size_t c = 0; c < columns; ++c) {
      const double px0 = std::max(double(std::int64_t(c) + cells.first_column()), area.x0);
      const double px1 = std::min(double(std::int64_t(c) + cells.first_column() + 1), area.x1);
      if (!(px0 < px1)) continue;
      double total = 0;
      for (std::size_t k = 0; k < style_count; ++k) total += column_cover[c * style_count + k];
      if (total <= 0) continue;
      const double keep = total > px1 - px0 ? (px1 - px0) / total : 1;  // rounding past a whole column
      for (std::size_t r = 0; r < rows; ++r) {
        const double py0 = std::max({double(std::int64_t(r) + cells.first_row()), area.y0, band.y0});
        const double py1 = std::min({double(std::int64_t(r) + cells.first_row() + 1), area.y1, band.y1});
        if (!(py0 < py1)) continue;
        const std::size_t at = c * rows + r;
        float& light = cells.light_at(at);
        double hatch_share = -1;  // of the whole pixel strip, found once per pixel
        double cover = 0, add[3] = {0, 0, 0};
        for (std::size_t k = 0; k < style_count; ++k) {
          const double x_share = column_cover[c * style_count + k] * keep;
          if (x_share <= 0) continue;
          const BarStyle& s = row.styles[k];
          const double whole = x_share * (py1 - py0);
          double hatched = 0;
          if (s.hatch) {
            if (hatch_share < 0) hatch_share = hatch_area(d.m, px0, py0, px1, py1) / ((px1 - px0) * (py1 - py0));
            hatched = s.hatch->a * whole * hatch_share;
          }
          const double filled = s.fill ? s.fill->a * (whole - hatched) : 0;
          if (s.hatch) add[0] += hatched * s.hatch->r, add[1] += hatched * s.hatch->g, add[2] += hatched * s.hatch->b;
          if (s.fill) add[0] += filled * s.fill->r, add[1] += filled * s.fill->g, add[2] += filled * s.fill->b;
          cover += hatched + filled;
        }
        for (int k = 0; k < 3; ++k) paint[at * 3 + k] += static_cast<float>(light * add[k]);
        light *= static_cast<float>(1 - std::min(cover, 1.0));
      }
    }
  }
  RowImage image{cells.first_column(), cells.first_row(), columns, rows, {}};
  image.argb.resize(columns * rows);
  const auto level = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < columns; ++c) {
      const float* p = &paint[(c * rows + r) * 3];
      const std::uint32_t a = level(1.0 - cells.light(c, r));
      const std::uint32_t red = std::min(level(p[0]), a), green = std::min(level(p[1]), a), blue = std::min(level(p[2]), a);
      image.argb[r * columns + c] = a << 24 | red << 16 | green << 8 | blue;
    }
  return image;
}

std::vector<std::uint32_t> showing_bars(const BarRowShape& row, const DeviceTransform& t, double cell,
                                        const std::optional<Box>& clip) {
  std::vector<std::uint32_t> kept;
  if (!t.axis_aligned()) {
    for (std::size_t i = 0; i < row.size(); ++i) kept.push_back(static_cast<std::uint32_t>(i));
    return kept;
  }
  const RowDevice d(t);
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
    const bool opaque = s.fill && s.fill->a >= 1 && (!row.outlined(i) || s.edge->a >= 1);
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

// [SECTION] print thinning

namespace {

// One pixel of a 300 dpi print, in points.
constexpr double PRINT_PIXEL_PT = 72.0 / 300.0;

// Radius of the area a marker paints: its disk and the outer half of its edge.
double outer_radius(const MarkerShape& m) {
  return m.diameter / 2 + (m.edge_width > 0 ? m.edge_width / 2 : 0);
}

// Paints all of that area in full colour.
bool opaque(const MarkerShape& m) {
  return m.diameter > 0 && m.fill.a >= 1.0 && (m.edge_width <= 0 || m.edge.a >= 1.0);
}

// A figure with hundreds of thousands of outages draws as many markers and
// stems, nearly all on top of each other at print size; as vector paths
// they would cost seconds and megabytes without a visible difference.
//
// Markers: a marker is left out when later markers of its set hide it on a
// 300 dpi print: every print pixel whose centre its disk covers is already
// covered by the opaque disk of a later marker of the set, so it decides no
// pixel's colour; at most the smoothing of a few rim pixels differs. Markers
// that are not opaque hide nothing.
//
// Stems: of stems of one colour and width that start at the same point and
// share a row of a 0.1-point grid only the longest stays, which covers the
// shorter ones.
void drop_hidden_markers(MarkerSet& set, double scale) {
  if (set.markers.size() < 2) return;
  const double cell = PRINT_PIXEL_PT / scale;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const MarkerShape& m : set.markers) {
    const double r = outer_radius(m);
    if (!std::isfinite(m.center.x) || !std::isfinite(m.center.y) || !std::isfinite(r)) return;
    x0 = std::min(x0, m.center.x - r), y0 = std::min(y0, m.center.y - r);
    x1 = std::max(x1, m.center.x + r), y1 = std::max(y1, m.center.y + r);
  }
  const double columns_d = std::ceil((x1 - x0) / cell) + 1, rows_d = std::ceil((y1 - y0) / cell) + 1;
  // Larger than any page at print resolution: drawn as they are.
  if (columns_d * rows_d > 64e6) return;
  const auto columns = static_cast<std::int64_t>(columns_d), rows = static_cast<std::int64_t>(rows_d);
  std::vector<std::uint8_t> covered(static_cast<std::size_t>(columns * rows), 0);
  std::vector<bool> keep(set.markers.size(), false);

  // Pixel centres in the disk, row by row: calls `each(row, first column,
  // last column)`; stops when it returns true.
  const auto scan = [&](double cx, double cy, double radius, const auto& each) {
    if (radius <= 0) return;
    const auto row_lo = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(cy - radius)));
    const auto row_hi = std::min<std::int64_t>(rows - 1, static_cast<std::int64_t>(std::floor(cy + radius)));
    for (std::int64_t row = row_lo; row <= row_hi; ++row) {
      const double dy = static_cast<double>(row) - cy;
      const double dx = std::sqrt(std::max(0.0, radius * radius - dy * dy));
      const auto col_lo = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(cx - dx)));
      const auto col_hi = std::min<std::int64_t>(columns - 1, static_cast<std::int64_t>(std::floor(cx + dx)));
      if (col_lo <= col_hi && each(covered.data() + row * columns, col_lo, col_hi)) return;
    }
  };
  for (std::size_t i = set.markers.size(); i-- > 0;) {
    const MarkerShape& m = set.markers[i];
    // Centre and radius in pixels; pixel (col, row) has its centre at (col + ½, row + ½).
    const double cx = (m.center.x - x0) / cell - 0.5, cy = (m.center.y - y0) / cell - 0.5;
    const double rr = outer_radius(m) / cell;
    bool visible = false, reaches = false;
    scan(cx, cy, rr, [&](std::uint8_t* pixel, std::int64_t lo, std::int64_t hi) {
      reaches = true;
      for (std::int64_t col = lo; col <= hi; ++col)
        if (!pixel[col]) return visible = true;
      return false;
    });
    // A marker smaller than a pixel that reaches no pixel centre stays: it
    // may be all that shows of its place.
    keep[i] = visible || !reaches;
    if (!visible || !opaque(m)) continue;
    scan(cx, cy, rr, [&](std::uint8_t* pixel, std::int64_t lo, std::int64_t hi) {
      std::fill(pixel + lo, pixel + hi + 1, std::uint8_t{1});
      return false;
    });
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < set.markers.size(); ++i)
    if (keep[i]) set.markers[out++] = set.markers[i];
  set.markers.resize(out);
}

void merge_stems(LineSet& lines, double scale) {
  const double cell = 0.1 / scale;
  const auto key = [cell](double x, double y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::llround(x / cell))) << 32) |
           static_cast<std::uint32_t>(std::llround(y / cell));
  };
  // Only horizontal stems are merged; anything else is kept as it is.
  std::unordered_map<std::uint64_t, std::size_t> longest;
  std::vector<LineShape> kept;
  for (const LineShape& line : lines.lines) {
    if (line.from.y != line.to.y) {
      kept.push_back(line);
      continue;
    }
    const auto [it, fresh] = longest.try_emplace(key(line.from.x, line.from.y), kept.size());
    if (fresh) {
      kept.push_back(line);
      continue;
    }
    const LineShape& other = kept[it->second];
    if (other.color != line.color || other.width != line.width ||
        std::abs(other.from.x - line.from.x) > cell || std::abs(other.from.y - line.from.y) > cell) {
      kept.push_back(line);  // a new stem, or another that only shares the key
    } else if (std::abs(line.to.x - line.from.x) > std::abs(other.to.x - other.from.x)) {
      kept[it->second] = line;
    }
  }
  lines.lines = std::move(kept);
}

}  // namespace

Scene thinned_for_print(Scene scene, double scale) {
  for (SceneItem& item : scene.items) {
    if (auto* set = std::get_if<MarkerSet>(&item.shape)) drop_hidden_markers(*set, scale);
    else if (auto* lines = std::get_if<LineSet>(&item.shape)) merge_stems(*lines, scale);
  }
  return scene;
}

}  // namespace linkwacht::plot::culling
