#include "foundation/platform/dynamic_library.h"

#include <dlfcn.h>

namespace linkwacht::platform {

namespace {

std::string last_loader_error() {
  const char* text = dlerror();
  return text ? text : "unbekannter Fehler des dynamischen Laders";
}

}  // namespace

DynamicLibrary open_dynamic_library(const std::filesystem::path& file) {
  DynamicLibrary library;
  library.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library.handle) library.error = last_loader_error();
  return library;
}

void* dynamic_symbol(void* handle, const char* name, std::string& error) {
  dlerror();  // a null symbol is only a miss when dlerror says so
  void* found = dlsym(handle, name);
  if (!found) error = last_loader_error();
  return found;
}

}  // namespace linkwacht::platform
