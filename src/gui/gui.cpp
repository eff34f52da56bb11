#include "gui/gui.h"

#include <iostream>
#include <string>
#include <string_view>

#include "gui/app.h"
#include "gui/tk/interp.h"

namespace linkwacht {

namespace {

// Tk's English reason in German for the cases a user meets: no display named,
// or the named one not reachable. Any other reason stays as Tk gives it.
std::string window_failure_reason(std::string_view tk_message) {
  if (tk_message.starts_with("no display name"))
    return "keine Anzeige (die Umgebungsvariable DISPLAY ist nicht gesetzt)";
  constexpr std::string_view unreachable = "couldn't connect to display ";
  if (tk_message.starts_with(unreachable)) {
    const std::string_view display = tk_message.substr(unreachable.size());
    if (display == "\"\"") return "keine Anzeige (die Umgebungsvariable DISPLAY ist leer)";
    return "keine Verbindung zur Anzeige " + std::string(display);
  }
  return "Tk meldet: " + std::string(tk_message);
}

}  // namespace

int run_gui(const std::optional<std::filesystem::path>& source, bool skip_update_check) {
  std::unique_ptr<tk::Interp> tk;
  try {
    tk = std::make_unique<tk::Interp>();
  } catch (const tk::TclError& error) {
    std::cerr << "LinkwachtRidezivaza: Fehler: Das Programmfenster kann nicht geöffnet werden: "
              << window_failure_reason(error.what()) << std::endl;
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
