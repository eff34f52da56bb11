// Any bytes through the help page's reduction: a result for every input (no
// exception, no hang: libFuzzer's time-out catches a slow one), only the three
// block types, and texts that are trimmed and hold no run of blanks.
#include <cstdint>
#include <string>

#include "core/help_text.h"
#include "foundation/text.h"
#include "fuzz_check.h"

using namespace linkwacht;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  const std::vector<HelpBlock> blocks = help_blocks(html);
  for (const HelpBlock& block : blocks) {
    FUZZ_CHECK(block.type == "h1" || block.type == "h2" || block.type == "p");
    FUZZ_CHECK(block.text.empty() || (block.text.front() != ' ' && block.text.back() != ' '));
    FUZZ_CHECK(block.text.find("  ") == std::string::npos);
  }
  // Decoding is idempotent on text without an ampersand.
  const std::string decoded = decode_character_references(html);
  if (html.find('&') == std::string_view::npos) FUZZ_CHECK(decoded == html);
  return 0;
}
