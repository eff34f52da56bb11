// Entry point: UTF-8 streams, the command line, then either a command-line
// action or the window.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"
#include "gui.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  std::vector<std::string> args(argv + 1, argv + argc);
  const linkwacht::ParsedCommandLine parsed = linkwacht::parse_command_line(args);
  if (!parsed.options) return parsed.exit_status;
  if (const auto status = linkwacht::run_cli(*parsed.options)) return *status;
  return linkwacht::run_gui(parsed.options->source, parsed.options->no_update_check);
}
