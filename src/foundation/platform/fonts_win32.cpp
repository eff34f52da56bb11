#include "foundation/platform/fonts.h"

#include <windows.h>

#include <mutex>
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

// The 8.3 short name of an existing file or folder; nullopt when the volume
// keeps none.
std::optional<std::wstring> short_name(const fs::path& path) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetShortPathNameW(path.c_str(), name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return std::nullopt;
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(length);
  }
}

// The name of an existing file or folder as fontconfig and FreeType open it:
// they take narrow names in the ANSI code page. A profile folder whose name
// that code page cannot write (a Polish user name on a German Windows) is
// reached through its short 8.3 name instead.
std::optional<std::string> ansi_name(const fs::path& path) {
  if (auto direct = to_ansi(path.wstring())) return direct;
  if (auto name = short_name(path)) return to_ansi(*name);
  return std::nullopt;
}

bool is_ascii(const std::wstring& text) {
  for (const wchar_t c : text)
    if (c >= 0x80) return false;
  return true;
}

// The name of an existing folder in plain ASCII, which means the same in
// every code page and in UTF-8: as it is, else its 8.3 short name.
std::optional<std::string> ascii_name(const fs::path& path) {
  std::wstring name = path.wstring();
  if (!is_ascii(name)) {
    auto shortened = short_name(path);
    if (!shortened || !is_ascii(*shortened)) return std::nullopt;
    name = *shortened;
  }
  return std::string(name.begin(), name.end());
}

// Whether this process can create files in `folder`, creating the folder
// when missing. Tried for real: the C runtime's access() only looks at the
// read-only attribute, not at the folder's permissions or the medium.
bool writable_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) return false;
  const fs::path probe = folder / ("schreibprobe-" + std::to_string(GetCurrentProcessId()) + ".tmp");
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

fs::path executable_folder() {
  std::wstring name(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  if (length == 0 || length >= name.size()) return {};
  name.resize(length);
  return fs::path(name).parent_path();
}

bool holds_config(const fs::path& folder) {
  std::error_code ec;
  return !folder.empty() && fs::is_regular_file(folder / "fonts.conf", ec);
}

std::mutex g_mutex;
std::optional<FontSetup> g_setup;

}  // namespace

bool use_font_folder(const fs::path& font_folder, const fs::path& fallback_cache) {
  std::error_code ec;
  fs::path folder = fs::absolute(font_folder, ec).lexically_normal();
  if (ec || !holds_config(folder)) {
#ifdef LINKWACHT_BUILD_DIR
    // Run straight from the build folder, outside any program folder: the
    // fonts the build tree carries (windows/program.cmake). Only there: a
    // program folder elsewhere never looks into the build machine's paths.
    const fs::path build = fs::path(LINKWACHT_BUILD_DIR);
    if (!fs::equivalent(executable_folder(), build, ec)) return false;
    folder = (build / "share" / "linkwacht-ridezivaza" / "fonts").lexically_normal();
    if (!holds_config(folder)) return false;
#else
    return false;
#endif
  }
  const auto file = ansi_name(folder / "fonts.conf");
  if (!file) return false;
  FontSetup setup{*file, {}};
  for (const fs::path& cache : {folder.parent_path() / "fontconfig-cache", fallback_cache}) {
    if (cache.empty() || !writable_folder(cache)) continue;
    if (auto name = ascii_name(fs::absolute(cache, ec).lexically_normal())) {
      setup.cache_folder = *name;
      break;
    }
  }
  std::lock_guard lock(g_mutex);
  g_setup = std::move(setup);
  return true;
}

std::optional<FontSetup> font_setup() {
  std::lock_guard lock(g_mutex);
  return g_setup;
}

}  // namespace linkwacht::platform
