// Windows only: the command lines of the explorer.exe calls, apart so that
// tests can read them.
#pragma once

#include <filesystem>
#include <string>

namespace linkwacht::platform::win32 {

// explorer.exe in the Windows folder (never one found beside the program or
// in the current folder).
std::wstring explorer_program();

// The arguments that open `folder`, and that open the folder of `file` with
// the file selected. Explorer splits its arguments at commas and does not
// follow the C runtime's quoting, so the path always stands in plain quotes
// (a Windows path holds no quote) and with backslashes only.
std::wstring explorer_folder_arguments(const std::filesystem::path& folder);
std::wstring explorer_select_arguments(const std::filesystem::path& file);

}  // namespace linkwacht::platform::win32
