// [SECTION] patterns  [SECTION] time stamps and durations  [SECTION] lines
// [SECTION] one file  [SECTION] one folder
#include "parser.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "errors.h"
#include "file_io.h"
#include "pattern.h"
#include "text.h"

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
    throw Error("ValueError", "Unbekanntes Datumsformat: " + std::string(value));
  }
  const std::string text = normalise_stamp(value);
  for (const StampFormat& format : stamp_formats())
    if (auto result = read_stamp_format(format, text)) return *result;
  throw Error("ValueError", "Unbekanntes Datumsformat: " + std::string(value));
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
  throw Error("ValueError", "Ungültige Dauer: " + std::string(value));
}

// [SECTION] lines

void _warning(ParseResult& result, const fs::path& path, std::string message,
              std::optional<std::int64_t> line_number, std::string raw_line, Severity severity) {
  result.warnings.push_back(
      {path, std::move(message), line_number, std::move(raw_line), severity});
}

namespace {

// Calls `visit(line, number)` for every line; breaks are CR LF, LF, CR, VT,
// FF, FS, GS, RS, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  std::int64_t number = 0;
  std::size_t begin = 0, pos = 0;
  const std::size_t size = text.size();
  while (pos < size) {
    const auto c = static_cast<unsigned char>(text[pos]);
    std::size_t break_length = 0;
    if (c == '\n' || c == 0x0B || c == 0x0C || (c >= 0x1C && c <= 0x1E)) {
      break_length = 1;
    } else if (c == '\r') {
      break_length = pos + 1 < size && text[pos + 1] == '\n' ? 2 : 1;
    } else if (c == 0xC2 && pos + 1 < size && static_cast<unsigned char>(text[pos + 1]) == 0x85) {
      break_length = 2;
    } else if (c == 0xE2 && pos + 2 < size && static_cast<unsigned char>(text[pos + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[pos + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[pos + 2]) == 0xA9)) {
      break_length = 3;
    }
    if (break_length == 0) {
      ++pos;
      continue;
    }
    visit(text.substr(begin, pos - begin), ++number);
    pos += break_length;
    begin = pos;
  }
  if (begin < size) visit(text.substr(begin), ++number);
}

std::string_view trim_line(std::string_view line) {
  // Plain ASCII ends are the rule; only look deeper when a byte is not.
  std::size_t begin = 0, end = line.size();
  while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
  while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  const auto plain = [](unsigned char c) { return c > 0x20 && c < 0x80; };
  if (begin < end && plain(static_cast<unsigned char>(line[begin])) &&
      plain(static_cast<unsigned char>(line[end - 1])))
    return line.substr(begin, end - begin);
  return trim_unicode(line);
}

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

// The state of one file while its lines are read.
class FileParser {
 public:
  FileParser(ParseResult& result, const fs::path& path)
      : result_(result), path_(path), shared_path_(path) {
    MonitoringSession session;
    session.source_file = path;
    result_.sessions.push_back(std::move(session));
    session_index_ = result_.sessions.size() - 1;
  }

  void line(std::string_view raw, std::int64_t number) {
    const std::string_view line = trim_line(raw);
    if (line.empty()) return;
    const LinePatterns& p = patterns();
    if (line.ends_with("Log Start")) return stamp_line(raw, line, number, true);
    if (line.ends_with("Log End")) return stamp_line(raw, line, number, false);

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
    if ((other || is_ascii_letter_in(first, "wtl")) && p.setting.match(line, &g)) {
      return setting(g[1], g[2]);
    }
    if ((other || is_ascii_letter_in(first, "mf")) && p.summary_value.match(line, &g)) {
      return summary(raw, g[1], g[2], number);
    }
    if (digit && p.outage_line.match(line, &g)) return outage_line(raw, g[1], g[2], number);
    if (digit && p.duration_only.match(line, &g)) return duration_only(raw, g[1], number);
    if (!pending_ || !may_hold_router_text(line)) return;
    if (p.lan_ok.search(line, &g)) {
      Outage& outage = result_.outages[*pending_];
      outage.cause = Cause::provider;
      outage.router_ip = std::string(g[1]);
      outage.router_latency_ms = parse_digits(g[2]);
      pending_.reset();
    } else if (p.lan_failed.search(line)) {
      result_.outages[*pending_].cause = Cause::lan;
      pending_.reset();
    }
  }

  void finish() {
    MonitoringSession& s = session();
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
  }

 private:
  MonitoringSession& session() { return result_.sessions[session_index_]; }

  void stamp_line(std::string_view raw, std::string_view line, std::int64_t number, bool start) {
    Groups g;
    if (!patterns().datetime_prefix.match(line, &g)) return;
    try {
      const DateTime stamp = parse_datetime(g[1]);
      if (start) {
        session().start = stamp;
      } else {
        session().end = stamp;
        session().is_complete = true;
      }
    } catch (const Error&) {
      _warning(result_, path_,
               start ? "Startzeit konnte nicht gelesen werden" : "Endzeit konnte nicht gelesen werden",
               number, std::string(raw));
    }
  }

  void setting(std::string_view name, std::string_view value) {
    const auto number = read_whole_number(value);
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
      _warning(result_, path_, "Zusammenfassungswert konnte nicht gelesen werden", number,
               std::string(raw));
    }
  }

  void outage_line(std::string_view raw, std::string_view stamp, std::string_view duration,
                   std::int64_t number) {
    std::optional<DateTime> start;
    try {
      start = parse_datetime(stamp);
    } catch (const Error&) {
    }
    const auto seconds = read_duration(duration);
    if (!start || !seconds) {
      _warning(result_, path_, "Ausfallzeile konnte nicht gelesen werden", number, std::string(raw));
      return;
    }
    add_outage(start, *seconds, {});
  }

  void duration_only(std::string_view raw, std::string_view duration, std::int64_t number) {
    const auto seconds = read_duration(duration);
    if (!seconds) {
      _warning(result_, path_, "Ausfallzeile konnte nicht gelesen werden", number, std::string(raw));
      return;
    }
    add_outage(std::nullopt, *seconds, "Startzeit fehlt im Originalprotokoll");
    _warning(result_, path_, "Ausfalldauer ohne Startzeit im Originalprotokoll", number,
             std::string(raw));
  }

  void add_outage(std::optional<DateTime> start, std::int64_t seconds, std::string note) {
    Outage outage;
    outage.start = start;
    outage.duration_seconds = seconds;
    outage.source_file = shared_path_;
    outage.session_start = session().start;
    outage.data_note = std::move(note);
    result_.outages.push_back(std::move(outage));
    pending_ = result_.outages.size() - 1;
    ++outages_read_;
  }

  ParseResult& result_;
  const fs::path& path_;
  SharedPath shared_path_;
  std::size_t session_index_ = 0;
  std::optional<std::size_t> pending_;
  std::int64_t outages_read_ = 0;
};

bool is_blank(std::string_view text) {
  for (char c : text)
    if (!(c == ' ' || (c >= '\t' && c <= '\r'))) return trim_unicode(text).empty();
  return true;
}

// [SECTION] one file

void parse_text_into(ParseResult& result, const fs::path& path, std::string_view text) {
  if (is_blank(text)) {
    _warning(result, path, "Leere Protokolldatei", std::nullopt, {}, Severity::info);
    return;
  }
  FileParser parser(result, path);
  for_each_line(text, [&](std::string_view line, std::int64_t number) { parser.line(line, number); });
  parser.finish();
}

}  // namespace

std::string read_text_file(const fs::path& path) { return decode_bytes(read_file_bytes(path)); }

ParseResult parse_log_file(const fs::path& path) {
  ParseResult result;
  result.files_read.push_back(path);
  parse_text_into(result, path, read_text_file(path));
  return result;
}

ParseResult parse_log_bytes(std::string bytes, const fs::path& path) {
  ParseResult result;
  result.files_read.push_back(path);
  parse_text_into(result, path, decode_bytes(std::move(bytes)));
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

// [SECTION] one folder

bool is_log_file_name(std::string_view name) {
  // Windows compares file names without regard to case; lower-casing every
  // code point lets e.g. the Kelvin sign count as a "k" there too.
  const std::string lower = unicode_lower(name);
  return lower.size() >= 17 && lower.starts_with("linkwacht log") && lower.ends_with(".txt");
}

std::vector<fs::path> list_log_files(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec))
    if (is_log_file_name(path_text(it->path().filename()))) files.push_back(it->path());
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

ParseResult parse_log_folder(const fs::path& folder) {
  ParseResult result;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    _warning(result, folder, "Logordner existiert nicht", std::nullopt, {}, Severity::error);
    return result;
  }
  struct Entry {
    fs::path path;
    double modified;
    std::string lower_name;
    bool is_folder;
  };
  std::vector<Entry> entries;
  // Room for every outage the files can hold (a line of at least 23 bytes
  // each), so the list never moves while it grows; untouched room costs no memory.
  std::uintmax_t total_bytes = 0;
  for (fs::path& path : list_log_files(folder)) {
    // One status query per entry serves its time, its size and its kind. An
    // entry that vanished or cannot be queried sorts first; reading tells why.
    const fs::directory_entry status(path, ec);
    const auto stamp = status.last_write_time(ec);
    const double modified = ec ? -1e300 : epoch_seconds(stamp);
    const bool is_folder = status.is_directory(ec);
    if (!is_folder) {
      const std::uintmax_t size = status.file_size(ec);
      if (!ec) total_bytes += size;
    }
    std::string lower = unicode_lower(path_text(path.filename()));
    entries.push_back({std::move(path), modified, std::move(lower), is_folder});
  }
  if (entries.empty()) {
    _warning(result, folder, "Keine LinkwachtMonitor-Protokolle gefunden", std::nullopt, {},
             Severity::error);
    return result;
  }
  result.outages.reserve(static_cast<std::size_t>(total_bytes / 23));
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.modified != b.modified) return a.modified < b.modified;
    return a.lower_name < b.lower_name;
  });
  for (const Entry& entry : entries) {
    if (entry.is_folder) {
      _warning(result, entry.path, std::string(LOG_ENTRY_IS_FOLDER_MESSAGE), std::nullopt, {},
               Severity::error);
      continue;
    }
    if (const auto& hook = before_read_hook()) hook(entry.path);
    std::string bytes;
    try {
      bytes = read_file_bytes(entry.path);
    } catch (const Error& error) {
      if (error.kind() == NOT_REGULAR_FILE_KIND) {
        // A FIFO, device or socket named like a log file: never waited on.
        _warning(result, entry.path, std::string(LOG_ENTRY_NOT_REGULAR_MESSAGE), std::nullopt, {},
                 Severity::error);
        continue;
      }
      std::error_code status_ec;
      // Not found is a vanished file; any other failure (a folder that became
      // unreadable) is reported with its reason. The error code is set in
      // both cases, so only the type tells them apart (fault injection, issue 13).
      const bool vanished =
          fs::symlink_status(entry.path, status_ec).type() == fs::file_type::not_found;
      _warning(result, entry.path,
               vanished ? std::string(LOG_FILE_VANISHED_MESSAGE)
                        : std::string(LOG_FILE_UNREADABLE_MESSAGE) + ": " + error.what(),
               std::nullopt, {}, Severity::error);
      continue;
    }
    result.files_read.push_back(entry.path);
    parse_text_into(result, entry.path, decode_bytes(std::move(bytes)));
  }
  return result;
}

}  // namespace linkwacht
