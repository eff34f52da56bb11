// The line shapes of a log, each as its pattern and, beside it, the reader of
// plain-ASCII lines that says the same in a fraction of the time.
// [SECTION] bytes and trimming  [SECTION] cursor  [SECTION] time stamps
// [SECTION] outage line  [SECTION] duration alone  [SECTION] start and end lines
// [SECTION] ping target  [SECTION] setting  [SECTION] summary value
// [SECTION] router lines  [SECTION] whole numbers
//
// Nearly every line the monitor writes is plain ASCII. On such a line the
// patterns mean what a reading byte by byte means: a digit is 0-9, white
// space is the class below, and ignoring case touches only A-Z. Each reader
// follows its pattern step by step, including the one place where a pattern
// could try two ways (the optional AM or PM), and yields the same groups;
// lines with any other byte still go to the patterns. The readers live in
// this header so that the line loop can inline them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/models.h"
#include "core/pattern.h"
#include "foundation/text.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// The readers run for every line; the compiler is told to inline the small
// steps they are made of, which it otherwise leaves as calls.
#if defined(__GNUC__)
#define LINKWACHT_HOT [[gnu::always_inline]] inline
#else
#define LINKWACHT_HOT inline
#endif

namespace linkwacht::detail {

// White space as the log format means it: every Unicode space character, the
// same set the trimming knows. PCRE2's \s differs at two places: it leaves out
// the unit separator U+001F, which can stand inside a line, and still counts
// U+180E, which Unicode no longer calls white space.
#define LINKWACHT_WS                                                                        \
  "[\\t\\n\\x0B\\f\\r\\x1C-\\x20\\x85\\xA0\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}" \
  "\\x{205F}\\x{3000}]"
#define LINKWACHT_STAMP                                                                     \
  "(?P<stamp>(?:\\d{1,2}[./-]){2}\\d{2,4}" LINKWACHT_WS "+(?:\\d{1,2}:\\d{2}:\\d{2}(?:" LINKWACHT_WS \
  "*[AP]M)?))"

// The compiled patterns, made once and shared read-only between threads.
enum class Shape { datetime_prefix, outage_line, duration_only, lan_ok, lan_failed, target, setting, summary_value };
const Pattern& pattern(Shape shape);

// Longest duration the program accepts: far beyond any real outage, and small
// enough that start plus duration stays representable.
inline constexpr std::int64_t kMaxDurationSeconds = 100'000'000'000;

// A stamp's date-time, tried in the five formats of the log in their order;
// nullopt when none reads it (parse_datetime then throws). `data`: room for
// the patterns' groups.
std::optional<DateTime> read_stamp(std::string_view value, MatchData& data);
// A duration "h:m:s" (each a whole number, signs and blanks allowed), nullopt
// when it is none or beyond kMaxDurationSeconds.
std::optional<std::int64_t> read_duration(std::string_view value);
// A whole number between blanks, up to kMaxDurationSeconds.
std::optional<std::int64_t> read_whole_number(std::string_view text);

// [SECTION] bytes and trimming

// Byte classes for the hot loops.
enum : std::uint8_t { kSpace = 1, kDigit = 2, kAddress = 4, kBreakOrHigh = 8 };

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0x09; c <= 0x0D; ++c) classes[c] |= kSpace;
  for (int c = 0x1C; c <= 0x20; ++c) classes[c] |= kSpace;
  for (int c = '0'; c <= '9'; ++c) classes[c] |= kDigit | kAddress;
  for (int c = 'a'; c <= 'f'; ++c) classes[c] |= kAddress;
  for (int c = 'A'; c <= 'F'; ++c) classes[c] |= kAddress;
  classes[':'] |= kAddress;
  classes['.'] |= kAddress;
  for (int c : {0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E}) classes[c] |= kBreakOrHigh;
  for (int c = 0x80; c <= 0xFF; ++c) classes[c] |= kBreakOrHigh;
  return classes;
}
inline constexpr std::array<std::uint8_t, 256> kByteClass = make_byte_classes();

LINKWACHT_HOT bool has_class(char c, std::uint8_t cls) {
  return (kByteClass[static_cast<unsigned char>(c)] & cls) != 0;
}
// string_view's own substr, starts_with and ends_with check their place and
// may throw, which keeps them out of line; the places here are always inside.
LINKWACHT_HOT std::string_view slice(std::string_view s, std::size_t from,
                                     std::size_t count = std::string_view::npos) {
  return {s.data() + from, std::min(count, s.size() - from)};
}
LINKWACHT_HOT bool has_prefix(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}
LINKWACHT_HOT bool has_suffix(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         std::memcmp(s.data() + s.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}
LINKWACHT_HOT char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline std::string_view trim_line(std::string_view line) {
  // Plain ASCII ends are the rule; only look deeper when a byte is not.
  std::size_t begin = 0, end = line.size();
  while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
  while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  const auto plain = [](unsigned char c) { return c > 0x20 && c < 0x80; };
  if (begin < end && plain(static_cast<unsigned char>(line[begin])) &&
      plain(static_cast<unsigned char>(line[end - 1])))
    return slice(line, begin, end - begin);
  return trim_unicode(line);
}

LINKWACHT_HOT std::string_view trim_ascii_line(std::string_view line) {
  std::size_t begin = 0, end = line.size();
  while (begin < end && has_class(line[begin], kSpace)) ++begin;
  while (end > begin && has_class(line[end - 1], kSpace)) --end;
  return slice(line, begin, end - begin);
}

inline bool is_ascii_letter_in(unsigned char c, const char* letters) {
  for (; *letters != '\0'; ++letters)
    if ((c | 0x20) == static_cast<unsigned char>(*letters)) return true;
  return false;
}

// [SECTION] cursor

struct Cursor {
  std::string_view s;
  std::size_t pos = 0;

  LINKWACHT_HOT bool at_end() const { return pos == s.size(); }
  template <std::uint8_t cls>
  LINKWACHT_HOT std::size_t run() {
    const std::size_t begin = pos;
    while (pos < s.size() && has_class(s[pos], cls)) ++pos;
    return pos - begin;
  }
  LINKWACHT_HOT std::size_t digits() { return run<kDigit>(); }
  LINKWACHT_HOT std::size_t spaces() { return run<kSpace>(); }
  // Digits, and the value of the first nine of them.
  LINKWACHT_HOT std::size_t number(long& value) {
    const std::size_t begin = pos;
    value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (pos - begin < 9) value = value * 10 + (s[pos] - '0');
      ++pos;
    }
    return pos - begin;
  }
  LINKWACHT_HOT bool skip(char c) {
    if (pos < s.size() && s[pos] == c) return ++pos, true;
    return false;
  }
  // `lower` in lower case; letters compare without regard to case.
  LINKWACHT_HOT bool word(std::string_view lower) {
    if (s.size() - pos < lower.size()) return false;
    for (std::size_t i = 0; i < lower.size(); ++i)
      if (ascii_lower_char(s[pos + i]) != lower[i]) return false;
    pos += lower.size();
    return true;
  }
  // Exactly `count` digits followed by no further digit.
  LINKWACHT_HOT bool exact_digits(std::size_t count) { return digits() == count; }
};

inline constexpr std::size_t kNoMatch = std::string_view::npos;

// [SECTION] time stamps
//
// STAMP, shared by three patterns: one or two digits and a dot, slash or
// hyphen, twice; two to four digits; white space; h:mm:ss; optionally AM or
// PM. The hand reader goes up to and including the seconds, where the three
// patterns agree (`end` is kNoMatch when the line does not begin so).

struct StampScan {
  std::size_t end = kNoMatch;
  // "d.m.yyyy h:mm:ss" with one blank: the shape read_stamp reads with its
  // first format alone, so the numbers below decide.
  bool plain_dotted = false;
  long day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
};

LINKWACHT_HOT StampScan ascii_stamp_to_seconds(std::string_view line) {
  StampScan scan;
  // The monitor's own "dd.mm.yyyy hh:mm:ss", checked at fixed places: the
  // same verdict and numbers as the scan below, in a fraction of the steps.
  const auto two = [&](std::size_t i) { return (line[i] - '0') * 10L + (line[i + 1] - '0'); };
#if defined(__SSE2__) || defined(_M_X64)
  // All twenty places at once: bytes 0-15 and 4-19, a bit for each digit
  // and each expected separator.
  const auto monitor_stamp = [&] {
    if (line.size() < 20) return false;
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
    const auto digits = [&](__m128i v) {
      const __m128i d = _mm_sub_epi8(v, zero);
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d)));
    };
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data()));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + 4));
    // "dd.mm.yyyy hh:mm" and, from byte 4 on, ":ss" at 16-18 with no digit at 19.
    const __m128i separators = _mm_setr_epi8(0, 0, '.', 0, 0, '.', 0, 0, 0, 0, ' ', 0, 0, ':', 0, 0);
    constexpr unsigned kHeadDigits = 0b1101'1011'1101'1011, kHeadSeparators = 0b0010'0100'0010'0100;
    const auto head_separators =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(head, separators)));
    return (digits(head) & kHeadDigits) == kHeadDigits &&
           (head_separators & kHeadSeparators) == kHeadSeparators &&
           (digits(tail) >> 12) == 0b0110 && line[16] == ':';
  };
#else
  const auto digit = [&](std::size_t i) { return line[i] >= '0' && line[i] <= '9'; };
  const auto monitor_stamp = [&] {
    return line.size() >= 20 && digit(0) && digit(1) && line[2] == '.' && digit(3) && digit(4) &&
           line[5] == '.' && digit(6) && digit(7) && digit(8) && digit(9) && line[10] == ' ' &&
           digit(11) && digit(12) && line[13] == ':' && digit(14) && digit(15) && line[16] == ':' &&
           digit(17) && digit(18) && !digit(19);
  };
#endif
  if (monitor_stamp()) {
    scan.day = two(0), scan.month = two(3), scan.year = two(6) * 100 + two(8);
    scan.hour = two(11), scan.minute = two(14), scan.second = two(17);
    scan.end = 19;
    scan.plain_dotted = true;
    return scan;
  }
  Cursor c{line};
  char separators[2] = {};
  long* first_two[2] = {&scan.day, &scan.month};
  for (int i = 0; i < 2; ++i) {
    const std::size_t n = c.number(*first_two[i]);
    if (n < 1 || n > 2 || c.at_end()) return scan;
    separators[i] = line[c.pos];
    if (!(c.skip('.') || c.skip('/') || c.skip('-'))) return scan;
  }
  const std::size_t year = c.number(scan.year);
  if (year < 2 || year > 4) return scan;
  const std::size_t blanks = c.spaces();
  if (blanks == 0) return scan;
  const bool one_blank = blanks == 1 && line[c.pos - 1] == ' ';
  const std::size_t hour = c.number(scan.hour);
  if (hour < 1 || hour > 2 || !c.skip(':') || c.number(scan.minute) != 2 || !c.skip(':') ||
      c.number(scan.second) != 2)
    return scan;
  scan.end = c.pos;
  scan.plain_dotted = separators[0] == '.' && separators[1] == '.' && year == 4 && one_blank;
  return scan;
}

// A calendar date-time, or nullopt for one that does not exist.
std::optional<DateTime> checked_datetime(long year, long month, long day, long hour, long minute,
                                         long second);

// The day of the last stamp read and its midnight: the lines of a log nearly
// always fall on the day of the line before, and placing a day in the
// calendar costs more than reading the rest of the line.
class DayCache {
 public:
  LINKWACHT_HOT std::optional<DateTime> at(long year, long month, long day, long hour, long minute,
                                           long second) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
      return std::nullopt;
    // Month and day have at most two digits here: the key is unique.
    const long key = (year * 100 + month) * 100 + day;
    if (key != key_) {
      const std::optional<DateTime> midnight = checked_datetime(year, month, day, 0, 0, 0);
      if (!midnight) return std::nullopt;
      key_ = key;
      midnight_ = *midnight;
    }
    return midnight_ + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
  }

 private:
  long key_ = -1;
  DateTime midnight_{};
};

// [SECTION] outage line
//
// OUTAGE_LINE, ignoring case, the whole line: a stamp, white space and a
// duration of one or more hour digits and two-digit minutes and seconds.
inline constexpr std::string_view OUTAGE_LINE =
    "^" LINKWACHT_STAMP LINKWACHT_WS "+(?P<duration>\\d+:\\d{2}:\\d{2})" LINKWACHT_WS "*$";

// A duration `\d+:\d{2}:\d{2}` from `from` on, then optional white space and
// the end; `value` as read_duration reads it (nullopt beyond its limit).
LINKWACHT_HOT bool ascii_duration_at(std::string_view line, std::size_t from, std::string_view& duration,
                                     std::optional<std::int64_t>& value) {
  value.reset();
  Cursor c{line, from};
  const std::size_t begin = c.pos;
  std::int64_t hours = 0;
  bool too_large = false;
  while (c.pos < line.size() && line[c.pos] >= '0' && line[c.pos] <= '9') {
    // Below the limit before each step, so the product cannot overflow.
    if (!too_large) {
      hours = hours * 10 + (line[c.pos] - '0');
      too_large = hours > kMaxDurationSeconds;
    }
    ++c.pos;
  }
  long minutes = 0, seconds = 0;
  if (c.pos == begin || !c.skip(':') || c.number(minutes) != 2 || !c.skip(':') ||
      c.number(seconds) != 2)
    return false;
  const std::size_t end = c.pos;
  c.spaces();
  if (!c.at_end()) return false;
  duration = slice(line, begin, end - begin);
  const std::int64_t total = hours * 3600 + minutes * 60 + seconds;
  if (!too_large && total <= kMaxDurationSeconds) value = total;
  return true;
}

// What the reader found: the stamp's text, and its value where the numbers
// decide alone (else read_stamp reads the text); the duration's value.
struct OutageShape {
  std::string_view stamp, duration;
  bool stamp_read = false;
  std::optional<DateTime> start;
  std::optional<std::int64_t> seconds;
};

LINKWACHT_HOT bool ascii_outage_line(std::string_view line, OutageShape& shape, DayCache& days) {
  const StampScan scan = ascii_stamp_to_seconds(line);
  if (scan.end == kNoMatch) return false;
  // The monitor's own line, "dd.mm.yyyy hh:mm:ss h:mm:ss" with one or two
  // digits of hours and nothing after, checked at fixed places. A digit after
  // the blank rules out AM or PM, so it reads as the steps below would.
  if (scan.end == 19 && scan.plain_dotted && (line.size() == 27 || line.size() == 28) &&
      line[19] == ' ') {
    const std::size_t h = line.size() - 26;  // digits of the hours
    const auto digit = [&](std::size_t i) { return line[i] >= '0' && line[i] <= '9'; };
    if (digit(20) && digit(19 + h) && line[20 + h] == ':' && digit(21 + h) && digit(22 + h) &&
        line[23 + h] == ':' && digit(24 + h) && digit(25 + h)) {
      const auto two = [&](std::size_t i) { return (line[i] - '0') * 10L + (line[i + 1] - '0'); };
      const long hours = h == 1 ? line[20] - '0' : two(20);
      shape.duration = slice(line, 20);
      shape.seconds = hours * 3600 + two(21 + h) * 60 + two(24 + h);
      shape.stamp = slice(line, 0, 19);
      shape.stamp_read = true;
      shape.start = days.at(scan.year, scan.month, scan.day, scan.hour, scan.minute, scan.second);
      return true;
    }
  }
  // The pattern tries the stamp with AM or PM first, then without.
  Cursor c{line, scan.end};
  c.spaces();
  if (c.pos + 2 <= line.size()) {
    const char m = ascii_lower_char(line[c.pos]);
    const std::size_t after = c.pos + 2;
    if ((m == 'a' || m == 'p') && ascii_lower_char(line[c.pos + 1]) == 'm') {
      Cursor blank{line, after};
      if (blank.spaces() > 0 && ascii_duration_at(line, blank.pos, shape.duration, shape.seconds)) {
        shape.stamp = slice(line, 0, after);
        return true;
      }
    }
  }
  Cursor blank{line, scan.end};
  if (blank.spaces() == 0 || !ascii_duration_at(line, blank.pos, shape.duration, shape.seconds))
    return false;
  shape.stamp = slice(line, 0, scan.end);
  if (scan.plain_dotted) {
    shape.stamp_read = true;
    shape.start = days.at(scan.year, scan.month, scan.day, scan.hour, scan.minute, scan.second);
  }
  return true;
}

// [SECTION] duration alone
//
// DURATION_ONLY, case-sensitive, the whole line.
inline constexpr std::string_view DURATION_ONLY =
    "^(?P<duration>\\d+:\\d{2}:\\d{2})" LINKWACHT_WS "*$";

inline bool ascii_duration_only(std::string_view line, std::optional<std::int64_t>& seconds) {
  std::string_view duration;
  return ascii_duration_at(line, 0, duration, seconds);
}

// [SECTION] start and end lines
//
// DATETIME_PREFIX, case-sensitive, at the start of the line: a stamp followed
// by white space. Being case-sensitive with an optional AM/PM part, it leaves
// a lower-case am or pm out of the stamp.
inline constexpr std::string_view DATETIME_PREFIX = "^" LINKWACHT_STAMP LINKWACHT_WS "+";

// A start or end line's stamp read by hand where DATETIME_PREFIX and the first
// stamp format decide alone: "d.m.yyyy h:mm:ss" with one blank, then white
// space. Upper-case AM or PM after it would join the stamp and make it
// unreadable: that, and every other shape, is left to the patterns (nullopt).
inline std::optional<std::optional<DateTime>> ascii_prefix_stamp(std::string_view line, DayCache& days) {
  const StampScan scan = ascii_stamp_to_seconds(line);
  if (scan.end == kNoMatch || !scan.plain_dotted) return std::nullopt;
  Cursor c{line, scan.end};
  if (c.spaces() == 0) return std::nullopt;
  if (c.pos + 2 <= line.size() && (line[c.pos] == 'A' || line[c.pos] == 'P') && line[c.pos + 1] == 'M')
    return std::nullopt;
  return days.at(scan.year, scan.month, scan.day, scan.hour, scan.minute, scan.second);
}

// [SECTION] ping target
//
// TARGET, ignoring case, the whole line.
inline constexpr std::string_view TARGET =
    "^Ping Target \\d+:" LINKWACHT_WS "*(?P<target>.+?)" LINKWACHT_WS "*$";

inline bool ascii_target(std::string_view line, std::string_view& target) {
  Cursor c{line};
  if (!c.word("ping target ") || c.digits() == 0 || !c.skip(':')) return false;
  c.spaces();
  std::size_t end = line.size();
  while (end > c.pos && has_class(line[end - 1], kSpace)) --end;
  if (end == c.pos) return false;
  target = slice(line, c.pos, end - c.pos);
  return true;
}

// [SECTION] setting
//
// SETTING, ignoring case, the whole line: one of three names, a colon and a
// whole number.
inline constexpr std::string_view SETTING =
    "^(?P<name>Wait for Ping \\(milliseconds\\)|Test Interval \\(seconds\\)|"
    "Log Failure Longer Than \\(seconds\\)):" LINKWACHT_WS "*(?P<value>\\d+)" LINKWACHT_WS "*$";

inline bool ascii_setting(std::string_view line, std::string_view& name, std::string_view& value) {
  Cursor c{line};
  if (!c.word("wait for ping (milliseconds)") && !c.word("test interval (seconds)") &&
      !c.word("log failure longer than (seconds)"))
    return false;
  name = slice(line, 0, c.pos);
  if (!c.skip(':')) return false;
  c.spaces();
  const std::size_t begin = c.pos;
  if (c.digits() == 0) return false;
  value = slice(line, begin, c.pos - begin);
  c.spaces();
  return c.at_end();
}

// [SECTION] summary value
//
// SUMMARY_VALUE, ignoring case, the whole line: one of two names, white space,
// and a whole number or a duration.
inline constexpr std::string_view SUMMARY_VALUE =
    "^(?P<name>Monitor Duration|Failure Count)" LINKWACHT_WS "+(?P<value>\\d+(?::\\d{2}:\\d{2})?)" LINKWACHT_WS
    "*$";

inline bool ascii_summary(std::string_view line, std::string_view& name, std::string_view& value) {
  Cursor c{line};
  if (!c.word("monitor duration") && !c.word("failure count")) return false;
  name = slice(line, 0, c.pos);
  if (c.spaces() == 0) return false;
  const std::size_t begin = c.pos;
  if (c.digits() == 0) return false;
  const std::size_t number_end = c.pos;
  if (c.skip(':') && c.exact_digits(2) && c.skip(':') && c.exact_digits(2)) {
    const std::size_t end = c.pos;
    c.spaces();
    if (c.at_end()) {
      value = slice(line, begin, end - begin);
      return true;
    }
  }
  c.pos = number_end;
  c.spaces();
  if (!c.at_end()) return false;
  value = slice(line, begin, number_end - begin);
  return true;
}

// [SECTION] router lines
//
// LAN_OK and LAN_FAILED, ignoring case, found anywhere in the line.
inline constexpr std::string_view LAN_OK =
    "LAN OK" LINKWACHT_WS "*-" LINKWACHT_WS "*(?P<ip>[0-9a-fA-F:.]+)" LINKWACHT_WS "+responded in" LINKWACHT_WS
    "+(?P<latency>\\d+)" LINKWACHT_WS "*ms";
inline constexpr std::string_view LAN_FAILED = "LAN Failed" LINKWACHT_WS "*-" LINKWACHT_WS "*No router response";

// A necessary condition for both router patterns: "LAN" in any case.
inline bool may_hold_router_text(std::string_view line) {
  for (std::size_t i = 0; i + 3 <= line.size(); ++i)
    if ((line[i] | 0x20) == 'l' && (line[i + 1] | 0x20) == 'a' && (line[i + 2] | 0x20) == 'n')
      return true;
  return false;
}

// LAN_OK by hand: the leftmost place where the whole text follows.
inline bool ascii_lan_ok(std::string_view line, std::string_view& ip, std::string_view& latency) {
  for (std::size_t at = 0; at + 6 <= line.size(); ++at) {
    if ((line[at] | 0x20) != 'l') continue;
    Cursor c{line, at};
    if (!c.word("lan ok")) continue;
    c.spaces();
    if (!c.skip('-')) continue;
    c.spaces();
    const std::size_t ip_begin = c.pos;
    if (c.run<kAddress>() == 0) continue;
    const std::size_t ip_end = c.pos;
    if (c.spaces() == 0 || !c.word("responded in") || c.spaces() == 0) continue;
    const std::size_t latency_begin = c.pos;
    if (c.digits() == 0) continue;
    const std::size_t latency_end = c.pos;
    c.spaces();
    if (!c.word("ms")) continue;
    ip = slice(line, ip_begin, ip_end - ip_begin);
    latency = slice(line, latency_begin, latency_end - latency_begin);
    return true;
  }
  return false;
}

// LAN_FAILED by hand.
inline bool ascii_lan_failed(std::string_view line) {
  for (std::size_t at = 0; at + 10 <= line.size(); ++at) {
    if ((line[at] | 0x20) != 'l') continue;
    Cursor c{line, at};
    if (!c.word("lan failed")) continue;
    c.spaces();
    if (!c.skip('-')) continue;
    c.spaces();
    if (c.word("no router response")) return true;
  }
  return false;
}

// The router lines exactly as the monitor writes them; what they yield equals
// the general readers' leftmost match. False for any other spelling.
inline bool exact_lan_ok(std::string_view line, std::string_view& ip, std::string_view& latency) {
  constexpr std::string_view kHead = "LAN OK - ", kMiddle = " responded in ";
  if (!has_prefix(line, kHead)) return false;
  Cursor c{line, kHead.size()};
  if (c.run<kAddress>() == 0) return false;
  const std::size_t ip_end = c.pos;
  if (slice(line, c.pos, kMiddle.size()) != kMiddle) return false;
  c.pos += kMiddle.size();
  const std::size_t latency_begin = c.pos;
  if (c.digits() == 0) return false;
  const std::size_t latency_end = c.pos;
  if (!has_prefix(slice(line, c.pos), " ms") && !has_prefix(slice(line, c.pos), "ms")) return false;
  ip = slice(line, kHead.size(), ip_end - kHead.size());
  latency = slice(line, latency_begin, latency_end - latency_begin);
  return true;
}

// [SECTION] whole numbers

// A whole number of ASCII digits, with the same limit rule as parse_digits.
LINKWACHT_HOT std::optional<std::int64_t> ascii_number(std::string_view digits, std::int64_t limit) {
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char ch : digits) {
    // At most the limit before each step: the limits here leave room for a
    // tenfold product, and a multiplication is far cheaper than a division.
    value = value * 10 + (ch - '0');
    if (value > limit) return std::nullopt;
  }
  return value;
}
static_assert(kMaxDurationSeconds < INT64_MAX / 10 && OptionalMilliseconds::kMax < INT64_MAX / 10);

}  // namespace linkwacht::detail
