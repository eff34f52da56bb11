// The save dialog of every export: the chosen file type decides the
// extension of a name typed without one, and choosing a type changes the
// extension of the proposed name.
#pragma once

#include <string>
#include <vector>

#include "gui/tk/interp.h"

namespace linkwacht {

struct SaveFileType {
  std::string label;      // "JSON"
  std::string extension;  // ".json"
};

// The path the user chose, or "" when cancelled. The first type whose
// extension the initial name carries is preselected (else the first type).
// `chosen_type`, when given, receives the label of the type the user chose
// (types may share an extension and differ in what is written, as the
// report's two forms do).
std::string ask_save_file(tk::Interp& tk, const std::string& parent, const std::string& title,
                          const std::string& initial_file, const std::vector<SaveFileType>& types,
                          std::string* chosen_type = nullptr);

namespace detail {
// `chosen` with the extension of the type labelled `type_label` when it has
// none; unchanged otherwise (a typed extension wins).
std::string with_type_extension(const std::string& chosen, const std::string& type_label,
                                const std::vector<SaveFileType>& types);
}  // namespace detail

}  // namespace linkwacht
