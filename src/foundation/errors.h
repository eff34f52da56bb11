// Failures a caller must report to the user: a short kind for the log of the
// dialog title and a German message for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace linkwacht {

class Error : public std::runtime_error {
 public:
  Error(std::string kind, const std::string& message)
      : std::runtime_error(message), kind_(std::move(kind)) {}
  // Short technical kind, e.g. "OSError", "ValueError".
  const std::string& kind() const noexcept { return kind_; }

 private:
  std::string kind_;
};

}  // namespace linkwacht
