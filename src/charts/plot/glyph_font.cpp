/*
 * Turns a Pango font into a table of glyph indices and advances, read from the Cairo scaled font
 * beneath it. GlyphFonts builds one Pango context at the first get() and loads each new font on
 * it. The deque grows only at its end, so a reference from get() stays valid as long as its
 * GlyphFonts.
 */
#include "charts/plot/glyph_font.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <string>

#include "charts/plot/font_map.h"
#include "charts/plot/text_layout.h"
#include "foundation/errors.h"
#include "foundation/text.h"

namespace linkwacht::plot {

GlyphFont::GlyphFont(PangoContext* context, const Font& font) : font_(font) {
  PangoFontDescription* description = detail::font_description(font);
  pango_font_ = pango_context_load_font(context, description);
  pango_font_description_free(description);
  if (pango_font_ == nullptr)
    throw Error(ErrorKind::render_error, std::string("Schrift nicht gefunden: ") + font_family_name(font.family));
  scaled_ = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(pango_font_));
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(scaled_, &extents);
  ascent_ = extents.ascent;
  line_height_ = extents.ascent + extents.descent;
}

GlyphFont::~GlyphFont() { g_object_unref(pango_font_); }

GlyphFont::Glyph GlyphFont::lookup(char32_t c) {
  std::string utf8;
  append_utf8(utf8, c);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  Glyph result;
  // Only a character that maps to exactly one glyph counts. Otherwise index and advance stay 0,
  // and covers() then reports the text as one for Pango.
  if (cairo_scaled_font_text_to_glyphs(scaled_, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs,
                                       &count, nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
      count == 1) {
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(scaled_, glyphs, 1, &extents);
    result = {glyphs[0].index, extents.x_advance};
  }
  cairo_glyph_free(glyphs);
  return result;
}

GlyphFonts::GlyphFonts() = default;

GlyphFonts::~GlyphFonts() {
  // The fonts go before the context they were loaded on, which a member's own destruction would do
  // too late.
  fonts_.clear();
  if (context_ != nullptr) g_object_unref(context_);
}

GlyphFont& GlyphFonts::get(const Font& font) {
  for (GlyphFont& f : fonts_)
    if (f.font() == font) return f;
  // The context only when a font is first asked for: most scenes drawn
  // have no glyph runs.
  if (context_ == nullptr) {
    context_ = pango_font_map_create_context(detail::thread_font_map());
    detail::configure_context(context_);
  }
  return fonts_.emplace_back(context_, font);
}

}  // namespace linkwacht::plot
