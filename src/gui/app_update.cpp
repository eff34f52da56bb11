// The background update check and the handling of its result on the window's
// thread.
//
// The worker is detached: it never keeps the program alive, so it must not
// touch the window object, which may be gone by the time the check returns
// (closing the window ends the program at once). It only posts; the posted
// call runs on the window's thread and reaches the window through a Tcl
// command owned by the window, which disappears together with it.
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "core/app_info.h"
#include "core/update_check.h"
#include "gui/app.h"

namespace linkwacht {

void LinkwachtApp::_start_update_check(bool skip) {
  // Filled on the window's thread just before the command runs.
  auto result = std::make_shared<std::optional<UpdateStatus>>();
  const std::string handler = owner_.command([this, result] {
    if (closed_ || !*result) return;
    const UpdateStatus status = std::move(**result);
    result->reset();
    _handle_update_status(status);
  });
  tk::Interp* interp = &tk_;
  std::thread([skip, poster = tk_.poster(), interp, handler, result] {
    std::optional<UpdateStatus> status;
    try {
      status = check_for_update(skip);
    } catch (...) {
      // An unreadable or unwritable state file: the check has no result and
      // the window goes on unchanged.
      return;
    }
    // Runs only while the interpreter lives; the command is gone once the
    // window is, so a late result is dropped.
    poster.post([interp, handler, result, status = std::move(*status)]() mutable {
      *result = std::move(status);
      interp->try_call({handler});
    });
  }).detach();
}

void LinkwachtApp::_handle_update_status(const UpdateStatus& status) {
  if (status.blocked()) {
    std::string text = status.message;
    if (status.download_url) text += "\n\n" + *status.download_url;
    try {
      message_box("error", text);
    } catch (const tk::TclError&) {
      // Without a box the expired version still must not go on running.
    }
    _close();
  } else if (status.state == UpdateStatusKind::update_available) {
    status_var_.set(status.message);
  }
}

}  // namespace linkwacht
