// Entry point: UTF-8 streams, the command line, then either a command-line
// action or the window.
#include <string>
#include <vector>

#include "cli.h"
#include "console.h"
#include "gui.h"

int main(int argc, char** argv) {
  linkwacht::platform::use_utf8_streams();
  const linkwacht::ParsedCommandLine parsed =
      linkwacht::parse_command_line(linkwacht::platform::utf8_arguments(argc, argv));
  if (!parsed.options) return parsed.exit_status;
  if (const auto status = linkwacht::run_cli(*parsed.options)) return *status;
  // The window code is only reached here, so command-line actions never start Tk.
  return linkwacht::run_gui(parsed.options->source, parsed.options->no_update_check);
}
