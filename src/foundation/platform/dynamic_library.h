// Opening a shared library at run time and finding its functions: dlopen on
// Linux, LoadLibraryW on Windows.
#pragma once

#include <filesystem>
#include <string>

namespace linkwacht::platform {

struct DynamicLibrary {
  void* handle = nullptr;  // null when it could not be opened
  std::string error;       // the system's text (UTF-8) when it could not
};

// Opens the library by its bare file name (searched the system's way: on
// Windows the program's folder first) or by a path, for the rest of the
// process. Never throws.
DynamicLibrary open_dynamic_library(const std::filesystem::path& file);

// The address of `name` in an opened library, or null with `error` set to
// the system's text. Never throws.
void* dynamic_symbol(void* handle, const char* name, std::string& error);

}  // namespace linkwacht::platform
