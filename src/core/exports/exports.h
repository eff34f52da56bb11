// Outages as flat rows, and those rows written as CSV, tab-separated text,
// JSON, XML, OpenDocument spreadsheet or Excel 97-2003 workbook.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/models.h"

namespace linkwacht {

// A text or a whole number; every format keeps the distinction (numbers stay
// numeric cells, JSON numbers, bare digits).
using ExportValue = std::variant<std::string, std::int64_t>;
// Ordered (key, value) pairs; outage rows hold the keys of EXPORT_COLUMNS in
// that order and nothing else.
using ExportRow = std::vector<std::pair<std::string, ExportValue>>;

// Key order of every row, column order of every format, header of the tables.
inline constexpr std::array<std::string_view, 9> EXPORT_COLUMNS = {
    "Start",     "Ende",             "Dauer",      "Dauer_Sekunden", "Ursache",
    "Router_IP", "Router_Latenz_ms", "Quelldatei", "Datenhinweis"};

// The most outages one Excel 97-2003 sheet holds below its header row.
inline constexpr std::size_t XLS_MAX_OUTAGES = 65535;

// A value read in place: a whole number, or a text that lives in the row's
// record or in the caller's buffer (until the buffer's next use).
struct CellView {
  bool is_number = false;
  std::int64_t number = 0;
  std::string_view text;
};

// The value of `outage` under EXPORT_COLUMNS[column]; a text that has to be
// made (times, durations, file names) is made in `buffer`.
CellView outage_value(const Outage& outage, std::size_t column, std::string& buffer);

// The typed outage rows of a list of outages, shared by the outage table and
// the exports: row i is outage i, its values read from the record when asked.
// No record is copied and no row holds texts, so a list of 300,000 outages
// costs nothing beyond the outages themselves; a filter's selection is read
// in place in the parse result.
// One list is for one thread at a time (it remembers the last file name it
// made); threads make their own over the same shared outages.
class OutageRows {
 public:
  explicit OutageRows(std::shared_ptr<const std::vector<Outage>> outages)
      : OutageRows(std::make_shared<const OutageSelection>(
            outages ? std::move(outages) : std::make_shared<const std::vector<Outage>>())) {}
  explicit OutageRows(std::shared_ptr<const OutageSelection> selection)
      : selection_(selection ? std::move(selection) : std::make_shared<const OutageSelection>()) {}

  std::size_t size() const { return selection_->size(); }
  const Outage& outage(std::size_t row) const { return (*selection_)[row]; }
  const std::shared_ptr<const OutageSelection>& selection() const { return selection_; }
  CellView value(std::size_t row, std::size_t column, std::string& buffer) const;

 private:
  std::shared_ptr<const OutageSelection> selection_;
  // Outages of one log file share their path: its name is made once per run of them.
  mutable const std::filesystem::path* named_file_ = nullptr;
  mutable std::string file_name_;
};

// The same values as ordered (key, value) maps, for callers that want rows
// they can hold, change or build by hand.
ExportRow outage_to_row(const Outage& outage);
std::vector<ExportRow> rows_for_outages(const std::vector<Outage>& outages);

// Writes `rows` to `path` in the format its extension selects (.csv, .txt,
// .json, .xml, .ods, .xls, any case). The file is replaced as a whole or not at
// all. Throws Error: ErrorKind::value_error for an unsupported extension or too many
// rows for .xls (nothing written), ErrorKind::os_error when the file cannot be written.
void export_rows(const std::filesystem::path& path, const std::vector<ExportRow>& rows);
// The same for typed outage rows, with the same bytes as for their maps.
void export_rows(const std::filesystem::path& path, const OutageRows& rows);

// The lower-cased extension that selects the format: the last component's
// part from its last dot on, or "" when that dot is the first or the last
// character or there is none.
std::string export_extension(const std::filesystem::path& path);

// The row's value under EXPORT_COLUMNS[column], or nullptr when it lacks it.
const ExportValue* column_value(const ExportRow& row, std::size_t column);
// Whole numbers in decimal, texts unchanged.
std::string value_text(const ExportValue& value);

}  // namespace linkwacht
