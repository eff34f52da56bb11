/*
 * Creates one Tcl variable per entry, in the order given, and finds it again by a linear search
 * over the keys.
 */
#include "gui/text_vars.h"

#include <stdexcept>

namespace linkwacht {

TextVarGroup::TextVarGroup(tk::Interp& tk,
                           std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  for (const auto& [key, initial] : entries) entries_.emplace_back(std::string(key), tk::StringVar(tk, initial));
}

tk::StringVar& TextVarGroup::operator[](std::string_view key) {
  for (auto& [name, var] : entries_) {
    // With a duplicate key the earlier entry wins.
    if (name == key) return var;
  }
  throw std::out_of_range("unbekannter Schlüssel: " + std::string(key));
}

const tk::StringVar& TextVarGroup::operator[](std::string_view key) const {
  // The cast only reuses the lookup above, which modifies nothing; the result is const again.
  return const_cast<TextVarGroup&>(*this)[key];
}

}  // namespace linkwacht
