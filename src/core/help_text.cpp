// [SECTION] named references
// [SECTION] scanning without regard to ASCII letter case
// [SECTION] the steps
// [SECTION] the page
#include "core/help_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht {

namespace {

// [SECTION] named references

struct NamedReference {
  std::string_view name;  // without "&", with ";" where the standard has one
  std::string_view value;
};

constexpr NamedReference NAMED_REFERENCES[] = {
#include "core/html_entities.inc"
};
constexpr std::size_t LONGEST_NAME = 32;

const NamedReference* find_reference(std::string_view name) {
  const auto* end = std::end(NAMED_REFERENCES);
  const auto* found = std::lower_bound(std::begin(NAMED_REFERENCES), end, name,
                                       [](const NamedReference& entry, std::string_view key) { return entry.name < key; });
  return found != end && found->name == name ? found : nullptr;
}

// What the standard puts in place of numeric references to the C1 controls:
// the characters Windows-1252 has at those bytes (0 where it keeps the number).
constexpr std::array<char32_t, 32> C1_REPLACEMENTS = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t numeric_reference_value(std::uint32_t number, bool too_large) {
  if (too_large || number == 0 || number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF)) return 0xFFFD;
  if (number >= 0x80 && number <= 0x9F && C1_REPLACEMENTS[number - 0x80] != 0) return C1_REPLACEMENTS[number - 0x80];
  return number;
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the reference whose "&" is at `pos` into `out`; returns the
// position after it, or `pos` when nothing there is a reference.
std::size_t decode_reference_at(std::string_view text, std::size_t pos, std::string& out) {
  std::size_t i = pos + 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const int base = hex ? 16 : 10;
    const std::size_t digits_start = i;
    std::uint32_t number = 0;
    bool too_large = false;
    while (i < text.size()) {
      const int digit = hex ? hex_value(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
      if (digit < 0) break;
      // Past the last code point the value no longer matters, only where the digits end.
      if (!too_large) {
        number = number * base + static_cast<std::uint32_t>(digit);
        if (number > 0x10FFFF) too_large = true;
      }
      ++i;
    }
    if (i == digits_start) return pos;
    if (i < text.size() && text[i] == ';') ++i;
    append_utf8(out, numeric_reference_value(number, too_large));
    return i;
  }
  // The longest name of the table that the text continues with.
  std::size_t candidate_end = i;
  while (candidate_end < text.size() && candidate_end - i < LONGEST_NAME && is_ascii_alnum(text[candidate_end])) {
    ++candidate_end;
  }
  if (candidate_end < text.size() && text[candidate_end] == ';') ++candidate_end;
  for (std::size_t end = candidate_end; end > i; --end) {
    if (const NamedReference* found = find_reference(text.substr(i, end - i))) {
      out += found->value;
      return end;
    }
  }
  return pos;
}

// [SECTION] scanning without regard to ASCII letter case

char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view text, std::size_t pos, std::string_view lower_prefix) {
  if (text.size() - std::min(pos, text.size()) < lower_prefix.size()) return false;
  for (std::size_t k = 0; k < lower_prefix.size(); ++k) {
    if (ascii_lower_char(text[pos + k]) != lower_prefix[k]) return false;
  }
  return true;
}

std::size_t find_nocase(std::string_view text, std::string_view lower_needle, std::size_t from) {
  if (lower_needle.empty() || text.size() < lower_needle.size()) return std::string_view::npos;
  const std::size_t last = text.size() - lower_needle.size();
  for (std::size_t pos = from; pos <= last; ++pos) {
    const std::size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos || lt > last) return std::string_view::npos;
    if (starts_with_nocase(text, lt, lower_needle)) return lt;
    pos = lt;
  }
  return std::string_view::npos;
}

// The next occurrence of a fixed text at or after a position, for a scan that
// only moves forward: each occurrence is searched for once, so a page full of
// start tags without end tags costs linear time, not quadratic.
class ForwardFinder {
 public:
  ForwardFinder(std::string_view text, std::string_view lower_needle) : text_(text), needle_(lower_needle) {}
  std::size_t next(std::size_t from) {
    if (found_ != std::string_view::npos && found_ >= from) return found_;
    if (exhausted_) return std::string_view::npos;
    found_ = needle_ == ">" ? text_.find('>', from) : find_nocase(text_, needle_, from);
    if (found_ == std::string_view::npos) exhausted_ = true;
    return found_;
  }

 private:
  std::string_view text_;
  std::string_view needle_;
  std::size_t found_ = std::string_view::npos;
  bool exhausted_ = false;
};

std::string_view body_of(std::string_view html) {
  // Only the first body start tag matters: when no end tag follows it, none
  // follows a later one either.
  for (std::size_t pos = find_nocase(html, "<body", 0); pos != std::string_view::npos;
       pos = find_nocase(html, "<body", pos + 1)) {
    const std::size_t after_name = pos + 5;
    if (after_name < html.size()) {
      const char c = html[after_name];
      const bool name_ends = c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
      if (!name_ends) continue;  // <bodyguard> is another element
    }
    const std::size_t tag_end = html.find('>', after_name);
    if (tag_end == std::string_view::npos) break;
    const std::size_t end_tag = find_nocase(html, "</body>", tag_end + 1);
    if (end_tag == std::string_view::npos) break;
    return html.substr(tag_end + 1, end_tag - tag_end - 1);
  }
  return html;
}

HelpBlock make_block(std::string type, std::string_view content) {
  return HelpBlock{std::move(type), collapse_white_space(decode_character_references(strip_tags(content)))};
}

}  // namespace

// [SECTION] the steps

std::string strip_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos || lt + 1 >= text.size()) break;
    if (text[lt + 1] == '>') {
      // "<>" holds no character: it is text.
      out.append(text.substr(pos, lt + 2 - pos));
      pos = lt + 2;
      continue;
    }
    const std::size_t gt = text.find('>', lt + 2);
    if (gt == std::string_view::npos) break;  // no ">" follows: nothing after here is a tag
    out.append(text.substr(pos, lt - pos));
    pos = gt + 1;
  }
  out.append(text.substr(pos));
  return out;
}

std::string decode_character_references(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(pos, amp - pos));
    const std::size_t after = decode_reference_at(text, amp, out);
    if (after == amp) {
      out += '&';
      pos = amp + 1;
    } else {
      pos = after;
    }
  }
  out.append(text.substr(pos));
  return out;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_blank = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(text, pos);
    if (is_unicode_space(c)) {
      pending_blank = !out.empty();
      continue;
    }
    if (pending_blank) out += ' ';
    pending_blank = false;
    // The bytes as they were: invalid ones pass unchanged instead of becoming U+FFFD.
    out.append(text.substr(start, pos - start));
  }
  return out;
}

// [SECTION] the page

std::vector<HelpBlock> help_blocks(std::string_view html) {
  const std::string_view body = body_of(html);
  std::vector<HelpBlock> blocks;
  struct Kind {
    std::string_view name;
    ForwardFinder end_tag;
  };
  Kind kinds[] = {{"h1", ForwardFinder(body, "</h1>")}, {"h2", ForwardFinder(body, "</h2>")}, {"p", ForwardFinder(body, "</p>")}};
  ForwardFinder tag_close(body, ">");
  std::size_t pos = 0;
  while (pos < body.size()) {
    const std::size_t lt = body.find('<', pos);
    if (lt == std::string_view::npos) break;
    bool matched = false;
    for (Kind& kind : kinds) {
      // The name is a prefix: <pre> opens a p block too.
      if (!starts_with_nocase(body, lt + 1, kind.name)) continue;
      const std::size_t gt = tag_close.next(lt + 1 + kind.name.size());
      if (gt == std::string_view::npos) continue;
      const std::size_t end = kind.end_tag.next(gt + 1);
      if (end == std::string_view::npos) continue;
      blocks.push_back(make_block(std::string(kind.name), body.substr(gt + 1, end - gt - 1)));
      pos = end + kind.name.size() + 3;
      matched = true;
      break;
    }
    if (!matched) pos = lt + 1;
  }
  return blocks;
}

namespace {

// Shown when the page cannot be read or is not valid UTF-8.
std::vector<HelpBlock> fallback_help_blocks() {
  return {{"h1", "Linkwacht Vizazerova"},
          {"p", "W\xC3\xA4hlen Sie einen Logordner, wenden Sie Filter an und \xC3\xB6" "ffnen Sie die Registerkarte "
                "Ausf\xC3\xA4lle f\xC3\xBCr Detaildaten."}};
}

}  // namespace

std::vector<HelpBlock> load_help_blocks(const std::filesystem::path& page) {
  std::string bytes;
  try {
    bytes = read_file_bytes(page);
  } catch (const Error&) {
    return fallback_help_blocks();
  }
  if (!is_valid_utf8(bytes)) return fallback_help_blocks();
  return help_blocks(bytes);
}

}  // namespace linkwacht
