/*
 * Hands each request straight to PangoCairo, so contexts for drawing sit on the same per-thread
 * default map that thread_font_map() returns.
 */
#include "charts/plot/font_map.h"

#include <pango/pangocairo.h>

namespace linkwacht::plot::detail {

PangoFontMap* new_font_map() { return pango_cairo_font_map_new(); }

PangoFontMap* thread_font_map() { return pango_cairo_font_map_get_default(); }

PangoContext* create_context(cairo_t* cr) { return pango_cairo_create_context(cr); }

}  // namespace linkwacht::plot::detail
