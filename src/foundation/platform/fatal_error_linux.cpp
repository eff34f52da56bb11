/*
 * Shows nothing and ends the process through _exit, skipping atexit handlers and stdio flushing.
 */
#include "foundation/platform/fatal_error.h"

#include <unistd.h>

namespace linkwacht::platform {

bool show_error_box(std::string_view, std::string_view) { return false; }

void end_process_now(int status) { _exit(status); }

}  // namespace linkwacht::platform
