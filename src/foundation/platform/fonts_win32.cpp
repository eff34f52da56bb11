#include "foundation/platform/fonts.h"

#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

namespace linkwacht::platform {

namespace fs = std::filesystem;

namespace {

// `text` in the ANSI code page; nullopt when that code page cannot write it.
std::optional<std::string> to_ansi(const std::wstring& text) {
  if (text.empty()) return std::string();
  const UINT code_page = GetACP();
  // The UTF-8 code page writes everything and takes neither flag nor flag pointer.
  const bool utf8 = code_page == CP_UTF8;
  BOOL lossy = FALSE;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0, nullptr,
                                         utf8 ? nullptr : &lossy);
  if (length <= 0 || lossy) return std::nullopt;
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(code_page, flags, text.data(), size, out.data(), length, nullptr,
                      utf8 ? nullptr : &lossy);
  if (lossy) return std::nullopt;
  return out;
}

// The name of an existing file or folder as fontconfig and FreeType open it:
// they take narrow names in the ANSI code page. A profile folder whose name
// that code page cannot write (a Polish user name on a German Windows) is
// reached through its short 8.3 name instead.
std::optional<std::string> ansi_name(const fs::path& path) {
  if (auto direct = to_ansi(path.wstring())) return direct;
  std::wstring short_name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetShortPathNameW(path.c_str(), short_name.data(),
                                           static_cast<DWORD>(short_name.size()));
    if (length == 0) return std::nullopt;
    if (length < short_name.size()) {
      short_name.resize(length);
      break;
    }
    short_name.resize(length);
  }
  return to_ansi(short_name);
}

// In the C runtime's environment, which fontconfig and Pango read with
// getenv (every module here shares msvcrt.dll); _putenv also sets the
// process's own.
void set_variable(const char* name, const std::string& value) {
  _putenv((std::string(name) + "=" + value).c_str());
}

}  // namespace

bool use_font_folder(const fs::path& font_folder) {
  std::error_code ec;
  const fs::path folder = fs::absolute(font_folder, ec).lexically_normal();
  if (ec || !fs::is_regular_file(folder / "fonts.conf", ec)) return false;
  const auto file = ansi_name(folder / "fonts.conf");
  const auto directory = ansi_name(folder);
  if (!file || !directory) return false;
  set_variable("FONTCONFIG_FILE", *file);
  // Where fontconfig resolves the configuration's includes: never the folder
  // the libraries were built for on the build machine.
  set_variable("FONTCONFIG_PATH", *directory);
  set_variable("PANGOCAIRO_BACKEND", "fc");
  return true;
}

}  // namespace linkwacht::platform
