#include <clocale>

#include "foundation/platform/console.h"

namespace linkwacht::platform {

void use_utf8_streams() {
  // Text is UTF-8 already; the C library only needs to know for wide output.
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

int output_error_number(int runtime_errno) { return runtime_errno; }

}  // namespace linkwacht::platform
