/*
 * Implements the time arithmetic, code and display texts, and derived values of the shared
 * records. Instants are built from calendar fields and compared as plain wall-clock values, so no
 * time zone enters after current_time has read the local clock.
 */
#include "core/models.h"

#include <cstdio>
#include <ctime>

namespace linkwacht {

using namespace std::chrono;

DateTime make_datetime(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  // The time of day is added as durations, so hour 24 would carry into the next day's midnight.
  const local_days days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
  return DateTime{days} + hours{hour} + minutes{minute} + seconds{second};
}

DateTime day_start(const Date& date) { return DateTime{local_days{date}}; }

// floor rounds toward the past, so an instant shortly before 1970-01-01 still falls on 1969-12-31;
// truncation would give the following day.
Date date_of(DateTime value) { return Date{floor<days>(value)}; }

DateTime current_time() {
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  // The calendar fields stop at whole seconds, so the fraction is taken from the clock reading
  // itself: 1,234,567 µs leaves 234,567.
  const auto micros =
      duration_cast<microseconds>(now.time_since_epoch()).count() % 1'000'000;
  return make_datetime(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                       static_cast<unsigned>(local.tm_mday), local.tm_hour, local.tm_min,
                       local.tm_sec) +
         microseconds(micros < 0 ? micros + 1'000'000 : micros);
}


std::int64_t seconds_between(DateTime from, DateTime to) {
  // Integer division truncates toward zero, as the wall-clock rules require.
  return (to - from).count() / 1'000'000;
}

std::string_view cause_code(Cause cause) {
  switch (cause) {
    case Cause::provider: return "provider";
    case Cause::lan: return "lan";
    case Cause::unknown: break;
  }
  return "unknown";
}

std::optional<Cause> cause_from_code(std::string_view code) {
  if (code == "provider") return Cause::provider;
  if (code == "lan") return Cause::lan;
  if (code == "unknown") return Cause::unknown;
  // An unrecognised code gives nullopt, which callers can tell apart from the valid code
  // "unknown".
  return std::nullopt;
}

std::string_view cause_text(Cause cause) {
  switch (cause) {
    case Cause::provider: return "Internet/Provider";
    case Cause::lan: return "Lokales Netzwerk";
    case Cause::unknown: break;
  }
  return "Nicht bestimmbar";
}

std::string_view severity_code(Severity severity) {
  switch (severity) {
    case Severity::info: return "info";
    case Severity::error: return "error";
    case Severity::warning: break;
  }
  return "warning";
}

std::optional<DateTime> Outage::end() const {
  if (!start) return std::nullopt;
  return add_seconds(*start, duration_seconds);
}

std::string Outage::duration_text() const {
  // A negative duration is shown as 0:00:00. For 100000 seconds the divisions below give 27 hours,
  // 1666 % 60 = 46 minutes and 40 seconds.
  const std::int64_t total = duration_seconds < 0 ? 0 : duration_seconds;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
  return buffer;
}

std::int64_t MonitoringPeriod::duration_seconds() const {
  // A period whose end lies before its start counts as zero, so it cannot reduce a sum of
  // durations.
  const std::int64_t seconds = seconds_between(start, end);
  return seconds < 0 ? 0 : seconds;
}

std::string_view MonitoringPeriod::status_text() const {
  return status == MonitoringStatus::running ? "Monitor lief" : "Monitor lief nicht (Loglücke)";
}

}  // namespace linkwacht
