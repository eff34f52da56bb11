#include "exports.h"

#include <utf8proc.h>

#include "errors.h"
#include "export_writers.h"
#include "formatters.h"
#include "text.h"

namespace linkwacht {

namespace fs = std::filesystem;

namespace {

std::string _lower(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();)
    append_utf8(out, static_cast<char32_t>(utf8proc_tolower(
                         static_cast<utf8proc_int32_t>(next_code_point(text, pos)))));
  return out;
}

}  // namespace

ExportRow outage_to_row(const Outage& outage) {
  const auto when = [](const std::optional<DateTime>& value) {
    return value ? datetime_text(value) : std::string();
  };
  ExportRow row;
  row.reserve(EXPORT_COLUMNS.size());
  row.emplace_back("Start", when(outage.start));
  row.emplace_back("Ende", when(outage.end()));
  row.emplace_back("Dauer", outage.duration_text());
  row.emplace_back("Dauer_Sekunden", outage.duration_seconds);
  row.emplace_back("Ursache", std::string(outage.cause_text()));
  row.emplace_back("Router_IP", outage.router_ip.value_or(std::string()));
  if (outage.router_latency_ms)
    row.emplace_back("Router_Latenz_ms", *outage.router_latency_ms);
  else
    row.emplace_back("Router_Latenz_ms", std::string());
  row.emplace_back("Quelldatei",
                   outage.source_file ? path_text(outage.source_file->filename()) : std::string());
  row.emplace_back("Datenhinweis", outage.data_note);
  return row;
}

std::vector<ExportRow> rows_for_outages(const std::vector<Outage>& outages) {
  std::vector<ExportRow> rows;
  rows.reserve(outages.size());
  for (const Outage& outage : outages) rows.push_back(outage_to_row(outage));
  return rows;
}

std::string export_extension(const fs::path& path) {
  const std::string name = path_text(path.filename());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  return _lower(std::string_view(name).substr(dot));
}

void export_rows(const fs::path& path, const std::vector<ExportRow>& rows) {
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
    throw Error("ValueError", "Nicht unterstütztes Exportformat: " + extension);
}

const ExportValue* column_value(const ExportRow& row, std::size_t column) {
  const std::string_view key = EXPORT_COLUMNS[column];
  // Outage rows hold the columns in order, so the direct look is nearly always a hit.
  if (column < row.size() && row[column].first == key) return &row[column].second;
  for (const auto& [name, value] : row)
    if (name == key) return &value;
  return nullptr;
}

std::string value_text(const ExportValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  return std::get<std::string>(value);
}

}  // namespace linkwacht
