// String values in the current user's part of the Windows registry. On other
// systems there is no registry: reads find nothing and writes do nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace linkwacht {

// True where a registry exists (Windows).
bool registry_available();

// The data of a REG_SZ or REG_EXPAND_SZ value (variables not expanded) under
// HKEY_CURRENT_USER\key_path, as UTF-8. nullopt when the key or value is
// missing, cannot be read, or has another type.
std::optional<std::string> read_user_registry_string(std::string_view key_path,
                                                     std::string_view value_name);

// Creates HKEY_CURRENT_USER\key_path with its missing parents and stores
// `value` there as REG_SZ. Throws Error(ErrorKind::os_error, German message) on failure.
void write_user_registry_string(std::string_view key_path, std::string_view value_name,
                                std::string_view value);

}  // namespace linkwacht
