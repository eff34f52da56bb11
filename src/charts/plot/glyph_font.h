// Fonts as glyph tables: a long table's cells are measured and drawn by the
// glyphs' cached advances instead of shaping every cell with Pango. A text
// whose characters the font has (nearly all of them) comes out as Pango
// would set it; text the font cannot show goes to a Pango layout instead,
// which finds another font.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "charts/plot/scene.h"
#include "foundation/text.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoFont PangoFont;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace linkwacht::plot {

// The code point at `pos`, moving past it; table text is nearly all ASCII.
inline char32_t next_char(std::string_view text, std::size_t& pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return ++pos, byte;
  return next_code_point(text, pos);
}

// One font at one size: glyph indices and advances per code point, and the
// Cairo font that Pango itself uses for it, so a PDF embeds one subset.
class GlyphFont {
 public:
  // Throws Error(ErrorKind::render_error) when the family is not installed.
  GlyphFont(PangoContext* context, const Font& font);
  ~GlyphFont();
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
  // Whether the font has a glyph for every character but spaces.
  bool covers(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
      const char32_t c = next_char(text, pos);
      if (c != U' ' && glyph(c).index == 0) return false;
    }
    return true;
  }

  const Font& font() const { return font_; }
  cairo_scaled_font_t* scaled() const { return scaled_; }
  double ascent() const { return ascent_; }
  double line_height() const { return line_height_; }

 private:
  Glyph lookup(char32_t c);

  Font font_;
  PangoFont* pango_font_ = nullptr;
  cairo_scaled_font_t* scaled_ = nullptr;  // owned by pango_font_
  double ascent_ = 0, line_height_ = 0;
  std::array<Glyph, 128> ascii_{};
  std::array<bool, 128> ascii_known_{};
  std::unordered_map<char32_t, Glyph> other_;
};

// The glyph fonts of one user (a layout, a document being printed), made on
// first use, on a Pango context of their own: no state shared between
// threads. The context is the thread's default font map's, so glyph runs and
// Pango's own text on the same page use the same fonts (one subset in a PDF).
class GlyphFonts {
 public:
  GlyphFonts();
  ~GlyphFonts();
  GlyphFonts(const GlyphFonts&) = delete;
  GlyphFonts& operator=(const GlyphFonts&) = delete;

  GlyphFont& get(const Font& font);

 private:
  PangoContext* context_ = nullptr;
  std::deque<GlyphFont> fonts_;  // few: a linear search is the fastest
};

}  // namespace linkwacht::plot
