// Text measuring and placement with Pango: one font family (DejaVu Sans via
// fontconfig; charts/plot/font_map.h), sizes in points, no hinting so that
// text scales linearly with the output resolution and a layout measured once
// fits every renderer.
#pragma once

#include <string>
#include <string_view>

#include "charts/plot/scene.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace linkwacht::plot {

inline constexpr const char* FONT_FAMILY = "DejaVu Sans";
inline constexpr const char* MONO_FONT_FAMILY = "DejaVu Sans Mono";

constexpr const char* font_family_name(FontFamily family) {
  return family == FontFamily::mono ? MONO_FONT_FAMILY : FONT_FAMILY;
}

enum class HAlign { left, center, right };
enum class VAlign { top, center, baseline, bottom };

struct TextMetrics {
  double width = 0;     // logical width in points
  double height = 0;    // logical height (line height) in points
  double baseline = 0;  // from the top of the logical box
};

// Exact metrics; results are cached (shared by all threads). The lines of a text with
// line breaks are centred on each other.
TextMetrics measure_text(std::string_view text, const Font& font);
// Sum of the single characters' advances: cheap, within a few per cent of the
// exact width; for deciding which of many labels fit.
double approximate_width(std::string_view text, const Font& font);

// Places text so that `anchor` (points, y down) sits at the given alignment
// point of the rotated text's box (baseline counts as bottom when rotated).
TextShape place_text(std::string text, const Font& font, const Color& color, Point anchor,
                     HAlign ha, VAlign va, double rotation = 0);

// `text` as Pango and Cairo take it: every character they reject (a byte
// that is no UTF-8, a lone surrogate, a noncharacter such as U+FFFE or
// U+FFFF, a control character other than line break and tab) becomes
// U+FFFD, so that one such character cannot fail a whole page. Every text
// the plot layer measures or draws passes through here.
std::string drawable_text(std::string_view text);
// Whether drawable_text keeps the code point `c`.
bool is_drawable_char(char32_t c);

namespace detail {
// Configures a Pango context for point units at 72 "dpi" without hinting.
void configure_context(PangoContext* context);
// Pango's description of `font`; the caller frees it.
PangoFontDescription* font_description(const Font& font);
// A layout of drawable_text(`text`) in `font` on a configured context; the
// caller unrefs it.
PangoLayout* make_layout(PangoContext* context, std::string_view text, const Font& font);
}  // namespace detail

}  // namespace linkwacht::plot
