// Text measuring and placement with Pango: one font family (DejaVu Sans via
// fontconfig), sizes in points, no hinting so that text scales linearly with
// the output resolution and a layout measured once fits every renderer.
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

namespace detail {
// Configures a Pango context for point units at 72 "dpi" without hinting.
void configure_context(PangoContext* context);
// Pango's description of `font`; the caller frees it.
PangoFontDescription* font_description(const Font& font);
// A layout of `text` in `font` on a configured context; the caller unrefs it.
PangoLayout* make_layout(PangoContext* context, std::string_view text, const Font& font);
}  // namespace detail

}  // namespace linkwacht::plot
