// The plot layer's instants: wall-clock date-times without a zone, to the
// microsecond. The same representation as the records the charts translate,
// so passing a time into a figure costs nothing, but declared here so that
// the plot layer needs nothing above the foundation.
#pragma once

#include <chrono>

namespace linkwacht::plot {

using Time = std::chrono::local_time<std::chrono::microseconds>;

inline std::chrono::year_month_day date_of(Time value) {
  return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(value)};
}
// Midnight at the beginning of a valid calendar day.
inline Time make_time(int year, unsigned month, unsigned day) {
  return Time{std::chrono::local_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}}};
}
inline Time day_start(const std::chrono::year_month_day& date) {
  return Time{std::chrono::local_days{date}};
}

}  // namespace linkwacht::plot
