// Named text variables in a fixed order (the key-figure cards, the detail
// pane, the settings list, ...).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/tk/interp.h"

namespace linkwacht {

class TextVarGroup {
 public:
  TextVarGroup(tk::Interp& tk, std::initializer_list<std::pair<std::string_view, std::string_view>> entries);
  // Throws std::out_of_range for a key the group does not hold.
  tk::StringVar& operator[](std::string_view key);
  const tk::StringVar& operator[](std::string_view key) const;
  const std::vector<std::pair<std::string, tk::StringVar>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, tk::StringVar>> entries_;
};

// The en dash the window shows for a value that is not available.
inline constexpr std::string_view EN_DASH = "–";

}  // namespace linkwacht
