// The fonts the figures and the report draw with.
//
// On Linux the system's fontconfig finds DejaVu Sans (the Debian package
// depends on it). On Windows the program brings the same font files and a
// font configuration in its own folder, and Pango is switched from its Win32
// back end to fontconfig and FreeType, as on Linux: the Win32 back end sees
// only fonts installed for the whole system and measures them differently,
// so a report would break its pages elsewhere. Nothing is installed and no
// administrator rights are needed; characters the shipped fonts lack come
// from the system's own fonts.
#pragma once

#include <filesystem>

namespace linkwacht::platform {

// Points the text stack at `font_folder`, which holds the shipped fonts and
// their fonts.conf. To be called before Pango is first used: fontconfig and
// Pango read the setting when the first font map is made. False, and nothing
// changed, where there is nothing to do (Linux) or the folder has no
// fonts.conf or cannot be named in the form fontconfig reads.
bool use_font_folder(const std::filesystem::path& font_folder);

}  // namespace linkwacht::platform
