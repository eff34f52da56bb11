// Records shared by every layer: sessions, outages, periods, notes and the
// key figures. Times are local wall-clock instants without a zone.
#pragma once

#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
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
#include <utility>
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

namespace detail {

// Append-only table of values that many records share, so that a record holds
// a 4-byte index instead of the value (three million outages of one log name
// the same file and a handful of router addresses). Entries never move: chunk
// k holds kFirst << k entries and is published once, so a reader that got an
// index from another thread (through whatever handed it the record) reads
// without a lock. Appending is in pool.cpp, under a mutex. A pool only grows,
// by the distinct texts and paths the process meets: a window's folder holds a
// few, and the log reader's fuzz target adds about one per thousand inputs.
template <typename T>
class PoolSlots {
 public:
  static constexpr std::uint32_t kFirst = 64;
  static constexpr int kChunks = 27;  // kFirst * (2^27 - 1) covers every 32-bit index

  constexpr PoolSlots() = default;
  const T& operator[](std::uint32_t index) const {
    const auto [chunk, offset] = locate(index);
    return chunks_[chunk].load(std::memory_order_acquire)[offset];
  }
  static std::pair<int, std::uint32_t> locate(std::uint32_t index) {
    const std::uint64_t j = index / kFirst + 1;
    const int chunk = std::bit_width(j) - 1;
    return {chunk, static_cast<std::uint32_t>(index - kFirst * ((std::uint64_t{1} << chunk) - 1))};
  }
  std::atomic<T*> chunks_[kChunks] = {};
};

extern PoolSlots<std::string> text_slots;
extern PoolSlots<std::filesystem::path> path_slots;

// The index of `text` in the process-wide text pool, added on first use;
// equal texts get the same index. Never 0 (kept for "none").
std::uint32_t intern_text(std::string_view text);
// The same for paths, compared by their exact native spelling.
std::uint32_t intern_path(const std::filesystem::path& path);

inline const std::string& empty_text() {
  static const std::string empty;
  return empty;
}

}  // namespace detail

// An optional path that many records of one log file share: a 4-byte index
// into the path pool; copying it copies the index, not the text.
class SharedPath {
 public:
  SharedPath() = default;
  SharedPath(std::nullopt_t) {}
  SharedPath(const std::filesystem::path& path) : index_(detail::intern_path(path)) {}
  SharedPath(const std::shared_ptr<const std::filesystem::path>& path)
      : index_(path ? detail::intern_path(*path) : 0) {}

  bool has_value() const { return index_ != 0; }
  explicit operator bool() const { return has_value(); }
  const std::filesystem::path& operator*() const { return detail::path_slots[index_]; }
  const std::filesystem::path* operator->() const { return &**this; }
  const std::filesystem::path& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return **this;
  }
  // Paths equal as paths ("a//b" and "a/b") are equal here too, though the
  // pool keeps each spelling.
  friend bool operator==(const SharedPath& a, const SharedPath& b) {
    if (a.index_ == b.index_) return true;
    return a.has_value() && b.has_value() && *a == *b;
  }

 private:
  std::uint32_t index_ = 0;
};

// std::optional<DateTime> in 8 bytes: the microseconds, with the earliest
// representable instant standing for "none" (no log holds that instant).
class OptionalDateTime {
 public:
  constexpr OptionalDateTime() = default;
  constexpr OptionalDateTime(std::nullopt_t) {}
  constexpr OptionalDateTime(DateTime value) : micros_(value.time_since_epoch().count()) {}
  constexpr OptionalDateTime(const std::optional<DateTime>& value)
      : micros_(value ? value->time_since_epoch().count() : kNone) {}

  constexpr bool has_value() const { return micros_ != kNone; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr DateTime operator*() const { return DateTime(std::chrono::microseconds(micros_)); }
  DateTime value() const {
    if (!has_value()) throw std::bad_optional_access();
    return **this;
  }
  constexpr DateTime value_or(DateTime other) const { return has_value() ? **this : other; }
  constexpr void reset() { micros_ = kNone; }
  operator std::optional<DateTime>() const {
    return has_value() ? std::optional<DateTime>(**this) : std::nullopt;
  }

  friend constexpr bool operator==(OptionalDateTime a, OptionalDateTime b) {
    return a.micros_ == b.micros_;
  }
  friend constexpr bool operator==(OptionalDateTime a, std::nullopt_t) { return !a.has_value(); }
  // As std::optional orders: "none" before every instant.
  friend constexpr auto operator<=>(OptionalDateTime a, OptionalDateTime b) {
    return a.micros_ <=> b.micros_;
  }

 private:
  static constexpr std::int64_t kNone = INT64_MIN;
  std::int64_t micros_ = kNone;
};

// std::optional<std::int64_t> in 4 bytes for a router's answer time. A
// latency beyond INT32_MAX ms (24 days) is no answer: the parser reads such a
// number as unreadable, and a value outside 0..INT32_MAX given here is taken
// as none. Four bytes let an outage keep its members in their usual order and
// still fill only 48 bytes.
class OptionalMilliseconds {
 public:
  static constexpr std::int64_t kMax = INT32_MAX;

  constexpr OptionalMilliseconds() = default;
  constexpr OptionalMilliseconds(std::nullopt_t) {}
  constexpr OptionalMilliseconds(std::int64_t value) : value_(stored(value)) {}
  constexpr OptionalMilliseconds(const std::optional<std::int64_t>& value)
      : value_(value ? stored(*value) : kNone) {}

  constexpr bool has_value() const { return value_ != kNone; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr std::int64_t operator*() const { return value_; }
  std::int64_t value() const {
    if (!has_value()) throw std::bad_optional_access();
    return value_;
  }
  constexpr std::int64_t value_or(std::int64_t other) const { return has_value() ? value_ : other; }
  constexpr void reset() { value_ = kNone; }
  operator std::optional<std::int64_t>() const {
    return has_value() ? std::optional<std::int64_t>(value_) : std::nullopt;
  }

  friend constexpr bool operator==(OptionalMilliseconds a, OptionalMilliseconds b) {
    return a.value_ == b.value_;
  }
  friend constexpr bool operator==(OptionalMilliseconds a, std::nullopt_t) { return !a.has_value(); }

 private:
  static constexpr std::int32_t kNone = -1;
  static constexpr std::int32_t stored(std::int64_t value) {
    return value < 0 || value > kMax ? kNone : static_cast<std::int32_t>(value);
  }
  std::int32_t value_ = kNone;
};

// std::optional<std::string> as an index into the text pool (0: none). An
// empty text is a value of its own, apart from none.
class OptionalText {
 public:
  OptionalText() = default;
  OptionalText(std::nullopt_t) {}
  OptionalText(std::string_view text) : index_(detail::intern_text(text)) {}
  OptionalText(const std::string& text) : OptionalText(std::string_view(text)) {}
  OptionalText(const char* text) : OptionalText(std::string_view(text)) {}
  OptionalText(const std::optional<std::string>& text)
      : index_(text ? detail::intern_text(*text) : 0) {}

  bool has_value() const { return index_ != 0; }
  explicit operator bool() const { return has_value(); }
  const std::string& operator*() const {
    return has_value() ? detail::text_slots[index_] : detail::empty_text();
  }
  const std::string* operator->() const { return &**this; }
  const std::string& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return **this;
  }
  std::string value_or(std::string_view other) const {
    return has_value() ? **this : std::string(other);
  }
  void reset() { index_ = 0; }
  operator std::optional<std::string>() const {
    return has_value() ? std::optional<std::string>(**this) : std::nullopt;
  }

  // Equal texts share one index.
  friend bool operator==(const OptionalText& a, const OptionalText& b) { return a.index_ == b.index_; }
  friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a.has_value(); }
  // As std::optional compares with a value: none equals no text.
  friend bool operator==(const OptionalText& a, std::string_view b) { return a && *a == b; }
  friend bool operator==(const OptionalText& a, const std::string& b) { return a && *a == b; }
  friend bool operator==(const OptionalText& a, const char* b) { return a && *a == b; }

 private:
  std::uint32_t index_ = 0;
};

// A text kept as an index into the text pool; 0 is the empty text.
class PooledText {
 public:
  PooledText() = default;
  PooledText(std::string_view text) : index_(text.empty() ? 0 : detail::intern_text(text)) {}
  PooledText(const std::string& text) : PooledText(std::string_view(text)) {}
  PooledText(const char* text) : PooledText(std::string_view(text)) {}

  bool empty() const { return index_ == 0; }
  const std::string& str() const { return index_ ? detail::text_slots[index_] : detail::empty_text(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  const char* c_str() const { return str().c_str(); }
  std::size_t size() const { return str().size(); }

  friend bool operator==(const PooledText& a, const PooledText& b) { return a.index_ == b.index_; }
  friend bool operator==(const PooledText& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const PooledText& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const PooledText& a, const char* b) { return a.str() == b; }

 private:
  std::uint32_t index_ = 0;
};

enum class Cause : std::uint8_t { provider, lan, unknown };
// "provider", "lan", "unknown"
std::string_view cause_code(Cause cause);
std::optional<Cause> cause_from_code(std::string_view code);
// "Internet/Provider", "Lokales Netzwerk", "Nicht bestimmbar"
std::string_view cause_text(Cause cause);

enum class MonitoringStatus { running, gap };

enum class Severity { info, warning, error };
// "info", "warning", "error"
std::string_view severity_code(Severity severity);

// Kept small (a large log holds millions): times as integers, texts and the
// file as indices into the shared pools.
struct Outage {
  OptionalDateTime start;
  std::int64_t duration_seconds = 0;
  Cause cause = Cause::unknown;
  OptionalText router_ip;
  OptionalMilliseconds router_latency_ms;
  SharedPath source_file;
  OptionalDateTime session_start;
  PooledText data_note;

  std::optional<DateTime> end() const;
  // "{h}:{mm}:{ss}" with hours never folded into days (27:46:40).
  std::string duration_text() const;
  std::string_view cause_text() const { return linkwacht::cause_text(cause); }
};
static_assert(sizeof(Outage) <= 48, "an outage record must stay small");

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
  // The list the rows are chosen from, and the position in it of row i.
  const std::shared_ptr<const std::vector<Outage>>& source() const { return source_; }
  std::size_t source_index(std::size_t i) const { return whole_ ? i : rows_[i]; }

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

// A file as the parser read it: the size and SHA-256 of the very bytes that
// were evaluated, and the modification time seen when it was read.
struct FileReadRecord {
  std::uintmax_t size = 0;
  std::optional<double> modified;  // seconds since the epoch, when known
  std::string sha256;              // 64 lower-case hex digits
};

struct ParseResult {
  std::vector<MonitoringSession> sessions;
  std::vector<Outage> outages;
  std::vector<ParseWarning> warnings;
  std::vector<std::filesystem::path> files_read;
  // One per entry of files_read, in the same order, where the parser read the
  // file (results put together by hand may leave it shorter).
  std::vector<FileReadRecord> file_records;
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
