// A word for /bin/sh that stays one word whatever it holds.
#pragma once

#include <string>

namespace linkwacht::testing {

inline std::string shell_quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace linkwacht::testing
