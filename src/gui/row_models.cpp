#include "gui/row_models.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <utility>

#include "core/formatters.h"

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

// Shown times have four-digit years from year 0 to 9999; others are made differently.
bool has_four_digit_year(DateTime value) {
  using namespace std::chrono;
  static const DateTime first{local_days{year{0} / January / 1}};
  static const DateTime past_last{local_days{year{10000} / January / 1}};
  return value >= first && value < past_last;
}

int decimal_digits(std::uint64_t value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// The zeros of a number's form are read from the end of this text.
constexpr std::string_view ZEROS = "00000000000000000000";
constexpr std::string_view DATETIME_FORM = "00.00.0000 00:00:00";

std::string_view zeros(std::uint64_t value) {
  return ZEROS.substr(ZEROS.size() - static_cast<std::size_t>(decimal_digits(value)));
}

}  // namespace

std::string_view OutageTableModel::layout_text(std::size_t row, std::size_t column, std::string& buffer) const {
  const Outage& outage = rows_.outage(row);
  switch (column) {
    case OUTAGE_START:
    case OUTAGE_END: {
      if (!outage.start) return {};
      if (has_four_digit_year(column == OUTAGE_START ? *outage.start : *outage.end())) return DATETIME_FORM;
      break;
    }
    case OUTAGE_DURATION: {
      // Hours unpadded, then minutes and seconds; a negative duration shows as zero.
      constexpr std::string_view FORM = "0000000000000000000:00:00";
      const std::int64_t hours = std::max<std::int64_t>(0, outage.duration_seconds) / 3600;
      return FORM.substr(FORM.find(':') - zeros(static_cast<std::uint64_t>(hours)).size());
    }
    default:
      break;
  }
  const CellView value = rows_.value(row, column, buffer);
  if (!value.is_number) return value.text;
  const auto magnitude = value.number < 0 ? 0 - static_cast<std::uint64_t>(value.number)
                                          : static_cast<std::uint64_t>(value.number);
  const std::string_view digits = zeros(magnitude);
  if (value.number >= 0) return digits;
  buffer.assign("-").append(digits);
  return buffer;
}

std::uint64_t OutageTableModel::layout_key(std::size_t row, std::size_t column) const {
  // Small numbers for forms; addresses of pooled texts and paths, which never
  // change while the pools live, for texts (never below 4096).
  const Outage& outage = rows_.outage(row);
  const auto digits_key = [](std::int64_t value) -> std::uint64_t {
    const auto magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return (value < 0 ? 64 : 32) + static_cast<std::uint64_t>(decimal_digits(magnitude));
  };
  const auto text_key = [](const std::string& text) { return reinterpret_cast<std::uintptr_t>(&text); };
  switch (column) {
    case OUTAGE_START:
    case OUTAGE_END:
      if (!outage.start) return 1;
      return has_four_digit_year(column == OUTAGE_START ? *outage.start : *outage.end()) ? 2 : NO_LAYOUT_KEY;
    case OUTAGE_DURATION:
      return 3 + static_cast<std::uint64_t>(decimal_digits(
                     static_cast<std::uint64_t>(std::max<std::int64_t>(0, outage.duration_seconds) / 3600)));
    case 3:  // Dauer_Sekunden
      return digits_key(outage.duration_seconds);
    case 4:  // Ursache
      return 100 + static_cast<std::uint64_t>(outage.cause);
    case 5:  // Router_IP
      return outage.router_ip ? text_key(*outage.router_ip) : 1;
    case 6:  // Router_Latenz_ms
      return outage.router_latency_ms ? digits_key(*outage.router_latency_ms) : 1;
    case 7:  // Quelldatei
      return outage.source_file ? reinterpret_cast<std::uintptr_t>(&*outage.source_file) : 1;
    case 8:  // Datenhinweis
      return outage.data_note.empty() ? 1 : text_key(outage.data_note.str());
    default:
      return NO_LAYOUT_KEY;
  }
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

std::string_view PeriodTableModel::layout_text(std::size_t row, std::size_t column, std::string& buffer) const {
  const MonitoringPeriod& period = (*periods_)[row];
  switch (column) {
    case START:
    case END:
      if (has_four_digit_year(column == START ? period.start : period.end)) return DATETIME_FORM;
      break;
    case DURATION: {
      // The leading number of "45 s", "7 min 07 s", "2 h 05 min" or "3 T 04 h" and what follows it.
      const auto total = static_cast<std::uint64_t>(rounded_seconds(static_cast<double>(period.duration_seconds())));
      const auto [lead, rest] = total < 60     ? std::pair{total, " s"}
                                : total < 3600  ? std::pair{total / 60, " min 00 s"}
                                : total < 86400 ? std::pair{total / 3600, " h 00 min"}
                                                : std::pair{total / 86400, " T 00 h"};
      buffer.assign(zeros(lead)).append(rest);
      return buffer;
    }
    default:
      break;
  }
  return text(row, column, buffer);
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
