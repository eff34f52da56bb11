// Finds the monitor's log folder from its user.config files and probes
// whether the monitor runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace linkwacht {

// Settings name -> value, in order of first occurrence.
using SettingsMap = std::vector<std::pair<std::string, std::string>>;
const std::string* find_setting(const SettingsMap& settings, std::string_view name);

struct SourceCandidate {
  std::filesystem::path folder;
  std::optional<std::filesystem::path> config_file;
  double config_modified = 0.0;
  std::int64_t log_count = 0;
  double newest_log_modified = 0.0;
  std::optional<std::int64_t> test_interval_seconds;
  std::optional<std::int64_t> minimum_failure_seconds;
  std::optional<std::int64_t> ping_wait_ms;
  SettingsMap settings;
};

SourceCandidate detect_log_folder(
    const std::optional<std::filesystem::path>& local_app_data = std::nullopt);
std::vector<SourceCandidate> find_source_candidates(
    const std::optional<std::filesystem::path>& local_app_data = std::nullopt);
std::optional<SourceCandidate> find_source_candidate_for_folder(
    const std::filesystem::path& folder,
    const std::optional<std::filesystem::path>& local_app_data = std::nullopt);
bool is_linkwacht_monitor_running();

// Absolute, with symbolic links resolved where they exist; never fails.
std::filesystem::path absolute_resolved(const std::filesystem::path& path);

// Internal, exposed for tests.
SettingsMap _read_settings(const std::filesystem::path& file);
// The settings in the bytes of a user.config (empty when they are no XML).
SettingsMap _parse_settings(std::string_view bytes);
std::optional<std::int64_t> _number(const SettingsMap& settings, std::string_view key);
SourceCandidate _candidate(const std::filesystem::path& folder,
                           const std::optional<std::filesystem::path>& config_file = std::nullopt,
                           const std::optional<SettingsMap>& settings = std::nullopt);
std::optional<bool> _is_process_running_native(std::string_view image_name);
namespace detail {
// The probe's fallback alone: runs `program` (looked up on PATH when it holds
// no folder part) with tasklist's filter arguments and looks for the
// monitor's image name in what it prints.
bool monitor_listed_by_tasklist(const std::string& program = "tasklist");
}  // namespace detail
// Windows-style expansion of %VAR%, $VAR and ${VAR}; quotes keep text as is.
std::string expand_environment(std::string_view text);

}  // namespace linkwacht
