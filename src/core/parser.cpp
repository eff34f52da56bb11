// [SECTION] patterns  [SECTION] time stamps and durations  [SECTION] lines
// [SECTION] one file  [SECTION] one folder
#include "core/parser.h"

#ifndef _WIN32
#include <dirent.h>
#include <sys/mman.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/pattern.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace linkwacht {

namespace fs = std::filesystem;
using detail::Groups;
using detail::Pattern;

// [SECTION] patterns

namespace {

// White space as the log format means it: every Unicode space character, the
// same set the trimming knows. PCRE2's \s differs at two places: it leaves out
// the unit separator U+001F, which can stand inside a line, and still counts
// U+180E, which Unicode no longer calls white space.
#define WS                                                                                  \
  "[\\t\\n\\x0B\\f\\r\\x1C-\\x20\\x85\\xA0\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}" \
  "\\x{205F}\\x{3000}]"
#define STAMP "(?P<stamp>(?:\\d{1,2}[./-]){2}\\d{2,4}" WS "+(?:\\d{1,2}:\\d{2}:\\d{2}(?:" WS "*[AP]M)?))"

struct LinePatterns {
  Pattern datetime_prefix{"^" STAMP WS "+", false};
  Pattern outage_line{"^" STAMP WS "+(?P<duration>\\d+:\\d{2}:\\d{2})" WS "*$", true};
  Pattern duration_only{"^(?P<duration>\\d+:\\d{2}:\\d{2})" WS "*$", false};
  Pattern lan_ok{"LAN OK" WS "*-" WS "*(?P<ip>[0-9a-fA-F:.]+)" WS "+responded in" WS
                 "+(?P<latency>\\d+)" WS "*ms",
                 true};
  Pattern lan_failed{"LAN Failed" WS "*-" WS "*No router response", true};
  Pattern target{"^Ping Target \\d+:" WS "*(?P<target>.+?)" WS "*$", true};
  Pattern setting{"^(?P<name>Wait for Ping \\(milliseconds\\)|Test Interval \\(seconds\\)|"
                  "Log Failure Longer Than \\(seconds\\)):" WS "*(?P<value>\\d+)" WS "*$",
                  true};
  Pattern summary_value{"^(?P<name>Monitor Duration|Failure Count)" WS
                        "+(?P<value>\\d+(?::\\d{2}:\\d{2})?)" WS "*$",
                        true};
};

const LinePatterns& patterns() {
  static const LinePatterns compiled;
  return compiled;
}

// The stamp formats as the time-stamp reader understands them: each directive
// admits exactly the digit forms and value ranges it names.
#define DAY "(3[01]|[12]\\d|0[1-9]|[1-9])"
#define MONTH "(1[0-2]|0[1-9]|[1-9])"
#define HOUR24 "(2[0-3]|[0-1]\\d|\\d)"
#define HOUR12 "(1[0-2]|0[1-9]|[1-9])"
#define MINUTE "([0-5]\\d|\\d)"
#define SECOND "(6[0-1]|[0-5]\\d|\\d)"

enum class Field { day, month, year4, year2, hour24, hour12, minute, second, meridiem };

struct StampFormat {
  Pattern pattern;
  std::vector<Field> fields;
};

const std::array<StampFormat, 5>& stamp_formats() {
  using F = Field;
  static const std::array<StampFormat, 5> formats = {
      StampFormat{Pattern(DAY "\\." MONTH "\\.(\\d\\d\\d\\d)" WS "+" HOUR24 ":" MINUTE ":" SECOND, true),
                  {F::day, F::month, F::year4, F::hour24, F::minute, F::second}},
      StampFormat{Pattern(DAY "\\." MONTH "\\.(\\d\\d)" WS "+" HOUR24 ":" MINUTE ":" SECOND, true),
                  {F::day, F::month, F::year2, F::hour24, F::minute, F::second}},
      StampFormat{Pattern(MONTH "/" DAY "/(\\d\\d\\d\\d)" WS "+" HOUR12 ":" MINUTE ":" SECOND
                                WS "+(AM|PM)",
                          true),
                  {F::month, F::day, F::year4, F::hour12, F::minute, F::second, F::meridiem}},
      StampFormat{Pattern(MONTH "/" DAY "/(\\d\\d\\d\\d)" WS "+" HOUR24 ":" MINUTE ":" SECOND, true),
                  {F::month, F::day, F::year4, F::hour24, F::minute, F::second}},
      StampFormat{Pattern("(\\d\\d\\d\\d)-" MONTH "-" DAY WS "+" HOUR24 ":" MINUTE ":" SECOND, true),
                  {F::year4, F::month, F::day, F::hour24, F::minute, F::second}},
  };
  return formats;
}

// [SECTION] time stamps and durations

bool is_leap(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned days_in_month(long year, long month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

std::optional<DateTime> checked_datetime(long year, long month, long day, long hour, long minute,
                                         long second) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > static_cast<long>(days_in_month(year, month)) || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  return make_datetime(static_cast<int>(year), static_cast<unsigned>(month),
                       static_cast<unsigned>(day), static_cast<int>(hour),
                       static_cast<int>(minute), static_cast<int>(second));
}

// The common "dd.mm.yyyy hh:mm:ss" in plain ASCII, read without a regex. For
// this exact shape the first format decides alone, so the result is the same.
std::optional<std::optional<DateTime>> fast_dotted_stamp(std::string_view s) {
  std::size_t pos = 0;
  const auto number = [&](std::size_t min_digits, std::size_t max_digits) -> long {
    long value = 0;
    std::size_t count = 0;
    while (pos < s.size() && count < max_digits && s[pos] >= '0' && s[pos] <= '9') {
      value = value * 10 + (s[pos] - '0');
      ++pos, ++count;
    }
    return count >= min_digits ? value : -1;
  };
  const auto literal = [&](char c) { return pos < s.size() && s[pos++] == c; };
  const long day = number(1, 2);
  if (day < 0 || !literal('.')) return std::nullopt;
  const long month = number(1, 2);
  if (month < 0 || !literal('.')) return std::nullopt;
  const std::size_t year_start = pos;
  const long year = number(4, 4);
  if (year < 0 || pos - year_start != 4 || !literal(' ')) return std::nullopt;
  const long hour = number(1, 2);
  if (hour < 0 || !literal(':')) return std::nullopt;
  const std::size_t minute_start = pos;
  const long minute = number(2, 2);
  if (minute < 0 || pos - minute_start != 2 || !literal(':')) return std::nullopt;
  const std::size_t second_start = pos;
  const long second = number(2, 2);
  if (second < 0 || pos - second_start != 2 || pos != s.size()) return std::nullopt;
  return checked_datetime(year, month, day, hour, minute, second);
}

// Trims and joins runs of white space into one blank.
std::string normalise_stamp(std::string_view value) {
  const std::string_view trimmed = trim_unicode(value);
  std::string out;
  out.reserve(trimmed.size());
  bool in_space = false;
  std::size_t pos = 0;
  while (pos < trimmed.size()) {
    const std::size_t begin = pos;
    const char32_t c = next_code_point(trimmed, pos);
    if (is_unicode_space(c)) {
      in_space = true;
      continue;
    }
    if (in_space) out += ' ';
    in_space = false;
    out.append(trimmed.substr(begin, pos - begin));
  }
  return out;
}

std::optional<DateTime> read_stamp_format(const StampFormat& format, std::string_view text) {
  Groups groups;
  if (!format.pattern.match(text, &groups) || groups[0].size() != text.size()) return std::nullopt;
  long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool hour12 = false, pm = false;
  for (std::size_t i = 0; i < format.fields.size(); ++i) {
    const std::string_view group = groups[static_cast<int>(i) + 1];
    if (format.fields[i] == Field::meridiem) {
      pm = group == "PM" || group == "pm" || group == "Pm" || group == "pM";
      continue;
    }
    const auto value = parse_digits(group);
    if (!value) return std::nullopt;
    switch (format.fields[i]) {
      case Field::day: day = *value; break;
      case Field::month: month = *value; break;
      case Field::year4: year = *value; break;
      case Field::year2: year = *value + (*value >= 69 ? 1900 : 2000); break;
      case Field::hour24: hour = *value; break;
      case Field::hour12: hour = *value, hour12 = true; break;
      case Field::minute: minute = *value; break;
      case Field::second: second = *value; break;
      case Field::meridiem: break;
    }
  }
  if (hour12) hour = hour % 12 + (pm ? 12 : 0);
  return checked_datetime(year, month, day, hour, minute, second);
}

}  // namespace

DateTime parse_datetime(std::string_view value) {
  if (auto fast = fast_dotted_stamp(value)) {
    if (*fast) return **fast;
    throw Error(ErrorKind::value_error, "Unbekanntes Datumsformat: " + std::string(value));
  }
  const std::string text = normalise_stamp(value);
  for (const StampFormat& format : stamp_formats())
    if (auto result = read_stamp_format(format, text)) return *result;
  throw Error(ErrorKind::value_error, "Unbekanntes Datumsformat: " + std::string(value));
}

namespace {

// Longest duration the program accepts: far beyond any real outage, and small
// enough that start plus duration stays representable.
constexpr std::int64_t kMaxDurationSeconds = 100'000'000'000;

std::optional<std::int64_t> read_duration(std::string_view value) {
  const std::string_view text = trim_unicode(value);
  std::array<std::string_view, 3> parts;
  std::size_t count = 0, begin = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ':') {
      if (count == 3) return std::nullopt;
      parts[count++] = text.substr(begin, i - begin);
      begin = i + 1;
    }
  }
  if (count != 3) return std::nullopt;
  std::array<std::int64_t, 3> numbers{};
  for (std::size_t i = 0; i < 3; ++i) {
    // A whole number as the log writes it: optional sign and blanks allowed.
    std::string_view part = trim_unicode(parts[i]);
    bool negative = false;
    if (!part.empty() && (part[0] == '+' || part[0] == '-')) {
      negative = part[0] == '-';
      part.remove_prefix(1);
    }
    const auto number = parse_digits(part, kMaxDurationSeconds);
    if (!number) return std::nullopt;
    numbers[i] = negative ? -*number : *number;
  }
  const std::int64_t total = numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
  if (total > kMaxDurationSeconds || total < -kMaxDurationSeconds) return std::nullopt;
  return total;
}

}  // namespace

std::int64_t parse_duration(std::string_view value) {
  if (auto seconds = read_duration(value)) return *seconds;
  throw Error(ErrorKind::value_error, "Ungültige Dauer: " + std::string(value));
}

// [SECTION] lines

void _warning(ParseResult& result, const fs::path& path, std::string message,
              std::optional<std::int64_t> line_number, std::string raw_line, Severity severity) {
  result.warnings.push_back(
      {path, std::move(message), line_number, std::move(raw_line), severity});
}

namespace {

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
constexpr std::array<std::uint8_t, 256> kByteClass = make_byte_classes();

inline bool has_class(char c, std::uint8_t cls) {
  return (kByteClass[static_cast<unsigned char>(c)] & cls) != 0;
}
// string_view's own substr, starts_with and ends_with check their place and
// may throw, which keeps them out of line; the places here are always inside.
inline std::string_view slice(std::string_view s, std::size_t from,
                              std::size_t count = std::string_view::npos) {
  return {s.data() + from, std::min(count, s.size() - from)};
}
inline bool has_prefix(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}
inline bool has_suffix(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         std::memcmp(s.data() + s.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}
inline char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Calls `visit(line, number, ascii)` for every line and returns how many there
// were; breaks are CR LF, LF, CR, VT, FF, FS, GS, RS, NEL, LINE SEPARATOR and
// PARAGRAPH SEPARATOR. `ascii` tells that the line holds no byte above 0x7F.
template <typename Visit>
std::int64_t for_each_line(std::string_view text, Visit visit) {
  std::int64_t number = 0;
  std::size_t begin = 0, pos = 0;
  const std::size_t size = text.size();
  const char* data = text.data();
  bool ascii = true;
  while (pos < size) {
#if defined(__SSE2__) || defined(_M_X64)
    // Sixteen bytes at a time to the first control character or byte above
    // 0x7F: as signed bytes, both are below 0x20.
    const __m128i blank = _mm_set1_epi8(0x20);
    while (pos + 16 <= size) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
      const int mask = _mm_movemask_epi8(_mm_cmplt_epi8(chunk, blank));
      if (mask != 0) {
        pos += static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        break;
      }
      pos += 16;
    }
#else
    // Eight bytes at a time while none is a control character or above 0x7F
    // (a byte below 0x20 borrows and sets its top bit).
    while (pos + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, data + pos, sizeof word);
      if (((word - 0x2020202020202020ULL) | word) & 0x8080808080808080ULL) break;
      pos += 8;
    }
#endif
    while (pos < size && !has_class(data[pos], kBreakOrHigh)) ++pos;
    if (pos == size) break;
    const auto c = static_cast<unsigned char>(data[pos]);
    std::size_t break_length = 0;
    if (c < 0x80) {
      break_length = c == '\r' && pos + 1 < size && data[pos + 1] == '\n' ? 2 : 1;
    } else if (c == 0xC2 && pos + 1 < size && static_cast<unsigned char>(data[pos + 1]) == 0x85) {
      break_length = 2;
    } else if (c == 0xE2 && pos + 2 < size && static_cast<unsigned char>(data[pos + 1]) == 0x80 &&
               (static_cast<unsigned char>(data[pos + 2]) == 0xA8 ||
                static_cast<unsigned char>(data[pos + 2]) == 0xA9)) {
      break_length = 3;
    }
    if (break_length == 0) {
      ascii = false;
      ++pos;
      continue;
    }
    visit(slice(text, begin, pos - begin), ++number, ascii);
    pos += break_length;
    begin = pos;
    ascii = true;
  }
  if (begin < size) visit(slice(text, begin), ++number, ascii);
  return number;
}

std::string_view trim_line(std::string_view line) {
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

std::string_view trim_ascii_line(std::string_view line) {
  std::size_t begin = 0, end = line.size();
  while (begin < end && has_class(line[begin], kSpace)) ++begin;
  while (end > begin && has_class(line[end - 1], kSpace)) --end;
  return slice(line, begin, end - begin);
}

// [SECTION] plain-ASCII line shapes
//
// Nearly every line the monitor writes is plain ASCII. On such a line the
// patterns mean what a reading byte by byte means: a digit is 0-9, white
// space is the class above, and ignoring case touches only A-Z. Each reader
// below follows its pattern step by step, including the one place where the
// pattern could try two ways (the optional AM or PM), and yields the same
// groups; lines with any other byte still go to the patterns.

// The readers below run for every line; the compiler is told to inline the
// small steps they are made of, which it otherwise leaves as calls.
#if defined(__GNUC__)
#define LINKWACHT_HOT [[gnu::always_inline]] inline
#else
#define LINKWACHT_HOT inline
#endif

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

constexpr std::size_t kNoMatch = std::string_view::npos;

// The stamp up to and including its seconds, where the three stamp patterns
// agree (`end` is kNoMatch when the line does not begin so), and its numbers.
struct StampScan {
  std::size_t end = kNoMatch;
  // "d.m.yyyy h:mm:ss" with one blank: the shape parse_datetime reads with
  // its first format alone, so the numbers below decide.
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

// OUTAGE_LINE, read: the stamp's text, and its value where the numbers
// decide alone (else parse_datetime reads the text); the duration's value.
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

// DURATION_ONLY.
bool ascii_duration_only(std::string_view line, std::optional<std::int64_t>& seconds) {
  std::string_view duration;
  return ascii_duration_at(line, 0, duration, seconds);
}

// TARGET.
bool ascii_target(std::string_view line, std::string_view& target) {
  Cursor c{line};
  if (!c.word("ping target ") || c.digits() == 0 || !c.skip(':')) return false;
  c.spaces();
  std::size_t end = line.size();
  while (end > c.pos && has_class(line[end - 1], kSpace)) --end;
  if (end == c.pos) return false;
  target = slice(line, c.pos, end - c.pos);
  return true;
}

// SETTING.
bool ascii_setting(std::string_view line, std::string_view& name, std::string_view& value) {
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

// SUMMARY_VALUE.
bool ascii_summary(std::string_view line, std::string_view& name, std::string_view& value) {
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

// LAN_OK, found anywhere: the leftmost place where the whole text follows.
bool ascii_lan_ok(std::string_view line, std::string_view& ip, std::string_view& latency) {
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

// LAN_FAILED, found anywhere.
bool ascii_lan_failed(std::string_view line) {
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

// A start or end line's stamp read by hand where DATETIME_PREFIX and the first
// stamp format decide alone: "d.m.yyyy h:mm:ss" with one blank, then white
// space. Upper-case AM or PM after it would join the stamp and make it
// unreadable: that, and every other shape, is left to the patterns (nullopt).
std::optional<std::optional<DateTime>> ascii_prefix_stamp(std::string_view line, DayCache& days) {
  const StampScan scan = ascii_stamp_to_seconds(line);
  if (scan.end == kNoMatch || !scan.plain_dotted) return std::nullopt;
  Cursor c{line, scan.end};
  if (c.spaces() == 0) return std::nullopt;
  if (c.pos + 2 <= line.size() && (line[c.pos] == 'A' || line[c.pos] == 'P') && line[c.pos + 1] == 'M')
    return std::nullopt;
  return days.at(scan.year, scan.month, scan.day, scan.hour, scan.minute, scan.second);
}

// The router lines exactly as the monitor writes them; what they yield equals
// the general readers' leftmost match. False for any other spelling.
bool exact_lan_ok(std::string_view line, std::string_view& ip, std::string_view& latency) {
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

// [SECTION] runs of lines

bool is_ascii_letter_in(unsigned char c, const char* letters) {
  for (; *letters != '\0'; ++letters)
    if ((c | 0x20) == static_cast<unsigned char>(*letters)) return true;
  return false;
}

// A necessary condition for both router patterns: "LAN" in any case.
bool may_hold_router_text(std::string_view line) {
  for (std::size_t i = 0; i + 3 <= line.size(); ++i)
    if ((line[i] | 0x20) == 'l' && (line[i + 1] | 0x20) == 'a' && (line[i + 2] | 0x20) == 'n')
      return true;
  return false;
}

std::optional<std::int64_t> read_whole_number(std::string_view text) {
  return parse_digits(trim_unicode(text), kMaxDurationSeconds);
}

// The records one run of a file's lines makes when read on its own. A file is
// one run, or several when it is large enough to be read on more than one
// core; what a run leaves to the lines after it (the outage still waiting for
// its router line, the session's start) is settled when the runs are joined
// in file order, so the result is the same either way.
struct LineRun {
  MonitoringSession session;  // only what these lines set
  std::vector<Outage> outages;
  std::vector<ParseWarning> warnings;  // line numbers counted from the run's start
  std::int64_t lines = 0;
  bool blank = true;
  // Outages made before the run's first readable start line: their session
  // start is the one the lines before the run left.
  std::size_t outages_before_start = 0;
  // The first router line ahead of the run's first outage: it decides the
  // outage that the lines before the run left waiting.
  std::optional<Cause> leading_cause;
  std::optional<std::string> leading_ip;
  std::optional<std::int64_t> leading_latency;
  // The outage of this run still waiting for its router line at the run's end.
  std::optional<std::size_t> pending;
  // The run turned out not to be UTF-8, or (read straight from the file) the
  // file was shorter than its status said: the whole file is decoded instead.
  bool unusable = false;
};

class RunParser {
 public:
  RunParser(LineRun& run, const fs::path& path, bool patterns_only)
      : run_(run), path_(path), shared_path_(path), patterns_only_(patterns_only) {}

  void line(std::string_view raw, std::int64_t number, bool ascii) {
    // Checking UTF-8 line by line, and only where a byte is not ASCII, saves
    // a pass over the file; the breaks between lines are whole UTF-8
    // sequences, so this says the same as a check of the whole text.
    if (run_.unusable) return;
    if (!ascii && !is_valid_utf8(raw)) {
      run_.unusable = true;
      return;
    }
    ascii = ascii && !patterns_only_;
    const std::string_view line = ascii ? trim_ascii_line(raw) : trim_line(raw);
    if (line.empty()) return;
    run_.blank = false;
    const char last = line.back();
    if (last == 't' && has_suffix(line, "Log Start")) return stamp_line(raw, line, number, true, ascii);
    if (last == 'd' && has_suffix(line, "Log End")) return stamp_line(raw, line, number, false, ascii);
    if (ascii) return ascii_line(raw, line, number);

    const LinePatterns& p = patterns();
    // The first character rules out most patterns before any regex runs. A
    // character outside ASCII may fold onto a letter, so it skips nothing.
    const auto first = static_cast<unsigned char>(line[0]);
    const bool other = first >= 0x80;
    const bool digit = other || (first >= '0' && first <= '9');
    Groups g;
    if ((other || is_ascii_letter_in(first, "p")) && p.target.match(line, &g)) {
      session().ping_targets.emplace_back(g[1]);
      return;
    }
    if ((other || is_ascii_letter_in(first, "wtl")) && p.setting.match(line, &g))
      return setting(g[1], read_whole_number(g[2]));
    if ((other || is_ascii_letter_in(first, "mf")) && p.summary_value.match(line, &g))
      return summary(raw, g[1], g[2], number);
    if (digit && p.outage_line.match(line, &g))
      return outage_line(raw, g[1], read_duration(g[2]), number);
    if (digit && p.duration_only.match(line, &g))
      return duration_only(raw, read_duration(g[1]), number);
    if (!router_line_matters() || !may_hold_router_text(line)) return;
    if (p.lan_ok.search(line, &g)) {
      router(Cause::provider, g[1], parse_digits(g[2], OptionalMilliseconds::kMax));
    } else if (p.lan_failed.search(line)) {
      router(Cause::lan, {}, std::nullopt);
    }
  }

 private:
  MonitoringSession& session() { return run_.session; }

  // The same tests in the same order, read by hand.
  void ascii_line(std::string_view raw, std::string_view line, std::int64_t number) {
    std::string_view a, b;
    // Only the router tests can apply to a line that begins so.
    if (has_prefix(line, "LAN ")) {
      if (!router_line_matters()) return;
      if (exact_lan_ok(line, a, b)) return router(Cause::provider, a, ascii_number(b, OptionalMilliseconds::kMax));
      if (line == "LAN Failed - No router response") return router(Cause::lan, {}, std::nullopt);
    }
    const char first = ascii_lower_char(line[0]);
    if (first >= '0' && first <= '9') {
      OutageShape shape;
      if (ascii_outage_line(line, shape, days_)) {
        if (shape.stamp_read) return outage(raw, shape.start, shape.seconds, number);
        return outage_line(raw, shape.stamp, shape.seconds, number);
      }
      std::optional<std::int64_t> seconds;
      if (ascii_duration_only(line, seconds)) return duration_only(raw, seconds, number);
    } else if (first == 'p') {
      if (ascii_target(line, a)) {
        session().ping_targets.emplace_back(a);
        return;
      }
    } else if (first == 'w' || first == 't' || first == 'l') {
      if (ascii_setting(line, a, b)) return setting(a, ascii_number(b, kMaxDurationSeconds));
    } else if (first == 'm' || first == 'f') {
      if (ascii_summary(line, a, b)) return summary(raw, a, b, number);
    }
    if (!router_line_matters() || !may_hold_router_text(line)) return;
    if (ascii_lan_ok(line, a, b)) {
      router(Cause::provider, a, ascii_number(b, OptionalMilliseconds::kMax));
    } else if (ascii_lan_failed(line)) {
      router(Cause::lan, {}, std::nullopt);
    }
  }

  // A router line counts while an outage of this run waits for one, and
  // before the run's first outage for the one the lines before may have left.
  bool router_line_matters() const {
    return pending_.has_value() || (run_.outages.empty() && !run_.leading_cause);
  }

  void router(Cause cause, std::string_view ip, std::optional<std::int64_t> latency) {
    if (!pending_) {
      run_.leading_cause = cause;
      if (cause == Cause::provider) {
        run_.leading_ip = std::string(ip);
        run_.leading_latency = latency;
      }
      return;
    }
    Outage& outage = run_.outages[*pending_];
    outage.cause = cause;
    if (cause == Cause::provider) {
      // A log names the same router line after line.
      if (!last_ip_ || ip != last_ip_text_) {
        last_ip_ = OptionalText(ip);
        last_ip_text_.assign(ip);
      }
      outage.router_ip = last_ip_;
      outage.router_latency_ms = latency;
    }
    pending_.reset();
  }

  void note(std::string message, std::int64_t number, std::string_view raw) {
    run_.warnings.push_back(
        {path_, std::move(message), number, std::string(raw), Severity::warning});
  }

  void stamp_line(std::string_view raw, std::string_view line, std::int64_t number, bool start,
                  bool ascii) {
    std::optional<DateTime> read;
    if (auto by_hand = ascii ? ascii_prefix_stamp(line, days_) : std::nullopt) {
      read = *by_hand;
    } else {
      Groups g;
      if (!patterns().datetime_prefix.match(line, &g)) return;
      try {
        read = parse_datetime(g[1]);
      } catch (const Error&) {
      }
    }
    if (read) {
      const DateTime stamp = *read;
      if (start) {
        session().start = stamp;
      } else {
        session().end = stamp;
        session().is_complete = true;
      }
    } else {
      note(start ? "Startzeit konnte nicht gelesen werden" : "Endzeit konnte nicht gelesen werden",
           number, raw);
    }
  }

  void setting(std::string_view name, std::optional<std::int64_t> number) {
    if (!number) return;
    const auto first = static_cast<unsigned char>(name[0]) | 0x20;
    if (first == 'w')
      session().ping_wait_ms = number;
    else if (first == 't')
      session().test_interval_seconds = number;
    else
      session().minimum_failure_seconds = number;
  }

  void summary(std::string_view raw, std::string_view name, std::string_view value,
               std::int64_t number) {
    const bool duration = (static_cast<unsigned char>(name[0]) | 0x20) == 'm';
    const auto read = duration ? read_duration(value) : read_whole_number(value);
    if (read) {
      (duration ? session().monitor_duration_seconds : session().outage_count_summary) = read;
    } else {
      // The pattern admits forms the monitor never writes (a plain number as
      // duration, a duration as count); keep the file going and say so.
      note("Zusammenfassungswert konnte nicht gelesen werden", number, raw);
    }
  }

  void outage_line(std::string_view raw, std::string_view stamp,
                   std::optional<std::int64_t> seconds, std::int64_t number) {
    std::optional<DateTime> start;
    try {
      start = parse_datetime(stamp);
    } catch (const Error&) {
    }
    outage(raw, start, seconds, number);
  }

  void outage(std::string_view raw, std::optional<DateTime> start,
              std::optional<std::int64_t> seconds, std::int64_t number) {
    if (!start || !seconds) return note("Ausfallzeile konnte nicht gelesen werden", number, raw);
    add_outage(start, *seconds, {});
  }

  void duration_only(std::string_view raw, std::optional<std::int64_t> seconds,
                     std::int64_t number) {
    if (!seconds) return note("Ausfallzeile konnte nicht gelesen werden", number, raw);
    add_outage(std::nullopt, *seconds, "Startzeit fehlt im Originalprotokoll");
    note("Ausfalldauer ohne Startzeit im Originalprotokoll", number, raw);
  }

  void add_outage(std::optional<DateTime> start, std::int64_t seconds, std::string_view note) {
    if (!session().start) run_.outages_before_start = run_.outages.size() + 1;
    Outage& outage = run_.outages.emplace_back();
    outage.start = start;
    outage.duration_seconds = seconds;
    outage.source_file = shared_path_;
    outage.session_start = session().start;
    if (!note.empty()) outage.data_note = note;
    pending_ = run_.outages.size() - 1;
  }

  LineRun& run_;
  const fs::path& path_;
  // One per run: the runs of a large file on different cores then do not
  // share (and fight over) one reference count.
  SharedPath shared_path_;
  std::optional<std::size_t> pending_;
  bool patterns_only_;
  DayCache days_;
  OptionalText last_ip_;
  std::string last_ip_text_;

 public:
  void close() { run_.pending = pending_; }
};

// `storage`: room for the outages, left by an earlier run.
LineRun parse_run(std::string_view text, const fs::path& path, bool patterns_only,
                  std::vector<Outage> storage = {}) {
  LineRun run;
  run.outages = std::move(storage);
  run.outages.clear();
  // About one outage per 60 bytes in a typical log; reserving avoids most regrowth.
  run.outages.reserve(text.size() / 64);
  RunParser parser(run, path, patterns_only);
  run.lines = for_each_line(
      text, [&](std::string_view line, std::int64_t number, bool ascii) { parser.line(line, number, ascii); });
  parser.close();
  return run;
}

// Joins the runs of one file in order into the result. With a sink, the
// outages go there as soon as no later line can change them: only the one
// still waiting for its router line stays in the result.
class FileAssembler {
 public:
  FileAssembler(ParseResult& result, const fs::path& path, OutageSink* sink = nullptr)
      : result_(result), path_(path), sink_(sink), first_(result.outages.size()) {
    session_.source_file = path;
    if (sink_ != nullptr) sink_->mark();
  }

  void add(LineRun&& run) {
    blank_ = blank_ && run.blank;
    for (ParseWarning& warning : run.warnings)
      if (warning.line_number) *warning.line_number += line_offset_;
    for (std::size_t i = 0; i < run.outages_before_start; ++i)
      run.outages[i].session_start = session_.start;
    if (run.leading_cause && pending_) {
      Outage& outage = result_.outages[*pending_];
      outage.cause = *run.leading_cause;
      outage.router_ip = std::move(run.leading_ip);
      outage.router_latency_ms = run.leading_latency;
      pending_.reset();
    }
    outages_read_ += static_cast<std::int64_t>(run.outages.size());
    if (sink_ != nullptr) {
      stream(run);
    } else {
      const std::size_t base = result_.outages.size();
      if (!run.outages.empty()) pending_ = run.pending ? std::optional(base + *run.pending) : std::nullopt;
      if (base == 0 && result_.outages.capacity() < run.outages.size()) {
        result_.outages = std::move(run.outages);
      } else {
        result_.outages.insert(result_.outages.end(), std::make_move_iterator(run.outages.begin()),
                               std::make_move_iterator(run.outages.end()));
      }
    }
    run.outages.clear();  // its room may serve the next run
    result_.warnings.insert(result_.warnings.end(), std::make_move_iterator(run.warnings.begin()),
                            std::make_move_iterator(run.warnings.end()));
    MonitoringSession& s = run.session;
    if (s.start) session_.start = s.start;
    if (s.end) session_.end = s.end, session_.is_complete = true;
    if (s.monitor_duration_seconds) session_.monitor_duration_seconds = s.monitor_duration_seconds;
    if (s.ping_wait_ms) session_.ping_wait_ms = s.ping_wait_ms;
    if (s.test_interval_seconds) session_.test_interval_seconds = s.test_interval_seconds;
    if (s.minimum_failure_seconds) session_.minimum_failure_seconds = s.minimum_failure_seconds;
    if (s.outage_count_summary) session_.outage_count_summary = s.outage_count_summary;
    if (session_.ping_targets.empty())
      session_.ping_targets = std::move(s.ping_targets);
    else
      session_.ping_targets.insert(session_.ping_targets.end(),
                                   std::make_move_iterator(s.ping_targets.begin()),
                                   std::make_move_iterator(s.ping_targets.end()));
    line_offset_ += run.lines;
  }

  void finish() {
    if (sink_ != nullptr) hand_over();
    if (blank_) {
      _warning(result_, path_, "Leere Protokolldatei", std::nullopt, {}, Severity::info);
      return;
    }
    MonitoringSession& s = session_;
    if (!s.monitor_duration_seconds && s.start && s.end)
      s.monitor_duration_seconds = std::max<std::int64_t>(0, seconds_between(*s.start, *s.end));
    if (!s.start)
      _warning(result_, path_, "Protokollstart fehlt; Datei ist möglicherweise abgeschnitten");
    if (!s.end)
      _warning(result_, path_,
               "Protokollende fehlt; Sitzung war noch aktiv oder wurde unterbrochen", std::nullopt,
               {}, Severity::info);
    if (s.outage_count_summary && *s.outage_count_summary != outages_read_)
      _warning(result_, path_, "Zusammenfassung und gelesene Ausfallzeilen stimmen nicht überein");
    result_.sessions.push_back(std::move(session_));
  }

 private:
  // Hands the file's outages still in the result (the one that waited) to the sink.
  void hand_over() {
    if (result_.outages.size() > first_)
      sink_->add(std::span<const Outage>(result_.outages).subspan(first_));
    result_.outages.resize(first_);
    pending_.reset();
  }

  // The run's outages go to the sink straight from the run, but for the one
  // still waiting for its router line; the one that waited before is final
  // now that another outage came.
  void stream(LineRun& run) {
    if (run.outages.empty()) return;
    hand_over();
    const std::size_t waiting = run.pending.value_or(run.outages.size());
    if (waiting > 0) sink_->add(std::span<const Outage>(run.outages).first(waiting));
    result_.outages.insert(result_.outages.end(), run.outages.begin() + static_cast<std::ptrdiff_t>(waiting),
                           run.outages.end());
    if (run.pending) pending_ = first_;
  }

  ParseResult& result_;
  const fs::path& path_;
  OutageSink* sink_;
  std::size_t first_;  // where the file's outages begin in the result
  MonitoringSession session_;
  std::optional<std::size_t> pending_;
  std::int64_t outages_read_ = 0;
  std::int64_t line_offset_ = 0;
  bool blank_ = true;
};

// [SECTION] both cores

unsigned parse_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, 8u);
}

// Runs `produce(i)` for i = 0 .. count-1 on `threads` worker threads and
// hands each value to `consume(i, value)` on the calling thread, strictly in
// order of i, as soon as it and all before it are done. Workers stay at most
// `ahead` items per thread ahead, so finished but unconsumed values cannot
// pile up.
template <typename T, typename Produce, typename Consume>
void run_in_order(std::size_t count, unsigned threads, Produce produce, Consume consume,
                  std::size_t ahead = 4) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) consume(i, produce(i));
    return;
  }
  const std::size_t window = std::size_t{threads} * ahead;
  std::vector<std::optional<T>> slots(count);
  std::mutex mutex;
  std::condition_variable ready, room;
  std::size_t next = 0, consumed = 0;
  bool stop = false;
  std::exception_ptr failure;
  const auto work = [&] {
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return stop || next >= count || next < consumed + window; });
        if (stop || next >= count) return;
        i = next++;
      }
      try {
        T value = produce(i);
        std::lock_guard lock(mutex);
        slots[i].emplace(std::move(value));
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
      ready.notify_all();
      room.notify_all();
    }
  };
  std::vector<std::thread> pool;
  const unsigned wanted = static_cast<unsigned>(std::min<std::size_t>(threads, count));
  pool.reserve(wanted);
  // A thread the system refuses (no memory left, too many threads) leaves the
  // work to those already running; the exception must not pass by them, as
  // a running thread that is never joined ends the program.
  for (unsigned t = 0; t < wanted; ++t) {
    try {
      pool.emplace_back(work);
    } catch (...) {
      break;
    }
  }
  if (pool.empty()) {
    for (std::size_t i = 0; i < count; ++i) consume(i, produce(i));
    return;
  }
  try {
    for (std::size_t i = 0; i < count; ++i) {
      std::optional<T> value;
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return slots[i].has_value() || failure; });
        if (failure) break;
        value = std::move(slots[i]);
        slots[i].reset();
        consumed = i + 1;
      }
      room.notify_all();
      consume(i, std::move(*value));
    }
  } catch (...) {
    std::lock_guard lock(mutex);
    if (!failure) failure = std::current_exception();
    stop = true;
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  room.notify_all();
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

// A file this large is cut into runs of about this size at line ends.
constexpr std::size_t kRunBytes = detail::TextParseOptions{}.run_bytes;

std::vector<std::string_view> split_into_runs(std::string_view text, std::size_t run_bytes) {
  std::vector<std::string_view> runs;
  std::size_t begin = 0;
  run_bytes = std::max<std::size_t>(run_bytes, 1);
  while (text.size() - begin > run_bytes + run_bytes / 2) {
    // A run ends right after a LF: no other break and no UTF-8 sequence
    // contains that byte, and a CR before it stays in the same run.
    const std::size_t lf = text.find('\n', begin + run_bytes);
    if (lf == std::string_view::npos) break;
    runs.push_back(text.substr(begin, lf + 1 - begin));
    begin = lf + 1;
  }
  runs.push_back(text.substr(begin));
  return runs;
}

// [SECTION] one file

// The outage lists of runs already joined, for the runs still to be read:
// memory written once costs no page faults the next time.
class SpareLists {
 public:
  std::vector<Outage> take() {
    std::lock_guard lock(mutex_);
    if (lists_.empty()) return {};
    std::vector<Outage> list = std::move(lists_.back());
    lists_.pop_back();
    return list;
  }
  void give(std::vector<Outage>&& list) {
    if (list.capacity() == 0) return;
    list.clear();
    std::lock_guard lock(mutex_);
    // No more than the runs in flight can use.
    if (lists_.size() < 8) lists_.push_back(std::move(list));
  }

 private:
  std::mutex mutex_;
  std::vector<std::vector<Outage>> lists_;
};

// Joins the runs that `produce(i)` makes, in order, into `result`. False,
// with `result` as it was, when a run was unusable.
template <typename Produce>
bool join_runs(ParseResult& result, const fs::path& path, std::size_t count, unsigned threads,
               Produce produce, SpareLists* spares = nullptr, OutageSink* sink = nullptr) {
  const std::size_t outages_before = result.outages.size(), warnings_before = result.warnings.size();
  FileAssembler assembler(result, path, sink);
  bool usable = true;
  run_in_order<LineRun>(
      count, threads, produce,
      [&](std::size_t, LineRun&& run) {
        usable = usable && !run.unusable;
        if (usable) assembler.add(std::move(run));
        if (spares != nullptr) spares->give(std::move(run.outages));
      },
      2);
  if (!usable) {
    result.outages.erase(result.outages.begin() + static_cast<std::ptrdiff_t>(outages_before),
                         result.outages.end());
    result.warnings.erase(result.warnings.begin() + static_cast<std::ptrdiff_t>(warnings_before),
                          result.warnings.end());
    if (sink != nullptr) sink->back_to_mark();
    return false;
  }
  assembler.finish();
  return true;
}

bool parse_text_in_runs(ParseResult& result, const fs::path& path, std::string_view text,
                        const detail::TextParseOptions& options) {
  // File after file on this thread: one outage list serves them all, so a
  // small log costs no allocation and no fresh pages for it.
  thread_local SpareLists own;
  const auto here = [&](std::string_view run) {
    return parse_run(run, path, options.patterns_only, own.take());
  };
  // A small log is one run: no list of runs for it.
  if (text.size() <= options.run_bytes + options.run_bytes / 2)
    return join_runs(result, path, 1, 1, [&](std::size_t) { return here(text); }, &own);
  const std::vector<std::string_view> runs = split_into_runs(text, options.run_bytes);
  const unsigned threads = options.threads == 0 ? parse_threads() : options.threads;
  if (runs.size() == 1 || threads <= 1)
    return join_runs(result, path, runs.size(), 1, [&](std::size_t i) { return here(runs[i]); }, &own);
  return join_runs(result, path, runs.size(), threads,
                   [&](std::size_t i) { return parse_run(runs[i], path, options.patterns_only); });
}

// A file's bytes, read as UTF-8 right where they lie when they are UTF-8 (the
// rule), else decoded first.
void parse_bytes_into(ParseResult& result, const fs::path& path, std::string_view bytes,
                      const detail::TextParseOptions& options) {
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (parse_text_in_runs(result, path, text, options)) return;
  parse_text_in_runs(result, path, decode_bytes(bytes), options);
}

// Reads a large file in runs, each core reading and parsing runs of its own
// from their places in the file: parsing starts with the first run, not after
// the whole file, and only a few runs are in memory at a time. A run starts
// right after the first LF at or beyond its nominal start, so neighbours meet
// without a gap or an overlap. False, with `result` as it was, when the file
// is not UTF-8, cannot be read this way or is shorter than its status said:
// the caller then reads it whole. With a sink, the outages go there as the
// runs are joined (and are taken back when false).
bool parse_file_in_runs(ParseResult& result, const fs::path& path, std::uint64_t size,
                        std::uint64_t run_bytes, unsigned threads, OutageSink* sink = nullptr) {
  std::optional<ReadOnlyFile> file;
  try {
    file.emplace(path);
  } catch (const Error&) {
    return false;
  }
  run_bytes = std::max<std::uint64_t>(run_bytes, 1);
  const std::size_t count = static_cast<std::size_t>((size + run_bytes - 1) / run_bytes);
  // The bytes of the file from `at` on, in memory that each core keeps from
  // run to run: fresh memory, or clearing it, for every run would cost more
  // than reading into it.
  struct Buffer {
    std::string bytes;
    std::size_t size = 0;
    std::uint64_t at = 0;
    std::string_view view() const { return {bytes.data(), size}; }
    // Appends up to `want` bytes from the file; false when it had fewer.
    bool read_more(const ReadOnlyFile& file, std::size_t want) {
      if (bytes.size() < size + want) bytes.resize(std::max(size + want, bytes.size() + bytes.size() / 2));
      const std::size_t got = file.read_at(at + size, bytes.data() + size, want);
      size += got;
      return got == want;
    }
  };
  SpareLists spares;
  // The place right after the first LF at or beyond `from`, or the end.
  const auto boundary = [&](std::uint64_t from, Buffer& buffer, bool& short_read) -> std::uint64_t {
    if (from == 0) return 0;
    std::uint64_t at = from - 1;  // a LF right before `from` ends a line there
    // A line is short as a rule: read on a little first, more when it is not.
    std::size_t step = 4 << 10;
    for (;;) {
      if (at - buffer.at < buffer.size) {
        const std::string_view rest = buffer.view().substr(static_cast<std::size_t>(at - buffer.at));
        if (const std::size_t lf = rest.find('\n'); lf != std::string_view::npos) return at + lf + 1;
        at = buffer.at + buffer.size;
      }
      if (at >= size) return size;
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(step, size - at));
      step = std::min<std::size_t>(step * 4, 64 << 10);
      if (!buffer.read_more(*file, want)) {
        short_read = true;
        return size;
      }
    }
  };
  const auto produce = [&](std::size_t i) {
    LineRun run;
    try {
      thread_local Buffer buffer;
      bool short_read = false;
      const std::uint64_t nominal = i * run_bytes;
      buffer.at = nominal == 0 ? 0 : nominal - 1;
      buffer.size = 0;
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(run_bytes + 1, size - buffer.at));
      if (!buffer.read_more(*file, want)) short_read = true;
      const std::uint64_t begin = boundary(nominal, buffer, short_read);
      const std::uint64_t end =
          i + 1 == count ? size : boundary(nominal + run_bytes, buffer, short_read);
      if (short_read) {
        run.unusable = true;
        return run;
      }
      std::string_view text = buffer.view().substr(static_cast<std::size_t>(begin - buffer.at),
                                                   static_cast<std::size_t>(std::max(begin, end) - begin));
      if (i == 0 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
      run = parse_run(text, path, false, spares.take());
    } catch (const Error&) {
      run = LineRun{};
      run.unusable = true;
    }
    return run;
  };
  return join_runs(result, path, count, threads, produce, &spares, sink);
}

}  // namespace

std::string read_text_file(const fs::path& path) { return decode_bytes(read_file_bytes(path)); }

ParseResult parse_log_file(const fs::path& path) {
  ParseResult result;
  result.files_read.push_back(path);
  parse_bytes_into(result, path, read_file_bytes(path), {});
  return result;
}

ParseResult parse_log_bytes(std::string bytes, const fs::path& path) {
  ParseResult result;
  result.files_read.push_back(path);
  parse_bytes_into(result, path, bytes, {});
  return result;
}

namespace {
std::function<void(const fs::path&)>& before_read_hook() {
  static std::function<void(const fs::path&)> hook;
  return hook;
}
}  // namespace

void detail::set_before_read_hook(std::function<void(const fs::path&)> hook) {
  before_read_hook() = std::move(hook);
}

std::optional<ParseResult> detail::parse_log_file_in_runs(const fs::path& path, std::uint64_t size,
                                                          std::size_t run_bytes, unsigned threads) {
  ParseResult result;
  result.files_read.push_back(path);
  if (!parse_file_in_runs(result, path, size, run_bytes, threads)) return std::nullopt;
  return result;
}

ParseResult detail::parse_log_text(const fs::path& path, std::string_view text,
                                   const TextParseOptions& options) {
  ParseResult result;
  result.files_read.push_back(path);
  parse_bytes_into(result, path, text, options);
  return result;
}

// [SECTION] one folder

namespace {

// The name in lower case, every code point on its own.
std::string lower_file_name(std::string_view name) {
  for (const char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return unicode_lower(name);
  return ascii_lower(name);
}

bool is_lower_log_file_name(std::string_view lower) {
  return lower.size() >= 17 && lower.starts_with("linkwacht log") && lower.ends_with(".txt");
}

// Calls `visit(name, lower_name)` for every log file entry in listing order.
template <typename Visit>
void for_each_log_file(const fs::path& folder, Visit visit) {
#ifdef _WIN32
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string lower = lower_file_name(path_text(it->path().filename()));
    if (is_lower_log_file_name(lower)) visit(it->path().filename().native(), std::move(lower));
  }
#else
  // The names' bytes as the system lists them: the library's iterator builds
  // and takes apart a path for every entry, which costs more than the status
  // query.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    std::string lower = lower_file_name(name);
    if (is_lower_log_file_name(lower)) visit(fs::path::string_type(name), std::move(lower));
  }
#endif
}

// folder / name, without copying the folder's parts for every name.
class FolderPaths {
 public:
  explicit FolderPaths(const fs::path& folder) : folder_(folder), prefix_(folder.native()) {
    if (!prefix_.empty() && prefix_.back() != fs::path::preferred_separator)
      prefix_ += fs::path::preferred_separator;
  }
  fs::path operator()(const fs::path::string_type& name) const {
#ifdef _WIN32
    return folder_ / name;
#else
    return fs::path(prefix_ + name);
#endif
  }

 private:
  const fs::path& folder_;
  fs::path::string_type prefix_;
};

}  // namespace

bool is_log_file_name(std::string_view name) {
  // Windows compares file names without regard to case; lower-casing every
  // code point lets e.g. the Kelvin sign count as a "k" there too.
  return is_lower_log_file_name(lower_file_name(name));
}

std::vector<fs::path> list_log_files(const fs::path& folder) {
  std::vector<fs::path> files;
  const FolderPaths path_of(folder);
  for_each_log_file(folder, [&](const fs::path::string_type& name, std::string&&) {
    files.push_back(path_of(name));
  });
  return files;
}

LogFilesOverview overview_log_files(const fs::path& folder) {
  LogFilesOverview overview;
  for (const fs::path& file : list_log_files(folder)) {
    ++overview.count;
    overview.newest_modified =
        std::max(overview.newest_modified, modification_time(file).value_or(0.0));
  }
  return overview;
}

namespace {

struct FolderEntry {
  fs::path::string_type name;
  std::string lower_name;
  FileStatus status;
  // Built by the thread that reads the file, so that both cores share the work.
  fs::path path;
};

// The log files of `folder` with their status, by modification time, then
// by name in lower case, then in listing order. One status query per entry
// serves its time, size, kind and identity; an entry that cannot be queried
// comes first, and reading tells why.
//
// In a large folder the queries overlap the listing: a helper queries the
// entries listed so far, a block at a time, while this thread lists on, and
// both query what is left when the listing ends. Each query costs the system
// about as much as parsing a small log.
std::vector<FolderEntry> listed_by_time(const fs::path& folder) {
  constexpr std::size_t kBlock = 256;
  const OpenFolder open_folder(folder);
  std::deque<std::vector<FolderEntry>> blocks;  // a block never moves once listed
  std::mutex mutex;
  std::condition_variable more;
  std::size_t taken = 0;
  bool listing = true;
  // The next block to query; null once the listing is done and all are taken.
  const auto take = [&]() -> std::vector<FolderEntry>* {
    std::unique_lock lock(mutex);
    more.wait(lock, [&] { return taken < blocks.size() || !listing; });
    return taken < blocks.size() ? &blocks[taken++] : nullptr;
  };
  const auto query_all = [&] {
    while (std::vector<FolderEntry>* block = take()) {
      for (FolderEntry& entry : *block) {
        entry.status = open_folder.status_of(entry.name);
        if (entry.status.kind == FileStatus::Kind::unknown) entry.status.modified = -1e300;
      }
    }
  };
  std::thread helper;
  const auto end_listing = [&] {
    {
      std::lock_guard lock(mutex);
      listing = false;
    }
    more.notify_all();
  };
  // The helper is waited for on every way out, an exception included.
  struct Join {
    std::function<void()> end;
    std::thread& thread;
    ~Join() {
      end();
      if (thread.joinable()) thread.join();
    }
  } join{end_listing, helper};
  std::vector<FolderEntry> block;
  const auto publish = [&] {
    {
      std::lock_guard lock(mutex);
      blocks.push_back(std::move(block));
    }
    more.notify_one();
    block = {};
  };
  for_each_log_file(folder, [&](fs::path::string_type&& name, std::string&& lower) {
    if (block.empty()) block.reserve(kBlock);
    block.push_back({std::move(name), std::move(lower), {}, {}});
    if (block.size() < kBlock) return;
    publish();
    if (!helper.joinable() && parse_threads() > 1) {
      try {
        helper = std::thread(query_all);
      } catch (const std::system_error&) {
        // No second thread to be had: this one queries them all.
      }
    }
  });
  if (!block.empty()) publish();
  end_listing();
  query_all();
  if (helper.joinable()) helper.join();

  struct Key {
    double modified;
    FolderEntry* entry;
  };
  std::vector<Key> keys;
  for (std::vector<FolderEntry>& listed : blocks)
    for (FolderEntry& entry : listed) keys.push_back({entry.status.modified, &entry});
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.modified != b.modified) return a.modified < b.modified;
    return a.entry->lower_name < b.entry->lower_name;
  });
  std::vector<FolderEntry> entries;
  entries.reserve(keys.size());
  for (const Key& key : keys) entries.push_back(std::move(*key.entry));
  return entries;
}

bool same_file_state(const FileStatus& a, const FileStatus& b) {
  return a.kind == FileStatus::Kind::regular && b.kind == FileStatus::Kind::regular &&
         a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified_ns == b.modified_ns && a.changed_ns == b.changed_ns;
}

// Reads and parses one entry into `result`: its records, or the note why not.
// True when the file was read.
bool parse_entry_into(ParseResult& result, FolderEntry& entry, unsigned threads,
                      OutageSink* sink = nullptr) {
  using Kind = FileStatus::Kind;
  if (entry.status.kind == Kind::directory) {
    _warning(result, entry.path, std::string(LOG_ENTRY_IS_FOLDER_MESSAGE), std::nullopt, {},
             Severity::error);
    return false;
  }
  // A FIFO or device would block a plain read until someone writes to it.
  if (entry.status.kind == Kind::other) {
    _warning(result, entry.path, std::string(LOG_ENTRY_NOT_REGULAR_MESSAGE), std::nullopt, {},
             Severity::error);
    return false;
  }
  if (const auto& hook = before_read_hook()) hook(entry.path);
  if (entry.status.kind == Kind::regular && entry.status.size >= 3 * kRunBytes && threads > 1) {
    const std::size_t files_at = result.files_read.size();
    result.files_read.push_back(entry.path);
    if (parse_file_in_runs(result, entry.path, entry.status.size, kRunBytes, threads, sink))
      return true;
    result.files_read.resize(files_at);
  }
  // Each thread reads file after file into the same buffer.
  thread_local std::string buffer;
  std::string_view bytes;
  try {
    bytes = read_file_without_blocking(entry.path, entry.status.size, buffer);
  } catch (const Error& error) {
    if (error.kind() == ErrorKind::not_a_regular_file) {
      // Became a FIFO or device after the listing: still never waited on.
      _warning(result, entry.path, std::string(LOG_ENTRY_NOT_REGULAR_MESSAGE), std::nullopt, {},
               Severity::error);
      return false;
    }
    std::error_code status_ec;
    // Not found is a vanished file; any other failure (a folder that became
    // unreadable) is reported with its reason. The error code is set in both
    // cases, so only the type tells them apart.
    const bool vanished = fs::symlink_status(entry.path, status_ec).type() == fs::file_type::not_found;
    _warning(result, entry.path,
             vanished ? std::string(LOG_FILE_VANISHED_MESSAGE)
                      : std::string(LOG_FILE_UNREADABLE_MESSAGE) + ": " + error.what(),
             std::nullopt, {}, Severity::error);
    return false;
  }
  detail::TextParseOptions options;
  options.threads = threads;
  parse_bytes_into(result, entry.path, bytes, options);
  // The entry's path is not needed after this: moved, not copied.
  result.files_read.push_back(std::move(entry.path));
  return true;
}

// How far the four lists of a result reach.
struct Counts {
  std::size_t sessions = 0, outages = 0, warnings = 0, files = 0;
};

Counts counts_of(const ParseResult& result) {
  return {result.sessions.size(), result.outages.size(), result.warnings.size(),
          result.files_read.size()};
}

// Asks the system for the pages that a list will fill, a megabyte at a time,
// in one call each: a page fault for every 4 KB as the list grows costs about
// twice as much. Only within the room already reserved; a no-op elsewhere.
class PagesAhead {
 public:
  void before_growing(std::vector<Outage>& list, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t kPage = 4096, kAhead = 1 << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(list.data());
    if (list.data() != data_) data_ = list.data(), reach_ = begin;
    const std::uintptr_t want = begin + size * sizeof(Outage);
    if (want <= reach_) return;
    const std::uintptr_t from = (reach_ + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = begin + list.capacity() * sizeof(Outage);
    const std::uintptr_t to = std::min(last, want + kAhead) & ~(kPage - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    reach_ = std::max(to, want);
#else
    (void)list;
    (void)size;
#endif
  }

 private:
  const Outage* data_ = nullptr;
  std::uintptr_t reach_ = 0;
};

// Moves (or, with `move` false, copies) the records of `from` between two
// of its counts to the end of `into`; the outages only `with_outages`.
void append_slice(ParseResult& into, ParseResult& from, const Counts& begin, const Counts& end,
                  bool move, bool with_outages = true) {
  const auto add = [move]<typename T>(std::vector<T>& to, std::vector<T>& list, std::size_t first,
                                      std::size_t last) {
    const auto b = list.begin() + static_cast<std::ptrdiff_t>(first);
    const auto e = list.begin() + static_cast<std::ptrdiff_t>(last);
    if (move)
      to.insert(to.end(), std::make_move_iterator(b), std::make_move_iterator(e));
    else
      to.insert(to.end(), b, e);
  };
  add(into.sessions, from.sessions, begin.sessions, end.sessions);
  if (with_outages) add(into.outages, from.outages, begin.outages, end.outages);
  add(into.warnings, from.warnings, begin.warnings, end.warnings);
  add(into.files_read, from.files_read, begin.files, end.files);
}

}  // namespace

struct ParseCache::Impl {
  struct Entry {
    FileStatus status;
    ParseResult parsed;
    bool listed = false;  // still in the folder at the last load
  };
  std::mutex mutex;
  fs::path folder;
  // By exact file name: two names that differ only in case are two files here.
  std::unordered_map<fs::path::string_type, Entry> files;
  std::size_t files_reread = 0;
};

ParseCache::ParseCache() : impl_(std::make_unique<Impl>()) {}
ParseCache::~ParseCache() = default;

std::size_t ParseCache::files_reread() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->files_reread;
}

ParseResult parse_log_folder(const fs::path& folder) {
  return parse_log_folder(folder, nullptr, nullptr);
}

ParseResult parse_log_folder(const fs::path& folder, ParseCache* cache) {
  return parse_log_folder(folder, cache, nullptr);
}

ParseResult parse_log_folder(const fs::path& folder, ParseCache* cache, OutageSink* sink) {
  std::unique_lock<std::mutex> cache_lock;
  ParseCache::Impl* kept = nullptr;
  if (cache != nullptr) {
    kept = cache->impl_.get();
    cache_lock = std::unique_lock(kept->mutex);
    if (kept->folder != folder) {
      kept->files.clear();
      kept->folder = folder;
    }
    kept->files_reread = 0;
  }
  ParseResult result;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    if (kept != nullptr) kept->files.clear();
    _warning(result, folder, "Logordner existiert nicht", std::nullopt, {}, Severity::error);
    return result;
  }
  const FolderPaths path_of(folder);
  const auto with_path = [&](FolderEntry& entry) -> FolderEntry& {
    if (entry.path.empty()) entry.path = path_of(entry.name);
    return entry;
  };
  std::vector<FolderEntry> entries = listed_by_time(folder);
  if (entries.empty()) {
    if (kept != nullptr) kept->files.clear();
    _warning(result, folder, "Keine LinkwachtMonitor-Protokolle gefunden", std::nullopt, {},
             Severity::error);
    return result;
  }
  // Room for every outage the files can hold (a line of at least 23 bytes
  // each), so the list never moves while it grows; untouched room costs no memory.
  std::uintmax_t total_bytes = 0;
  for (const FolderEntry& entry : entries)
    if (entry.status.kind == FileStatus::Kind::regular) total_bytes += entry.status.size;
  if (sink == nullptr) result.outages.reserve(static_cast<std::size_t>(total_bytes / 23));
  result.sessions.reserve(entries.size());
  result.files_read.reserve(entries.size());

  // Which files the cache already holds unchanged, decided before any work starts.
  std::vector<ParseCache::Impl::Entry*> hits(entries.size(), nullptr);
  if (kept != nullptr) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto found = kept->files.find(entries[i].name);
      if (found != kept->files.end() && same_file_state(found->second.status, entries[i].status))
        hits[i] = &found->second;
    }
  }
  const auto keep = [&](const FolderEntry& entry, ParseResult parsed) {
    ParseCache::Impl::Entry& slot = kept->files[entry.name];
    slot.status = entry.status;
    slot.parsed = std::move(parsed);
    slot.listed = true;
  };
  const auto take_from_cache = [&](std::size_t i) {
    ParseResult& parsed = hits[i]->parsed;
    if (sink != nullptr) sink->add(parsed.outages);
    append_slice(result, parsed, {}, counts_of(parsed), false, sink == nullptr);
    hits[i]->listed = true;
  };

  const unsigned threads = parse_threads();
  // Small files go to the cores whole, one file each; a large one is read
  // alone, its runs on all cores.
  const auto is_large = [](const FolderEntry& entry) {
    return entry.status.kind == FileStatus::Kind::regular && entry.status.size >= 3 * kRunBytes;
  };
  const auto parse_large = [&](std::size_t i) {
    const Counts before = counts_of(result);
    // Read in runs, the file's outages go to the sink as they come; the cache
    // needs them all first.
    const bool read = parse_entry_into(result, with_path(entries[i]), threads,
                                       kept == nullptr ? sink : nullptr);
    if (kept != nullptr) {
      ++kept->files_reread;
      if (read) {
        ParseResult part;
        append_slice(part, result, before, counts_of(result), false);
        keep(entries[i], std::move(part));
      }
    }
    // Those still here (read whole, or kept for the cache) leave the result
    // once the cache has its copy.
    if (sink != nullptr && result.outages.size() > before.outages) {
      sink->add(std::span<const Outage>(result.outages).subspan(before.outages));
      result.outages.resize(before.outages);
    }
  };
  std::vector<std::size_t> small;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (hits[i] == nullptr && !is_large(entries[i])) small.push_back(i);
  std::size_t done = 0;
  const auto others_before = [&](std::size_t end) {
    for (; done < end; ++done) hits[done] != nullptr ? take_from_cache(done) : parse_large(done);
  };
  // Small files go to the cores in batches of about 256 KB: one
  // hand-over per file would cost more in thread switches than its parse,
  // and at 64 KB the hand-overs still doubled the context switches and cost
  // a tenth of the run. A batch's files are parsed into one result, whose
  // lists grow a few times per batch instead of per file.
  struct Batch {
    ParseResult parsed;
    std::vector<Counts> ends;  // where each file's records end
    std::vector<bool> read;
  };
  std::vector<std::size_t> batch_ends;
  std::uint64_t batch_bytes = 0;
  for (std::size_t k = 0; k < small.size(); ++k) {
    batch_bytes += entries[small[k]].status.size;
    if (batch_bytes >= kRunBytes / 4 || k + 1 == small.size()) {
      batch_ends.push_back(k + 1);
      batch_bytes = 0;
    }
  }
  const auto batch_begin = [&](std::size_t b) { return b == 0 ? 0 : batch_ends[b - 1]; };
  PagesAhead pages;
  run_in_order<Batch>(
      batch_ends.size(), threads,
      [&](std::size_t b) {
        Batch batch;
        const std::size_t files = batch_ends[b] - batch_begin(b);
        batch.ends.reserve(files);
        batch.read.reserve(files);
        batch.parsed.sessions.reserve(files);
        batch.parsed.files_read.reserve(files);
        for (std::size_t k = batch_begin(b); k < batch_ends[b]; ++k) {
          batch.read.push_back(parse_entry_into(batch.parsed, with_path(entries[small[k]]), 1));
          batch.ends.push_back(counts_of(batch.parsed));
        }
        return batch;
      },
      [&](std::size_t b, Batch&& batch) {
        Counts from;
        for (std::size_t k = batch_begin(b); k < batch_ends[b]; ++k) {
          const Counts& to = batch.ends[k - batch_begin(b)];
          const std::size_t i = small[k];
          others_before(i);
          done = i + 1;
          if (kept != nullptr) {
            ++kept->files_reread;
            if (batch.read[k - batch_begin(b)] && entries[i].status.kind == FileStatus::Kind::regular) {
              ParseResult part;
              append_slice(part, batch.parsed, from, to, false);
              keep(entries[i], std::move(part));
            }
          }
          if (sink != nullptr)
            sink->add(std::span<const Outage>(batch.parsed.outages)
                          .subspan(from.outages, to.outages - from.outages));
          else
            pages.before_growing(result.outages, result.outages.size() + (to.outages - from.outages));
          append_slice(result, batch.parsed, from, to, true, sink == nullptr);
          from = to;
        }
      },
      2);
  others_before(entries.size());
  if (kept != nullptr) {
    for (auto it = kept->files.begin(); it != kept->files.end();)
      it = std::exchange(it->second.listed, false) ? std::next(it) : kept->files.erase(it);
  }
  return result;
}

}  // namespace linkwacht
