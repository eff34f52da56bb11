// The Pango font maps the plot layer measures and draws with. On Linux
// Pango's own (fontconfig with the system's configuration). On Windows a
// fontconfig and FreeType map on the configuration of the fonts the program
// ships (foundation/platform/fonts.h), made explicitly, so that Pango's
// Win32 back end is never chosen and no environment variable is needed;
// without shipped fonts, Pango's own map.
#pragma once

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _cairo cairo_t;

namespace linkwacht::plot::detail {

// A font map of the caller's own (it unrefs it), for a thread's private use.
PangoFontMap* new_font_map();
// This thread's default font map (Pango's per-thread default, of the kind
// new_font_map makes); owned by Pango.
PangoFontMap* thread_font_map();
// A context on thread_font_map() set up for drawing on `cr`; the caller
// unrefs it.
PangoContext* create_context(cairo_t* cr);

}  // namespace linkwacht::plot::detail
