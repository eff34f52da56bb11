// The text helpers that need Unicode's character tables (utf8proc): case
// folding, lower case and decimal digits of every script. The rest of text.h
// needs no library, so the Windows platform layer builds without this file.
#include <utf8proc.h>

#include <cstdlib>
#include <optional>

#include "foundation/text.h"

namespace linkwacht {

std::string casefold(std::string_view text) {
  utf8proc_uint8_t* folded = nullptr;
  const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                   static_cast<utf8proc_ssize_t>(text.size()), &folded,
                                   // No normalisation: two spellings of an accent
                                   // stay two texts, as they are two file names.
                                   static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD |
                                                                  UTF8PROC_STABLE));
  if (length < 0) return ascii_lower(text);
  std::string out(reinterpret_cast<char*>(folded), static_cast<std::size_t>(length));
  std::free(folded);
  return out;
}

int digit_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c < 0x80) return -1;
  const auto is_nd = [](char32_t x) {
    return utf8proc_category(static_cast<utf8proc_int32_t>(x)) == UTF8PROC_CATEGORY_ND;
  };
  if (!is_nd(c)) return -1;
  // Decimal digits come in runs of ten, zero first; a run may directly follow
  // another (the mathematical digits), so count within the run modulo ten.
  char32_t first = c;
  while (first > 0 && c - first < 64 && is_nd(first - 1)) --first;
  return static_cast<int>((c - first) % 10);
}

std::optional<std::int64_t> parse_digits(std::string_view text, std::int64_t limit) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const int digit = digit_value(next_code_point(text, pos));
    if (digit < 0) return std::nullopt;
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string unicode_lower(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size())
    append_utf8(lower, static_cast<char32_t>(utf8proc_tolower(
                           static_cast<utf8proc_int32_t>(next_code_point(text, pos)))));
  return lower;
}

}  // namespace linkwacht
