// The help page reduced to what the help tab shows: its h1, h2 and p
// elements, in document order, as plain text. No toolkit here, so that the
// reduction can be tested and fuzzed on its own.
//
// The page ships with the program, but it is still read defensively: any
// bytes, however malformed, truncated or large, give a result in time linear
// in the input's length.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace linkwacht {

struct HelpBlock {
  std::string type;  // "h1", "h2" or "p"
  std::string text;  // tags removed, references decoded, white space collapsed
  bool operator==(const HelpBlock&) const = default;
};

// The blocks of a page's body (the whole text when it has no body start and
// end tag in that order).
std::vector<HelpBlock> help_blocks(std::string_view html);

// Reads `page` and reduces it; a short fallback text when it cannot be read
// or is not valid UTF-8.
std::vector<HelpBlock> load_help_blocks(const std::filesystem::path& page);

// The steps of one block, exposed for tests.
// Deletes every "<" followed by one or more characters other than ">" and a ">".
std::string strip_tags(std::string_view text);
// Named, decimal and hexadecimal character references as HTML decodes them
// in text (the longest known name wins; the names the standard keeps for old
// pages also work without ";"). Unknown references stay as written.
std::string decode_character_references(std::string_view text);
// Every run of Unicode white space becomes one blank; none at either end.
std::string collapse_white_space(std::string_view text);

}  // namespace linkwacht
