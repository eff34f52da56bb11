/*
 * Turns a path into UTF-8 text, picks the URI prefix from how that text begins, and
 * percent-encodes the rest byte by byte.
 */
#include "foundation/uri.h"

#include <algorithm>

#include "foundation/text.h"

namespace linkwacht {

namespace {

// The slash passes so that separators survive; the colon does not.
bool keeps(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

std::string encoded(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, or bytes from 0x80 on could index HEX negatively; ä (C3 A4) becomes "%C3%A4".
    const auto c = static_cast<unsigned char>(ch);
    if (keeps(c)) {
      out += ch;
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0x0F];
    }
  }
  return out;
}

}  // namespace

std::string file_uri(const std::filesystem::path& absolute_path) {
  std::string text = path_text(absolute_path);
#ifdef _WIN32
  // Must come first: the share test below looks for forward slashes.
  std::replace(text.begin(), text.end(), '\\', '/');
  // \\server\share\x: the server becomes the address's host.
  if (text.size() > 2 && text[0] == '/' && text[1] == '/') return "file:" + encoded(text);
  // C:/x: the drive stays as written, after an empty host.
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
    return "file:///" + text.substr(0, 2) + encoded(std::string_view(text).substr(2));
  }
#endif
  return "file://" + encoded(text);
}

}  // namespace linkwacht
