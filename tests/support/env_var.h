// Sets an environment variable for the life of a scope, then restores it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include "foundation/platform/win32_text.h"
#endif

namespace linkwacht::testing {

class EnvVar {
 public:
  // `value` is UTF-8 (a folder beyond the ANSI code page must stay whole).
  EnvVar(const char* name, const std::string& value) : name_(name) {
#ifdef _WIN32
    if (const wchar_t* old = _wgetenv(wide(name).c_str())) old_ = std::wstring(old);
    set(name, wide(value).c_str());
#else
    if (const char* old = std::getenv(name)) old_ = old;
    set(name, value.c_str());
#endif
  }
  ~EnvVar() { set(name_, old_ ? old_->c_str() : nullptr); }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
#ifdef _WIN32
  using Text = std::wstring;
  static std::wstring wide(std::string_view text) { return platform::win32::widen(text); }
  // nullptr: unset. The program reads its variables from the process's own
  // wide environment (GetEnvironmentVariableW), which _wputenv_s sets along
  // with the C runtime's; an empty value there means unset.
  static void set(const char* name, const wchar_t* value) {
    _wputenv_s(wide(name).c_str(), value ? value : L"");
  }
#else
  using Text = std::string;
  static void set(const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
#endif

  const char* name_;
  std::optional<Text> old_;
};

}  // namespace linkwacht::testing
