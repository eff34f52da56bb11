#include "foundation/platform/registry.h"

namespace linkwacht {

bool registry_available() { return false; }

std::optional<std::string> read_user_registry_string(std::string_view, std::string_view) {
  return std::nullopt;
}

void write_user_registry_string(std::string_view, std::string_view, std::string_view) {}

}  // namespace linkwacht
