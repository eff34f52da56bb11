/*
 * Turns parse notes into display rows and gives each cell a key that sorts line numbers by value
 * and other columns by case-folded text.
 */
#include "core/views/quality.h"

#include <algorithm>

#include "foundation/text.h"

namespace linkwacht {

std::string severity_label(Severity severity) {
  switch (severity) {
    case Severity::info:
      return "Info";
    case Severity::warning:
      return "Warnung";
    case Severity::error:
      return "Fehler";
  }
  return std::string(severity_code(severity));
}

std::vector<QualityRow> quality_rows(const std::vector<ParseWarning>& warnings) {
  std::vector<QualityRow> rows;
  rows.reserve(warnings.size());
  for (const ParseWarning& warning : warnings) {
    QualityRow row;
    row.cells[0] = severity_label(warning.severity);
    // A path ending in a separator has an empty file name, so "logs/" shows its parent's name,
    // "logs".
    row.cells[1] = path_text(warning.source_file.filename().empty() ? warning.source_file.parent_path().filename()
                                                                    : warning.source_file.filename());
    row.cells[2] = warning.line_number && *warning.line_number != 0 ? std::to_string(*warning.line_number) : "";
    row.cells[3] = warning.message;
    rows.push_back(std::move(row));
  }
  return rows;
}

QualitySortKey quality_sort_key(std::string_view column, const std::string& cell) {
  if (column != "line") return QualitySortKey{0, 0, casefold(cell)};
  // At most 18 digits always fit in 64 bits, so std::stoll below can't overflow. Numeric keys put
  // "12" before "100", which text order would reverse.
  if (cell.empty() || cell.size() > 18 ||
      !std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return QualitySortKey{1, 0, {}};
  return QualitySortKey{0, std::stoll(cell), {}};
}

}  // namespace linkwacht
