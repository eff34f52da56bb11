// A dialog of ours shown as the window's modal: placed over the main window,
// shown, holding the grab, the focus on one of its widgets.
#pragma once

#include <string>

#include "gui/tk/interp.h"

namespace linkwacht {

void show_modal_over_main(tk::Interp& tk, const std::string& dialog, const std::string& focus);

}  // namespace linkwacht
