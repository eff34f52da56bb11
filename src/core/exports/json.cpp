// JSON array of row objects, two-blank indentation, UTF-8 as it is. The
// layout is written here so that the file can be streamed; nlohmann/json
// escapes every text that needs it, so the escaping is exactly its
// well-tested one. This is the only file that pays for including it.
#include <charconv>
#include <nlohmann/json.hpp>

#include "export_writers.h"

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

void _append_value(std::string& out, const ExportValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, *number).ptr);
  } else {
    _append_string(out, std::get<std::string>(value));
  }
}

}  // namespace

void _export_json(const std::filesystem::path& path, const std::vector<ExportRow>& rows) {
  write_chunked(path, true, [&](ChunkedWriter& writer) {
    std::string& out = writer.buffer();
    if (rows.empty()) {
      out += "[]\n";
      return;
    }
    out += "[\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const ExportRow& row = rows[r];
      if (row.empty()) {
        out += "  {}";
      } else {
        out += "  {\n";
        for (std::size_t m = 0; m < row.size(); ++m) {
          out += "    ";
          _append_string(out, row[m].first);
          out += ": ";
          _append_value(out, row[m].second);
          out += m + 1 < row.size() ? ",\n" : "\n";
        }
        out += "  }";
      }
      out += r + 1 < rows.size() ? ",\n" : "\n";
      writer.maybe_flush();
    }
    out += "]\n";
  });
}

}  // namespace linkwacht::detail
