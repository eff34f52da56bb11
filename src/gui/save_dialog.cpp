#include "gui/save_dialog.h"

#include <filesystem>

#include "foundation/text.h"

namespace linkwacht {

namespace {

// Tk's script dialog (X11) keeps its state in this array; SetFilter writes
// `filterType` whenever a type is chosen, the hook to follow the choice.
constexpr const char* FILTER_TYPE_VARIABLE = "::tk::dialog::file::__tk_filedialog(filterType)";
constexpr const char* TYPE_VARIABLE = "::linkwacht::save_dialog_type";

// Swaps a known extension of the entry's name for the chosen type's; a name
// with an extension of its own or none is the user's and stays.
constexpr const char* FOLLOW_TYPE_PROC = R"tcl(
namespace eval ::linkwacht {}
namespace eval ::tk::dialog::file {}
proc ::linkwacht::follow_save_type {extensions args} {
    upvar #0 ::tk::dialog::file::__tk_filedialog data
    if {![info exists data(ent)] || ![winfo exists $data(ent)]} return
    # The type is written before its patterns are: read them from the type.
    set patterns [lindex $data(filterType) 1]
    set index [lsearch -regexp $patterns {^\*\.\w+$}]
    if {$index < 0} return
    set extension [string trimleft [lindex $patterns $index] *]
    set text [$data(ent) get]
    set old [file extension $text]
    if {$old eq "" || [lsearch -exact -nocase $extensions $old] < 0} return
    $data(ent) delete 0 end
    $data(ent) insert 0 "[string range $text 0 end-[string length $old]]$extension"
    $data(ent) icursor end
}
)tcl";

std::string extension_of(const std::string& name) {
  return ascii_lower(path_text(path_from_utf8(name).extension()));
}

}  // namespace

namespace detail {

std::string with_type_extension(const std::string& chosen, const std::string& type_label,
                                const std::vector<SaveFileType>& types) {
  if (chosen.empty() || !extension_of(chosen).empty()) return chosen;
  for (const SaveFileType& type : types)
    if (type.label == type_label) return chosen + type.extension;
  return types.empty() ? chosen : chosen + types.front().extension;
}

}  // namespace detail

std::string ask_save_file(tk::Interp& tk, const std::string& parent, const std::string& title,
                          const std::string& initial_file, const std::vector<SaveFileType>& types,
                          std::string* chosen_type) {
  std::vector<tk::Arg> filetypes, extensions;
  std::string initial_type = types.empty() ? std::string() : types.front().label;
  const std::string initial_extension = extension_of(initial_file);
  bool matched = false;
  for (const SaveFileType& type : types) {
    filetypes.emplace_back(tk::list({type.label, tk::list({"*" + type.extension})}));
    extensions.emplace_back(type.extension);
    if (!matched && ascii_lower(type.extension) == initial_extension) {
      initial_type = type.label;
      matched = true;
    }
  }
  tk.call({"eval", FOLLOW_TYPE_PROC});
  tk.call({"set", TYPE_VARIABLE, initial_type});
  const std::string follow = tk.call({"list", "::linkwacht::follow_save_type", tk::list(extensions)});
  tk.call({"trace", "add", "variable", FILTER_TYPE_VARIABLE, "write", follow});
  // No -defaultextension: with one, Tk's script dialog keeps it whatever
  // type is chosen; without, it appends the chosen type's extension.
  std::string chosen;
  try {
    chosen = tk.call({"tk_getSaveFile", "-parent", parent, "-title", title, "-initialfile", initial_file,
                      "-filetypes", tk::list(filetypes), "-typevariable", TYPE_VARIABLE, "-confirmoverwrite", 1});
  } catch (...) {
    tk.try_call({"trace", "remove", "variable", FILTER_TYPE_VARIABLE, "write", follow});
    throw;
  }
  tk.try_call({"trace", "remove", "variable", FILTER_TYPE_VARIABLE, "write", follow});
  if (chosen.empty()) return chosen;
  const std::string type_label = tk.call({"set", TYPE_VARIABLE});
  if (chosen_type) *chosen_type = type_label;
  const std::string resolved = detail::with_type_extension(chosen, type_label, types);
  // A native dialog may hand back a bare name, and its overwrite question
  // then asked about another file than the one to be written.
  if (resolved != chosen && std::filesystem::exists(path_from_utf8(resolved))) {
    const std::string answer =
        tk.call({"tk_messageBox", "-parent", parent, "-icon", "warning", "-type", "yesno", "-title", title,
                 "-message", "Die Datei „" + resolved + "“ gibt es schon.\nSoll sie ersetzt werden?"});
    if (answer != "yes") return {};
  }
  return resolved;
}

}  // namespace linkwacht
