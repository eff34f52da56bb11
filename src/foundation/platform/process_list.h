// Asking the operating system about running programs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkwacht::platform {

// Whether a process with this image name runs, letter case ignored (on
// Windows as the file system compares names, elsewhere after Unicode case
// folding); nullopt when the system cannot be asked.
std::optional<bool> is_process_running(std::string_view image_name);

// Runs a program directly (no shell, no console window) and returns its
// standard output; argv[0] without a folder part is looked up on PATH only.
// nullopt when it cannot be started or exceeds `timeout`.
std::optional<std::string> run_and_capture(const std::vector<std::string>& argv,
                                           std::chrono::milliseconds timeout);

}  // namespace linkwacht::platform
