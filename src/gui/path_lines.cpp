#include "gui/path_lines.h"

#include <vector>

namespace linkwacht {

namespace detail {

namespace {

// Pieces of `text` that each end where a line may end: after one of `ends`.
std::vector<std::string_view> pieces_of(std::string_view text, std::string_view ends) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (ends.find(text[i]) != std::string_view::npos) {
      pieces.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

std::string_view without_blank(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line;
}

}  // namespace

std::string break_path_lines(std::string_view text, long long width,
                             const std::function<long long(std::string_view)>& measure) {
  if (width <= 0 || text.find('\n') != std::string_view::npos || measure(text) <= width) return std::string(text);
  std::string out;
  std::string_view line;  // a view into `text`: the pieces of a line are adjacent
  const auto place = [&](std::string_view piece) {
    if (line.empty()) {
      line = piece;
      return;
    }
    const std::string_view longer(line.data(), line.size() + piece.size());
    if (measure(without_blank(longer)) <= width) {
      line = longer;
      return;
    }
    out += without_blank(line);
    out += '\n';
    line = piece;
  };
  for (std::string_view piece : pieces_of(text, "/\\ ")) {
    // A folder or file name wider than a line of its own breaks after a
    // hyphen, an underscore or a dot inside it, where it has one.
    if (measure(without_blank(piece)) <= width) {
      place(piece);
      continue;
    }
    for (std::string_view part : pieces_of(piece, "-_.")) place(part);
  }
  out += line;
  return out;
}

}  // namespace detail

std::string break_path_lines(tk::Interp& tk, const tk::Obj& font, std::string_view text, long long width) {
  return detail::break_path_lines(text, width, [&](std::string_view line) {
    return tk.call_int({"font", "measure", font, std::string(line)});
  });
}

}  // namespace linkwacht
