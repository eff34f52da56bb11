// Entry point: UTF-8 streams, the command line, then either a command-line
// action or the window.
#include <iostream>
#include <string>
#include <vector>

#include "core/cli.h"
#include "core/window_module.h"
#include "foundation/platform/console.h"

int main(int argc, char** argv) {
  linkwacht::platform::use_utf8_streams();
  const int status = linkwacht::run_guarded([&] {
    const linkwacht::ParsedCommandLine parsed =
        linkwacht::parse_command_line(linkwacht::platform::utf8_arguments(argc, argv));
    if (!parsed.options) return parsed.exit_status;
    // --report opens the window module for its PDF writer only when it writes.
    if (const auto cli_status =
            linkwacht::run_cli(*parsed.options, linkwacht::write_report_pdf_with_window_module))
      return *cli_status;
    // The window code is only loaded and reached here, so command-line actions
    // never load or start Tk.
    const linkwacht::WindowModule& window = linkwacht::window_module();
    if (!window.entry) {
      std::cerr << "LinkwachtRidezivaza: Fehler: " << window.error << "\n";
      return 1;
    }
    return window.entry->run_gui(parsed.options->source, parsed.options->no_update_check);
  });
  return status;
}
