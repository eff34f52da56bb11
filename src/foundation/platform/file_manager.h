// Showing a folder or a file in the system's file manager.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace linkwacht::platform {

// Opens `folder` in the file manager (explorer.exe on Windows, xdg-open
// elsewhere). The program is started directly with an argument vector, never
// through a shell, and not waited for. False when it could not be started.
bool open_folder_in_file_manager(const std::filesystem::path& folder);

// Opens the folder that holds `file` with the file selected (explorer.exe
// "/select," path on Windows; elsewhere the folder is opened).
bool select_file_in_file_manager(const std::filesystem::path& file);

// Hands a web, file or mailto: address to the system's handler for it (the
// default browser or e-mail program): ShellExecuteW "open" on Windows,
// xdg-open elsewhere, with the address as one argument. Not waited for.
// False when the handler could not be started.
bool open_url(const std::string& url);

// Starts argv[0] (looked up on PATH when it holds no separator) with the given
// arguments as a process of its own that outlives nobody's wait. False when
// the program was not found or could not be started.
bool start_detached(const std::vector<std::string>& argv);

}  // namespace linkwacht::platform
