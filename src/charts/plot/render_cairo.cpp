// [SECTION] rectangles and lines  [SECTION] series and rows of bars  [SECTION] markers
// [SECTION] images and texts  [SECTION] surfaces and encoders  [SECTION] scenes
// [SECTION] image files  [SECTION] PDF
//
// What a target can show of many shapes is decided in culling.h; this file
// only draws.
#include "charts/plot/render_cairo.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <stb_image_write.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>
#include <cmath>
#include <tuple>
#include <numbers>
#include <memory>
#include <unordered_map>

#include "charts/plot/culling.h"
#include "charts/plot/font_map.h"
#include "charts/plot/glyph_font.h"
#include "charts/plot/text_layout.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht::plot {

namespace {

// [SECTION] rectangles and lines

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

culling::DeviceTransform transform_of(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// The raster a target is, or nothing for vector targets: what a raster shows
// is decided per pixel, so many shapes on one pixel are decided once.
std::optional<culling::PixelGrid> raster_of(cairo_t* cr) {
  cairo_surface_t* target = cairo_get_target(cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
  return culling::PixelGrid{cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)};
}

// Lines of one colour and width become one path: one stroke for thousands.
// On a raster many lines on one pixel go into the path once (culling.h).
void draw_lines(cairo_t* cr, const LineSet& set) {
  const std::optional<culling::PixelGrid> grid = set.lines.size() >= 256 ? raster_of(cr) : std::nullopt;
  const culling::DeviceTransform t = transform_of(cr);
  std::size_t i = 0;
  while (i < set.lines.size()) {
    const LineShape& first = set.lines[i];
    std::size_t j = i;
    while (j < set.lines.size() && set.lines[j].color == first.color && set.lines[j].width == first.width) ++j;
    const auto add = [&](const LineShape& l) {
      cairo_move_to(cr, l.from.x, l.from.y);
      cairo_line_to(cr, l.to.x, l.to.y);
    };
    if (grid)
      for (std::uint32_t k : culling::lines_on_pixels(set, i, j, t, *grid)) add(set.lines[k]);
    else
      for (std::size_t k = i; k < j; ++k) add(set.lines[k]);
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


// [SECTION] series and rows of bars

// A printed page shows no more than 300 dots an inch: finer cells in a PDF
// only add paths nobody can see. SVG may be enlarged without limit.
double series_cell(cairo_t* cr) {
  switch (cairo_surface_get_type(cairo_get_target(cr))) {
    case CAIRO_SURFACE_TYPE_IMAGE: return culling::RASTER_CELL;
    case CAIRO_SURFACE_TYPE_PDF: return culling::PRINT_CELL;
    default: return culling::VECTOR_CELL;
  }
}

void draw_stem_series(cairo_t* cr, const StemSeriesShape& s) {
  if (s.size() == 0) return;
  for (std::uint32_t i : culling::visible_stems(s, transform_of(cr), series_cell(cr))) {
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
  return culling::visible_markers(s, transform_of(cr), series_cell(cr));
}

// Raster targets: the row's exact composite as one image (culling.h) over
// what is already drawn; false when no image could be made.
bool blit_row(cairo_t* cr, const culling::RowImage& row, double dot = 1) {
  if (row.columns == 0 || row.rows == 0) return true;
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(row.columns), static_cast<int>(row.rows));
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return false;
  }
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (std::size_t r = 0; r < row.rows; ++r)
    std::copy_n(row.argb.data() + r * row.columns, row.columns,
                reinterpret_cast<std::uint32_t*>(data + r * static_cast<std::size_t>(stride)));
  cairo_surface_mark_dirty(image);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  // The cells are already cut to the clip; cutting again would fade its edges.
  if (dot == 1) cairo_reset_clip(cr);
  cairo_scale(cr, dot, dot);
  cairo_set_source_surface(cr, image, double(row.x), double(row.y));
  if (dot != 1) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, double(row.x), double(row.y), double(row.columns), double(row.rows));
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
  return true;
}

void draw_bar_row(cairo_t* cr, const BarRowShape& row, const std::optional<Box>& clip) {
  const culling::DeviceTransform t = transform_of(cr);
  const auto each_bar = [&] {
    for (std::size_t i = 0; i < row.size(); ++i) draw_rect(cr, row.at(i));
  };
  if (!t.axis_aligned()) return each_bar();
  if (const std::optional<culling::PixelGrid> grid = raster_of(cr)) {
    const std::optional<culling::RowImage> image = culling::composite_bar_row(row, t, clip, *grid);
    if (!image || !blit_row(cr, *image)) each_bar();
    return;
  }
  // Abutting bars narrower than a few printed dots: drawn one by one, each
  // over the last, a viewer or printer would let the last of them on a dot
  // decide its colour; the row's composite at print resolution keeps every
  // bar's share. Wide bars stay drawn as they are.
  if (row.abutting) {
    constexpr double DOT = culling::PRINT_CELL;
    bool narrow = false;
    for (std::size_t i = 0; i < row.size() && !narrow; ++i) {
      const Box b = row.box(i);
      narrow = (b.x1 - b.x0) * t.xx < 2 * DOT;
    }
    if (narrow) {
      const culling::DeviceTransform dots{t.xx / DOT, 0, 0, t.yy / DOT, t.x0 / DOT, t.y0 / DOT};
      double right = 0, bottom = 0;
      for (std::size_t i = 0; i < row.size(); ++i) {
        const Point corner = dots.apply({row.box(i).x1 + 1, row.box(i).y1 + 1});
        right = std::max(right, corner.x), bottom = std::max(bottom, corner.y);
      }
      const culling::PixelGrid grid{static_cast<int>(std::min(std::ceil(right), 1e9)),
                                    static_cast<int>(std::min(std::ceil(bottom), 1e9))};
      const std::optional<culling::RowImage> image = culling::composite_bar_row(row, dots, clip, grid);
      if (image && blit_row(cr, *image, DOT)) return;
    }
  }
  for (std::uint32_t i : culling::showing_bars(row, t, series_cell(cr), clip)) draw_rect(cr, row.at(i));
}

// [SECTION] markers

// Raster targets draw markers from pre-rendered sprites, one per style and
// quarter-pixel phase: many thousand markers cost a blit each, not a path.
class MarkerSprites {
 public:
  explicit MarkerSprites(double scale) : scale_(scale) {}
  ~MarkerSprites() {
    for (auto& [key, surface] : sprites_) cairo_surface_destroy(surface);
  }
  MarkerSprites(const MarkerSprites&) = delete;
  MarkerSprites& operator=(const MarkerSprites&) = delete;

  // Of markers of one style on one pixel only the last is drawn (culling.h),
  // in its turn among the others and at its own place. A thousand markers on
  // a pixel then cost one sprite, not a thousand.
  void draw_set(cairo_t* cr, const MarkerSet& set) {
    const std::optional<culling::PixelGrid> grid = set.markers.size() >= 256 ? raster_of(cr) : std::nullopt;
    const std::optional<std::vector<std::uint32_t>> kept =
        grid ? culling::markers_on_pixels(set, transform_of(cr), *grid) : std::nullopt;
    if (!kept) {
      for (const MarkerShape& m : set.markers) draw(cr, m);
      return;
    }
    for (std::uint32_t i : *kept) draw(cr, set.markers[i]);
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

// Vector targets. On a PDF page each layer of markers of one paint is one
// path of round dots (culling.h): twenty thousand markers cost Cairo a few
// thousand operations of a few numbers a marker, not two operations of
// two dozen numbers each.
void draw_marker_series(cairo_t* cr, const MarkerSeriesShape& s) {
  const std::vector<std::uint32_t> kept = visible_markers(cr, s);
  if (cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_PDF) {
    if (const auto batches = culling::marker_dot_batches(s, kept, transform_of(cr), series_cell(cr))) {
      cairo_save(cr);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      for (const culling::DotBatch& b : *batches) {
        for (std::uint32_t i : b.markers) {
          const Point c = s.center(i);
          cairo_move_to(cr, c.x, c.y);
          cairo_line_to(cr, c.x, c.y);
        }
        const MarkerStyle& st = s.styles[b.style];
        set_color(cr, b.outer ? st.edge : st.fill);
        cairo_set_line_width(cr, b.outer ? st.diameter + st.edge_width : st.diameter - st.edge_width);
        cairo_stroke(cr);
      }
      cairo_restore(cr);
      return;
    }
  }
  for (std::uint32_t i : kept) draw_marker(cr, s.at(i));
}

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

// [SECTION] images and texts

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

// Glyphs straight from the font's table, one call for the whole set; a run
// with a character the font lacks is set by Pango, which finds another font.
template <class Pango>
void draw_runs(cairo_t* cr, const Pango& pango, const TextRunSet& set, GlyphFonts& fonts) {
  GlyphFont& font = fonts.get(set.font);
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(set.text.size());
  std::vector<const TextRunSet::Run*> others;
  for (const TextRunSet::Run& run : set.runs) {
    const std::string_view text = set.text_of(run);
    const std::size_t mark = glyphs.size();
    double x = run.baseline.x;
    for (std::size_t pos = 0; pos < text.size();) {
      char32_t c = next_char(text, pos);
      // As drawable_text does for Pango: a character no font may show is drawn as U+FFFD.
      if (!is_drawable_char(c)) c = U'\uFFFD';
      const GlyphFont::Glyph& g = font.glyph(c);
      if (g.index == 0 && c != U' ') {
        glyphs.resize(mark);
        others.push_back(&run);
        break;
      }
      glyphs.push_back({g.index, x, run.baseline.y});
      x += g.advance;
    }
  }
  if (!glyphs.empty()) {
    cairo_set_scaled_font(cr, font.scaled());
    set_color(cr, set.color);
    // Glyphs alone: the text layer takes each glyph's character from the
    // font's own character map, which is cheaper for Cairo than checking a
    // character string for every glyph (each glyph here is one character).
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  }
  for (const TextRunSet::Run* run : others) {
    TextShape shape;
    shape.text.assign(set.text_of(*run));
    shape.font = set.font;
    shape.color = set.color;
    shape.origin = {run->baseline.x, run->baseline.y - measure_text(shape.text, set.font).baseline};
    draw_text(cr, pango(), shape);
  }
}

void draw_sub_scene(cairo_t* cr, const SubSceneShape& sub, GlyphFonts& fonts);

// [SECTION] surfaces and encoders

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

namespace {

// [SECTION] scenes

void draw_items(cairo_t* cr, const Scene& scene, double scale, GlyphFonts& fonts) {
  cairo_save(cr);
  cairo_scale(cr, scale, scale);
  // Made on the first text that needs Pango: most pages of a long document
  // have none, and a context costs more than a page of glyph runs.
  PangoContext* context = nullptr;
  const auto pango = [&] {
    if (context == nullptr) {
      context = detail::create_context(cr);
      detail::configure_context(context);
    }
    return context;
  };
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
            else draw_marker_series(cr, shape);
          }
          else if constexpr (std::is_same_v<T, MarkerSet>) {
            if (sprites) sprites->draw_set(cr, shape);
            else for (const MarkerShape& m : shape.markers) draw_marker(cr, m);
          }
          else if constexpr (std::is_same_v<T, TextRunSet>) draw_runs(cr, pango, shape, fonts);
          else if constexpr (std::is_same_v<T, SubSceneShape>) draw_sub_scene(cr, shape, fonts);
          else draw_text(cr, pango(), shape);
        },
        item.shape);
  }
  if (active_clip) cairo_restore(cr);
  if (context != nullptr) g_object_unref(context);
  cairo_restore(cr);
}

void draw_sub_scene(cairo_t* cr, const SubSceneShape& sub, GlyphFonts& fonts) {
  if (!sub.scene) return;
  cairo_save(cr);
  cairo_translate(cr, sub.box.x0, sub.box.y0);
  cairo_rectangle(cr, 0, 0, sub.box.width(), sub.box.height());
  set_color(cr, sub.scene->background.with_alpha(1.0));
  cairo_fill(cr);
  cairo_rectangle(cr, 0, 0, sub.box.width(), sub.box.height());
  cairo_clip(cr);
  draw_items(cr, *sub.scene, sub.scale, fonts);
  cairo_restore(cr);
}

}  // namespace

void draw_scene(cairo_t* cr, const Scene& scene, double scale) {
  GlyphFonts fonts;
  draw_items(cr, scene, scale, fonts);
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

// [SECTION] image files

namespace {

// Extents (points) of everything drawn: shapes with their outlines, texts
// with their line boxes, each cut to its clip; nothing when the scene is empty.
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
          } else if constexpr (std::is_same_v<T, TextRunSet>) {
            // By the font's size: a line box is about 1.2 of it.
            Box all{1e300, 1e300, -1e300, -1e300};
            for (const TextRunSet::Run& run : shape.runs) {
              const double w = approximate_width(shape.text_of(run), shape.font);
              all = all.united({run.baseline.x, run.baseline.y - shape.font.size_pt,
                                run.baseline.x + w, run.baseline.y + 0.3 * shape.font.size_pt});
            }
            return all;
          } else if constexpr (std::is_same_v<T, SubSceneShape>) {
            return shape.box;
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

}  // namespace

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


// [SECTION] PDF

// The PDF's bytes go through our own file, so that a failed write is known
// by the system's reason (disk full, no permission), not by Cairo's English
// "error while writing to output stream".
struct PdfWriter::State {
  std::filesystem::path shown_as;
  std::FILE* file = nullptr;
  int error = 0;  // the first failure's error number
  cairo_surface_t* surface = nullptr;
  GlyphFonts fonts;

  [[noreturn]] void fail(int number) const {
    throw Error(ErrorKind::os_error, "Datei kann nicht geschrieben werden: " + path_text(shown_as) + " (" +
                                         os_error_text(number) + ")");
  }
  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    auto* state = static_cast<State*>(closure);
    if (state->error != 0) return CAIRO_STATUS_WRITE_ERROR;
    errno = 0;
    if (std::fwrite(data, 1, length, state->file) != length) {
      state->error = errno != 0 ? errno : EIO;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
  }
  void check_surface() const {
    if (error != 0) fail(error);
    const cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS) return;
    throw Error(ErrorKind::render_error, std::string("Die PDF-Datei konnte nicht erzeugt werden (") +
                                             cairo_status_to_string(status) + ").");
  }
  ~State() {
    if (surface != nullptr) cairo_surface_destroy(surface);
    if (file != nullptr) std::fclose(file);
  }
};

PdfWriter::PdfWriter(const std::filesystem::path& file, const std::filesystem::path& shown_as, double width_pt,
                     double height_pt, const PdfMetadata& metadata)
    : state_(std::make_unique<State>()) {
  state_->shown_as = shown_as;
#ifdef _WIN32
  state_->file = _wfopen(file.c_str(), L"wb");
#else
  state_->file = std::fopen(file.c_str(), "wb");
#endif
  if (state_->file == nullptr) state_->fail(errno != 0 ? errno : EIO);
  state_->surface = cairo_pdf_surface_create_for_stream(&State::write, state_.get(), width_pt, height_pt);
  state_->check_surface();
  cairo_pdf_surface_set_metadata(state_->surface, CAIRO_PDF_METADATA_TITLE, metadata.title.c_str());
  cairo_pdf_surface_set_metadata(state_->surface, CAIRO_PDF_METADATA_CREATOR, metadata.creator.c_str());
  if (!metadata.created.empty())
    cairo_pdf_surface_set_metadata(state_->surface, CAIRO_PDF_METADATA_CREATE_DATE, metadata.created.c_str());
}

PdfWriter::~PdfWriter() = default;

void PdfWriter::add_page(const Scene& page) {
  CairoPtr cr(cairo_create(state_->surface));
  draw_items(cr.get(), page, 1.0, state_->fonts);
  check(cairo_status(cr.get()));
  cairo_show_page(cr.get());
  state_->check_surface();
}

void PdfWriter::finish() {
  cairo_surface_finish(state_->surface);
  state_->check_surface();
  std::FILE* file = std::exchange(state_->file, nullptr);
  errno = 0;
  const bool flushed = std::fflush(file) == 0;
  const int flush_error = errno;
  errno = 0;
  const bool closed = std::fclose(file) == 0;
  if (!flushed) state_->fail(flush_error != 0 ? flush_error : EIO);
  if (!closed) state_->fail(errno != 0 ? errno : EIO);
}

}  // namespace linkwacht::plot
