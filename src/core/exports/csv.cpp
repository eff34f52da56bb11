// CSV (";") and tab-separated text: UTF-8 with byte-order mark so that Excel
// recognises the encoding, CR LF on every platform, minimal quoting.
#include "core/exports/export_writers.h"

namespace linkwacht::detail {

namespace {

void _append_field(std::string& out, std::string_view field, char delimiter) {
  const bool quote = field.find_first_of(std::string_view("\"\r\n", 3)) != std::string_view::npos ||
                     field.find(delimiter) != std::string_view::npos;
  if (!quote) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

void _export_csv(const std::filesystem::path& path, const RowSource& rows, char delimiter) {
  // Binary on purpose: CR LF on every platform.
  write_chunked(path, false, [&](ChunkedWriter& writer) {
    std::string& out = writer.buffer();
    out += "\xEF\xBB\xBF";
    for (std::size_t column = 0; column < EXPORT_COLUMNS.size(); ++column) {
      if (column > 0) out += delimiter;
      _append_field(out, EXPORT_COLUMNS[column], delimiter);
    }
    out += "\r\n";
    std::string buffer;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      for (std::size_t column = 0; column < EXPORT_COLUMNS.size(); ++column) {
        if (column > 0) out += delimiter;
        // Digits never need quotes, a missing column is an empty field.
        with_value_text(rows.value(row, column, buffer),
                        [&](std::string_view text) { _append_field(out, text, delimiter); });
      }
      out += "\r\n";
      writer.maybe_flush();
    }
  });
}

}  // namespace linkwacht::detail
