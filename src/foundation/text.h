// Text at the file boundary and the little Unicode the program needs:
// decoding, white space, case folding.
#pragma once

#include <filesystem>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace linkwacht {

// Decodes raw file bytes: strict UTF-8 (BOM dropped), strict UTF-16 (BOM sets
// the order, else little-endian when at least half of its non-zero units are
// ASCII), cp1252 strict, Latin-1. Never fails.
std::string decode_bytes(std::string_view bytes);
std::string decode_bytes(std::string&& bytes);

// Full Unicode case folding (Straße -> strasse). Invalid UTF-8 is folded byte-wise.
std::string casefold(std::string_view text);
// Lower-cases every code point on its own (no folding of ß and the like).
std::string unicode_lower(std::string_view text);
// Simple lower-casing of ASCII letters only.
std::string ascii_lower(std::string_view text);

// White space in the Unicode sense (includes the no-break space).
bool is_unicode_space(char32_t c);
// Trims Unicode white space at both ends of UTF-8 text.
std::string_view trim_unicode(std::string_view text);

// Decodes one code point at `pos`, advancing it; invalid bytes give U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);
bool is_valid_utf8(std::string_view text);

// A path as UTF-8 text with the platform's own separators, for every message,
// summary and export (path::string() is the ANSI code page on Windows).
std::string path_text(const std::filesystem::path& path);
// The path that UTF-8 text (from Tk, the command line, a settings file) names.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace linkwacht

namespace linkwacht {

// Value 0-9 of a decimal digit in any script (Unicode category Nd), else -1.
int digit_value(char32_t c);
// A whole number written with decimal digits of any script, nothing else;
// nullopt when empty, malformed or beyond `limit`.
std::optional<std::int64_t> parse_digits(std::string_view text,
                                         std::int64_t limit = INT64_MAX / 10);

}  // namespace linkwacht
