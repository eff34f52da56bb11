// [SECTION] JSON pieces: an object or array split into the raw texts of its members
// [SECTION] Reading the store
// [SECTION] Writing the store
// [SECTION] Loading with a damaged file set aside
// [SECTION] Text the user types and reads
#include "core/fault_reports.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/formatters.h"
#include "core/paths.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// ---- [SECTION] JSON pieces ------------------------------------------------
// Members this version does not know go back byte for byte: a number such as
// 0.10000000000000000555 or a deep structure would not survive a round trip
// through a JSON tree unchanged. So the file is split into raw member texts;
// nlohmann only checks the whole text and reads the values we understand.

struct Member {
  std::string key;  // decoded
  std::string raw;  // the value's text as in the file
};

// Moves i itself and may stop at the end of the text, so a caller checks i before it reads t[i].
void skip_space(std::string_view t, std::size_t& i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
}

// End of the string literal starting at t[i] == '"'.
std::size_t string_end(std::string_view t, std::size_t i) {
  for (++i; i < t.size(); ++i) {
    // Jumps over the escaped character: the quote in \" does not end the string, and in "a\\" the
    // second backslash does not hide the closing quote.
    if (t[i] == '\\')
      ++i;
    else if (t[i] == '"')
      return i + 1;
  }
  // Reached for an unclosed string, which masked_numbers can meet because it runs before the JSON
  // check. The size is returned rather than i, since a backslash as the last character pushes i
  // one past the end.
  return t.size();
}

// End of the value starting at t[i] (the text is valid JSON).
std::size_t value_end(std::string_view t, std::size_t i) {
  if (t[i] == '"') return string_end(t, i);
  if (t[i] == '{' || t[i] == '[') {
    // One counter serves both kinds of bracket, which is enough because valid JSON pairs them
    // correctly. For [1,{"a":2}] it goes 1, 2, 1, 0 and the end lies behind the last bracket.
    int depth = 0;
    for (; i < t.size(); ++i) {
      const char c = t[i];
      if (c == '"') {
        // Strings are jumped as a whole so that brackets inside them do not count. The 1 is taken
        // off because the loop's own ++i adds it again.
        i = string_end(t, i) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return t.size();
  }
  // A number, true, false or null has no closing mark, so it ends at the first separator, closing
  // bracket or white space.
  while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && t[i] != ' ' && t[i] != '\n' &&
         t[i] != '\r' && t[i] != '\t')
    ++i;
  return i;
}

// The end of the JSON number at t[i], or i when none starts there.
std::size_t number_end(std::string_view t, std::size_t i) {
  const auto digit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
  std::size_t k = i;
  if (k < t.size() && t[k] == '-') ++k;
  if (!digit(k)) return i;
  // A leading zero is the whole integer part. For 01 the end lies behind the 0, and masked_numbers
  // then refuses the digit that follows.
  if (t[k] == '0')
    ++k;
  else
    while (digit(k)) ++k;
  if (k < t.size() && t[k] == '.') {
    if (!digit(++k)) return i;
    while (digit(k)) ++k;
  }
  if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
    ++k;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    if (!digit(k)) return i;
    while (digit(k)) ++k;
  }
  return k;
}

// The text with every number outside a string replaced by 0, so that a
// number beyond a double (1e400) is still valid JSON to the checker; nullopt
// for a number that breaks the grammar (01, 1., -).
std::optional<std::string> masked_numbers(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    const char c = t[i];
    if (c == '"') {
      const std::size_t end = string_end(t, i);
      out.append(t.substr(i, end - i));
      i = end;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t end = number_end(t, i);
      if (end == i) return std::nullopt;
      // The character behind a number must not continue it. Without this test 1.2.3 would pass:
      // 1.2 becomes 0, the dot is copied, 3 becomes 0, and the checker sees the valid number 0.0.
      if (end < t.size() && ((t[end] >= '0' && t[end] <= '9') || t[end] == '.' || t[end] == 'e' || t[end] == 'E'))
        return std::nullopt;
      out += '0';
      i = end;
    } else {
      // Everything else is copied as it stands, so errors in brackets, commas or literals are
      // still there for Json::accept to find.
      out += c;
      ++i;
    }
  }
  return out;
}

// The members of a valid JSON object's text, in order.
std::vector<Member> split_object(std::string_view t) {
  std::vector<Member> members;
  std::size_t i = 0;
  skip_space(t, i);
  ++i;  // '{'
  for (;;) {
    skip_space(t, i);
    if (i >= t.size() || t[i] == '}') break;
    const std::size_t key_end = string_end(t, i);
    Member m;
    m.key = Json::parse(t.substr(i, key_end - i)).get<std::string>();
    i = key_end;
    skip_space(t, i);
    ++i;  // ':'
    skip_space(t, i);
    const std::size_t end = value_end(t, i);
    // value_end stops at the value's last character, so raw carries no white space around it.
    // Tests such as raw == "null" or starts_with('{') rely on that.
    m.raw = std::string(t.substr(i, end - i));
    members.push_back(std::move(m));
    i = end;
    skip_space(t, i);
    if (i < t.size() && t[i] == ',') ++i;
  }
  return members;
}

// The elements of a valid JSON array's text, in order.
std::vector<std::string> split_array(std::string_view t) {
  std::vector<std::string> elements;
  std::size_t i = 0;
  skip_space(t, i);
  ++i;  // '['
  for (;;) {
    skip_space(t, i);
    if (i >= t.size() || t[i] == ']') break;
    const std::size_t end = value_end(t, i);
    // Copies the element, so the result stays valid after the text it was cut from is gone.
    elements.emplace_back(t.substr(i, end - i));
    i = end;
    skip_space(t, i);
    if (i < t.size() && t[i] == ',') ++i;
  }
  return elements;
}

// Raw texts with more than one line shifted by `indent` on the lines after
// the first, so that a member's own layout stays readable; a string value
// never holds a raw line break, so this changes no value.
std::string indented(const std::string& raw, int indent) {
  if (raw.find('\n') == std::string::npos) return raw;
  std::string out;
  for (char c : raw) {
    out += c;
    if (c == '\n') out.append(static_cast<std::size_t>(indent), ' ');
  }
  return out;
}

// ---- [SECTION] Reading the store ----------------------------------------

constexpr std::string_view kFormat = "format";
// These names are part of the file format. If one is changed here, the member under the old name
// in existing files counts as unknown: it is carried along but no longer read.
constexpr std::string_view kFee = "monthly_fee_cents";
constexpr std::string_view kReports = "reports";
constexpr std::string_view kId = "id";
constexpr std::string_view kReceivedDate = "received_date";
constexpr std::string_view kReceivedTime = "received_time";
constexpr std::string_view kTicket = "ticket";
constexpr std::string_view kNote = "note";
constexpr std::string_view kFixedOn = "fixed_on";
constexpr int kFormatVersion = 1;

// The zero padding gives the ten characters parse_iso_date demands, for example 2026-03-01, for
// years from 0 to 9999.
std::string iso_date(const Date& d) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return buffer;
}

std::optional<Date> parse_iso_date(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  // The digits are checked before std::stoi runs, so it has no reason to throw. Dates that only
  // look right, such as 2026-02-30, are caught by ok() further down.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  const Date d{std::chrono::year{std::stoi(s.substr(0, 4))}, std::chrono::month{static_cast<unsigned>(std::stoi(s.substr(5, 2)))},
               std::chrono::day{static_cast<unsigned>(std::stoi(s.substr(8, 2)))}};
  if (!d.ok()) return std::nullopt;
  return d;
}

// A damaged file: the German reason.
struct Damage {
  // Only read_fault_reports passes this on, as the kind of the Error it throws. Loading and
  // fault_book_from_bytes use the reason alone, and saving throws os_error instead.
  ErrorKind kind;
  std::string reason;
};

// The entry as a report; nullopt when it is none this version can read.
std::optional<FaultReport> report_from(const std::string& raw) {
  // The elements of the list come without leading white space, so the first character tells an
  // object from a number, a string or a nested list. split_object needs this guarantee.
  if (!raw.starts_with('{')) return std::nullopt;
  // Only the known members are decoded, each a flat value: whatever else an
  // entry holds stays text, however deep.
  std::vector<Member> members = split_object(raw);
  // The pointer leads into members, so that vector must not change while the result is in use.
  const auto value_of = [&](std::string_view key) -> const std::string* {
    const std::string* found = nullptr;  // the last of repeated keys, as a JSON reader takes it
    for (const Member& m : members)
      if (m.key == key) found = &m.raw;
    return found;
  };
  // Absent or null: nullopt in `into`, true; a string: its text; else false.
  const auto text_of = [&](std::string_view key, std::optional<std::string>& into) {
    const std::string* value = value_of(key);
    if (value == nullptr || *value == "null") return true;
    if (!value->starts_with('"')) return false;
    into = Json::parse(*value).get<std::string>();
    return true;
  };
  FaultReport report;
  std::optional<std::string> id, ticket, note, day, time, fixed;
  // One known member of the wrong type, such as a number as ticket, makes the whole entry
  // unreadable, and it is then kept as raw text. The date alone is required; !day stands last
  // because text_of has to fill day first.
  if (!text_of(kId, id) || !text_of(kTicket, ticket) || !text_of(kNote, note) || !text_of(kReceivedDate, day) ||
      !text_of(kReceivedTime, time) || !text_of(kFixedOn, fixed) || !day)
    return std::nullopt;
  report.id = id.value_or("");
  report.ticket = ticket.value_or("");
  report.note = note.value_or("");
  const std::optional<Date> received = parse_iso_date(*day);
  if (!received) return std::nullopt;
  report.received_day = *received;
  if (time) {
    // The parser for typed input is used here too, so the file may also hold "9:05". The next save
    // writes it as "09:05", through minute_text.
    const Parsed<int> minute = parse_report_time(*time);
    if (!minute) return std::nullopt;
    report.received_minute = minute.value;
  }
  if (fixed) {
    const std::optional<Date> on = parse_iso_date(*fixed);
    if (!on) return std::nullopt;
    report.fixed_on = on;
  }
  // report_text later takes the unknown members and the order of members from this text, so it
  // must be the entry's complete object.
  report.source_json = raw;
  return report;
}

// The book of a file's bytes, or why they are damaged. `unread` counts the
// entries kept without being read.
std::variant<FaultReportBook, Damage> book_from(std::string_view bytes, std::size_t& unread) {
  unread = 0;
  if (!is_valid_utf8(bytes)) return Damage{ErrorKind::unicode_decode, "kein gültiger UTF-8-Text"};
  // The byte order mark would stand where the opening brace is expected. source_json is filled
  // after this step, so a save writes the file without the mark.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::optional<std::string> masked = masked_numbers(bytes);
  // Only the masked copy goes to the checker. Masking leaves the structure alone, so a pass also
  // permits splitting the original bytes, from which the values are taken with their full digits.
  if (!masked || !Json::accept(*masked)) return Damage{ErrorKind::json_decode, "kein gültiges JSON"};
  // No tree of the whole: a member nested deep would cost a deep recursion.
  std::size_t first = 0;
  skip_space(bytes, first);
  // Valid JSON may also be a list or a single value, and split_object steps over the first
  // character without looking at it.
  if (first >= bytes.size() || bytes[first] != '{') return Damage{ErrorKind::json_decode, "kein JSON-Objekt"};
  FaultReportBook book;
  book.source_json = std::string(bytes);
  const std::vector<Member> members = split_object(bytes);
  // The fee from its own text: a whole number of cents, at least 0.
  for (const Member& m : members) {
    if (m.key != kFee || m.raw == "null") continue;
    const std::string& raw = m.raw;
    // At most 18 digits keeps the value below the limit of 64 bits, so std::stoll cannot overflow.
    // A fee such as 39.99 or -5 makes the whole file count as damaged, not just the fee.
    if (raw.empty() || raw.size() > 18 || raw.find_first_not_of("0123456789") != std::string::npos)
      return Damage{ErrorKind::json_decode, "das Monatsentgelt ist keine ganze Zahl von Cent ab 0"};
    book.monthly_fee_cents = std::stoll(raw);
  }
  for (const Member& m : members) {
    if (m.key != kReports) continue;
    if (!m.raw.starts_with('[')) return Damage{ErrorKind::json_decode, "„reports“ ist keine Liste"};
    for (std::string& raw : split_array(m.raw)) {
      std::optional<FaultReport> report = report_from(raw);
      // find returns the first match, so a second report with the same id could not be reached by
      // it. With two entries "m3" the first becomes a report and the second goes to other_entries.
      // Entries without an id are exempt, since several may lack one and get theirs below.
      if (report && book.find(report->id) && !report->id.empty()) report.reset();  // a second entry with the same id
      if (report)
        book.reports.push_back(std::move(*report));
      else
        book.other_entries.push_back(std::move(raw)), ++unread;
    }
    break;
  }
  // Ids are given out only after the whole list is read. If an entry without id stands before
  // "m1", it gets "m2" here; numbered while reading, it would take "m1" and the real one would be
  // turned away as a duplicate. Each id given counts for the next call, so a second such entry
  // gets "m3".
  for (FaultReport& r : book.reports)
    if (r.id.empty()) r.id = new_fault_report_id(book);
  return book;
}

std::string unread_message(std::size_t unread, const fs::path& path) {
  // The empty text for 0 is what leaves FaultReportLoad::message empty after a complete load.
  if (unread == 0) return {};
  return count_text(static_cast<std::int64_t>(unread), "Eintrag", "Einträge") + " in " + path_text(path) +
         (unread == 1 ? " ist keine Störungsmeldung, die dieses Programm lesen kann; er bleibt unverändert erhalten."
                      : " sind keine Störungsmeldungen, die dieses Programm lesen kann; sie bleiben unverändert "
                        "erhalten.");
}

// ---- [SECTION] Writing the store ------------------------------------------

std::string json_text(std::string_view s) { return Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::strict); }

// An object's text: the source's members in their order with the known ones
// replaced (a known one set to nullopt is left out), then the known ones the
// source lacked.
std::string object_text(const std::string& source, const std::vector<std::pair<std::string_view, std::optional<std::string>>>& known,
                        int indent) {
  std::vector<Member> members;
  // An empty source means a new report or file. Then the known members are written in the order in
  // which the caller lists them.
  if (!source.empty()) members = split_object(source);
  std::vector<std::pair<std::string, std::string>> out;
  // Runs parallel to known: an entry is set once the source's member was met, so that the second
  // loop adds only those the source lacked.
  std::vector<bool> written(known.size(), false);
  for (const Member& m : members) {
    const auto k = std::find_if(known.begin(), known.end(), [&](const auto& p) { return p.first == m.key; });
    if (k == known.end()) {
      // An indent of 0 adds nothing after line breaks, so the value goes back exactly as read.
      // With a larger one the inner lines would move further right with each load and save.
      out.emplace_back(m.key, indented(m.raw, 0));
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(k - known.begin());
    if (written[at]) continue;  // a repeated key: the value we read was the last, written once
    written[at] = true;
    if (k->second) out.emplace_back(m.key, *k->second);
  }
  for (std::size_t i = 0; i < known.size(); ++i)
    if (!written[i] && known[i].second) out.emplace_back(std::string(known[i].first), *known[i].second);
  if (out.empty()) return "{}";
  // Members stand two blanks deeper than the closing brace. The opening brace gets no blanks here
  // because the caller places it: behind the four blanks of a list item, or at the start of the
  // file.
  const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
  std::string text = "{\n";
  for (std::size_t i = 0; i < out.size(); ++i) {
    // split_object decoded the keys, so quotes and backslashes in them must be encoded again. The
    // values are finished JSON text and go in as they are.
    text += pad + json_text(out[i].first) + ": " + out[i].second;
    text += i + 1 < out.size() ? ",\n" : "\n";
  }
  text += std::string(static_cast<std::size_t>(indent), ' ') + "}";
  return text;
}

std::string report_text(const FaultReport& r, int indent) {
  // An empty note is left out, while an empty ticket is written as ""; both read back as empty
  // text.
  const auto optional_text = [](const std::string& s) {
    return s.empty() ? std::optional<std::string>() : std::optional<std::string>(json_text(s));
  };
  // The list must name all known members, also those without a value. A cleared time passed as
  // nullopt removes the old member; if its key were missing from the list, object_text would take
  // the member for an unknown one and write the old time back.
  return object_text(r.source_json,
                     {{kId, json_text(r.id)},
                      {kReceivedDate, json_text(iso_date(r.received_day))},
                      {kReceivedTime, r.received_minute ? std::optional(json_text(minute_text(*r.received_minute)))
                                                        : std::nullopt},
                      {kTicket, json_text(r.ticket)},
                      {kNote, optional_text(r.note)},
                      {kFixedOn, r.fixed_on ? std::optional(json_text(iso_date(*r.fixed_on))) : std::nullopt}},
                     indent);
}

void create_folder(const fs::path& folder) {
  // A path that is a bare file name has an empty parent. There is nothing to create then, and
  // create_directories would report an error for an empty path.
  if (folder.empty()) return;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    throw Error(ErrorKind::os_error,
                "Ordner kann nicht angelegt werden: " + path_text(folder) + " (" + os_error_text(ec.value()) + ")");
}

// Ends without a full stop, because the callers add one or carry the sentence on.
std::string damaged_message(const fs::path& path, const std::string& reason) {
  return "Die Datei der Störungsmeldungen " + path_text(path) + " ist beschädigt (" + reason + ")";
}

// ---- [SECTION] Loading with a damaged file set aside -------------------

fs::path set_aside_path(const fs::path& path) {
  const auto now = std::chrono::floor<std::chrono::seconds>(current_time());
  // Rounding down to whole days gives the calendar date, and what is left over gives the time of
  // day.
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{now - day};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  const std::string stem = path.stem().string() + ".beschaedigt-" + stamp;
  fs::path candidate = path.parent_path() / (stem + ".json");
  std::error_code ec;
  // Takes the first free name: a second damaged file within the same second gets "-2" before the
  // extension, the next "-3". A name already in use must be avoided because a rename can replace
  // the file that stands there.
  for (int n = 2; fs::symlink_status(candidate, ec).type() != fs::file_type::not_found; ++n)
    candidate = path.parent_path() / (stem + "-" + std::to_string(n) + ".json");
  return candidate;
}

}  // namespace

// Both pointers may be null. unread is set in either case, but reason only for a damaged file, so
// after a success it still holds whatever the caller had in it.
std::optional<FaultReportBook> detail::fault_book_from_bytes(std::string_view bytes, std::string* reason,
                                                             std::size_t* unread) {
  std::size_t count = 0;
  auto result = book_from(bytes, count);
  if (unread != nullptr) *unread = count;
  if (auto* damage = std::get_if<Damage>(&result)) {
    if (reason != nullptr) *reason = damage->reason;
    return std::nullopt;
  }
  return std::move(std::get<FaultReportBook>(result));
}

// The pointer leads into reports and becomes invalid when that vector grows or an earlier element
// is erased. Fetch it again by id after such a change.
FaultReport* FaultReportBook::find(std::string_view id) {
  for (FaultReport& r : reports)
    if (r.id == id) return &r;
  return nullptr;
}

// The cast is sound because the other overload changes nothing itself, and the result is const
// again.
const FaultReport* FaultReportBook::find(std::string_view id) const {
  return const_cast<FaultReportBook*>(this)->find(id);
}

// Counts on from the highest number and fills no gaps: "m1" and "m3" give "m4", an empty book
// gives "m1". Ids of another shape, such as "x7" or "m3a", are passed over. If the report with the
// highest number is deleted, its id is given out again.
std::string new_fault_report_id(const FaultReportBook& book) {
  std::int64_t highest = 0;
  for (const FaultReport& r : book.reports)
    if (r.id.size() > 1 && r.id[0] == 'm' && r.id.size() < 18 &&
        std::all_of(r.id.begin() + 1, r.id.end(), [](char c) { return c >= '0' && c <= '9'; }))
      highest = std::max<std::int64_t>(highest, std::stoll(r.id.substr(1)));
  return "m" + std::to_string(highest + 1);
}

fs::path fault_reports_path() { return app_data_dir() / std::string(FAULT_REPORTS_FILE_NAME); }

FaultReportBook read_fault_reports(const fs::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone does not pass for a
  // missing file. That case and other errors of the query go on to read_file_bytes.
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return {};
  const std::string bytes = read_file_bytes(path);  // throws with the German reason
  // The count is not passed on, so callers get no word of unreadable entries; these are still in
  // other_entries.
  std::size_t unread = 0;
  auto result = book_from(bytes, unread);
  if (auto* damage = std::get_if<Damage>(&result)) throw Error(damage->kind, damaged_message(path, damage->reason) + ".");
  return std::move(std::get<FaultReportBook>(result));
}

FaultReportBook stored_fault_reports() {
  // The path is worked out inside the try as well, so an Error from finding the data folder also
  // ends in an empty book.
  try {
    return read_fault_reports(fault_reports_path());
  } catch (const Error&) {
    return {};
  }
}

FaultReportLoad load_fault_reports(const fs::path& path) {
  FaultReportLoad load;
  std::error_code ec;
  // The default result already fits a missing file: empty book, no message, can_save true. The
  // first save then creates the file.
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return load;
  std::string bytes;
  try {
    bytes = read_file_bytes(path);
  } catch (const Error& e) {
    load.can_save = false;
    load.message = "Die Störungsmeldungen können nicht gelesen werden: " + std::string(e.what()) +
                   ". Die Datei bleibt unverändert; Änderungen werden nicht gespeichert.";
    return load;
  }
  std::size_t unread = 0;
  auto result = book_from(bytes, unread);
  if (auto* book = std::get_if<FaultReportBook>(&result)) {
    load.book = std::move(*book);
    // Unreadable entries are no damage. Saving stays allowed because other_entries holds them and
    // writes them back.
    load.message = unread_message(unread, path);
    return load;
  }
  const Damage& damage = std::get<Damage>(result);
  const fs::path aside = set_aside_path(path);
  // Once the file is renamed, its old path is free, and the next save_fault_reports finds nothing
  // there to refuse. If renaming fails, the damaged file still holds the path, so can_save must
  // become false.
  fs::rename(path, aside, ec);
  if (ec) {
    load.can_save = false;
    load.message = damaged_message(path, damage.reason) + " und kann nicht beiseitegelegt werden (" +
                   os_error_text(ec.value()) + "). Sie bleibt unverändert; Änderungen werden nicht gespeichert.";
    return load;
  }
  load.set_aside = aside;
  load.message = damaged_message(path, damage.reason) + ". Sie wurde unverändert beiseitegelegt als " +
                 path_text(aside) + "; die Störungsmeldungen beginnen leer.";
  return load;
}

std::string fault_reports_text(const FaultReportBook& book) {
  std::string reports = "[]";
  if (!book.reports.empty() || !book.other_entries.empty()) {
    reports = "[\n";
    std::vector<std::string> items;
    for (const FaultReport& r : book.reports) items.push_back(report_text(r, 4));
    // Entries that were not read go behind all reports, so one that stood between two reports
    // moves to the end. Only its first line gets the four blanks below; its other lines keep their
    // layout.
    for (const std::string& raw : book.other_entries) items.push_back(raw);
    for (std::size_t i = 0; i < items.size(); ++i) reports += "    " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    reports += "  ]";
  }
  // In an existing file the members keep their place from source_json; a new one gets format, fee,
  // reports. A fee that is not set is passed as nullopt, which removes the old one from the file.
  return object_text(book.source_json,
                     {{kFormat, std::to_string(kFormatVersion)},
                      {kFee, book.monthly_fee_cents ? std::optional(std::to_string(*book.monthly_fee_cents)) : std::nullopt},
                      {kReports, reports}},
                     0) +
         "\n";
}

void save_fault_reports(const fs::path& path, const FaultReportBook& book) {
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
    std::string bytes;
    try {
      bytes = read_file_bytes(path);
    } catch (const Error& e) {
      throw Error(ErrorKind::os_error, "Die Störungsmeldungen werden nicht gespeichert: " + std::string(e.what()));
    }
    // The book read here is thrown away. It only decides whether the file in place may be
    // replaced.
    std::size_t unread = 0;
    auto result = book_from(bytes, unread);
    if (auto* damage = std::get_if<Damage>(&result))
      throw Error(ErrorKind::os_error, damaged_message(path, damage->reason) +
                                           " und wird nicht überschrieben; die Störungsmeldungen werden nicht gespeichert.");
  }
  // All reports are checked before the folder is created or the file touched, so a refusal leaves
  // the disk as it was. Without the check a minute of 1440 would be written as "24:00", which
  // report_from refuses on the next load.
  for (const FaultReport& r : book.reports)
    if (const std::string refusal = fault_report_refusal(r); !refusal.empty())
      throw Error(ErrorKind::value_error, refusal);
  create_folder(path.parent_path());
  // Line breaks inside JSON strings are escaped, so converting newlines touches the layout and not
  // the texts.
  write_file_atomically(path, to_platform_newlines(fault_reports_text(book)));
}

std::string fault_report_refusal(const FaultReport& report) {
  if (!report.received_day.ok()) return "Das Eingangsdatum der Meldung ist kein gültiger Tag.";
  if (report.received_minute && (*report.received_minute < 0 || *report.received_minute >= 24 * 60))
    return "Die Uhrzeit der Meldung ist keine Uhrzeit zwischen 00:00 und 23:59.";
  if (report.fixed_on && !report.fixed_on->ok()) return "„Behoben am“ ist kein gültiger Tag.";
  // The same day is allowed: a fault received and fixed on 01.03.2026 passes, one fixed on
  // 28.02.2026 does not.
  if (report.fixed_on && *report.fixed_on < report.received_day)
    return "„Behoben am“ liegt vor dem Eingang der Meldung.";
  return {};
}

// ---- [SECTION] Text the user types and reads -----------------------------

Parsed<std::int64_t> parse_euro_text(std::string_view input) {
  constexpr std::string_view kShape =
      "Das Monatsentgelt ist kein Eurobetrag: bitte wie 39,99 oder 39 eingeben, mit "
      "Dezimalkomma und höchstens zwei Nachkommastellen.";
  std::string_view text = trim_unicode(input);
  // The sign takes several bytes in UTF-8, so its length comes from size(). The second trim
  // removes the blank in "39,99 €".
  if (text.ends_with("€")) text = trim_unicode(text.substr(0, text.size() - std::string_view("€").size()));
  if (text.empty()) return {std::nullopt, "Bitte ein Monatsentgelt eingeben, zum Beispiel 39,99."};
  if (text.starts_with('-')) return {std::nullopt, "Das Monatsentgelt darf nicht negativ sein."};
  // The first comma splits the text. A second one, as in "1,2,3", lands in the decimals and fails
  // the digit test; without a comma, substr takes the whole text.
  const std::size_t comma = text.find(',');
  std::string_view whole = text.substr(0, comma), part = comma == std::string_view::npos ? "" : text.substr(comma + 1);
  if (comma != std::string_view::npos && part.empty()) return {std::nullopt, std::string(kShape)};
  // Checked before the length, so that "39,9x9" is refused for its shape and not for too many
  // decimals.
  if (part.find_first_not_of("0123456789") != std::string_view::npos) return {std::nullopt, std::string(kShape)};
  if (part.size() > 2)
    return {std::nullopt, "Das Monatsentgelt hat mehr als zwei Nachkommastellen; bitte auf den Cent genau eingeben."};
  // Dots group thousands, in groups of three.
  std::string digits;
  if (whole.find('.') != std::string_view::npos) {
    std::size_t at = 0, group = 0;
    // The <= gives a dot at the end one more round with an empty piece, which refuses "1.". For
    // "1.234" the pieces are 1 and 234; "1234.567" fails because its first group is longer than
    // three, "1.23" because a later one is shorter.
    while (at <= whole.size()) {
      const std::size_t dot = std::min(whole.find('.', at), whole.size());
      const std::string_view piece = whole.substr(at, dot - at);
      if (piece.empty() || (group > 0 && piece.size() != 3) || (group == 0 && piece.size() > 3))
        return {std::nullopt, std::string(kShape)};
      digits += piece;
      ++group;
      at = dot + 1;
    }
  } else {
    digits = std::string(whole);
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    return {std::nullopt, std::string(kShape)};
  // Leading zeros go before the length is tested, so "0000000039" is not too high. The size - 1
  // keeps the last digit: "000" becomes "0", not an empty text that std::stoll would throw on.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  if (digits.size() > 9) return {std::nullopt, "Das Monatsentgelt ist zu hoch; höchstens 999.999.999,99 €."};
  std::int64_t cents = std::stoll(digits) * 100;
  // A single decimal stands for tenths: "39,9" gives 3900 + 9 * 10 = 3990, while "39,09" gives
  // 3900 + 9 = 3909.
  if (!part.empty()) cents += std::stoll(std::string(part)) * (part.size() == 1 ? 10 : 1);
  return {cents, {}};
}

std::string euro_entry_text(std::int64_t cents) {
  const bool negative = cents < 0;
  // Negated as an unsigned number, because the lowest int64 value has no positive counterpart and
  // negating it as signed would overflow.
  const std::uint64_t v = negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  std::string whole = std::to_string(v / 100);
  // Works from the right, so earlier insertions do not shift later positions: 1234567 becomes
  // 1234.567 at 4, then 1.234.567 at 1. The test at > 0 keeps 123 from getting a dot in front.
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<std::size_t>(at), ".");
  char part[4];
  std::snprintf(part, sizeof part, "%02u", static_cast<unsigned>(v % 100));
  return (negative ? "-" : "") + whole + "," + part;
}

std::string euro_text(std::int64_t cents) { return euro_entry_text(cents) + " €"; }

Parsed<Date> parse_report_date(std::string_view input) {
  const std::string_view text = trim_unicode(input);
  if (text.empty()) return {std::nullopt, "Bitte das Datum im Format TT.MM.JJJJ eingeben."};
  const std::optional<Date> day = parse_day_text(text);
  if (!day) {
    // Chooses between two messages: 31.02.2026 has the right shape but is no calendar day, while
    // 1.2.26 has the wrong shape. The size is tested first, so the indexes stay inside the text.
    const bool shaped = text.size() == 10 && text[2] == '.' && text[5] == '.';
    return {std::nullopt, shaped ? "„" + std::string(text) + "“ ist kein Tag des Kalenders."
                                 : "„" + std::string(text) + "“ ist kein Datum im Format TT.MM.JJJJ."};
  }
  return {day, {}};
}

Parsed<int> parse_report_time(std::string_view input) {
  const std::string_view text = trim_unicode(input);
  const auto bad = [&] {
    return Parsed<int>{std::nullopt, "„" + std::string(text) + "“ ist keine Uhrzeit im Format HH:MM (00:00 bis 23:59)."};
  };
  const std::size_t colon = text.find(':');
  // Allows one or two digits for the hour but exactly two for the minutes: "9:05" passes and gives
  // 545, "9:5" does not.
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() - colon - 1 != 2) return bad();
  // Leaves out only the first colon, so a second one is refused like a letter. After this
  // std::stoi sees one or two digits and cannot throw.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != colon && (text[i] < '0' || text[i] > '9')) return bad();
  const int hours = std::stoi(std::string(text.substr(0, colon))), minutes = std::stoi(std::string(text.substr(colon + 1)));
  if (hours > 23 || minutes > 59) return bad();
  return {hours * 60 + minutes, {}};
}

Parsed<ReportInstant> parse_report_instant(std::string_view input) {
  const std::string_view text = trim_unicode(input);
  const std::size_t space = text.find(' ');
  // Without a blank, find gives npos and substr takes the whole text, so a date alone is enough.
  const Parsed<Date> day = parse_report_date(text.substr(0, space));
  if (!day) return {std::nullopt, day.error};
  ReportInstant instant{*day.value, std::nullopt};
  if (space != std::string_view::npos) {
    // Further blanks between date and time do no harm, as parse_report_time trims its input.
    const Parsed<int> minute = parse_report_time(text.substr(space + 1));
    if (!minute) return {std::nullopt, minute.error};
    instant.minute = minute.value;
  }
  return {instant, {}};
}

// Expects 0 to 1439 and does not check it: 845 gives 14:05.
std::string minute_text(int minute_of_day) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", minute_of_day / 60, minute_of_day % 60);
  return buffer;
}

std::string received_text(const FaultReport& report) {
  std::string text = date_text(report.received_day);
  if (report.received_minute) text += " " + minute_text(*report.received_minute);
  return text;
}

}  // namespace linkwacht
