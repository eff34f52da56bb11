#pragma once
// A library opened when first needed instead of linked: libraries that only
// one rarely used feature needs (the update check, the spreadsheet exports,
// the window) would otherwise cost every run of the program the time to load them.

#include <filesystem>
#include <string>

namespace linkwacht {

class LateLibrary {
 public:
  // Opens the library by its file name (the SONAME, e.g. "libzip.so.4", or
  // the DLL's name) or by an absolute path, for the rest of the process: it is
  // never closed, as such libraries keep global state once initialised.
  explicit LateLibrary(const std::filesystem::path& file);

  // Sets `function` to the library's function `name`, or to null; any miss
  // makes the library incomplete.
  template <class Function>
  void bind(Function& function, const char* name) {
    function = reinterpret_cast<Function>(symbol(name));
    complete_ = complete_ && function != nullptr;
  }

  // Opened, and every bound function found.
  bool complete() const { return handle_ != nullptr && complete_; }

  // The system loader's text for the first failure (opening or a missing
  // function); empty while none failed.
  const std::string& error() const { return error_; }

 private:
  void* symbol(const char* name);

  void* handle_;
  bool complete_ = true;
  std::string error_;
};

}  // namespace linkwacht
