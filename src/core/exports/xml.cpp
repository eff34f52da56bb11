// XML: <LinkwachtAusfaelle> with one <Ausfall> per row and one element per
// column, two-blank indentation, empty elements in short form "<Name />".
#include "core/exports/export_writers.h"
#include "foundation/text.h"

namespace linkwacht::detail {

namespace {

// Turns the rows into an XML document inside the buffer of a chunked writer. For each row the
// export walks EXPORT_COLUMNS and sends the cell's text through append_xml_text, which escapes
// markup and puts U+FFFD in place of what XML 1.0 cannot hold. Column keys go out unescaped as
// element names, so they must be valid XML names.
bool _allowed_in_xml(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  return c != 0xFFFE && c != 0xFFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

}  // namespace

// Appends to out without clearing it. Quotes stay as they are, so the result suits element content
// but not an attribute value.
void append_xml_text(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Copy the long runs of plain characters in one go.
    std::size_t plain = pos;
    while (plain < text.size()) {
      const auto byte = static_cast<unsigned char>(text[plain]);
      if (byte >= 0x80 || byte == '&' || byte == '<' || byte == '>' ||
          (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r'))
        break;
      ++plain;
    }
    out.append(text, pos, plain - pos);
    pos = plain;
    if (pos >= text.size()) break;
    const char byte = text[pos];
    if (byte == '&') {
      out += "&amp;";
      ++pos;
    } else if (byte == '<') {
      out += "&lt;";
      ++pos;
    } else if (byte == '>') {
      out += "&gt;";
      ++pos;
    } else {
      const std::size_t start = pos;
      const char32_t c = next_code_point(text, pos);
      // A genuine U+FFFD takes the other branch and comes out as the same three bytes.
      if (c != 0xFFFD && _allowed_in_xml(c))
        out.append(text, start, pos - start);
      else
        out += "\xEF\xBF\xBD";
    }
  }
}

void _export_xml(const std::filesystem::path& path, const RowSource& rows) {
  write_chunked(path, true, [&](ChunkedWriter& writer) {
    std::string& out = writer.buffer();
    out += "<?xml version='1.0' encoding='utf-8'?>\n";
    if (rows.size() == 0) {
      out += "<LinkwachtAusfaelle />";
      // Leaves only the lambda, before the opening and closing tags are written.
      return;
    }
    out += "<LinkwachtAusfaelle>\n";
    std::string buffer;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      out += "  <Ausfall>\n";
      for (std::size_t column = 0; column < EXPORT_COLUMNS.size(); ++column) {
        const std::string_view key = EXPORT_COLUMNS[column];
        with_value_text(rows.value(row, column, buffer), [&](std::string_view text) {
          out += "    <";
          out += key;
          if (text.empty()) {
            out += " />\n";
            return;
          }
          out += '>';
          append_xml_text(out, text);
          out += "</";
          out += key;
          out += ">\n";
        });
      }
      out += "  </Ausfall>\n";
      // out is used again after a flush, so the writer must keep the same string object.
      writer.maybe_flush();
    }
    out += "</LinkwachtAusfaelle>";
  });
}

}  // namespace linkwacht::detail
