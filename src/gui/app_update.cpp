// The background update check and the handling of its result. Not built yet:
// until it is implemented no check runs and nothing is posted. The real check
// starts one worker thread here and hands its result back with
// tk.poster().post(...), which runs the call on the window's thread and drops
// it once the window is gone; the worker also reads `closed` before posting.
#include "app.h"

namespace linkwacht {

void LinkwachtApp::_start_update_check(bool /*skip*/) {}
void LinkwachtApp::_handle_update_status(const UpdateStatus& /*status*/) {}

}  // namespace linkwacht
