// JSON array of row objects, two-blank indentation, UTF-8 as it is. The
// layout is written here so that the file can be streamed; nlohmann/json
// escapes every text that needs it, so the escaping is exactly its
// well-tested one. This is the only file that pays for including it.
#include <charconv>
#include <nlohmann/json.hpp>

#include "core/exports/export_writers.h"

namespace linkwacht::detail {

namespace {

// Texts of printable ASCII without quote or backslash come out unchanged, so
// they skip the library (most values: times, addresses, file names).
bool _needs_escaping(std::string_view text) {
  for (const unsigned char c : text)
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') return true;
  return false;
}

void _append_string(std::string& out, std::string_view text) {
  if (!_needs_escaping(text)) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // Invalid UTF-8 cannot come from the decoded logs; should a caller pass some
  // anyway, U+FFFD keeps the file valid instead of failing the whole export.
  out += nlohmann::json(std::string(text))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void _append_value(std::string& out, const CellView& value) {
  if (value.is_number) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value.number).ptr);
  } else {
    _append_string(out, value.text);
  }
}

}  // namespace

void _export_json(const std::filesystem::path& path, const RowSource& rows) {
  write_chunked(path, true, [&](ChunkedWriter& writer) {
    std::string& out = writer.buffer();
    if (rows.size() == 0) {
      out += "[]\n";
      return;
    }
    out += "[\n";
    std::string buffer;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      bool any = false;
      rows.members(r, buffer, [&](std::string_view key, const CellView& value) {
        out += any ? ",\n    " : "  {\n    ";
        any = true;
        _append_string(out, key);
        out += ": ";
        _append_value(out, value);
      });
      out += any ? "\n  }" : "  {}";
      out += r + 1 < rows.size() ? ",\n" : "\n";
      writer.maybe_flush();
    }
    out += "]\n";
  });
}

}  // namespace linkwacht::detail
