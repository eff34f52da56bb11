// The background update check and the handling of its result on the window's
// thread.
//
// The check is a task of the window: closing the window stops its request
// within about a second (the task's stop flag is the request's abort flag),
// records nothing for the day, and the process ends once the worker is
// joined; a state file being written is written whole, never cut off.
#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "core/app_info.h"
#include "core/update_check.h"
#include "gui/app.h"

namespace linkwacht {

void LinkwachtApp::_start_update_check(bool skip) {
  try {
    tasks_.run(
        [skip](const tk::StopToken& stop) -> std::optional<UpdateStatus> {
          try {
            return check_for_update(skip, std::nullopt, {}, std::nullopt, std::nullopt, stop.flag());
          } catch (...) {
            // An unreadable or unwritable state file: the check has no result
            // and the window goes on unchanged.
            return std::nullopt;
          }
        },
        [this](std::optional<UpdateStatus> status) {
          if (closed_ || !status) return;
          _handle_update_status(*status);
        });
  } catch (const std::system_error&) {
    // No thread to be had: the check is skipped this time, as on a failed request.
  }
}

void LinkwachtApp::_handle_update_status(const UpdateStatus& status) {
  if (status.blocked() && tk_.call({"winfo", "ismapped", root_}) != "1") {
    // The refusal must show on the whole window, centred on it: a stored
    // expiry can be known before the window was first mapped.
    refusal_timer_.start(20, [this, status] {
      if (!closed_) _handle_update_status(status);
    });
    return;
  }
  if (status.blocked()) {
    std::string text = status.message;
    if (status.download_url) text += "\n\n" + *status.download_url;
    try {
      // Tk's box wraps its text at three inches and breaks a word longer than
      // that, the address too: for this box the wrap length is the address's
      // width (within the screen), so the address stays on one line.
      std::optional<long long> wrap;
      if (status.download_url) {
        const long long usual = tk_.call_int({"winfo", "pixels", root_, "3i"});
        const long long address = tk_.call_int({"font", "measure", "TkCaptionFont", *status.download_url});
        const long long screen = tk_.call_int({"winfo", "screenwidth", root_});
        wrap = std::max(usual, std::min(address + 4, screen - 160));
        tk_.call({"option", "add", "*Dialog.msg.wrapLength", *wrap, "interactive"});
      }
      message_box("error", text);
      if (wrap) tk_.call({"option", "add", "*Dialog.msg.wrapLength", "3i", "interactive"});
    } catch (const tk::TclError&) {
      // Without a box the expired version still must not go on running.
    }
    _close();
  } else if (status.state == UpdateStatusKind::update_available) {
    status_var_.set(status.message);
  }
}

}  // namespace linkwacht
