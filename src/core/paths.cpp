#include "core/paths.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#ifndef LINKWACHT_INSTALLED_RESOURCE_DIR
// The installed resource folder relative to the executable's folder
// (CMake passes the one its install rules use).
#define LINKWACHT_INSTALLED_RESOURCE_DIR "../share/linkwacht-ridezivaza"
#endif
#ifndef LINKWACHT_INSTALLED_MODULE_DIR
// The installed folder of the program's own loadable modules, relative to the
// executable's folder (CMake passes the one its install rules use).
#define LINKWACHT_INSTALLED_MODULE_DIR "../lib/linkwacht-ridezivaza"
#endif

namespace linkwacht {

namespace fs = std::filesystem;

namespace {

// A folder named by an environment variable; nullopt when it is unset or empty.
std::optional<fs::path> environment_path(const char* name) {
#ifdef _WIN32
  // The wide environment: getenv gives the ANSI code page's lossy copy, which
  // breaks a profile folder whose name that code page cannot write.
  const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  std::wstring value(GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0), L'\0');
  if (value.size() <= 1) return std::nullopt;
  value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                       static_cast<DWORD>(value.size())));
  if (value.empty()) return std::nullopt;
  return fs::path(value);
#else
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
#endif
}

// The folder of the running executable, symbolic links resolved; empty when unknown.
fs::path executable_dir() {
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
  std::error_code ec;
  const fs::path exe = fs::weakly_canonical(fs::path(buffer), ec);
  return (ec ? fs::path(buffer) : exe).parent_path();
#else
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path{} : exe.parent_path();
#endif
}

bool holds_resources(const fs::path& folder) {
  std::error_code ec;
  return !folder.empty() && fs::is_directory(folder / "assets", ec);
}

}  // namespace

fs::path resource_root() {
  if (auto configured = environment_path("LINKWACHT_RESOURCE_ROOT")) return *configured;
  const fs::path exe_dir = executable_dir();
  if (!exe_dir.empty()) {
    // Installed: <prefix>/bin/<exe> beside <prefix>/share/<package>; then a
    // portable folder that holds the resources next to the executable.
    for (const fs::path& candidate :
         {exe_dir / fs::path(LINKWACHT_INSTALLED_RESOURCE_DIR), exe_dir}) {
      if (holds_resources(candidate)) return candidate.lexically_normal();
    }
  }
  // Run from the build tree: the source tree it was built from.
#ifdef LINKWACHT_SOURCE_ROOT
  return fs::path(LINKWACHT_SOURCE_ROOT);
#else
  return exe_dir;
#endif
}

std::vector<fs::path> module_folders() {
  const fs::path exe_dir = executable_dir();
  if (exe_dir.empty() || !exe_dir.is_absolute()) return {};
  return {exe_dir, (exe_dir / fs::path(LINKWACHT_INSTALLED_MODULE_DIR)).lexically_normal()};
}

fs::path resource_path(std::initializer_list<std::string_view> parts) {
  fs::path path = resource_root();
  for (std::string_view part : parts) path /= fs::path(std::string(part));
  return path;
}

fs::path home_dir() {
#ifdef _WIN32
  if (auto profile = environment_path("USERPROFILE")) return *profile;
  return fs::path("C:\\");
#else
  if (auto home = environment_path("HOME")) return *home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return fs::path(entry->pw_dir);
  return fs::path("/");
#endif
}

fs::path local_app_data_dir() {
  if (auto local = environment_path("LOCALAPPDATA")) return *local;
  return home_dir() / "AppData" / "Local";
}

fs::path app_data_dir() {
  return local_app_data_dir() / "NorvikanSoftware" / "LinkwachtRidezivaza";
}

}  // namespace linkwacht
