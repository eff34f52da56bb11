// Sets an environment variable for the life of a scope, then restores it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace linkwacht::testing {

class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(name, value.c_str());
  }
  ~EnvVar() { set(name_, old_ ? old_->c_str() : nullptr); }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  // nullptr: unset. On Windows the program reads its variables from the
  // process's own environment (GetEnvironmentVariableW), which _putenv_s
  // sets along with the C runtime's; an empty value there means unset.
  static void set(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
#endif
  }

  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace linkwacht::testing
