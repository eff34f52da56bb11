// The window's entry point.
#pragma once

#include <filesystem>
#include <optional>

namespace linkwacht {

// Opens the main window and runs the event loop until it is closed. Returns
// the program's exit status: 0 after the window was closed, 1 when no window
// could be opened (no display), with a German message on standard error.
int run_gui(const std::optional<std::filesystem::path>& source, bool skip_update_check = false);

}  // namespace linkwacht
