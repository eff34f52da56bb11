// Folder and file paths broken into lines at their separators. Tk wraps a
// label's text only at blanks: a path without blanks then breaks wherever
// the line is full, in the middle of a folder's name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "gui/tk/interp.h"

namespace linkwacht {

namespace detail {
// `text` with line breaks after blanks, '/' and '\' such that no line is
// wider than `width` as `measure` gives it; a blank at a break goes. A name
// wider than the width on its own breaks after a '-', '_' or '.' in it; one
// without those keeps a line of its own (the label's own wrapping then
// breaks it). A width of 0 or less breaks nothing.
std::string break_path_lines(std::string_view text, long long width,
                             const std::function<long long(std::string_view)>& measure);
}  // namespace detail

// The same, measured in a Tk font.
std::string break_path_lines(tk::Interp& tk, const tk::Obj& font, std::string_view text, long long width);

}  // namespace linkwacht
