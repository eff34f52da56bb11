// Records shared by every layer: sessions, outages, periods, notes and the
// key figures. Times are local wall-clock instants without a zone.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkwacht {

// Microsecond resolution because "now" carries a sub-second part; the parser
// itself only produces whole seconds.
using DateTime = std::chrono::local_time<std::chrono::microseconds>;
using Date = std::chrono::year_month_day;

// Builds an instant; the caller guarantees a valid calendar date.
DateTime make_datetime(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                       int second = 0);
// Midnight at the beginning of the given day.
DateTime day_start(const Date& date);
Date date_of(DateTime value);
// Local wall-clock time with its sub-second part.
DateTime current_time();
// Whole seconds from `from` to `to`, truncated toward zero (may be negative).
std::int64_t seconds_between(DateTime from, DateTime to);
inline DateTime add_seconds(DateTime value, std::int64_t seconds) {
  return value + std::chrono::seconds(seconds);
}

// An optional path that many records of one log file share: copying it copies
// a reference, not the text (a folder can hold hundreds of thousands of outages).
class SharedPath {
 public:
  SharedPath() = default;
  SharedPath(std::nullopt_t) {}
  SharedPath(std::filesystem::path path)
      : path_(std::make_shared<const std::filesystem::path>(std::move(path))) {}
  SharedPath(std::shared_ptr<const std::filesystem::path> path) : path_(std::move(path)) {}

  bool has_value() const { return path_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const std::filesystem::path& operator*() const { return *path_; }
  const std::filesystem::path* operator->() const { return path_.get(); }
  const std::filesystem::path& value() const {
    if (!path_) throw std::bad_optional_access();
    return *path_;
  }
  friend bool operator==(const SharedPath& a, const SharedPath& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || *a == *b;
  }

 private:
  std::shared_ptr<const std::filesystem::path> path_;
};

enum class Cause { provider, lan, unknown };
// "provider", "lan", "unknown"
std::string_view cause_code(Cause cause);
std::optional<Cause> cause_from_code(std::string_view code);
// "Internet/Provider", "Lokales Netzwerk", "Nicht bestimmbar"
std::string_view cause_text(Cause cause);

enum class MonitoringStatus { running, gap };
// "running", "gap"
std::string_view status_code(MonitoringStatus status);

enum class Severity { info, warning, error };
// "info", "warning", "error"
std::string_view severity_code(Severity severity);

struct Outage {
  std::optional<DateTime> start;
  std::int64_t duration_seconds = 0;
  Cause cause = Cause::unknown;
  std::optional<std::string> router_ip;
  std::optional<std::int64_t> router_latency_ms;
  SharedPath source_file;
  std::optional<DateTime> session_start;
  std::string data_note;

  std::optional<DateTime> end() const;
  // "{h}:{mm}:{ss}" with hours never folded into days (27:46:40).
  std::string duration_text() const;
  std::string_view cause_text() const { return linkwacht::cause_text(cause); }
};

struct MonitoringSession {
  std::filesystem::path source_file;
  std::optional<DateTime> start;
  std::optional<DateTime> end;
  std::optional<std::int64_t> monitor_duration_seconds;
  std::vector<std::string> ping_targets;
  std::optional<std::int64_t> ping_wait_ms;
  std::optional<std::int64_t> test_interval_seconds;
  std::optional<std::int64_t> minimum_failure_seconds;
  std::optional<std::int64_t> outage_count_summary;
  bool is_complete = false;
};

struct MonitoringPeriod {
  MonitoringStatus status = MonitoringStatus::gap;
  DateTime start;
  DateTime end;

  // Whole seconds from start to end, truncated, never negative.
  std::int64_t duration_seconds() const;
  // "Monitor lief" / "Monitor lief nicht (Loglücke)"
  std::string_view status_text() const;
};

struct ParseWarning {
  std::filesystem::path source_file;
  std::string message;
  std::optional<std::int64_t> line_number;
  std::string raw_line;
  Severity severity = Severity::warning;
};

struct ParseResult {
  std::vector<MonitoringSession> sessions;
  std::vector<Outage> outages;
  std::vector<ParseWarning> warnings;
  std::vector<std::filesystem::path> files_read;
};

struct DashboardSummary {
  std::int64_t session_count = 0;
  std::int64_t complete_session_count = 0;
  std::int64_t monitored_seconds = 0;
  std::int64_t outage_count = 0;
  std::int64_t total_downtime_seconds = 0;
  std::optional<double> availability_percent;
  double average_outage_seconds = 0.0;
  double median_outage_seconds = 0.0;
  std::int64_t longest_outage_seconds = 0;
  std::int64_t provider_outage_count = 0;
  std::int64_t lan_outage_count = 0;
  std::int64_t unknown_outage_count = 0;
  std::optional<DateTime> first_observation;
  std::optional<DateTime> last_observation;
  std::int64_t elapsed_seconds = 0;
  std::int64_t unmonitored_seconds = 0;
  std::optional<double> monitor_coverage_percent;
};

}  // namespace linkwacht
