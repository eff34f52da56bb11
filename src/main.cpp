// Entry point: UTF-8 streams, the command line, then either a command-line
// action or the window.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/cli.h"
#include "core/window_module.h"
#include "foundation/file_io.h"
#include "foundation/platform/console.h"

namespace {

// Output that could not be written (a full disk, a closed pipe's reader gone
// quiet, a device that refuses) is a failure, not a success: said in German
// on standard error, with status 1.
int with_output_checked(int status) {
  errno = 0;
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  const int reason = linkwacht::platform::output_error_number(errno);
  if (flushed && std::cout && !std::ferror(stdout)) return status;
  std::cerr << "LinkwachtRidezivaza: Fehler: Die Ausgabe konnte nicht geschrieben werden ("
            << linkwacht::os_error_text(reason != 0 ? reason : EIO) << ")" << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // Beyond a file-size limit (ulimit -f) a write then fails with EFBIG, which
  // every writer reports, instead of the signal ending the program silently
  // with its temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  linkwacht::platform::use_utf8_streams();
  bool window_started = false;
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
    window_started = true;
    return window.entry->run_gui(parsed.options->source, parsed.options->no_update_check);
  });
  // The window's own failures go to its message boxes; the check is for the
  // command-line actions' output.
  return window_started ? status : with_output_checked(status);
}
