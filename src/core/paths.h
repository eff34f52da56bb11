// Where the program finds its read-only resources and keeps its own state.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace linkwacht {

// Folder holding "assets" and "resources". LINKWACHT_RESOURCE_ROOT overrides it;
// otherwise the installed share folder beside the executable, else the source tree.
std::filesystem::path resource_root();
std::filesystem::path resource_path(std::initializer_list<std::string_view> parts);

// LOCALAPPDATA (else home/AppData/Local) / NorvikanSoftware / LinkwachtRidezivaza.
// Not created here; writers create it on first write.
std::filesystem::path app_data_dir();

// The user's home folder (USERPROFILE on Windows, HOME elsewhere).
std::filesystem::path home_dir();
// LOCALAPPDATA when set and non-empty, else home/AppData/Local.
std::filesystem::path local_app_data_dir();

}  // namespace linkwacht
