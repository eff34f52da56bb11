/*
 * Opens a library at run time and looks up its functions, keeping the first error text.
 */
#include "core/late_library.h"

#include "foundation/platform/dynamic_library.h"

namespace linkwacht {

LateLibrary::LateLibrary(const std::filesystem::path& file) {
  platform::DynamicLibrary library = platform::open_dynamic_library(file);
  handle_ = library.handle;
  error_ = std::move(library.error);
}

void* LateLibrary::symbol(const char* name) {
  if (!handle_) return nullptr;
  std::string error;
  void* found = platform::dynamic_symbol(handle_, name, error);
  // After a failed opening the early return above keeps the loader's original text.
  if (!found && error_.empty()) error_ = std::move(error);
  return found;
}

}  // namespace linkwacht
