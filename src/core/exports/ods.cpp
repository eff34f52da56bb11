// OpenDocument spreadsheet: a zip package with "mimetype" first and stored
// (so tools can sniff the type at a fixed offset), a manifest, content, styles
// and meta. One table "Ausfälle"; every cell a string cell with one paragraph.
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/app_info.h"
#include "core/exports/export_writers.h"
#include "core/late_library.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht::detail {

namespace {

// libzip is opened at the first export rather than linked: loading it cost
// every run of the program, while only this export ever needs it.
struct Zip {
  decltype(&zip_error_init_with_code) error_init_with_code;
  decltype(&zip_error_init) error_init;
  decltype(&zip_error_fini) error_fini;
  decltype(&zip_stat_init) stat_init;
  decltype(&zip_error_to_data) error_to_data;
  decltype(&zip_error_set) error_set;
  decltype(&zip_error_system_type) error_system_type;
  decltype(&zip_error_code_system) error_code_system;
  decltype(&zip_error_code_zip) error_code_zip;
  decltype(&zip_get_error) get_error;
  decltype(&zip_file_add) file_add;
  decltype(&zip_source_free) source_free;
  decltype(&zip_set_file_compression) set_file_compression;
  decltype(&zip_source_buffer) source_buffer;
  decltype(&zip_open) open;
  decltype(&zip_source_function) source_function;
  decltype(&zip_discard) discard;
  decltype(&zip_close) close;
};

// Null when the library or one of its functions is missing. Never closed:
// a second export should not load it again.
const Zip* load_libzip() {
  static const Zip* const api = []() -> const Zip* {
#ifdef _WIN32
    LateLibrary library("libzip.dll");
#else
    LateLibrary library("libzip.so.4");
#endif
    static Zip loaded;
    library.bind(loaded.error_init_with_code, "zip_error_init_with_code");
    library.bind(loaded.error_init, "zip_error_init");
    library.bind(loaded.error_fini, "zip_error_fini");
    library.bind(loaded.stat_init, "zip_stat_init");
    library.bind(loaded.error_to_data, "zip_error_to_data");
    library.bind(loaded.error_set, "zip_error_set");
    library.bind(loaded.error_system_type, "zip_error_system_type");
    library.bind(loaded.error_code_system, "zip_error_code_system");
    library.bind(loaded.error_code_zip, "zip_error_code_zip");
    library.bind(loaded.get_error, "zip_get_error");
    library.bind(loaded.file_add, "zip_file_add");
    library.bind(loaded.source_free, "zip_source_free");
    library.bind(loaded.set_file_compression, "zip_set_file_compression");
    library.bind(loaded.source_buffer, "zip_source_buffer");
    library.bind(loaded.open, "zip_open");
    library.bind(loaded.source_function, "zip_source_function");
    library.bind(loaded.discard, "zip_discard");
    library.bind(loaded.close, "zip_close");
    return library.complete() ? &loaded : nullptr;
  }();
  return api;
}

// Everything below runs only after `_export_ods` found the library.
const Zip& libzip() { return *load_libzip(); }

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
      const bool inside =
          pos > 0 && !_is_ws(text[pos - 1]) && end < text.size() && !_is_ws(text[end]);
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

// content.xml in pieces of about a chunk: the document head with the header
// row, then the rows, then the tail. Written twice by libzip's pull (once to
// learn the size, once for real) instead of held whole: for 100,000 outages it
// is some 90 MB.
class ContentProducer {
 public:
  explicit ContentProducer(const RowSource& rows) : rows_(rows) {}

  void restart() {
    next_row_ = 0;
    head_done_ = tail_done_ = false;
  }

  // Appends the next piece; false when the document is complete.
  bool next(std::string& out) {
    if (tail_done_) return false;
    if (!head_done_) {
      out += R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"><office:body><office:spreadsheet><table:table table:name="Ausfälle"><table:table-column table:number-columns-repeated="9"/>)";
      out += "<table:table-row>";
      for (std::string_view key : EXPORT_COLUMNS) _append_cell(out, key);
      out += "</table:table-row>";
      head_done_ = true;
      return true;
    }
    while (next_row_ < rows_.size() && out.size() < ChunkedWriter::kChunkSize) {
      const std::size_t row = next_row_++;
      out += "<table:table-row>";
      for (std::size_t column = 0; column < EXPORT_COLUMNS.size(); ++column)
        with_value_text(rows_.value(row, column, buffer_),
                        [&](std::string_view text) { _append_cell(out, text); });
      out += "</table:table-row>";
    }
    if (next_row_ == rows_.size()) {
      out += "</table:table></office:spreadsheet></office:body></office:document-content>\n";
      tail_done_ = true;
    }
    return true;
  }

 private:
  const RowSource& rows_;
  std::string buffer_;
  std::size_t next_row_ = 0;
  bool head_done_ = false;
  bool tail_done_ = false;
};

// libzip source that pulls content.xml from a ContentProducer. The size is
// announced up front so that libzip needs no ZIP64 header for the member.
struct ContentSource {
  explicit ContentSource(const RowSource& rows) : producer(rows) {
    libzip().error_init(&error);
    std::string piece;
    while (producer.next(piece)) {
      size += piece.size();
      piece.clear();
    }
  }
  ~ContentSource() { libzip().error_fini(&error); }

  ContentProducer producer;
  std::uint64_t size = 0;
  std::string pending;
  std::size_t offset = 0;
  zip_error_t error;
};

zip_int64_t _read_content(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& source = *static_cast<ContentSource*>(state);
  try {
    switch (command) {
      case ZIP_SOURCE_OPEN:
        source.producer.restart();
        source.pending.clear();
        source.offset = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        auto* target = static_cast<char*>(data);
        zip_uint64_t written = 0;
        while (written < length) {
          if (source.offset == source.pending.size()) {
            source.pending.clear();
            source.offset = 0;
            if (!source.producer.next(source.pending)) break;
          }
          const std::size_t count = static_cast<std::size_t>(
              std::min<zip_uint64_t>(length - written, source.pending.size() - source.offset));
          std::memcpy(target + written, source.pending.data() + source.offset, count);
          source.offset += count;
          written += count;
        }
        return static_cast<zip_int64_t>(written);
      }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        libzip().stat_init(stat);
        stat->size = source.size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return libzip().error_to_data(&source.error, data, length);
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
      default:
        libzip().error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  } catch (...) {
    // Nothing may unwind through libzip's C frames.
    libzip().error_set(&source.error, ZIP_ER_MEMORY, 0);
    return -1;
  }
}

std::string _reason(zip_error_t* error) {
  const int system = libzip().error_system_type(error) == ZIP_ET_SYS ? libzip().error_code_system(error) : 0;
  return _zip_error_text(libzip().error_code_zip(error), system);
}

[[noreturn]] void _fail(const std::filesystem::path& target, const std::string& reason) {
  throw Error(ErrorKind::os_error, "OpenDocument-Datei kann nicht geschrieben werden: " + path_text(target) +
                             " (" + reason + ")");
}

// Adds one member; buffers must stay alive until zip_close.
void _add(zip_t* archive, const std::filesystem::path& target, const char* name,
          zip_source_t* source, bool stored) {
  if (source == nullptr) _fail(target, _reason(libzip().get_error(archive)));
  const zip_int64_t index = libzip().file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    libzip().source_free(source);
    _fail(target, _reason(libzip().get_error(archive)));
  }
  // Level 1: the large content.xml compresses nearly as well and several times faster.
  const int rc = stored ? libzip().set_file_compression(archive, index, ZIP_CM_STORE, 0)
                        : libzip().set_file_compression(archive, index, ZIP_CM_DEFLATE, 1);
  if (rc < 0) _fail(target, _reason(libzip().get_error(archive)));
}

}  // namespace

std::string _zip_error_text(int zip_error, int system_error) {
  // libzip's own texts are English; the operation that failed, in German, and
  // the system's reason behind it where libzip has one.
  std::string text;
  switch (zip_error) {
    case ZIP_ER_RENAME: text = "Umbenennen der temporären Datei fehlgeschlagen"; break;
    case ZIP_ER_CLOSE: text = "Schließen des Archivs fehlgeschlagen"; break;
    case ZIP_ER_SEEK: text = "Positionieren in der Datei fehlgeschlagen"; break;
    case ZIP_ER_READ: text = "Lesefehler"; break;
    case ZIP_ER_WRITE: text = "Schreibfehler"; break;
    case ZIP_ER_CRC: text = "Prüfsummenfehler"; break;
    case ZIP_ER_NOENT: text = "Datei nicht gefunden"; break;
    case ZIP_ER_EXISTS: text = "Datei existiert bereits"; break;
    case ZIP_ER_OPEN: text = "Datei kann nicht geöffnet werden"; break;
    case ZIP_ER_TMPOPEN: text = "Temporäre Datei kann nicht angelegt werden"; break;
    case ZIP_ER_ZLIB: text = "Fehler beim Komprimieren"; break;
    case ZIP_ER_MEMORY: text = "Nicht genug Arbeitsspeicher"; break;
    case ZIP_ER_COMPNOTSUPP: text = "Kompressionsverfahren nicht unterstützt"; break;
    case ZIP_ER_EOF: text = "Unerwartetes Dateiende"; break;
    case ZIP_ER_INVAL: text = "Ungültiges Argument"; break;
    case ZIP_ER_INTERNAL: text = "Interner Fehler der Bibliothek libzip"; break;
    case ZIP_ER_REMOVE: text = "Datei kann nicht entfernt werden"; break;
    case ZIP_ER_RDONLY: text = "Archiv ist schreibgeschützt"; break;
    case ZIP_ER_OPNOTSUPP: text = "Vorgang nicht unterstützt"; break;
    case ZIP_ER_INUSE: text = "Datei wird noch verwendet"; break;
    case ZIP_ER_TELL: text = "Dateiposition kann nicht bestimmt werden"; break;
#ifdef ZIP_ER_CANCELLED
    case ZIP_ER_CANCELLED: text = "Vorgang abgebrochen"; break;
#endif
    default: text = "Fehler der Bibliothek libzip Nr. " + std::to_string(zip_error); break;
  }
  if (system_error != 0) text += ": " + os_error_text(system_error);
  return text;
}

zip_source_t* _buffer(zip_t* archive, std::string_view bytes) {
  return libzip().source_buffer(archive, bytes.data(), bytes.size(), 0);
}

void _export_ods(const std::filesystem::path& path, const RowSource& rows) {
  // Checked before any file is touched: without the library nothing is written.
  if (load_libzip() == nullptr)
    _fail(path, "Die Bibliothek libzip fehlt oder lässt sich nicht laden");
  const std::string meta = _meta();
  ContentSource content(rows);
  write_file_atomically_with(path, [&](const std::filesystem::path& temporary) {
    int code = 0;
    // libzip takes file names as UTF-8 on every platform.
    const std::u8string name = temporary.u8string();
    zip_t* archive =
        libzip().open(reinterpret_cast<const char*>(name.c_str()), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
      zip_error_t error;
      libzip().error_init_with_code(&error, code);
      const std::string reason = _reason(&error);
      libzip().error_fini(&error);
      _fail(path, reason);
    }
    try {
      _add(archive, path, "mimetype", _buffer(archive, kMimeType), true);
      _add(archive, path, "META-INF/manifest.xml", _buffer(archive, kManifest), false);
      _add(archive, path, "content.xml", libzip().source_function(archive, _read_content, &content),
           false);
      _add(archive, path, "styles.xml", _buffer(archive, kStyles), false);
      _add(archive, path, "meta.xml", _buffer(archive, meta), false);
    } catch (...) {
      libzip().discard(archive);
      throw;
    }
    // The archive is written only here; on failure libzip removes its own
    // temporary file and the handle stays open for the error text.
    if (libzip().close(archive) < 0) {
      const std::string reason = _reason(libzip().get_error(archive));
      libzip().discard(archive);
      _fail(path, reason);
    }
  });
}

}  // namespace linkwacht::detail
