// OpenDocument spreadsheet: a zip package with "mimetype" first and stored
// (so tools can sniff the type at a fixed offset), a manifest, content, styles
// and meta. One table "Ausfälle"; every cell a string cell with one paragraph.
#include <zip.h>

#include <string>

#include "app_info.h"
#include "errors.h"
#include "export_writers.h"
#include "file_io.h"

namespace linkwacht::detail {

namespace {

constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

constexpr std::string_view kManifest =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:version="1.2" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
 <manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>
 <manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>
</manifest:manifest>
)";

constexpr std::string_view kStyles =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-styles xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" office:version="1.2"/>
)";

std::string _meta() {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" office:version="1.2"><office:meta><meta:generator>)") +
         std::string(APP_NAME) + "/" + std::string(APP_VERSION) +
         "</meta:generator></office:meta></office:document-meta>\n";
}

bool _is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ODF collapses white space inside a paragraph, so every blank that a reader
// would drop (leading, trailing, repeated) becomes <text:s/>, and tabs and line
// ends become their own elements; the paragraph then reads back unchanged.
void _append_paragraph_text(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t plain = text.find_first_of(std::string_view(" \t\n\r", 4), pos);
    const std::size_t stop = plain == std::string_view::npos ? text.size() : plain;
    append_xml_text(out, text.substr(pos, stop - pos));
    pos = stop;
    if (pos >= text.size()) break;
    const char c = text[pos];
    if (c == '\t') {
      out += "<text:tab/>";
      ++pos;
    } else if (c == '\n' || c == '\r') {
      out += "<text:line-break/>";
      pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
    } else {
      std::size_t end = pos;
      while (end < text.size() && text[end] == ' ') ++end;
      std::size_t count = end - pos;
      const bool inside = pos > 0 && !_is_ws(text[pos - 1]) && end < text.size() && !_is_ws(text[end]);
      if (inside) {
        out += ' ';
        --count;
      }
      if (count == 1)
        out += "<text:s/>";
      else if (count > 1)
        out += "<text:s text:c=\"" + std::to_string(count) + "\"/>";
      pos = end;
    }
  }
}

void _append_cell(std::string& out, std::string_view text) {
  out += "<table:table-cell office:value-type=\"string\"><text:p>";
  _append_paragraph_text(out, text);
  out += "</text:p></table:table-cell>";
}

std::string _content(const std::vector<ExportRow>& rows) {
  std::string out;
  out.reserve(rows.size() * 800 + 2048);
  out += R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"><office:body><office:spreadsheet><table:table table:name="Ausfälle"><table:table-column table:number-columns-repeated="9"/>)";
  out += "<table:table-row>";
  for (std::string_view key : EXPORT_COLUMNS) _append_cell(out, key);
  out += "</table:table-row>";
  for (const ExportRow& row : rows) {
    out += "<table:table-row>";
    for (std::size_t column = 0; column < EXPORT_COLUMNS.size(); ++column) {
      const ExportValue* value = column_value(row, column);
      _append_cell(out, value ? value_text(*value) : std::string());
    }
    out += "</table:table-row>";
  }
  out += "</table:table></office:spreadsheet></office:body></office:document-content>\n";
  return out;
}

std::string _reason(zip_error_t* error) {
  if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
    return os_error_text(zip_error_code_system(error));
  return zip_error_strerror(error);
}

[[noreturn]] void _fail(const std::filesystem::path& target, const std::string& reason) {
  throw Error("OSError", "OpenDocument-Datei kann nicht geschrieben werden: " + target.string() +
                             " (" + reason + ")");
}

// Adds one member from a buffer that must stay alive until zip_close.
void _add(zip_t* archive, const std::filesystem::path& target, const char* name,
          std::string_view bytes, bool stored) {
  zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
  if (source == nullptr) _fail(target, _reason(zip_get_error(archive)));
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    _fail(target, _reason(zip_get_error(archive)));
  }
  // Level 1: the large content.xml compresses nearly as well and several times faster.
  const int rc = stored ? zip_set_file_compression(archive, index, ZIP_CM_STORE, 0)
                        : zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 1);
  if (rc < 0) _fail(target, _reason(zip_get_error(archive)));
}

}  // namespace

void _export_ods(const std::filesystem::path& path, const std::vector<ExportRow>& rows) {
  const std::string content = _content(rows);
  const std::string meta = _meta();
  write_file_atomically_with(path, [&](const std::filesystem::path& temporary) {
    int code = 0;
    zip_t* archive = zip_open(temporary.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      const std::string reason = _reason(&error);
      zip_error_fini(&error);
      _fail(path, reason);
    }
    try {
      _add(archive, path, "mimetype", kMimeType, true);
      _add(archive, path, "META-INF/manifest.xml", kManifest, false);
      _add(archive, path, "content.xml", content, false);
      _add(archive, path, "styles.xml", kStyles, false);
      _add(archive, path, "meta.xml", meta, false);
    } catch (...) {
      zip_discard(archive);
      throw;
    }
    // The archive is written only here; on failure libzip removes its own
    // temporary file and the handle stays open for the error text.
    if (zip_close(archive) < 0) {
      const std::string reason = _reason(zip_get_error(archive));
      zip_discard(archive);
      _fail(path, reason);
    }
  });
}

}  // namespace linkwacht::detail
