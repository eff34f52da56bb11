#include "row_models.h"

#include <charconv>
#include <limits>

#include "formatters.h"

namespace linkwacht {

std::size_t OutageTableModel::column_of(std::string_view key) const {
  for (std::size_t i = 0; i < EXPORT_COLUMNS.size(); ++i) {
    if (EXPORT_COLUMNS[i] == key) return i;
  }
  return NO_COLUMN;
}

std::string_view OutageTableModel::text(std::size_t row, std::size_t column, std::string& buffer) const {
  const CellView value = rows_.value(row, column, buffer);
  if (!value.is_number) return value.text;
  char digits[24];
  buffer.assign(digits, std::to_chars(digits, digits + sizeof digits, value.number).ptr);
  return buffer;
}

namespace {

enum OutageColumn : std::size_t { OUTAGE_START, OUTAGE_END, OUTAGE_DURATION };
static_assert(EXPORT_COLUMNS[OUTAGE_START] == "Start" && EXPORT_COLUMNS[OUTAGE_END] == "Ende" &&
              EXPORT_COLUMNS[OUTAGE_DURATION] == "Dauer");

}  // namespace

SortValue OutageTableModel::sort_value(std::size_t row, std::size_t column, std::string& buffer) const {
  // Times are shown day first and durations with unpadded hours: as texts
  // they would sort 02.01.2024 before 15.12.2023 and 10:00:00 before 2:00:00.
  // They sort by their instants and seconds instead; the shown texts and the
  // exported rows stay as they are.
  const Outage& outage = rows_.outage(row);
  switch (column) {
    case OUTAGE_START:
    case OUTAGE_END:
      // Without a start there is no end either: such outages come first in
      // ascending order, as their empty texts did.
      if (!outage.start) return {true, -std::numeric_limits<long double>::infinity(), {}};
      return {true,
              static_cast<long double>(
                  (column == OUTAGE_START ? *outage.start : *outage.end()).time_since_epoch().count()),
              {}};
    case OUTAGE_DURATION:
      return {true, static_cast<long double>(outage.duration_seconds), {}};
    default:
      break;
  }
  const CellView value = rows_.value(row, column, buffer);
  if (value.is_number) return {true, static_cast<long double>(value.number), {}};
  return {false, 0, value.text};
}

namespace {

enum PeriodColumn : std::size_t { STATUS, START, END, DURATION };

}  // namespace

std::size_t PeriodTableModel::column_of(std::string_view key) const {
  if (key == "status") return STATUS;
  if (key == "start") return START;
  if (key == "end") return END;
  if (key == "duration") return DURATION;
  return NO_COLUMN;
}

std::string_view PeriodTableModel::text(std::size_t row, std::size_t column, std::string& buffer) const {
  const MonitoringPeriod& period = (*periods_)[row];
  switch (column) {
    case STATUS:
      return period.status_text();
    case START:
      buffer = datetime_text(period.start);
      return buffer;
    case END:
      buffer = datetime_text(period.end);
      return buffer;
    default:
      buffer = short_duration(static_cast<double>(period.duration_seconds()));
      return buffer;
  }
}

SortValue PeriodTableModel::sort_value(std::size_t row, std::size_t column, std::string& buffer) const {
  const MonitoringPeriod& period = (*periods_)[row];
  // The wall-clock instants themselves: chronological, with no time zone to
  // fold an hour of autumn's clock change back onto itself.
  switch (column) {
    case START:
      return {true, static_cast<long double>(period.start.time_since_epoch().count()), {}};
    case END:
      return {true, static_cast<long double>(period.end.time_since_epoch().count()), {}};
    case DURATION:
      return {true, static_cast<long double>(period.duration_seconds()), {}};
    default:
      return {false, 0, text(row, column, buffer)};
  }
}

}  // namespace linkwacht
