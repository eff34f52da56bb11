// The format writers behind export_rows, one source file each, and the XML
// text escaping that XML and OpenDocument share.
#pragma once

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/exports/exports.h"

namespace linkwacht::detail {

// What the writers read: rows of values under EXPORT_COLUMNS. Two kinds
// feed them, the typed outage rows and hand-made (key, value) maps; both give
// the same bytes for the same values.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual std::size_t size() const = 0;
  // The value of `row` under EXPORT_COLUMNS[column], or nullopt when the row
  // lacks that key. A made text lives in `buffer` until its next use.
  virtual std::optional<CellView> value(std::size_t row, std::size_t column,
                                        std::string& buffer) const = 0;
  // The row's own members in their order (JSON keeps a map's extra keys).
  virtual void members(std::size_t row, std::string& buffer,
                       const std::function<void(std::string_view, const CellView&)>& use) const = 0;
};

class MapRowSource final : public RowSource {
 public:
  explicit MapRowSource(const std::vector<ExportRow>& rows) : rows_(rows) {}
  std::size_t size() const override { return rows_.size(); }
  std::optional<CellView> value(std::size_t row, std::size_t column,
                                std::string& buffer) const override;
  void members(std::size_t row, std::string& buffer,
               const std::function<void(std::string_view, const CellView&)>& use) const override;

 private:
  const std::vector<ExportRow>& rows_;
};

class OutageRowSource final : public RowSource {
 public:
  explicit OutageRowSource(const OutageRows& rows) : rows_(rows) {}
  std::size_t size() const override { return rows_.size(); }
  std::optional<CellView> value(std::size_t row, std::size_t column,
                                std::string& buffer) const override {
    return rows_.value(row, column, buffer);
  }
  void members(std::size_t row, std::string& buffer,
               const std::function<void(std::string_view, const CellView&)>& use) const override;

 private:
  const OutageRows& rows_;
};

void _export_csv(const std::filesystem::path& path, const RowSource& rows, char delimiter);
void _export_json(const std::filesystem::path& path, const RowSource& rows);
void _export_xml(const std::filesystem::path& path, const RowSource& rows);
void _export_ods(const std::filesystem::path& path, const RowSource& rows);
// German reason for a libzip error code (ZIP_ER_*) and, where libzip gives
// one, the system's error number behind it.
std::string _zip_error_text(int zip_error, int system_error);
void _export_xls(const std::filesystem::path& path, const RowSource& rows);

// Calls `use(std::string_view)` with the text of a value without allocating:
// decimal digits for a number, the text itself, "" for a missing value.
template <typename Use>
void with_value_text(const std::optional<CellView>& value, Use&& use) {
  if (!value) {
    use(std::string_view());
  } else if (value->is_number) {
    char digits[24];
    use(std::string_view(digits, std::to_chars(digits, digits + sizeof digits, value->number).ptr));
  } else {
    use(value->text);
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
  // Throws Error(ErrorKind::os_error) when the bytes cannot be written.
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

// Writes `file` as an OLE2 compound file (the container of .xls, version 3)
// holding one stream, the concatenation of `pieces`, in its root storage.
// Throws Error(ErrorKind::os_error) naming `target` (the file the user chose)
// when that fails, and Error(ErrorKind::value_error) before anything is
// written when the stream is larger than the format's 2 GiB.
void write_compound_file(const std::filesystem::path& file, const std::filesystem::path& target,
                         std::string_view stream_name,
                         std::initializer_list<std::string_view> pieces);

}  // namespace linkwacht::detail
