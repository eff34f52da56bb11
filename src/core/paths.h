// Where the program finds its read-only resources and keeps its own state.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace linkwacht {

// Folder holding "assets" and "resources", found from the executable's own
// location (/proc/self/exe, GetModuleFileNameW): LINKWACHT_RESOURCE_ROOT when set;
// else <exe dir>/../share/linkwacht-ridezivaza (the installed layout) when it holds
// "assets"; else <exe dir> itself when it does; else the source tree the program
// was built from (running from the build tree).
std::filesystem::path resource_root();
std::filesystem::path resource_path(std::initializer_list<std::string_view> parts);

// Folders that may hold the program's own loadable modules, in search order:
// the executable's folder (the build tree, a portable folder), then
// <exe dir>/../lib/<multiarch>/linkwacht-ridezivaza (the installed layout). Absolute, so
// that a module is never looked up on the loader's search path; empty when the
// executable's location is unknown.
std::vector<std::filesystem::path> module_folders();

// LOCALAPPDATA (else home/AppData/Local) / NorvikanSoftware / LinkwachtRidezivaza.
// Not created here; writers create it on first write.
std::filesystem::path app_data_dir();

// The user's home folder (USERPROFILE on Windows, HOME elsewhere).
std::filesystem::path home_dir();
// LOCALAPPDATA when set and non-empty, else home/AppData/Local.
std::filesystem::path local_app_data_dir();

}  // namespace linkwacht
