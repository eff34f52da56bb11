// Stand-in for the installed program in the install test: copied beside it
// into <prefix>/bin, it prints where the program's resource lookup
// (linkwacht::resource_root, the same code the program runs) lands from there
// and whether the help page is there.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "paths.h"

int main() {
  const std::filesystem::path help = linkwacht::resource_path({"resources", "hilfe.html"});
  std::error_code ec;
  std::cout << linkwacht::resource_root().string() << "\n"
            << help.string() << "\n"
            << (std::filesystem::is_regular_file(help, ec) ? "found" : "missing") << "\n";
}
