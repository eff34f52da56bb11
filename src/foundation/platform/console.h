// The program's own standard streams and arguments, in UTF-8 on every system.
#pragma once

#include <string>
#include <vector>

namespace linkwacht::platform {

// Switches standard output and standard error to UTF-8 where they exist. On
// Windows, streams that lead nowhere (a window program started from a console)
// are first opened on the console of the program that started this one.
void use_utf8_streams();

// The arguments after the program name, as UTF-8.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// The errno that says why the last write to a standard stream failed, given
// the C runtime's: Windows' runtime turns a pipe whose reader has gone into
// EINVAL, which would name the wrong reason; that becomes EPIPE.
int output_error_number(int runtime_errno);

}  // namespace linkwacht::platform
