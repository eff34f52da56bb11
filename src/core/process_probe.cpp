// Whether the monitor runs: the system's process list first, `tasklist` only
// when the system cannot be asked (it is occasionally slow). Apart from the
// folder discovery so that it builds without the XML and log readers.
#include <chrono>

#include "core/app_info.h"
#include "core/source_detection.h"
#include "foundation/platform/process_list.h"

namespace linkwacht {

std::optional<bool> _is_process_running_native(std::string_view image_name) {
  return platform::is_process_running(image_name);
}

namespace detail {

bool monitor_listed_by_tasklist(const std::string& program) {
  const auto output = platform::run_and_capture(
      {program, "/FI", "IMAGENAME eq " + std::string(MONITOR_PROCESS_NAME), "/NH", "/FO", "CSV"},
      std::chrono::seconds(5));
  return output && output->find(MONITOR_PROCESS_NAME) != std::string::npos;
}

}  // namespace detail

bool is_linkwacht_monitor_running() {
  if (const auto native = _is_process_running_native(MONITOR_PROCESS_NAME)) return *native;
  return detail::monitor_listed_by_tasklist();
}

}  // namespace linkwacht
