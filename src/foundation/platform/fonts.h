// The fonts the figures and the report draw with.
//
// On Linux the system's fontconfig finds DejaVu Sans (the Debian package
// depends on it). On Windows the program brings the same font files and a
// font configuration in its own folder, and the plot layer draws through
// Pango on fontconfig and FreeType, as on Linux: Pango's Win32 back end sees
// only fonts installed for the whole system and measures them differently,
// so a report would break its pages elsewhere. Nothing is installed, no
// administrator rights are needed and no environment variable is set (every
// program started from this one would inherit it); characters the shipped
// fonts lack come from the system's own fonts.
//
// This layer only finds the files and names them in the form fontconfig and
// FreeType open; the plot layer builds the configuration and the font maps
// from that (charts/plot/font_map.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace linkwacht::platform {

// The shipped fonts as fontconfig is to read them. The names are narrow, in
// the ANSI code page (fontconfig and FreeType open files with the C
// runtime's narrow calls).
struct FontSetup {
  std::string config_file;   // the folder's fonts.conf
  // Where fontconfig keeps its cache of the font folders: the first of the
  // candidates (see use_font_folder) this process can write to, in plain
  // ASCII (it reaches fontconfig inside XML, which fontconfig hands on as
  // UTF-8 to calls that take the code page); empty when none can be used,
  // and fontconfig then scans the fonts on every start.
  std::string cache_folder;
};

// Records `font_folder`, which holds the shipped fonts and their fonts.conf,
// for the text stack: to be called before the plot layer first draws (it
// reads the setting when it makes its first font map). The font cache goes
// to "fontconfig-cache" beside the font folder (inside the program folder,
// which uninstalling removes) or, where that folder cannot be written (a
// program folder on read-only media), to `fallback_cache`. Run straight
// from its build folder, a program whose font folder has no fonts.conf takes
// the fonts the build tree carries. False, and nothing recorded,
// where there is nothing to do (Linux) or no folder has a fonts.conf that
// can be named in the form fontconfig reads.
bool use_font_folder(const std::filesystem::path& font_folder,
                     const std::filesystem::path& fallback_cache);

// What use_font_folder recorded last; nullopt before, on Linux, and when it
// found nothing.
std::optional<FontSetup> font_setup();

}  // namespace linkwacht::platform
