// The format writers behind export_rows, one source file each, and the XML
// text escaping that XML and OpenDocument share.
#pragma once

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "exports.h"

namespace linkwacht::detail {

void _export_csv(const std::filesystem::path& path, const std::vector<ExportRow>& rows,
                 char delimiter);
void _export_json(const std::filesystem::path& path, const std::vector<ExportRow>& rows);
void _export_xml(const std::filesystem::path& path, const std::vector<ExportRow>& rows);
void _export_ods(const std::filesystem::path& path, const std::vector<ExportRow>& rows);
void _export_xls(const std::filesystem::path& path, const std::vector<ExportRow>& rows);

// Calls `use(std::string_view)` with the text of a value without allocating:
// decimal digits for a number, the text itself, "" for a missing value.
template <typename Use>
void with_value_text(const ExportValue* value, Use&& use) {
  if (value == nullptr) {
    use(std::string_view());
  } else if (const auto* number = std::get_if<std::int64_t>(value)) {
    char digits[24];
    use(std::string_view(digits, std::to_chars(digits, digits + sizeof digits, *number).ptr));
  } else {
    use(std::string_view(std::get<std::string>(*value)));
  }
}

// Appends `text` as XML character data: "&", "<", ">" escaped, quotes left
// alone. Characters XML 1.0 cannot carry at all (C0 controls other than tab,
// LF and CR, U+FFFE, U+FFFF) and invalid UTF-8 become U+FFFD, so the file
// always stays readable by an XML parser.
void append_xml_text(std::string& out, std::string_view text);

// Receives a file's text piece by piece and writes it on through a buffer of
// about a megabyte, so that a large export never holds the whole file in
// memory (on this kind of machine first-touching a 100 MB string costs more
// than writing it).
class ChunkedWriter {
 public:
  static constexpr std::size_t kChunkSize = 1 << 20;

  ChunkedWriter(std::ofstream& out, const std::filesystem::path& target, bool text_mode);
  // The caller appends here and calls maybe_flush() now and then.
  std::string& buffer() { return buffer_; }
  void maybe_flush() {
    if (buffer_.size() >= kChunkSize) flush();
  }
  // Throws Error("OSError") when the bytes cannot be written.
  void flush();

 private:
  std::ofstream& out_;
  std::filesystem::path target_;
  bool text_mode_;
  std::string buffer_;
};

// Replaces the file at `path` atomically with what `produce` writes. In text
// mode every "\n" becomes the platform's line separator.
void write_chunked(const std::filesystem::path& path, bool text_mode,
                   const std::function<void(ChunkedWriter&)>& produce);

}  // namespace linkwacht::detail

namespace linkwacht::detail {

// Writes `file` as an OLE2 compound file (the container of .xls) holding one
// stream, the concatenation of `pieces`, in its root storage. Throws
// Error("OSError") naming `target` (the file the user chose) when that fails.
void write_compound_file(const std::filesystem::path& file, const std::filesystem::path& target,
                         std::string_view stream_name,
                         std::initializer_list<std::string_view> pieces);

}  // namespace linkwacht::detail
