// Pictures on the system clipboard.
//
// Windows keeps clipboard data itself: a program hands over a bitmap and may
// end. X11 has no such store: the program that copied serves every paste
// while it owns the selection, so there the window's toolkit offers the
// picture (see the overview tab) and this service has nothing to do.
#pragma once

#include <string_view>

namespace linkwacht::platform {

// True where `put_clipboard_dib` places pictures (Windows).
bool has_system_image_clipboard();

// Replaces the clipboard's contents with a packed device-independent bitmap
// (BITMAPINFOHEADER, then the pixel rows) in the CF_DIB format only. The
// clipboard is closed again whenever it was opened. Throws linkwacht::Error
// with a German message when the clipboard is busy or refuses the data, and
// where there is no system image clipboard.
void put_clipboard_dib(std::string_view dib);

}  // namespace linkwacht::platform
