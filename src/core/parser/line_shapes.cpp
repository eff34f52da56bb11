// The compiled line patterns, and the readers of time stamps and durations.
// [SECTION] patterns  [SECTION] time stamps  [SECTION] durations and numbers
#include "core/parser/line_shapes.h"

#include <vector>

#include "core/parser.h"
#include "foundation/errors.h"

namespace linkwacht {

namespace detail {

// [SECTION] patterns

namespace {

// Turns the text of log stamps, durations and whole numbers into values, and keeps the compiled
// regular expressions the line shapes need. A stamp goes to a hand-written reader first; when that
// does not know the shape, its white space is normalised and a table of formats is tried in order.
// Both ways end in checked_datetime, which holds the calendar and range rules. Failure travels as
// nullopt up to parse_datetime and parse_duration, which turn it into an Error. The pattern tables
// are the shared state: built on first use, constant afterwards.
struct LinePatterns {
  Pattern datetime_prefix{DATETIME_PREFIX, false};
  Pattern outage_line{OUTAGE_LINE, true};
  Pattern duration_only{DURATION_ONLY, false};
  Pattern lan_ok{LAN_OK, true};
  Pattern lan_failed{LAN_FAILED, true};
  Pattern target{TARGET, true};
  Pattern setting{SETTING, true};
  Pattern summary_value{SUMMARY_VALUE, true};
};

// The local static is built on the first call, and the language guarantees a single construction
// even when several threads arrive together. The members therefore keep their addresses, and
// pattern() can hand out references to them.
const LinePatterns& patterns() {
  static const LinePatterns compiled;
  return compiled;
}

// The stamp formats as the time-stamp reader understands them: each directive
// admits exactly the digit forms and value ranges it names.
#define DAY "(3[01]|[12]\\d|0[1-9]|[1-9])"
// The two-digit forms stand first so that "12" is taken whole and not as "1" with a "2" left over.
// Each of these macros holds exactly one capturing group; a second one would shift the group
// numbers read_stamp_format relies on.
#define MONTH "(1[0-2]|0[1-9]|[1-9])"
#define HOUR24 "(2[0-3]|[0-1]\\d|\\d)"
#define HOUR12 "(1[0-2]|0[1-9]|[1-9])"
#define MINUTE "([0-5]\\d|\\d)"
// Admits 60 and 61, but checked_datetime stops at 59, so "10:00:60" matches here and still yields
// no time.
#define SECOND "(6[0-1]|[0-5]\\d|\\d)"
#define WS LINKWACHT_WS

enum class Field { day, month, year4, year2, hour24, hour12, minute, second, meridiem };

// `fields` names the capture groups from left to right: fields[0] is group 1, since group 0 is the
// whole match. Pattern and list must change together.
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

#undef DAY
#undef MONTH
#undef HOUR24
#undef HOUR12
#undef MINUTE
#undef SECOND
#undef WS

}  // namespace

const Pattern& pattern(Shape shape) {
  const LinePatterns& p = patterns();
  // summary_value leaves the switch so that the function ends in a return on every path. With no
  // default label, a compiler can warn when a new Shape has no case.
  switch (shape) {
    case Shape::datetime_prefix: return p.datetime_prefix;
    case Shape::outage_line: return p.outage_line;
    case Shape::duration_only: return p.duration_only;
    case Shape::lan_ok: return p.lan_ok;
    case Shape::lan_failed: return p.lan_failed;
    case Shape::target: return p.target;
    case Shape::setting: return p.setting;
    case Shape::summary_value: break;
  }
  return p.summary_value;
}

// [SECTION] time stamps

namespace {

bool is_leap(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table unchecked. checked_datetime tests the month
// earlier in the same condition, and short-circuiting keeps a bad one from getting here.
unsigned days_in_month(long year, long month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// The common "dd.mm.yyyy hh:mm:ss" in plain ASCII, read without a regex. For
// this exact shape the first format decides alone, so the result is the same.
// Outer nullopt: not this shape; inner: this shape, but no such time.
std::optional<std::optional<DateTime>> fast_dotted_stamp(std::string_view s) {
  std::size_t pos = 0;
  // Takes at most max_digits and gives -1 when there are fewer than min_digits, so 0 stays a valid
  // reading. In "123.01.2024" it stops after 12, and the test for the dot then fails on the 3.
  const auto number = [&](std::size_t min_digits, std::size_t max_digits) -> long {
    long value = 0;
    std::size_t count = 0;
    while (pos < s.size() && count < max_digits && s[pos] >= '0' && s[pos] <= '9') {
      value = value * 10 + (s[pos] - '0');
      ++pos, ++count;
    }
    return count >= min_digits ? value : -1;
  };
  // Moves on even when the character differs; that does no harm because each caller returns at
  // once on a mismatch.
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
  // An impossible date such as "30.02.2024 10:00:00" gives a filled outer optional with an empty
  // inner one.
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
    // The blank is written only when a further character follows, so a run of any length becomes
    // one blank.
    if (in_space) out += ' ';
    in_space = false;
    out.append(trimmed.substr(begin, pos - begin));
  }
  return out;
}

std::optional<DateTime> read_stamp_format(const StampFormat& format, std::string_view text,
                                          MatchData& data) {
  Groups groups;
  // The match must cover the whole text. "03/04/2024 13:11:12 PM" fits the 24-hour slash format
  // except for " PM", and this length test refuses it.
  if (!format.pattern.match(text, data, &groups) || groups[0].size() != text.size()) return std::nullopt;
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
      // 69 to 99 become 1969 to 1999, and 0 to 68 become 2000 to 2068.
      case Field::year2: year = *value + (*value >= 69 ? 1900 : 2000); break;
      case Field::hour24: hour = *value; break;
      case Field::hour12: hour = *value, hour12 = true; break;
      case Field::minute: minute = *value; break;
      case Field::second: second = *value; break;
      case Field::meridiem: break;
    }
  }
  // The remainder turns 12 into 0 before the afternoon is added: 12 AM gives 0, 12 PM gives 12, 3
  // PM gives 15.
  if (hour12) hour = hour % 12 + (pm ? 12 : 0);
  return checked_datetime(year, month, day, hour, minute, second);
}

}  // namespace

std::optional<DateTime> checked_datetime(long year, long month, long day, long hour, long minute,
                                         long second) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > static_cast<long>(days_in_month(year, month)) || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  // The narrowing casts lose nothing, because every value has passed its range test above.
  return make_datetime(static_cast<int>(year), static_cast<unsigned>(month),
                       static_cast<unsigned>(day), static_cast<int>(hour),
                       static_cast<int>(minute), static_cast<int>(second));
}

std::optional<DateTime> read_stamp(std::string_view value, MatchData& data) {
  // An empty inner result is returned as it is: the shape was recognised, so the formats are not
  // tried.
  if (auto fast = fast_dotted_stamp(value)) return *fast;
  const std::string text = normalise_stamp(value);
  for (const StampFormat& format : stamp_formats())
    if (auto result = read_stamp_format(format, text, data)) return result;
  return std::nullopt;
}

// [SECTION] durations and numbers

std::optional<std::int64_t> read_duration(std::string_view value) {
  const std::string_view text = trim_unicode(value);
  std::array<std::string_view, 3> parts;
  std::size_t count = 0, begin = 0;
  // Runs one step past the last character so that the end closes the last part as a colon would;
  // the end is tested first, before text[i] is read.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ':') {
      // Refuses a fourth part, as in "1:2:3:4", before it would be written beyond the array.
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
    // The limit on each part also keeps the sum below from overflowing: even 100'000'000'000 hours
    // are only 3.6e14 seconds.
    const auto number = parse_digits(part, kMaxDurationSeconds);
    if (!number) return std::nullopt;
    numbers[i] = negative ? -*number : *number;
  }
  // Each part keeps its own sign, and minutes and seconds may exceed 59: "-1:30:00" gives -3600 +
  // 1800 = -1800, and "0:90:00" gives 5400.
  const std::int64_t total = numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
  // Parts within the limit can still add up beyond it: 27'777'778 hours are 100'000'000'800
  // seconds.
  if (total > kMaxDurationSeconds || total < -kMaxDurationSeconds) return std::nullopt;
  return total;
}

std::optional<std::int64_t> read_whole_number(std::string_view text) {
  return parse_digits(trim_unicode(text), kMaxDurationSeconds);
}

}  // namespace detail

// Makes new room for the groups on each call; a caller with many stamps can keep one MatchData and
// use read_stamp, which reports failure without throwing.
DateTime parse_datetime(std::string_view value) {
  detail::MatchData data;
  if (auto stamp = detail::read_stamp(value, data)) return *stamp;
  throw Error(ErrorKind::value_error, "Unbekanntes Datumsformat: " + std::string(value));
}

// Negative durations pass through; only text that read_duration refuses raises the error, which
// quotes the value untrimmed.
std::int64_t parse_duration(std::string_view value) {
  if (auto seconds = detail::read_duration(value)) return *seconds;
  throw Error(ErrorKind::value_error, "Ungültige Dauer: " + std::string(value));
}

}  // namespace linkwacht
