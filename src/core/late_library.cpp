#include "late_library.h"

#include <dlfcn.h>

namespace linkwacht {

LateLibrary::LateLibrary(const char* file_name) : handle_(dlopen(file_name, RTLD_NOW | RTLD_LOCAL)) {}

void* LateLibrary::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace linkwacht
