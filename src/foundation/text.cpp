#include "foundation/text.h"

#include <array>
#include <cstdlib>
#include <optional>

namespace linkwacht {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// Strict decoding of one UTF-8 sequence: no overlong forms, no surrogates,
// nothing above U+10FFFF. Returns nullopt for an invalid sequence.
std::optional<char32_t> decode_strict(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length;
  char32_t c;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + length > text.size()) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  pos += length;
  return c;
}

std::optional<std::string> decode_utf8(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (!is_valid_utf8(bytes)) return std::nullopt;
  return std::string(bytes);
}

// Without a byte-order mark almost any even number of bytes is valid UTF-16,
// so a cp1252 log with one "ä" in it would turn into CJK characters and lose
// every record. A log in UTF-16 is mostly ASCII: units whose high byte is 0.
// Text in an 8-bit code page hardly ever has a 0 byte right behind a letter,
// and zero padding (a log cut off by a crash) counts for neither side.
bool looks_like_utf16le(std::string_view bytes) {
  std::size_t ascii = 0, other = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto low = static_cast<unsigned char>(bytes[i]), high = static_cast<unsigned char>(bytes[i + 1]);
    if (high == 0 && low != 0 && low < 0x80)
      ++ascii;
    else if (high != 0)
      ++other;
  }
  return ascii > 0 && ascii >= other;
}

std::optional<std::string> decode_utf16(std::string_view bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  bool little = true;
  std::size_t pos = 0;
  if (bytes.starts_with("\xFF\xFE")) {
    pos = 2;
  } else if (bytes.starts_with("\xFE\xFF")) {
    little = false, pos = 2;
  } else if (!looks_like_utf16le(bytes)) {
    return std::nullopt;
  }
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return little ? (a | (b << 8)) : ((a << 8) | b);
  };
  std::string out;
  out.reserve(bytes.size());
  while (pos < bytes.size()) {
    char32_t c = unit(pos);
    pos += 2;
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (pos >= bytes.size()) return std::nullopt;
      const char32_t low = unit(pos);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      pos += 2;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, c);
  }
  return out;
}

// cp1252's upper half from 0x80 to 0x9F; 0 marks the five undefined bytes.
constexpr std::array<char16_t, 32> CP1252_HIGH = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<std::string> decode_cp1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char raw : bytes) {
    const auto b = static_cast<unsigned char>(raw);
    char32_t c = b;
    if (b >= 0x80 && b <= 0x9F) {
      c = CP1252_HIGH[b - 0x80];
      if (c == 0) return std::nullopt;
    }
    append_utf8(out, c);
  }
  return out;
}

std::string decode_latin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char raw : bytes) append_utf8(out, static_cast<unsigned char>(raw));
  return out;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Runs of ASCII are by far the most common content of a log file.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    if (!decode_strict(text, pos)) return false;
  }
  return true;
}

std::string decode_bytes(std::string&& bytes) {
  // The common case, valid UTF-8 without a byte-order mark, keeps the buffer.
  if (!std::string_view(bytes).starts_with("\xEF\xBB\xBF") && is_valid_utf8(bytes))
    return std::move(bytes);
  return decode_bytes(std::string_view(bytes));
}

std::string decode_bytes(std::string_view bytes) {
  if (auto text = decode_utf8(bytes)) return std::move(*text);
  if (auto text = decode_utf16(bytes)) return std::move(*text);
  if (auto text = decode_cp1252(bytes)) return std::move(*text);
  return decode_latin1(bytes);
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  if (auto c = decode_strict(text, pos)) return *c;
  ++pos;
  return 0xFFFD;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_unicode_space(char32_t c) {
  // The white-space characters of Unicode (bidi classes WS, B, S and Zs),
  // including the information separators 0x1C-0x1F and the no-break space.
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_unicode_space(next_code_point(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    const char32_t c = next_code_point(text, probe);
    if (probe != end || !is_unicode_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string path_text(const std::filesystem::path& path) {
  std::filesystem::path shown = path;
  shown.make_preferred();
  const std::u8string text = shown.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace linkwacht
