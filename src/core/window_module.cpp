/*
 * Finds the window module in a list of folders, loads it and checks its table before any function
 * in it is called. A failure travels as a null entry with a German message, and becomes an
 * exception only when a PDF is requested. The process-wide result is built on first use, after the
 * font folder is set.
 */
#include "core/window_module.h"

#include "core/late_library.h"
#include "core/paths.h"
#include "foundation/errors.h"
#include "foundation/platform/fonts.h"
#include "foundation/text.h"

namespace linkwacht {

namespace fs = std::filesystem;

WindowModule open_window_module(const std::vector<fs::path>& folders) {
  if (folders.empty())
    return {nullptr, std::string("Fenstermodul ") + kWindowModuleFile +
                         " nicht gefunden: der Ordner des Programms ist unbekannt"};
  fs::path file = folders.back() / kWindowModuleFile;
  for (const fs::path& folder : folders) {
    // With an error code, a folder that cannot be queried counts as a miss and the search goes on.
    std::error_code ec;
    if (fs::is_regular_file(folder / kWindowModuleFile, ec)) {
      file = folder / kWindowModuleFile;
      break;
    }
  }
  const std::string name = path_text(file);
  LateLibrary library(file);
  WindowModuleEntryFunction entry_function = nullptr;
  library.bind(entry_function, kWindowModuleEntryName);
  if (!library.complete())
    return {nullptr, "Fenstermodul " + name + " lässt sich nicht laden: " + library.error()};
  const WindowModuleEntry* entry = entry_function();
  // Checked before the function pointers, whose layout depends on the version: a table with
  // version 2 yields "Version 2, erwartet 1", a null table "unbekannt".
  if (entry == nullptr || entry->version != kWindowModuleVersion)
    return {nullptr, "Fenstermodul " + name + " passt nicht zu diesem Programm (Version " +
                         (entry ? std::to_string(entry->version) : std::string("unbekannt")) +
                         ", erwartet " + std::to_string(kWindowModuleVersion) + ")"};
  if (entry->run_gui == nullptr || entry->write_report_pdf == nullptr)
    return {nullptr, "Fenstermodul " + name + " ist unvollständig"};
  return {entry, {}};
}

const WindowModule& window_module() {
  // Initialised once even with several threads calling; a failed open is kept too, so later calls
  // return the same error without retrying.
  static const WindowModule module = [] {
    // Before the module's figures or report first reach Pango: it picks its
    // fonts when it makes its first font map (the shipped ones on Windows).
    // Their cache lives in the program folder, else among the user's files.
    platform::use_font_folder(resource_path({"fonts"}), app_data_dir() / "fontconfig-cache");
    return open_window_module(module_folders());
  }();
  return module;
}

void write_report_pdf_with_window_module(const ReportData& data, const fs::path& path) {
  const WindowModule& module = window_module();
  if (!module.entry) throw Error(ErrorKind::os_error, module.error);
  module.entry->write_report_pdf(data, path);
}

}  // namespace linkwacht
