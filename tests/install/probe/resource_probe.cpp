// Stand-in for the installed program in the install test: copied beside it
// into <prefix>/bin, it prints where the program's resource lookup
// (linkwacht::resource_root, the same code the program runs) lands from there
// and whether the help page is there, and the help tab's first block and
// number of blocks as the program reduces that page.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "core/help_text.h"
#include "core/paths.h"

int main() {
  const std::filesystem::path help = linkwacht::resource_path({"resources", "hilfe.html"});
  std::error_code ec;
  std::cout << linkwacht::resource_root().string() << "\n"
            << help.string() << "\n"
            << (std::filesystem::is_regular_file(help, ec) ? "found" : "missing") << "\n";
  const std::vector<linkwacht::HelpBlock> blocks = linkwacht::load_help_blocks(help);
  std::cout << (blocks.empty() ? std::string("-") : blocks[0].type + "|" + blocks[0].text) << "|" << blocks.size()
            << "\n";
}
