#include "charts/plot/font_map.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <string>
#include <string_view>

#include "foundation/platform/fonts.h"

namespace linkwacht::plot::detail {

namespace {

std::string xml_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The configuration of the shipped fonts, read once for the whole process;
// nullptr when there are none or their fonts.conf cannot be read.
FcConfig* make_shipped_config() {
  const auto setup = platform::font_setup();
  if (!setup) return nullptr;
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return nullptr;
  // The cache first: fontconfig writes to the first cache folder it can.
  if (!setup->cache_folder.empty()) {
    const std::string cache =
        "<fontconfig><cachedir>" + xml_text(setup->cache_folder) + "</cachedir></fontconfig>";
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(cache.c_str()), FcTrue);
  }
  if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(setup->config_file.c_str()),
                            FcTrue) ||
      !FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    return nullptr;
  }
  // fontconfig's current configuration as well: Pango's first fontconfig
  // font map initialises fontconfig (FcInit, in a thread of its own), which
  // would otherwise look for the configuration of the folder the library
  // was built for and scan the Windows fonts into a cache outside the
  // program folder.
  FcConfigSetCurrent(config);
  return config;
}

FcConfig* shipped_config() {
  // Never destroyed: font maps of every thread use it until the process ends.
  static FcConfig* const config = make_shipped_config();
  return config;
}

}  // namespace

PangoFontMap* new_font_map() {
  FcConfig* config = shipped_config();
  if (config == nullptr) return pango_cairo_font_map_new();
  PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (map == nullptr) return pango_cairo_font_map_new();
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  return map;
}

PangoFontMap* thread_font_map() {
  // A plain flag: under MinGW's emulated thread-local storage an object with
  // a destructor crashes at thread exit. Pango's own per-thread default
  // holds the map and drops it when the thread ends.
  static thread_local bool made = false;
  if (!made) {
    made = true;
    if (shipped_config() != nullptr) {
      PangoFontMap* map = new_font_map();
      pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map));
      g_object_unref(map);
    }
  }
  return pango_cairo_font_map_get_default();
}

PangoContext* create_context(cairo_t* cr) {
  PangoContext* context = pango_font_map_create_context(thread_font_map());
  pango_cairo_update_context(cr, context);
  return context;
}

}  // namespace linkwacht::plot::detail
