#include "plot/render_cairo.h"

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

#include "errors.h"
#include "plot/text_layout.h"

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
    throw Error("RenderError", std::string("Das Bild konnte nicht erzeugt werden (") +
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
    throw Error("RenderError", "Das Bild konnte nicht als Bitmap kodiert werden.");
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
  if (stride != image.width * 4) throw Error("RenderError", "Das Bild ist zu groß.");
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
          throw Error("RenderError", "Das Bild konnte nicht als JPEG kodiert werden.");
        break;
      }
      case ImageFormat::bmp:
        bytes = bmp_from_rgb(rgb_bytes(surface.get()), w, h);
        break;
      case ImageFormat::svg:
        throw Error("ValueError", "SVG ist kein Rasterformat.");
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
