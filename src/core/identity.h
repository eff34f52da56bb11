// The installation ID: a random version-4 UUID that the update check sends,
// kept in the registry (where one exists) and in a small file that back each
// other up.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace linkwacht {

inline constexpr std::string_view REGISTRY_KEY = "Software\\NorvikanSoftware\\LinkwachtRidezivaza";
inline constexpr std::string_view REGISTRY_VALUE = "{A4F6D9C3-2E91-47B8-83C5-6D21E9FA704B}";
inline constexpr std::string_view INSTALLATION_ID_FILE_NAME = "installation-id.txt";

// The installation ID in canonical form (36 characters, lower case). Reads the
// registry value and `data_dir`/installation-id.txt (default `app_data_dir()`),
// prefers the registry, repairs whichever store lacks the chosen ID and makes
// a new ID when neither holds a valid one. Throws Error when a store cannot be
// written or the file is not valid UTF-8.
std::string get_installation_id(const std::optional<std::filesystem::path>& data_dir = std::nullopt,
                                std::string_view registry_key = REGISTRY_KEY,
                                std::string_view registry_value = REGISTRY_VALUE);

// The canonical form of `value` when it is a version-4 UUID of the RFC 4122
// variant (braces, upper case, missing hyphens and "urn:uuid:" accepted).
std::optional<std::string> _valid_uuid(const std::optional<std::string_view>& value);

// The valid ID stored in the registry value, else nullopt (always nullopt
// where there is no registry).
std::optional<std::string> _read_registry(std::string_view key_path, std::string_view value_name);
// Stores `value` as REG_SZ; does nothing where there is no registry.
void _write_registry(std::string_view key_path, std::string_view value_name, std::string_view value);

namespace detail {

// A fresh version-4 UUID from the secure random source, canonical form.
std::string new_installation_id();

// The registry side of the lookup, replaceable so the choice between the two
// stores can be tested on systems without a registry.
struct RegistryStore {
  std::function<std::optional<std::string>()> read;  // valid canonical ID or nullopt
  std::function<void(const std::string&)> write;
};

std::string lookup_installation_id(const std::filesystem::path& data_dir,
                                   const RegistryStore& registry);

}  // namespace detail

}  // namespace linkwacht
