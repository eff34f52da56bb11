// The end of a program that cannot go on (a library in a state it cannot
// recover from): a last message to the user, then the process ends at once.
#pragma once

#include <string_view>

namespace linkwacht::platform {

// Shows `message` (UTF-8) in a modal message box of the system and returns
// once the user has closed it; true when it was shown. For a window program
// whose standard error may lead nowhere (started from Explorer or the Start
// menu on Windows). False at once where there is no window system to show it
// on, and on Linux, where the message on standard error reaches the user (a
// desktop message box there would need the very toolkit that failed).
bool show_error_box(std::string_view title, std::string_view message);

// Ends the process with `status` at once: no destructors, no exit handlers,
// no library's clean-up (on Windows not even the DLLs' own), since the state
// they would clean up is broken.
[[noreturn]] void end_process_now(int status);

}  // namespace linkwacht::platform
