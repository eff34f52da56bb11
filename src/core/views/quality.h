// The data quality tab's rows: one per parse note, its cells as shown, and
// the order its columns sort in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/models.h"

namespace linkwacht {

// Column keys in display order.
inline constexpr std::array<std::string_view, 4> QUALITY_COLUMNS = {"severity", "file", "line", "message"};

struct QualityRow {
  std::array<std::string, 4> cells;  // in QUALITY_COLUMNS order
};

// "Info", "Warnung", "Fehler".
std::string severity_label(Severity severity);
// The notes in their order: severity label, file name (the folder's name for
// a note about the folder), line number or empty, message.
std::vector<QualityRow> quality_rows(const std::vector<ParseWarning>& warnings);

// A cell's place in its column's order: (0, value) for a line number, (1, 0)
// for an empty or other line cell; (0, case-folded text) in every other column.
struct QualitySortKey {
  int group = 0;
  std::int64_t number = 0;
  std::string text;
  bool operator<(const QualitySortKey& other) const {
    if (group != other.group) return group < other.group;
    if (number != other.number) return number < other.number;
    return text < other.text;
  }
};
QualitySortKey quality_sort_key(std::string_view column, const std::string& cell);

}  // namespace linkwacht
