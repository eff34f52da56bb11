// [SECTION] page geometry and fonts  [SECTION] page flow  [SECTION] tables
// [SECTION] report sections  [SECTION] output
//
// The document is composed twice by the same code: once without a surface
// to count the pages, once onto Cairo's PDF surface with the known total for
// "Seite n von m". Table cells bypass Pango's shaping: a corpus of ten years
// has about two million cells, so their glyphs come from a per-font cache and
// go to Cairo in one call per font and page. Text that the font cannot show
// (no glyph) falls back to a Pango layout, which finds another font.
#include "charts/report_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "charts/charts.h"
#include "core/app_info.h"
#include "core/formatters.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht {

namespace fs = std::filesystem;
using plot::Color;

namespace {

// [SECTION] page geometry and fonts

constexpr double PAGE_W = 595.2756;  // A4 in points
constexpr double PAGE_H = 841.8898;
constexpr double MARGIN_X = 51.0;
constexpr double TOP = 51.0;
constexpr double BOTTOM = PAGE_H - 62.0;  // content ends here; the page number sits below
constexpr double FOOTER_BASELINE = PAGE_H - 32.0;
constexpr double CONTENT_W = PAGE_W - 2 * MARGIN_X;

constexpr Color INK = Color::hex("#17324D");
constexpr Color MUTED = Color::hex("#5A7180");
constexpr Color TEAL = Color::hex("#16856E");
constexpr Color HEADING_FILL = Color::hex("#DDE9EC");
constexpr Color HEADING_LINE = Color::hex("#ABC3C9");
constexpr Color ROW_ALTERNATE = Color::hex("#F5F8F9");

constexpr const char* SANS = "DejaVu Sans";
constexpr const char* MONO = "DejaVu Sans Mono";

void set_color(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

PangoFontDescription* font_description(const char* family, double size, bool bold) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, family);
  pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_size(d, static_cast<gint>(std::lround(size * PANGO_SCALE)));
  return d;
}

// The code point at `pos`, moving past it; table text is nearly all ASCII.
inline char32_t next_char(std::string_view text, std::size_t& pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return ++pos, byte;
  return next_code_point(text, pos);
}

// One font at one size: glyph indices and advances per code point, and the
// Cairo font that Pango itself uses for it, so the PDF embeds one subset.
class GlyphFont {
 public:
  GlyphFont(PangoContext* context, const char* family, double size, bool bold)
      : description_(font_description(family, size, bold)) {
    font_ = pango_context_load_font(context, description_);
    if (font_ == nullptr) throw Error(ErrorKind::render_error, std::string("Schrift nicht gefunden: ") + family);
    scaled_ = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font_));
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(scaled_, &extents);
    ascent_ = extents.ascent;
    line_height_ = extents.ascent + extents.descent;
  }
  ~GlyphFont() {
    g_object_unref(font_);
    pango_font_description_free(description_);
  }
  GlyphFont(const GlyphFont&) = delete;
  GlyphFont& operator=(const GlyphFont&) = delete;

  struct Glyph {
    unsigned long index = 0;  // 0: the font has none
    double advance = 0;
  };

  const Glyph& glyph(char32_t c) {
    if (c < 128) {
      Glyph& g = ascii_[c];
      if (!ascii_known_[c]) g = lookup(c), ascii_known_[c] = true;
      return g;
    }
    auto it = other_.find(c);
    if (it == other_.end()) it = other_.emplace(c, lookup(c)).first;
    return it->second;
  }

  double width(std::string_view text) {
    double w = 0;
    for (std::size_t pos = 0; pos < text.size();) w += glyph(next_char(text, pos)).advance;
    return w;
  }

  bool covers(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
      const char32_t c = next_char(text, pos);
      if (c != U' ' && glyph(c).index == 0) return false;
    }
    return true;
  }

  cairo_scaled_font_t* scaled() const { return scaled_; }
  const PangoFontDescription* description() const { return description_; }
  double ascent() const { return ascent_; }
  double line_height() const { return line_height_; }

 private:
  Glyph lookup(char32_t c) {
    std::string utf8;
    append_utf8(utf8, c);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    Glyph result;
    if (cairo_scaled_font_text_to_glyphs(scaled_, 0, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         &glyphs, &count, nullptr, nullptr, nullptr) ==
            CAIRO_STATUS_SUCCESS &&
        count == 1) {
      cairo_text_extents_t extents;
      cairo_scaled_font_glyph_extents(scaled_, glyphs, 1, &extents);
      result = {glyphs[0].index, extents.x_advance};
    }
    cairo_glyph_free(glyphs);
    return result;
  }

  PangoFontDescription* description_;
  PangoFont* font_ = nullptr;
  cairo_scaled_font_t* scaled_ = nullptr;  // owned by font_
  double ascent_ = 0, line_height_ = 0;
  std::array<Glyph, 128> ascii_{};
  std::array<bool, 128> ascii_known_{};
  std::unordered_map<char32_t, Glyph> other_;
};

// Glyphs of one font and colour waiting for the end of their page.
struct GlyphRun {
  GlyphFont* font = nullptr;
  Color color;
  std::vector<cairo_glyph_t> glyphs;
};

// One pixel of a 300 dpi print, in points.
constexpr double PRINT_PIXEL_PT = 72.0 / 300.0;

// Radius of the area a marker paints: its disk and the outer half of its edge.
double outer_radius(const plot::MarkerShape& m) {
  return m.diameter / 2 + (m.edge_width > 0 ? m.edge_width / 2 : 0);
}

// Paints all of that area in full colour.
bool opaque(const plot::MarkerShape& m) {
  return m.diameter > 0 && m.fill.a >= 1.0 && (m.edge_width <= 0 || m.edge.a >= 1.0);
}

// Control characters from log lines would reach the PDF as boxes.
std::string printable(std::string out) {
  bool ascii = true;
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\n') c = ' ';
    if (byte >= 0x80) ascii = false;
  }
  if (!ascii && !is_valid_utf8(out)) {
    std::string repaired;
    for (std::size_t pos = 0; pos < out.size();) append_utf8(repaired, next_code_point(out, pos));
    return repaired;
  }
  return out;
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
void drop_hidden_markers(plot::MarkerSet& set, double scale) {
  if (set.markers.size() < 2) return;
  const double cell = PRINT_PIXEL_PT / scale;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const plot::MarkerShape& m : set.markers) {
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
    const plot::MarkerShape& m = set.markers[i];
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

void merge_stems(plot::LineSet& lines, double scale) {
  const double cell = 0.1 / scale;
  const auto key = [cell](double x, double y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::llround(x / cell))) << 32) |
           static_cast<std::uint32_t>(std::llround(y / cell));
  };
  // Only horizontal stems are merged; anything else is kept as it is.
  std::unordered_map<std::uint64_t, std::size_t> longest;
  std::vector<plot::LineShape> kept;
  for (const plot::LineShape& line : lines.lines) {
    if (line.from.y != line.to.y) {
      kept.push_back(line);
      continue;
    }
    const auto [it, fresh] = longest.try_emplace(key(line.from.x, line.from.y), kept.size());
    if (fresh) {
      kept.push_back(line);
      continue;
    }
    const plot::LineShape& other = kept[it->second];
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

namespace detail {

plot::Scene thinned_for_print(plot::Scene scene, double scale) {
  for (plot::SceneItem& item : scene.items) {
    if (auto* set = std::get_if<plot::MarkerSet>(&item.shape)) drop_hidden_markers(*set, scale);
    else if (auto* lines = std::get_if<plot::LineSet>(&item.shape)) merge_stems(*lines, scale);
  }
  return scene;
}

}  // namespace detail

namespace {

// [SECTION] page flow

struct Column {
  std::string title;
  double width = 0;
  bool right = false;
};

struct Table {
  std::vector<Column> columns;
  std::size_t rows = 0;
  std::function<void(std::size_t, std::vector<std::string>&)> cells;
  // A line in the monospaced font below the row, across all columns.
  std::function<std::string(std::size_t)> detail;
  bool header = true;
  bool bold_first_column = false;
  // 7 pt instead of 7.5 pt: the outage list fits its file names on one line.
  bool small = false;
};

class Composer {
 public:
  explicit Composer(const ReportData& data)
      : data_(data),
        context_(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
    plot::detail::configure_context(context_);
    body_ = std::make_unique<GlyphFont>(context_, SANS, 9, false);
    body_bold_ = std::make_unique<GlyphFont>(context_, SANS, 9, true);
    cell_ = std::make_unique<GlyphFont>(context_, SANS, 7.5, false);
    cell_bold_ = std::make_unique<GlyphFont>(context_, SANS, 7.5, true);
    cell_small_ = std::make_unique<GlyphFont>(context_, SANS, 7, false);
    cell_small_bold_ = std::make_unique<GlyphFont>(context_, SANS, 7, true);
    mono_ = std::make_unique<GlyphFont>(context_, MONO, 7.5, false);
    heading_ = std::make_unique<GlyphFont>(context_, SANS, 13, true);
    title_ = std::make_unique<GlyphFont>(context_, SANS, 19, true);
    footer_ = std::make_unique<GlyphFont>(context_, SANS, 8, false);
  }
  ~Composer() { g_object_unref(context_); }
  Composer(const Composer&) = delete;
  Composer& operator=(const Composer&) = delete;

  // Lays the whole report out; draws onto `cr` unless it is null. Returns
  // the number of pages.
  int compose(cairo_t* cr, int total_pages);

 private:
  bool drawing() const { return cr_ != nullptr; }

  void finish_page() {
    if (!drawing()) return;
    for (GlyphRun& run : runs_) flush(run);
    runs_.clear();
    const std::string number = "Seite " + std::to_string(page_) + " von " + std::to_string(total_);
    text(*footer_, MUTED, (PAGE_W - footer_->width(number)) / 2, FOOTER_BASELINE, number);
    for (GlyphRun& run : runs_) flush(run);
    runs_.clear();
    cairo_show_page(cr_);
  }

  void new_page() {
    finish_page();
    ++page_;
    y_ = TOP;
  }

  // Starts a new page unless `height` still fits below the current position.
  void ensure(double height) {
    if (y_ + height > BOTTOM && y_ > TOP) new_page();
  }

  void flush(GlyphRun& run) {
    if (run.glyphs.empty()) return;
    cairo_set_scaled_font(cr_, run.font->scaled());
    set_color(cr_, run.color);
    // Glyphs alone: the text layer takes each glyph's character from the
    // font's own character map, which is cheaper for Cairo than checking a
    // character string for every glyph (each glyph here is one character).
    cairo_show_glyphs(cr_, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
  }

  GlyphRun& run_for(GlyphFont& font, const Color& color) {
    for (GlyphRun& run : runs_)
      if (run.font == &font && run.color == color) return run;
    runs_.push_back({&font, color, {}});
    return runs_.back();
  }

  // One line of text with its baseline at `baseline`.
  void text(GlyphFont& font, const Color& color, double x, double baseline, std::string_view line) {
    if (!drawing() || line.empty()) return;
    if (!font.covers(line)) {
      pango_line(font, color, x, baseline, line);
      return;
    }
    GlyphRun& run = run_for(font, color);
    for (std::size_t pos = 0; pos < line.size();) {
      const GlyphFont::Glyph& g = font.glyph(next_char(line, pos));
      run.glyphs.push_back({g.index, x, baseline});
      x += g.advance;
    }
  }

  void pango_line(GlyphFont& font, const Color& color, double x, double baseline, std::string_view line) {
    PangoLayout* layout = pango_layout_new(context_);
    pango_layout_set_font_description(layout, font.description());
    pango_layout_set_text(layout, line.data(), static_cast<int>(line.size()));
    cairo_move_to(cr_, x, baseline - pango_layout_get_baseline(layout) / double(PANGO_SCALE));
    set_color(cr_, color);
    pango_cairo_show_layout(cr_, layout);
    g_object_unref(layout);
  }

  // Greedy word wrap by the cached advances; a word wider than the line is
  // broken between characters (paths, checksums).
  void wrap(GlyphFont& font, std::string_view text, double width, std::vector<std::string>& lines) {
    // Most cells fit their column: one line, its string's room reused.
    // (Spaces at either end go the long way, which drops them.)
    if ((text.empty() || (text.front() != ' ' && text.back() != ' ')) &&
        text.find('\n') == std::string_view::npos && font.width(text) <= width) {
      lines.resize(1);
      lines[0].assign(text);
      return;
    }
    lines.clear();
    std::size_t para_begin = 0;
    while (para_begin <= text.size()) {
      std::size_t para_end = text.find('\n', para_begin);
      if (para_end == std::string_view::npos) para_end = text.size();
      const std::string_view para = text.substr(para_begin, para_end - para_begin);
      std::string line;
      double line_w = 0;
      std::size_t pos = 0;
      while (pos < para.size()) {
        std::size_t word_end = para.find(' ', pos);
        if (word_end == std::string_view::npos) word_end = para.size();
        const std::string_view word = para.substr(pos, word_end - pos);
        const double word_w = font.width(word);
        const double space_w = line.empty() ? 0 : font.glyph(U' ').advance;
        if (!line.empty() && line_w + space_w + word_w > width) {
          lines.push_back(std::move(line));
          line.clear();
          line_w = 0;
        }
        if (line.empty() && word_w > width) {
          for (std::size_t cp = 0; cp < word.size();) {
            const std::size_t begin = cp;
            const double w = font.glyph(next_char(word, cp)).advance;
            if (!line.empty() && line_w + w > width) {
              lines.push_back(std::move(line));
              line.clear();
              line_w = 0;
            }
            line.append(word.substr(begin, cp - begin));
            line_w += w;
          }
        } else {
          if (!line.empty()) line += ' ', line_w += space_w;
          line.append(word);
          line_w += word_w;
        }
        pos = word_end + 1;
      }
      lines.push_back(std::move(line));
      para_begin = para_end + 1;
    }
  }

  // Wrapped text across the content width, breaking pages between lines.
  void paragraph(std::string_view text, GlyphFont& font, const Color& color, double indent = 0,
                 double after = 6) {
    std::vector<std::string> lines;
    wrap(font, printable(std::string(text)), CONTENT_W - indent, lines);
    const double line_h = font.line_height() * 1.15;
    for (const std::string& line : lines) {
      ensure(line_h);
      text_line(font, color, MARGIN_X + indent, line_h, line);
    }
    y_ += after;
  }

  void text_line(GlyphFont& font, const Color& color, double x, double line_h, std::string_view line) {
    text(font, color, x, y_ + font.ascent(), line);
    y_ += line_h;
  }

  void heading(const std::string& title) {
    // Keep the heading with at least a few lines of what follows.
    ensure(heading_->line_height() + 60);
    if (y_ > TOP) y_ += 10;
    text(*heading_, INK, MARGIN_X, y_ + heading_->ascent(), title);
    y_ += heading_->line_height() + 2;
    if (drawing()) {
      cairo_rectangle(cr_, MARGIN_X, y_, CONTENT_W, 0.8);
      set_color(cr_, TEAL);
      cairo_fill(cr_);
    }
    y_ += 7;
  }

  void subheading(const std::string& title) {
    ensure(body_bold_->line_height() + 30);
    text(*body_bold_, INK, MARGIN_X, y_ + body_bold_->ascent(), title);
    y_ += body_bold_->line_height() * 1.3;
  }

  // `size` gives the figure's page in inches cheaply (it does not depend on
  // the data); `build` makes the figure itself, only when it is drawn: with
  // hundreds of thousands of outages it is the largest object of the report,
  // so it lives only until its scene is laid out.
  void figure(const plot::Figure& size, const std::function<plot::Figure()>& build) {
    const double scale = CONTENT_W / (size.width_in() * 72.0);
    const double height = size.height_in() * 72.0 * scale;
    ensure(height);
    if (drawing()) {
      const plot::Scene scene = detail::thinned_for_print(build().layout(), scale);
      cairo_save(cr_);
      cairo_translate(cr_, MARGIN_X, y_);
      cairo_rectangle(cr_, 0, 0, CONTENT_W, height);
      set_color(cr_, scene.background.with_alpha(1.0));
      cairo_fill(cr_);
      cairo_rectangle(cr_, 0, 0, CONTENT_W, height);
      cairo_clip(cr_);
      plot::draw_scene(cr_, scene, scale);
      cairo_restore(cr_);
    }
    y_ += height + 10;
  }

  // [SECTION] tables

  void table(const Table& t);

  // Widths of the fixed columns from sample texts; the column whose width is
  // negative takes the rest.
  std::vector<Column> columns(std::vector<std::pair<Column, std::string>> specs, bool small = false) {
    GlyphFont& font = small ? *cell_small_ : *cell_;
    GlyphFont& bold = small ? *cell_small_bold_ : *cell_bold_;
    std::vector<Column> result;
    double used = 0;
    for (auto& [column, sample] : specs) {
      if (column.width >= 0)
        column.width = std::max(font.width(sample), bold.width(column.title)) + 2 * PAD_X + 1;
      used += std::max(0.0, column.width);
      result.push_back(column);
    }
    for (Column& column : result)
      if (column.width < 0) column.width = std::max(40.0, CONTENT_W - used);
    return result;
  }

  // [SECTION] report sections
  void title_block();
  void key_figures();
  void figures();
  void outage_days();
  void outages();
  void gaps_and_notes();
  void settings_and_files();

  static constexpr double PAD_X = 3.0, PAD_Y = 2.2;

  const ReportData& data_;
  PangoContext* context_;
  std::unique_ptr<GlyphFont> body_, body_bold_, cell_, cell_bold_, cell_small_, cell_small_bold_, mono_,
      heading_, title_, footer_;
  cairo_t* cr_ = nullptr;
  int page_ = 1, total_ = 0;
  double y_ = TOP;
  std::vector<GlyphRun> runs_;
};

void Composer::table(const Table& t) {
  GlyphFont& cell = t.small ? *cell_small_ : *cell_;
  GlyphFont& cell_bold = t.small ? *cell_small_bold_ : *cell_bold_;
  const double line_h = cell.line_height();
  const double mono_h = mono_->line_height();
  std::vector<std::vector<std::string>> header_lines(t.columns.size());
  double header_h = 0;
  if (t.header) {
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      wrap(cell_bold, t.columns[c].title, t.columns[c].width - 2 * PAD_X, header_lines[c]);
      header_h = std::max(header_h, header_lines[c].size() * line_h + 2 * PAD_Y);
    }
  }
  const auto draw_header = [&] {
    if (!t.header) return;
    if (drawing()) {
      cairo_rectangle(cr_, MARGIN_X, y_, CONTENT_W, header_h);
      set_color(cr_, HEADING_FILL);
      cairo_fill(cr_);
      cairo_rectangle(cr_, MARGIN_X, y_ + header_h - 0.6, CONTENT_W, 0.6);
      set_color(cr_, HEADING_LINE);
      cairo_fill(cr_);
      double x = MARGIN_X;
      for (std::size_t c = 0; c < t.columns.size(); ++c) {
        for (std::size_t l = 0; l < header_lines[c].size(); ++l) {
          const std::string& line = header_lines[c][l];
          const double lx = t.columns[c].right ? x + t.columns[c].width - PAD_X - cell_bold.width(line)
                                               : x + PAD_X;
          text(cell_bold, INK, lx, y_ + PAD_Y + l * line_h + cell_bold.ascent(), line);
        }
        x += t.columns[c].width;
      }
    }
    y_ += header_h;
  };

  std::vector<std::string> cells;
  std::vector<std::vector<std::string>> lines(t.columns.size());
  std::vector<std::string> detail_lines;
  bool first = true;
  for (std::size_t row = 0; row < t.rows; ++row) {
    cells.assign(t.columns.size(), {});
    t.cells(row, cells);
    std::size_t height_lines = 1;
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      GlyphFont& font = (c == 0 && t.bold_first_column) ? cell_bold : cell;
      cells[c] = printable(std::move(cells[c]));
      wrap(font, cells[c], t.columns[c].width - 2 * PAD_X, lines[c]);
      height_lines = std::max(height_lines, lines[c].size());
    }
    detail_lines.clear();
    if (t.detail) wrap(*mono_, printable(t.detail(row)), CONTENT_W - 2 * PAD_X, detail_lines);
    const double row_h = height_lines * line_h + detail_lines.size() * mono_h + 2 * PAD_Y;
    if (first) {
      ensure(header_h + row_h);
      draw_header();
      first = false;
    } else if (y_ + row_h > BOTTOM) {
      new_page();
      draw_header();
    }
    if (drawing()) {
      if (row % 2 == 1) {
        cairo_rectangle(cr_, MARGIN_X, y_, CONTENT_W, row_h);
        set_color(cr_, ROW_ALTERNATE);
        cairo_fill(cr_);
      }
      double x = MARGIN_X;
      for (std::size_t c = 0; c < t.columns.size(); ++c) {
        GlyphFont& font = (c == 0 && t.bold_first_column) ? cell_bold : cell;
        for (std::size_t l = 0; l < lines[c].size(); ++l) {
          const std::string& line = lines[c][l];
          const double lx =
              t.columns[c].right ? x + t.columns[c].width - PAD_X - font.width(line) : x + PAD_X;
          text(font, INK, lx, y_ + PAD_Y + l * line_h + font.ascent(), line);
        }
        x += t.columns[c].width;
      }
      for (std::size_t l = 0; l < detail_lines.size(); ++l)
        text(*mono_, INK, MARGIN_X + PAD_X,
             y_ + PAD_Y + height_lines * line_h + l * mono_h + mono_->ascent(), detail_lines[l]);
    }
    y_ += row_h;
  }
  y_ += 8;
}

// [SECTION] report sections

std::string period_text(const ReportFilter& filter) {
  const auto date = [](const Date& d) { return datetime_text(day_start(d)).substr(0, 10); };
  if (filter.start_date && filter.end_date) return date(*filter.start_date) + " bis " + date(*filter.end_date);
  if (filter.start_date) return "ab " + date(*filter.start_date);
  if (filter.end_date) return "bis " + date(*filter.end_date);
  return "alle Daten";
}

void Composer::title_block() {
  text(*title_, INK, MARGIN_X, y_ + title_->ascent(), "Bericht zur Internetverbindung");
  y_ += title_->line_height() + 2;
  paragraph("Auswertung der Protokolle des Linkwacht Monitor", *body_, MUTED, 0, 10);
  const ReportFilter& f = data_.filter;
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Programm", std::string(APP_NAME) + " " + std::string(APP_VERSION) + " (Build " +
                       std::string(APP_BUILD) + ")"},
      {"Logordner", path_text(data_.folder)},
      {"Zeitraum", period_text(f)},
      {"Beobachtet", datetime_text(data_.summary.first_observation) + " – " +
                         datetime_text(data_.summary.last_observation)},
      {"Erstellt am", generated_at_text(data_.generated_at, data_.utc_offset_seconds)},
      {"Filter", filter_text(f)},
  };
  Table t;
  t.header = false;
  t.bold_first_column = true;
  t.columns = {{"Angabe", 80}, {"Wert", CONTENT_W - 80}};
  t.rows = rows.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    out[0] = rows[i].first;
    out[1] = rows[i].second;
  };
  table(t);
}

void Composer::key_figures() {
  heading("1  Kennzahlen und wie sie gezählt wurden");
  Table t;
  t.bold_first_column = true;
  t.columns = {{"Kennzahl", 112}, {"Wert", 118}, {"Wie gezählt", CONTENT_W - 230}};
  t.rows = data_.key_figures.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    out[0] = data_.key_figures[i].title;
    out[1] = data_.key_figures[i].value;
    out[2] = data_.key_figures[i].explanation;
  };
  table(t);
  subheading("Einordnung");
  paragraph(data_.assessment, *body_, INK, 0, 8);
  subheading("Vorschläge");
  paragraph(data_.suggestions.empty() ? "Keine." : data_.suggestions, *body_, INK, 0, 4);
}

void Composer::figures() {
  heading("2  Diagramme");
  paragraph("Dieselben Diagramme wie im Programm für denselben Filter, als Vektorgrafik.", *body_,
            MUTED, 0, 6);
  figure(build_dashboard_figure({}),
         [&] { return report_dashboard_figure(data_); });
  figure(build_monitor_timeline_figure({}), [&] { return build_monitor_timeline_figure(data_.periods); });
}

void Composer::outage_days() {
  heading("3  Tage mit Ausfällen");
  paragraph("Ein Ausfall zählt am Tag seines Beginns mit seiner ganzen Dauer. „Ganz ausgefallen“ "
            "heißt: Die Ausfälle decken die gesamte überwachte Zeit dieses Tages ab.",
            *body_, MUTED, 0, 6);
  if (data_.outages_without_start > 0)
    paragraph(data_.outages_without_start == 1
                  ? "1 Ausfall ohne Startzeit im Originalprotokoll ist keinem Tag zugeordnet."
                  : std::to_string(data_.outages_without_start) +
                        " Ausfälle ohne Startzeit im Originalprotokoll sind keinem Tag zugeordnet.",
              *body_, MUTED, 0, 6);
  if (data_.outage_days.empty()) {
    paragraph("Keine Ausfälle im Filter.", *body_, INK);
    return;
  }
  Table t;
  t.columns = columns({{{"Datum", 0}, "00.00.0000"},
                       {{"Ausfälle", 0, true}, "00000"},
                       {{"Ausfallzeit", 0, true}, "00 T 00:00:00"},
                       {{"Provider", 0, true}, "00000"},
                       {{"LAN", 0, true}, "00000"},
                       {{"Überwacht", 0, true}, "0 T 00:00:00"},
                       {{"Ganz ausgefallen", -1}, ""}});
  t.rows = data_.outage_days.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    const OutageDay& d = data_.outage_days[i];
    out[0] = datetime_text(day_start(d.day)).substr(0, 10);
    out[1] = std::to_string(d.outage_count);
    out[2] = duration_text(static_cast<double>(d.downtime_seconds));
    out[3] = std::to_string(d.provider_count);
    out[4] = std::to_string(d.lan_count);
    out[5] = duration_text(static_cast<double>(d.monitored_seconds));
    out[6] = d.down_whole_monitored_day ? "ja" : "nein";
  };
  table(t);
}

// The end's time alone when it falls on the start's day, else date and time.
std::string end_text(const Outage& o) {
  const std::optional<DateTime> end = o.end();
  if (!o.start || !end || date_of(*o.start) != date_of(*end)) return datetime_text(end);
  return datetime_text(end).substr(11);
}

std::string router_answer(const Outage& o) {
  switch (o.cause) {
    case Cause::provider: {
      std::string text = o.router_ip ? *o.router_ip : "Antwort";
      if (o.router_latency_ms) text += " · " + std::to_string(*o.router_latency_ms) + " ms";
      return text;
    }
    case Cause::lan: return "keine Antwort";
    case Cause::unknown: break;
  }
  return "–";
}

void Composer::outages() {
  heading("4  Alle Ausfälle im Filter");
  if (data_.outages.empty()) {
    paragraph("Keine Ausfälle im Filter.", *body_, INK);
    return;
  }
  paragraph("Ende ohne Datum: am Tag des Beginns. Routerantwort: Adresse und Antwortzeit aus der "
            "Zeile „LAN OK“, „keine Antwort“ bei „LAN Failed“, „–“ ohne Routerzeile.",
            *body_, MUTED, 0, 6);
  Table t;
  t.small = true;
  t.columns = columns({{{"Nr.", 0, true}, std::string(std::to_string(data_.outages.size()).size(), '0')},
                       {{"Beginn", 0}, "00.00.0000 00:00:00"},
                       {{"Ende", 0}, "Nicht vorhanden"},
                       {{"Dauer", 0, true}, "000:00:00"},
                       {{"Ursache", 0}, "Lokales Netzwerk"},
                       {{"Routerantwort", 0}, "192.168.178.1 · 00 ms"},
                       {{"Datei", -1}, ""}},
                      true);
  t.rows = data_.outages.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    const Outage& o = data_.outages[i];
    out[0] = std::to_string(i + 1);
    out[1] = datetime_text(o.start);
    out[2] = end_text(o);
    out[3] = o.duration_text();
    out[4] = std::string(o.cause_text());
    out[5] = router_answer(o);
    out[6] = o.source_file ? path_text(o.source_file->filename()) : "";
  };
  table(t);
}

std::string severity_label(Severity severity) {
  switch (severity) {
    case Severity::info: return "Info";
    case Severity::warning: return "Warnung";
    case Severity::error: return "Fehler";
  }
  return "";
}

void Composer::gaps_and_notes() {
  heading("5  Loglücken");
  paragraph(data_.test_interval_seconds
                ? "Zeiten im Zeitraum, in denen keine Monitor-Sitzung lief und die länger sind als das "
                  "Testintervall des Monitors (" +
                      short_duration(static_cast<double>(*data_.test_interval_seconds)) + ")."
                : "Zeiten im Zeitraum, in denen keine Monitor-Sitzung lief (das Testintervall des "
                  "Monitors ist nicht bekannt, daher sind alle Lücken aufgeführt).",
            *body_, MUTED, 0, 6);
  if (data_.log_gaps.empty()) {
    paragraph("Keine Loglücken.", *body_, INK);
  } else {
    Table t;
    t.columns = columns({{{"Nr.", 0, true}, "000000"},
                         {{"Von", 0}, "00.00.0000 00:00:00"},
                         {{"Bis", 0}, "00.00.0000 00:00:00"},
                         {{"Dauer", -1}, ""}});
    t.rows = data_.log_gaps.size();
    t.cells = [&](std::size_t i, std::vector<std::string>& out) {
      const MonitoringPeriod& p = data_.log_gaps[i];
      out[0] = std::to_string(i + 1);
      out[1] = datetime_text(p.start);
      out[2] = datetime_text(p.end);
      out[3] = duration_text(static_cast<double>(p.duration_seconds()));
    };
    table(t);
  }

  heading("6  Datenhinweise");
  paragraph("Alle Hinweise zu den gelesenen Protokollen, unabhängig vom Filter. Ein Hinweis bedeutet "
            "nicht automatisch einen Fehler; offene Logdateien gehören zum laufenden Monitor.",
            *body_, MUTED, 0, 6);
  if (data_.warnings.empty()) {
    paragraph("Keine Datenhinweise.", *body_, INK);
    return;
  }
  Table t;
  t.columns = columns({{{"Stufe", 0}, "Warnung"},
                       {{"Datei", 0}, "Linkwacht Log 0000-00-00 00.txt"},
                       {{"Zeile", 0, true}, "000000"},
                       {{"Hinweis", -1}, ""}});
  t.rows = data_.warnings.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    const ParseWarning& w = data_.warnings[i];
    out[0] = severity_label(w.severity);
    out[1] = path_text(w.source_file.filename());
    out[2] = w.line_number && *w.line_number != 0 ? std::to_string(*w.line_number) : "";
    out[3] = w.message;
  };
  table(t);
}

void Composer::settings_and_files() {
  heading("7  Einstellungen des Monitors");
  if (data_.config_file) {
    paragraph("Einstellungsdatei: " + path_text(*data_.config_file) +
                  (data_.config_modified && *data_.config_modified > 0
                       ? " (geändert " + file_time_text(*data_.config_modified) + ")"
                       : ""),
              *body_, MUTED, 0, 6);
  } else {
    paragraph("Keine Einstellungsdatei des Monitors nennt diesen Logordner.", *body_, MUTED, 0, 6);
  }
  const auto settings_table = [&](const SettingsMap& map) {
    Table t;
    t.columns = {{"Einstellung", 170}, {"Wert", CONTENT_W - 170}};
    t.rows = map.size();
    t.cells = [&](std::size_t i, std::vector<std::string>& out) {
      out[0] = map[i].first;
      out[1] = map[i].second;
    };
    table(t);
  };
  if (!data_.settings.empty()) settings_table(data_.settings);
  if (!data_.logged_settings.empty()) {
    subheading("Laut neuester Protokolldatei");
    settings_table(data_.logged_settings);
  }

  heading("8  Gelesene Protokolldateien und Prüfsummen");
  paragraph("Größe, Änderungszeit und SHA-256-Prüfsumme jeder gelesenen Datei, ermittelt beim Erstellen "
            "dieses Berichts. Nachprüfen unter Linux mit „sha256sum DATEI“, unter Windows mit "
            "„certutil -hashfile DATEI SHA256“.",
            *body_, MUTED, 0, 6);
  if (data_.files.empty()) {
    paragraph("Keine Protokolldatei gelesen.", *body_, INK);
    return;
  }
  Table t;
  t.columns = columns({{{"Nr.", 0, true}, "00000"},
                       {{"Datei", -1}, ""},
                       {{"Größe (Bytes)", 0, true}, "0000000000"},
                       {{"Geändert", 0}, "00.00.0000 00:00:00"}});
  t.rows = data_.files.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    const LogFileChecksum& f = data_.files[i];
    out[0] = std::to_string(i + 1);
    out[1] = path_text(f.path.filename());
    out[2] = f.size ? std::to_string(*f.size) : "–";
    out[3] = f.modified ? file_time_text(*f.modified) : "–";
  };
  t.detail = [&](std::size_t i) {
    const LogFileChecksum& f = data_.files[i];
    return f.error.empty() ? "SHA-256 " + f.sha256 : "Nicht lesbar: " + f.error;
  };
  table(t);
}

int Composer::compose(cairo_t* cr, int total_pages) {
  cr_ = cr;
  total_ = total_pages;
  page_ = 1;
  y_ = TOP;
  runs_.clear();
  title_block();
  key_figures();
  figures();
  outage_days();
  outages();
  gaps_and_notes();
  settings_and_files();
  finish_page();
  return page_;
}

// [SECTION] output

void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw Error(ErrorKind::render_error, std::string("Der Bericht konnte nicht erzeugt werden (") +
                                   cairo_status_to_string(status) + ").");
}

std::string pdf_date(DateTime local, std::int64_t offset) {
  // PDF date: "2024-03-22T10:15:00+01:00" is what Cairo expects (ISO 8601).
  const std::int64_t m = offset < 0 ? -offset : offset;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', static_cast<int>(m / 3600),
                static_cast<int>(m % 3600 / 60));
  return iso_text(std::chrono::floor<std::chrono::seconds>(local)) + zone;
}

}  // namespace

plot::Figure report_dashboard_figure(const ReportData& data) {
  return build_dashboard_figure(data.outages, dashboard_input(data.summary));
}

void write_report_pdf(const ReportData& data, const fs::path& path) {
  Composer composer(data);
  const int pages = composer.compose(nullptr, 0);
  write_file_atomically_with(path, [&](const fs::path& temporary) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path_text(temporary).c_str(), PAGE_W, PAGE_H);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> owner(surface, cairo_surface_destroy);
    check(cairo_surface_status(surface));
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Bericht zur Internetverbindung");
    cairo_pdf_surface_set_metadata(
        surface, CAIRO_PDF_METADATA_CREATOR,
        (std::string(APP_NAME) + " " + std::string(APP_VERSION)).c_str());
    const std::string created = pdf_date(data.generated_at, data.utc_offset_seconds);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, created.c_str());
    {
      std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface), cairo_destroy);
      composer.compose(cr.get(), pages);
      check(cairo_status(cr.get()));
    }
    cairo_surface_finish(surface);
    check(cairo_surface_status(surface));
  });
}

void create_report(std::shared_ptr<const ParseResult> parsed, const fs::path& folder,
                   const std::optional<SourceCandidate>& candidate, const ReportFilter& filter,
                   const fs::path& path) {
  write_report_pdf(build_report_data(std::move(parsed), folder, candidate, filter), path);
}

}  // namespace linkwacht
