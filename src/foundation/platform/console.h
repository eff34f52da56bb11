// The program's own standard streams and arguments, in UTF-8 on every system.
#pragma once

#include <string>
#include <vector>

namespace linkwacht::platform {

// Switches standard output and standard error to UTF-8 where they exist.
void use_utf8_streams();

// The arguments after the program name, as UTF-8.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace linkwacht::platform
