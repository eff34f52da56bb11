#include <windows.h>

#include "foundation/platform/dynamic_library.h"
#include "foundation/platform/win32_text.h"

namespace linkwacht::platform {

namespace {

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  std::string out = win32::narrow(text);
  if (out.empty()) out = "unbekannter Fehler des dynamischen Laders";
  return out + " (Fehler " + std::to_string(code) + ")";
}

}  // namespace

DynamicLibrary open_dynamic_library(const std::filesystem::path& file) {
  DynamicLibrary library;
  // A path also loads the DLLs it depends on from its own folder; a bare name
  // is searched in the program's folder and the system's.
  const DWORD flags = file.has_parent_path()
                          ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                          : 0;
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, flags);
  if (!module && flags != 0) module = LoadLibraryExW(file.c_str(), nullptr, 0);
  if (!module) library.error = system_message(GetLastError());
  library.handle = reinterpret_cast<void*>(module);
  return library;
}

void* dynamic_symbol(void* handle, const char* name, std::string& error) {
  FARPROC found = GetProcAddress(reinterpret_cast<HMODULE>(handle), name);
  // Named as the Linux loader names it: the message says what is missing.
  if (!found) error = std::string("Symbol ") + name + " nicht gefunden: " + system_message(GetLastError());
  return reinterpret_cast<void*>(found);
}

}  // namespace linkwacht::platform
