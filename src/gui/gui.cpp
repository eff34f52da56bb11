#include "gui/gui.h"

#include <iostream>

#include "gui/app.h"
#include "gui/tk/interp.h"

namespace linkwacht {

int run_gui(const std::optional<std::filesystem::path>& source, bool skip_update_check) {
  std::unique_ptr<tk::Interp> tk;
  try {
    tk = std::make_unique<tk::Interp>();
  } catch (const tk::TclError& error) {
    std::cerr << "Das Programmfenster kann nicht geöffnet werden: " << error.what() << std::endl;
    return 1;
  }
  {
    LinkwachtApp app(*tk, source, skip_update_check);
    tk->main_loop();
    // Results of tasks that arrive from now on are dropped.
    tk->close_posts();
  }
  // The window is gone from the screen already (a test watches that); a task
  // that cannot be interrupted (the update request within its time-out, a
  // parse, an export finishing its file) only holds up the end of the
  // process. Pending window-system work is handed over first all the same.
  tk->process_pending();
  tk->join_workers();
  return 0;
}

}  // namespace linkwacht
