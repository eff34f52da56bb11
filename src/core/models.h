// Records shared by every layer: sessions, outages, periods, notes and the
// key figures. Times are local wall-clock instants without a zone.
#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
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

// Outages read in place: a whole list, or chosen rows of it in a chosen
// order (a filter's result). Copies nothing; the list must outlive the view.
class OutageView {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Outage;
    using difference_type = std::ptrdiff_t;
    using pointer = const Outage*;
    using reference = const Outage&;

    iterator() = default;
    iterator(const OutageView* view, std::size_t at) : view_(view), at_(at) {}
    reference operator*() const { return (*view_)[at_]; }
    pointer operator->() const { return &(*view_)[at_]; }
    reference operator[](difference_type n) const { return (*view_)[at_ + static_cast<std::size_t>(n)]; }
    iterator& operator++() { return ++at_, *this; }
    iterator operator++(int) { iterator old = *this; ++at_; return old; }
    iterator& operator--() { return --at_, *this; }
    iterator operator--(int) { iterator old = *this; --at_; return old; }
    iterator& operator+=(difference_type n) { return at_ += static_cast<std::size_t>(n), *this; }
    iterator& operator-=(difference_type n) { return at_ -= static_cast<std::size_t>(n), *this; }
    friend iterator operator+(iterator it, difference_type n) { return it += n; }
    friend iterator operator+(difference_type n, iterator it) { return it += n; }
    friend iterator operator-(iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const iterator& a, const iterator& b) { return a.at_ <=> b.at_; }

   private:
    const OutageView* view_ = nullptr;
    std::size_t at_ = 0;
  };

  OutageView() = default;
  OutageView(const std::vector<Outage>& all) : base_(all.data()), size_(all.size()) {}
  // A braced list handed straight to a function; like any view, it must not
  // be kept beyond the list.
  OutageView(std::initializer_list<Outage> list) : base_(std::data(list)), size_(list.size()) {}
  // `rows` index `all`; both must outlive the view.
  OutageView(const std::vector<Outage>& all, const std::vector<std::uint32_t>& rows)
      : base_(all.data()), rows_(rows.data()), size_(rows.size()) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Outage& operator[](std::size_t i) const { return rows_ ? base_[rows_[i]] : base_[i]; }
  const Outage& front() const { return (*this)[0]; }
  const Outage& back() const { return (*this)[size_ - 1]; }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size_}; }

 private:
  const Outage* base_ = nullptr;
  const std::uint32_t* rows_ = nullptr;  // null: every outage in list order
  std::size_t size_ = 0;
};

// Chosen rows of a shared list of outages, which the selection keeps alive:
// a filter's result handed to the table and an export thread without
// copying a record (the window shares the parse result itself).
class OutageSelection {
 public:
  OutageSelection() : OutageSelection(std::make_shared<const std::vector<Outage>>()) {}
  // Every outage of the list, in list order.
  explicit OutageSelection(std::shared_ptr<const std::vector<Outage>> all)
      : source_(std::move(all)), whole_(true), view_(*source_) {}
  OutageSelection(std::shared_ptr<const std::vector<Outage>> source, std::vector<std::uint32_t> rows)
      : source_(std::move(source)), rows_(std::move(rows)), view_(*source_, rows_) {}
  // The view points into this object's lists: a copy points into its own;
  // a move keeps the lists' storage, so the view stays valid.
  OutageSelection(OutageSelection&&) = default;
  OutageSelection& operator=(OutageSelection&&) = default;
  OutageSelection(const OutageSelection& other) { *this = other; }
  OutageSelection& operator=(const OutageSelection& other) {
    if (this == &other) return *this;
    source_ = other.source_;
    rows_ = other.rows_;
    whole_ = other.whole_;
    view_ = whole_ ? OutageView(*source_) : OutageView(*source_, rows_);
    return *this;
  }

  const OutageView& view() const { return view_; }
  operator const OutageView&() const { return view_; }
  std::size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  const Outage& operator[](std::size_t i) const { return view_[i]; }
  OutageView::iterator begin() const { return view_.begin(); }
  OutageView::iterator end() const { return view_.end(); }
  // Copies of the chosen outages, for callers that want records of their own.
  std::vector<Outage> copies() const { return {begin(), end()}; }

 private:
  std::shared_ptr<const std::vector<Outage>> source_;
  std::vector<std::uint32_t> rows_;
  bool whole_ = false;
  OutageView view_;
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
