// The window and the charts live in a module of their own that the program
// opens only when it needs them (the window, a PDF report): a command-line
// run then loads neither Tk nor Cairo nor Pango. The module takes core's
// functions and data from the executable, so the interned text and path
// pools exist once in the process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/report.h"

namespace linkwacht {

// What the module hands the program. A change to this table or to the types
// its functions take changes kWindowModuleVersion.
struct WindowModuleEntry {
  int version;
  int (*run_gui)(const std::optional<std::filesystem::path>& source, bool skip_update_check);
  void (*write_report_pdf)(const ReportData& data, const std::filesystem::path& path);
};

inline constexpr int kWindowModuleVersion = 1;
#ifdef _WIN32
inline constexpr const char* kWindowModuleFile = "linkwacht-window.dll";
// The module's entry is its one export.
#define LINKWACHT_MODULE_ENTRY extern "C" __declspec(dllexport)
#else
inline constexpr const char* kWindowModuleFile = "linkwacht-window.so";
#define LINKWACHT_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
#endif
// The module's one exported function: extern "C" const WindowModuleEntry* linkwacht_window_entry()
inline constexpr const char* kWindowModuleEntryName = "linkwacht_window_entry";
using WindowModuleEntryFunction = const WindowModuleEntry* (*)();

struct WindowModule {
  const WindowModuleEntry* entry = nullptr;  // null when it could not be opened
  std::string error;                         // German message when it could not
};

// Opens kWindowModuleFile from the first of `folders` that has it (the last
// one when none has it, so that the message names where it was expected).
// Never throws.
WindowModule open_window_module(const std::vector<std::filesystem::path>& folders);

// open_window_module(module_folders()), once per process.
const WindowModule& window_module();

// The module's PDF writer, the module opened on the first call. Throws
// Error(ErrorKind::os_error) with window_module().error when it cannot be opened.
void write_report_pdf_with_window_module(const ReportData& data, const std::filesystem::path& path);

}  // namespace linkwacht
