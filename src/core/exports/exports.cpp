/*
 * Turns outages into cell values and sends rows of them to the writer that the target file's
 * extension selects. outage_value derives the value for each column; the on-demand rows and the
 * hand-editable key/value maps both get their values through it, which keeps the two forms alike.
 * Two row sources put either form behind one interface, so a writer doesn't know which it reads.
 * Texts made on the way live in a buffer the caller passes in, so a view must be used or copied
 * before the next cell is read.
 */
#include "core/exports/exports.h"

#include <utf8proc.h>

#include <charconv>
#include <chrono>

#include "core/exports/export_writers.h"
#include "core/formatters.h"
#include "foundation/errors.h"
#include "foundation/text.h"

namespace linkwacht {

namespace fs = std::filesystem;

namespace {

// Goes by code points rather than bytes, so letters outside ASCII are lowered too; next_code_point
// moves pos forward.
std::string _lower(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();)
    append_utf8(out, static_cast<char32_t>(utf8proc_tolower(
                         static_cast<utf8proc_int32_t>(next_code_point(text, pos)))));
  return out;
}

// "%d.%m.%Y %H:%M:%S" without printf: the table makes this text for every
// row when it lays out or sorts 300,000 outages.
void _append_datetime(std::string& out, DateTime value) {
  using namespace std::chrono;
  // Rounds down, not towards zero, so a time before the epoch still has a non-negative second of
  // the day: one second before it gives 86399, thus 23:59:59.
  const auto day = floor<days>(value);
  const year_month_day date{day};
  const int year = int(date.year());
  // The helper below writes exactly two digits and is right only for 0 to 99, so a year has to fit
  // in four digits to be split into two halves.
  if (year < 0 || year > 9999) {
    out += datetime_text(value);
    return;
  }
  const long long second_of_day = duration_cast<seconds>(value - day).count();
  const auto two = [&out](long long v) {
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
  };
  two(unsigned(date.day()));
  out += '.';
  two(unsigned(date.month()));
  out += '.';
  two(year / 100);
  two(year % 100);
  out += ' ';
  two(second_of_day / 3600);
  out += ':';
  two(second_of_day / 60 % 60);
  out += ':';
  two(second_of_day % 60);
}

// The outage's duration_text: hours unpadded and never folded into days.
void _append_duration(std::string& out, std::int64_t seconds) {
  // A negative duration reads as 0:00:00. For 90061 seconds the result is 25:01:01.
  const std::int64_t total = seconds < 0 ? 0 : seconds;
  char digits[24];
  // An int64 needs at most 20 characters, so the conversion can't run out of room and its error
  // code isn't checked.
  out.append(digits, std::to_chars(digits, digits + sizeof digits, total / 3600).ptr);
  const auto two = [&out](std::int64_t v) {
    out += ':';
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
  };
  two(total / 60 % 60);
  two(total % 60);
}

CellView _text(std::string_view text) { return CellView{false, 0, text}; }
CellView _number(std::int64_t number) { return CellView{true, number, {}}; }

}  // namespace

CellView outage_value(const Outage& outage, std::size_t column, std::string& buffer) {
  switch (column) {
    case 0:
    case 1: {
      buffer.clear();
      // Without a start both time columns stay empty; end() is dereferenced only when a start is
      // present.
      if (outage.start) _append_datetime(buffer, column == 0 ? *outage.start : *outage.end());
      return _text(buffer);
    }
    case 2:
      buffer.clear();
      _append_duration(buffer, outage.duration_seconds);
      return _text(buffer);
    case 3:
      return _number(outage.duration_seconds);
    case 4:
      return _text(outage.cause_text());
    case 5:
      return _text(outage.router_ip ? std::string_view(*outage.router_ip) : std::string_view());
    case 6:
      // An unknown latency becomes an empty text, which keeps it distinct from a measured 0.
      return outage.router_latency_ms ? _number(*outage.router_latency_ms) : _text({});
    case 7:
      buffer = outage.source_file ? path_text(outage.source_file->filename()) : std::string();
      return _text(buffer);
    default:
      return _text(outage.data_note);
  }
}

CellView OutageRows::value(std::size_t row, std::size_t column, std::string& buffer) const {
  const Outage& outage = (*selection_)[row];
  if (column != 7 || !outage.source_file) return outage_value(outage, column, buffer);
  const std::filesystem::path* file = &*outage.source_file;
  // Compares addresses, not paths: an equal path stored elsewhere merely has its name made again.
  // The returned view points into file_name_ and not into the buffer, so it holds until a row with
  // another path object is read.
  if (file != named_file_) {
    file_name_ = path_text(file->filename());
    named_file_ = file;
  }
  return _text(file_name_);
}

ExportRow outage_to_row(const Outage& outage) {
  ExportRow row;
  row.reserve(EXPORT_COLUMNS.size());
  std::string buffer;
  for (std::size_t column = 0; column < EXPORT_COLUMNS.size(); ++column) {
    // The view may point into the shared buffer, so its text is copied into the row before the
    // next column overwrites it.
    const CellView value = outage_value(outage, column, buffer);
    if (value.is_number)
      row.emplace_back(std::string(EXPORT_COLUMNS[column]), value.number);
    else
      row.emplace_back(std::string(EXPORT_COLUMNS[column]), std::string(value.text));
  }
  return row;
}

std::vector<ExportRow> rows_for_outages(const std::vector<Outage>& outages) {
  std::vector<ExportRow> rows;
  rows.reserve(outages.size());
  for (const Outage& outage : outages) rows.push_back(outage_to_row(outage));
  return rows;
}

namespace detail {

namespace {

CellView _view(const ExportValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return _number(*number);
  return _text(std::get<std::string>(value));
}

}  // namespace

std::optional<CellView> MapRowSource::value(std::size_t row, std::size_t column,
                                            std::string& /*buffer*/) const {
  const ExportValue* value = column_value(rows_[row], column);
  // A missing key is reported as no value, which is different from an empty text.
  if (value == nullptr) return std::nullopt;
  return _view(*value);
}

// Passes on the pairs the map really holds, in its own order, including keys outside
// EXPORT_COLUMNS.
void MapRowSource::members(std::size_t row, std::string& /*buffer*/,
                           const std::function<void(std::string_view, const CellView&)>& use) const {
  for (const auto& [key, value] : rows_[row]) use(key, _view(value));
}

void OutageRowSource::members(
    std::size_t row, std::string& buffer,
    const std::function<void(std::string_view, const CellView&)>& use) const {
  for (std::size_t column = 0; column < EXPORT_COLUMNS.size(); ++column)
    use(EXPORT_COLUMNS[column], rows_.value(row, column, buffer));
}

}  // namespace detail

namespace {

void _export(const fs::path& path, const detail::RowSource& rows) {
  const std::string extension = export_extension(path);
  if (extension == ".csv")
    detail::_export_csv(path, rows, ';');
  else if (extension == ".txt")
    detail::_export_csv(path, rows, '\t');
  else if (extension == ".json")
    detail::_export_json(path, rows);
  else if (extension == ".xml")
    detail::_export_xml(path, rows);
  else if (extension == ".ods")
    detail::_export_ods(path, rows);
  else if (extension == ".xls")
    detail::_export_xls(path, rows);
  else
    throw Error(ErrorKind::value_error, "Nicht unterstütztes Exportformat: " + extension);
}

}  // namespace

std::string export_extension(const fs::path& path) {
  // Only the last component counts, so a dot in a folder name such as logs.old/report selects
  // nothing.
  const std::string name = path_text(path.filename());
  const std::size_t dot = name.rfind('.');
  // Both ".csv" and "report." give an empty extension, which _export rejects; "a.b.CSV" gives
  // ".csv".
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  return _lower(std::string_view(name).substr(dot));
}

void export_rows(const fs::path& path, const std::vector<ExportRow>& rows) {
  _export(path, detail::MapRowSource(rows));
}

void export_rows(const fs::path& path, const OutageRows& rows) {
  // A list of its own: the caller's may be in use on another thread.
  const OutageRows own(rows.selection());
  // The row source is used only during this call, while the local list is still alive.
  _export(path, detail::OutageRowSource(own));
}

// The column must be below EXPORT_COLUMNS.size(); it isn't checked here.
const ExportValue* column_value(const ExportRow& row, std::size_t column) {
  const std::string_view key = EXPORT_COLUMNS[column];
  // Outage rows hold the columns in order, so the direct look is nearly always a hit.
  if (column < row.size() && row[column].first == key) return &row[column].second;
  // Rows built by hand may be reordered or incomplete, so the key is searched for; of duplicate
  // keys found this way, the first wins.
  for (const auto& [name, value] : row)
    if (name == key) return &value;
  return nullptr;
}

std::string value_text(const ExportValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  return std::get<std::string>(value);
}

}  // namespace linkwacht
