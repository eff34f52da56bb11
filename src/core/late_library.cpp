#include "core/late_library.h"

#include <dlfcn.h>

namespace linkwacht {

namespace {

std::string last_loader_error() {
  const char* text = dlerror();
  return text ? text : "unbekannter Fehler des dynamischen Laders";
}

}  // namespace

LateLibrary::LateLibrary(const char* file_name) : handle_(dlopen(file_name, RTLD_NOW | RTLD_LOCAL)) {
  if (!handle_) error_ = last_loader_error();
}

void* LateLibrary::symbol(const char* name) {
  if (!handle_) return nullptr;
  dlerror();  // a null symbol is only a miss when dlerror says so
  void* found = dlsym(handle_, name);
  if (!found && error_.empty()) error_ = last_loader_error();
  return found;
}

}  // namespace linkwacht
