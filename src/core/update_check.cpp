#include "core/update_check.h"

#include <nlohmann/json.hpp>

#include <unordered_map>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>

#include "core/app_info.h"
#include "core/formatters.h"
#include "core/identity.h"
#include "core/paths.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht {

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";


// A member as text the way the manifest and the state file mean it: a string
// unchanged, a number in decimal form; absent, null, false, zero and every
// other kind of value give the empty text.
std::string member_text(const UpdateState& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return {};
  const UpdateState& value = *it;
  if (value.is_string()) return value.get<std::string>();
  // Tested before is_number_integer, which is true for unsigned values as well; a number above the
  // signed 64-bit maximum would otherwise be converted wrongly.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    return number == 0 ? std::string() : std::to_string(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    return number == 0 ? std::string() : std::to_string(number);
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    return number == 0.0 ? std::string() : shortest_double(number);
  }
  // A number is nonzero when a digit from 1 to 9 stands before the exponent. "1.50" has one at
  // index 0 and no exponent, so it is kept; in "0.0e7" the 7 at index 4 follows the e at index 3,
  // so the result is empty.
  if (const auto raw = _raw_number_text(value)) {
    // A number no double or integer holds exactly: its own text; zero in any
    // spelling counts as zero.
    return raw->find_first_of("123456789") < raw->find_first_of("eE") ? *raw : std::string();
  }
  return {};
}

// Text of nothing but whitespace becomes empty here and so counts as a missing member.
std::string trimmed_member(const UpdateState& object, std::string_view key) {
  return std::string(trim_unicode(member_text(object, key)));
}

// The strict JSON number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view t) {
  std::size_t i = 0;
  // Moves `i` past a run of digits and returns its length; 0 means a required digit is missing.
  const auto digits = [&] {
    const std::size_t begin = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i - begin;
  };
  if (i < t.size() && t[i] == '-') ++i;
  // A leading zero stands alone: for "012" the scan stops at index 1, and the final length test
  // refuses the token.
  if (i < t.size() && t[i] == '0')
    ++i;
  else if (digits() == 0)
    return false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  // Every character must have been used, which refuses tokens such as "1-2".
  return i == t.size();
}

// Wider than the grammar on purpose: parse_json collects the longest run of these characters and
// is_json_number then judges it as a whole.
bool is_number_character(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Builds the tree as nlohmann's own DOM parser does (a repeated key replaces
// the value in its first place), but finds a key among an object's members
// through an index: nlohmann's ordered map searches all members for each new
// one, so a state with many members took quadratic time (1 MB 1.6 s, 4 MB 21 s).
class StateTreeBuilder {
 public:
  explicit StateTreeBuilder(UpdateState& result) : result_(result) {}

  bool null() { return add(UpdateState(nullptr)); }
  bool boolean(bool value) { return add(UpdateState(value)); }
  bool number_integer(UpdateState::number_integer_t value) { return add(UpdateState(value)); }
  bool number_unsigned(UpdateState::number_unsigned_t value) { return add(UpdateState(value)); }
  bool number_float(UpdateState::number_float_t value, const UpdateState::string_t&) {
    return add(UpdateState(value));
  }
  bool string(UpdateState::string_t& value) { return add(UpdateState(std::move(value))); }
  bool binary(UpdateState::binary_t& value) { return add(UpdateState(std::move(value))); }
  bool start_object(std::size_t) { return open(UpdateState::object()); }
  bool key(UpdateState::string_t& value) {
    open_.back().key = std::move(value);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(UpdateState::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    errored_ = true;
    return false;
  }
  bool is_errored() const { return errored_; }

 private:
  struct Open {
    UpdateState* value;
    std::string key;
    std::unordered_map<std::string, std::size_t> places;
  };

  UpdateState* place(UpdateState&& value) {
    if (open_.empty()) {
      result_ = std::move(value);
      return &result_;
    }
    Open& parent = open_.back();
    if (parent.value->is_array()) {
      auto& elements = parent.value->get_ref<UpdateState::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    auto& members = parent.value->get_ref<UpdateState::object_t&>();
    const auto [at, is_new] = parent.places.try_emplace(parent.key, members.size());
    if (!is_new) {
      UpdateState& member = (members.begin() + static_cast<std::ptrdiff_t>(at->second))->second;
      member = std::move(value);
      return &member;
    }
    members.emplace_back(std::move(parent.key), std::move(value));
    return &members.back().second;
  }
  bool add(UpdateState&& value) {
    place(std::move(value));
    return true;
  }
  bool open(UpdateState&& value) {
    UpdateState* placed = place(std::move(value));
    open_.push_back(Open{placed, {}, {}});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  UpdateState& result_;
  std::vector<Open> open_;
  bool errored_ = false;
};

// Builds the tree as nlohmann's own DOM parser does, but every number comes
// from its original text: a number whose standard form is that very text is an
// ordinary JSON number; any other (1e400, 1e+22 written as 10000000000000000000000,
// 1.50, -0) is kept as its text so that writing it back changes nothing.
class NumberTextSax {
 public:
  using Dom = StateTreeBuilder;
  using string_t = UpdateState::string_t;
  using binary_t = UpdateState::binary_t;

  NumberTextSax(UpdateState& result, const std::vector<std::string_view>& numbers)
      : dom_(result), numbers_(numbers) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  // The value passed in comes from the placeholder 0 in the masked text and is ignored; number()
  // supplies the real one.
  bool number_integer(UpdateState::number_integer_t) { return number(); }
  bool number_unsigned(UpdateState::number_unsigned_t) { return number(); }
  bool number_float(UpdateState::number_float_t, const string_t&) { return number(); }
  bool string(string_t& value) { return dom_.string(value); }
  bool binary(binary_t& value) { return dom_.binary(value); }
  bool start_object(std::size_t n) { return dom_.start_object(n); }
  bool key(string_t& value) { return dom_.key(value); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) {
    return dom_.parse_error(position, token, e);
  }
  bool is_errored() const { return dom_.is_errored(); }

 private:
  bool number() {
    // Each call uses up one recorded token. This works because parse_json records them in text
    // order, the order in which the parser reports its numbers.
    if (next_ >= numbers_.size()) return false;
    const std::string_view text = numbers_[next_++];
    const UpdateState value = UpdateState::parse(text, nullptr, false);
    // "12" dumps as "12" and stays an ordinary number; "1.50" dumps as "1.5" and differs; "1e400"
    // exceeds a double and is discarded. The last two are kept as text.
    if (!value.is_discarded() && value.is_number() && value.dump() == text) {
      if (value.is_number_unsigned()) return dom_.number_unsigned(value.get<std::uint64_t>());
      if (value.is_number_integer()) return dom_.number_integer(value.get<std::int64_t>());
      return dom_.number_float(value.get<double>(), string_t(text));
    }
    // JSON text has no binary type, so a binary value with this subtype can only be a number
    // stored here. _raw_number_text recognizes it by that mark.
    binary_t raw(std::vector<std::uint8_t>(text.begin(), text.end()), RAW_NUMBER_SUBTYPE);
    return dom_.binary(raw);
  }

  Dom dom_;
  const std::vector<std::string_view>& numbers_;
  std::size_t next_ = 0;
};

// Parses UTF-8 JSON text; nullopt for invalid JSON. nlohmann skips a leading
// byte order mark, which a strict reader does not accept, so it is refused here.
// Numbers keep their own text (NumberTextSax): each number outside a string is
// checked against the JSON grammar, recorded and handed to the parser as a 0.
std::optional<UpdateState> parse_json(std::string_view text) {
  if (text.starts_with(UTF8_BOM)) return std::nullopt;
  // The copy differs from the text only in its numbers: {"a":1.50,"b":[1e400]} becomes
  // {"a":0,"b":[0]} with "1.50" and "1e400" recorded. Everything else is still judged by
  // nlohmann's parser.
  std::string masked;
  masked.reserve(text.size());
  std::vector<std::string_view> numbers;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      masked += c;
      // The character after a backslash is copied with it, so an escaped quote does not end the
      // string.
      if (c == '\\' && i + 1 < text.size())
        masked += text[++i];
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
      masked += c;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = i;
      while (end < text.size() && is_number_character(text[end])) ++end;
      const std::string_view token = text.substr(i, end - i);
      if (!is_json_number(token)) return std::nullopt;
      numbers.push_back(token);
      masked += '0';
      // The loop's own ++i then lands on the first character after the number.
      i = end - 1;
    } else {
      masked += c;
    }
  }
  UpdateState value;
  NumberTextSax sax(value, numbers);
  if (!UpdateState::sax_parse(masked, &sax) || sax.is_errored()) return std::nullopt;
  return value;
}

// The state as nlohmann's dump(2) writes it, numbers kept as text as they are.
void write_value(std::string& out, const UpdateState& value, int indent) {
  constexpr auto replace = UpdateState::error_handler_t::replace;
  const auto scalar = [](const UpdateState& v) { return v.dump(-1, ' ', false, replace); };
  if (const auto raw = _raw_number_text(value)) {
    out += *raw;
  } else if (value.is_binary() && value.get_binary().has_subtype() &&
             value.get_binary().subtype() == RAW_JSON_SUBTYPE) {
    out.append(value.get_binary().begin(), value.get_binary().end());
  } else if (value.is_object() && !value.empty()) {
    out += "{\n";
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ",\n";
      first = false;
      out.append(static_cast<std::size_t>(indent + 2), ' ');
      out += scalar(UpdateState(key));
      out += ": ";
      write_value(out, member, indent + 2);
    }
    out += '\n';
    out.append(static_cast<std::size_t>(indent), ' ');
    out += '}';
  } else if (value.is_array() && !value.empty()) {
    out += "[\n";
    bool first = true;
    for (const UpdateState& element : value) {
      if (!first) out += ",\n";
      first = false;
      out.append(static_cast<std::size_t>(indent + 2), ' ');
      write_value(out, element, indent + 2);
    }
    out += '\n';
    out.append(static_cast<std::size_t>(indent), ' ');
    out += ']';
  } else {
    out += scalar(value);
  }
}

// Building and writing the tree recurse once per level of nesting, and the
// indented form of a deep value grows with the square of its depth: a
// top-level member nested deeper than this is kept as its own text instead
// (issue 30: such a state used to count as empty). No real state comes near it.
constexpr int MAX_STATE_NESTING = 1000;

// Deepest nesting of arrays and objects in JSON text, strings skipped.
int nesting_depth(std::string_view text) {
  // Works on the raw text, before anything is parsed. {"a":[1,{"b":"[["}]} gives 3, as brackets
  // inside strings do not count. Whether brackets match is left to the parser.
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Strictly newer: the running version itself does not count.
bool is_newer(std::string_view candidate) {
  return _compare_versions(candidate, APP_VERSION) == std::strong_ordering::greater;
}

std::string failure_kind(const std::exception& e) {
  if (const auto* error = dynamic_cast<const Error*>(&e)) return std::string(error->kind_name());
  return "Error";
}

// Steps of one version request; every failure leaves by an exception.
void request_manifest(UpdateState& state, const fs::path& folder, const UpdateOpener& opener,
                      const std::string& today_text, const std::optional<DateTime>& now,
                      const std::atomic<bool>* abort) {
  const std::string id = get_installation_id(folder);
  const HttpRequest request{_request_url(UPDATE_URL, id),
                            {{"User-Agent", "LinkwachtRidezivaza/" + std::string(APP_VERSION)}},
                            abort};
  const std::string body = opener ? opener(request, UPDATE_TIMEOUT) : http_get(request, UPDATE_TIMEOUT);
  if (!is_valid_utf8(body))
    throw Error(ErrorKind::unicode_decode, "Die Versionsinformation ist kein gültiger UTF-8-Text.");
  const std::optional<UpdateState> manifest = parse_json(body);
  if (!manifest) throw Error(ErrorKind::json_decode, "Die Versionsinformation ist kein gültiges JSON.");
  if (!manifest->is_object())
    throw Error(ErrorKind::value_error, "Die Versionsinformation ist kein JSON-Objekt.");

  const std::string version = trimmed_member(*manifest, "version");
  if (!version.empty()) {
    const std::string previous = member_text(state, "latest_version");
    state["latest_version"] = version;
    state["download_url"] = trimmed_member(*manifest, "download_url");
    if (is_newer(version)) {
      // The grace period starts when a newer version is first seen and again
      // for each different newer version.
      if (version != previous || member_text(state, "detected_at").empty())
        state["detected_at"] = today_text;
    } else {
      state.erase("detected_at");
    }
  }
  state["last_checked"] = today_text;
  state["last_success"] = iso_text(floor<seconds>(now ? *now : current_time()));
  state.erase("last_error");
}

// Returns -1 for anything but a hex digit, which percent_decode_plus uses as its test.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters a form-encoded query keeps as they are (ASCII only, whatever the locale).
bool form_safe(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-' || c == '~';
}

// Bytes are collected first and checked as UTF-8 only at the end, because one character may span
// several escapes: "%C3%A4" gives the two bytes of "ä". An incomplete escape such as "%4" stays as
// text.
std::string percent_decode_plus(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
               hex_digit(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  if (is_valid_utf8(bytes)) return bytes;
  // Undecodable bytes become U+FFFD, as a lenient URL reader does.
  std::string repaired;
  // next_code_point moves `pos` forward, so the loop header has no step of its own.
  for (std::size_t pos = 0; pos < bytes.size();) append_utf8(repaired, next_code_point(bytes, pos));
  return repaired;
}

std::string form_encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // char may be signed; shifting a negative value would give an index outside HEX. Byte 0xC3
    // gives 12 and 3, hence "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (form_safe(ch)) {
      out += ch;
    } else if (ch == ' ') {
      out += '+';
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0x0F];
    }
  }
  return out;
}

}  // namespace

// Keeps only the digits of each dot-separated part, without leading zeros: "v1.02-b" gives "1" and
// "2". The result always has at least one part; empty text gives a single "0".
std::vector<std::string> _version_tuple(std::string_view value) {
  const std::string_view text = trim_unicode(value);
  std::vector<std::string> parts;
  std::size_t begin = 0;
  while (true) {
    // Turns npos, when no dot is left, into the end of the text.
    const std::size_t end = std::min(text.find('.', begin), text.size());
    std::string digits;
    for (const char c : text.substr(begin, end - begin)) {
      if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
    }
    // A part without a nonzero digit counts as "0", so "1..2" reads as 1.0.2.
    parts.push_back(digits.empty() ? "0" : digits);
    if (end == text.size()) break;
    begin = end + 1;
  }
  return parts;
}

// Parts are compared as numbers: "1.10" is above "1.9" because "10" has more digits than "9".
// Comparing the digits as text is right only after the lengths are known to be equal.
std::strong_ordering _compare_versions(std::string_view left, std::string_view right) {
  const auto a = _version_tuple(left);
  const auto b = _version_tuple(right);
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Without leading zeros, a longer number is the larger one.
    if (a[i].size() != b[i].size()) return a[i].size() <=> b[i].size();
    if (const auto order = a[i] <=> b[i]; order != 0) return order;
  }
  // With equal common parts the longer version is the greater one, so "1.2.0" ranks above "1.2".
  return a.size() <=> b.size();
}

// The zero-padded form is the one _parse_iso_date accepts, and check_for_update compares it as
// text to recognize the same day.
std::string _iso_date(const Date& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::optional<Date> _parse_iso_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // With only digits at these places, std::stoi below cannot throw.
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  const auto number = [&](std::size_t pos, std::size_t length) {
    return std::stoi(std::string(text.substr(pos, length)));
  };
  const Date date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                  day{static_cast<unsigned>(number(8, 2))}};
  // ok() refuses days the calendar lacks, such as 2023-02-29; year 0 is refused as well.
  if (!date.ok() || date.year() < year{1}) return std::nullopt;
  return date;
}

// The reverse of NumberTextSax: gives back the original spelling of a number kept as text, and
// nullopt for every other value, ordinary numbers included.
std::optional<std::string> _raw_number_text(const UpdateState& value) {
  if (!value.is_binary() || !value.get_binary().has_subtype() ||
      value.get_binary().subtype() != RAW_NUMBER_SUBTYPE)
    return std::nullopt;
  const auto& bytes = value.get_binary();
  return std::string(bytes.begin(), bytes.end());
}

namespace {

std::size_t skip_blanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
    ++pos;
  return pos;
}

// The end of the JSON value from `pos` on: where, outside strings and at its
// own level, a ',' or the closing bracket of the enclosing object follows.
std::size_t value_end(std::string_view text, std::size_t pos) {
  std::size_t depth = 0;
  bool in_string = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (in_string) {
      if (c == '\\')
        ++pos;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return pos;
      --depth;
    } else if (c == ',' && depth == 0) {
      return pos;
    }
  }
  return pos;
}

// A state with a member nested too deep for the tree: the whole text is
// checked as JSON first (nlohmann's acceptor keeps its own stack), then the
// top-level object is taken apart member by member, each shallow member
// built as usual and each deep one kept as its text.
std::optional<UpdateState> parse_deep_state(std::string_view text) {
  if (text.starts_with(UTF8_BOM) || !UpdateState::accept(text)) return std::nullopt;
  std::size_t pos = skip_blanks(text, 0);
  if (pos >= text.size() || text[pos] != '{') return std::nullopt;  // valid, but no object
  UpdateState state = UpdateState::object();
  pos = skip_blanks(text, pos + 1);
  while (pos < text.size() && text[pos] != '}') {
    // The key: a JSON string up to its closing quotation mark.
    std::size_t close = pos + 1;
    while (close < text.size() && text[close] != '"') close += text[close] == '\\' ? 2 : 1;
    const UpdateState key = UpdateState::parse(text.substr(pos, close + 1 - pos));
    pos = skip_blanks(text, close + 1);
    pos = skip_blanks(text, pos + 1);  // the ':'
    const std::size_t end = value_end(text, pos);
    std::string_view value = text.substr(pos, end - pos);
    while (!value.empty() && skip_blanks(value, value.size() - 1) == value.size()) value.remove_suffix(1);
    if (nesting_depth(value) < MAX_STATE_NESTING) {
      std::optional<UpdateState> member = parse_json(value);
      if (!member) return std::nullopt;
      state[key.get<std::string>()] = std::move(*member);
    } else {
      state[key.get<std::string>()] = UpdateState::binary(
          std::vector<std::uint8_t>(value.begin(), value.end()), RAW_JSON_SUBTYPE);
    }
    pos = end < text.size() && text[end] == ',' ? skip_blanks(text, end + 1) : end;
  }
  return state;
}

}  // namespace

std::optional<UpdateState> _parse_state_text(std::string_view text) {
  if (nesting_depth(text) > MAX_STATE_NESTING) return parse_deep_state(text);
  return parse_json(text);
}

std::string _state_text(const UpdateState& state) {
  std::string text;
  write_value(text, state, 0);
  return text + "\n";
}

UpdateState _load_state(const fs::path& path, bool* read_whole) {
  if (read_whole != nullptr) *read_whole = true;
  std::string bytes;
  try {
    bytes = read_file_bytes(path);
  } catch (const Error&) {
    // Missing is empty; present but unreadable is a state we do not know.
    std::error_code ec;
    if (read_whole != nullptr && fs::symlink_status(path, ec).type() != fs::file_type::not_found)
      *read_whole = false;
    return UpdateState::object();
  }
  if (!is_valid_utf8(bytes))
    throw Error(ErrorKind::unicode_decode,
                "Die Datei des Aktualisierungsstands ist kein gültiger UTF-8-Text: " + path_text(path));
  std::optional<UpdateState> state = _parse_state_text(bytes);
  if (!state || !state->is_object()) return UpdateState::object();
  return std::move(*state);
}

void _save_state(const fs::path& path, const UpdateState& state) {
  const fs::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
      throw Error(ErrorKind::os_error, "Ordner kann nicht angelegt werden: " + path_text(folder) + " (" +
                                 os_error_text(ec.value()) + ")");
  }
  std::string text = _state_text(state);
  write_file_atomically(path, to_platform_newlines(text));
}

UpdateStatus _status_from_state(const UpdateState& state, const Date& today) {
  const auto optional_text = [](std::string text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
  };
  UpdateStatus status;
  status.current_version = std::string(APP_VERSION);
  status.latest_version = optional_text(trimmed_member(state, "latest_version"));
  status.download_url = optional_text(trimmed_member(state, "download_url"));
  const auto detected_it = state.find("detected_at");
  std::optional<Date> detected;
  if (detected_it != state.end() && detected_it->is_string())
    detected = _parse_iso_date(detected_it->get<std::string>());

  if (!status.latest_version || !is_newer(*status.latest_version)) {
    status.state = UpdateStatusKind::current;
    status.message = "Die installierte Version ist aktuell.";
    return status;
  }
  // A missing or unreadable date and a clock set back both start the period today.
  status.detected_at = detected ? *detected : today;
  const auto elapsed =
      std::max<long long>(0, (sys_days{today} - sys_days{*status.detected_at}).count());
  const auto remaining = std::max<long long>(0, UPDATE_GRACE_DAYS - elapsed);
  if (elapsed >= UPDATE_GRACE_DAYS) {
    status.state = UpdateStatusKind::blocked;
    status.days_remaining = 0;
    status.message =
        "Diese Version ist seit mindestens 90 Tagen als veraltet bekannt und muss aktualisiert "
        "werden.";
  } else {
    status.state = UpdateStatusKind::update_available;
    status.days_remaining = static_cast<int>(remaining);
    status.message = "Version " + *status.latest_version +
                     " ist verfügbar. Bis zur notwendigen Aktualisierung " +
                     (remaining == 1 ? "verbleibt " : "verbleiben ") + count_text(remaining, "Tag", "Tage") + ".";
  }
  return status;
}

// Takes the URL apart, adds the ID as the last query pair and encodes the query anew. With ID 7,
// "/v?lang=de&flag#top" becomes "/v?lang=de&flag=&installation_id=7#top".
std::string _request_url(std::string_view base_url, std::string_view installation_id) {
  std::string_view rest = base_url;
  std::string_view fragment;
  // The fragment is cut off first, because a '?' after the '#' belongs to it and starts no query.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  std::string_view query;
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t begin = 0;
  // The last item sets `begin` to size + 1, which ends the loop. An empty query passes once with
  // an empty item, which is skipped.
  while (begin <= query.size()) {
    const std::size_t end = std::min(query.find('&', begin), query.size());
    const std::string_view item = query.substr(begin, end - begin);
    if (!item.empty()) {
      const auto equals = item.find('=');
      // Decoded here and encoded again below, so existing escapes are not encoded twice.
      pairs.emplace_back(percent_decode_plus(item.substr(0, equals)),
                         equals == std::string_view::npos
                             ? std::string()
                             : percent_decode_plus(item.substr(equals + 1)));
    }
    begin = end + 1;
  }
  pairs.emplace_back("installation_id", std::string(installation_id));

  std::string url(rest);
  // Needs no condition: the ID makes sure there is at least one pair.
  url += '?';
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) url += '&';
    url += form_encode(pairs[i].first) + '=' + form_encode(pairs[i].second);
  }
  if (!fragment.empty()) url += "#" + std::string(fragment);
  return url;
}

UpdateStatus check_for_update(bool skip_network, const std::optional<fs::path>& data_dir,
                              const UpdateOpener& opener, const std::optional<Date>& today,
                              const std::optional<DateTime>& now, const std::atomic<bool>* abort) {
  const Date day = today ? *today : date_of(current_time());
  const fs::path folder = data_dir ? *data_dir : app_data_dir();
  const fs::path path = folder / UPDATE_STATE_FILE_NAME;
  bool read_whole = true;
  UpdateState state = _load_state(path, &read_whole);
  const std::string today_text = _iso_date(day);
  // A file that is there but could not be read to its end is left as it is:
  // writing the day's attempt over it would lose the stored countdown.
  if (!read_whole) return _status_from_state(state, day);

  const auto last_checked = state.find("last_checked");
  const std::string checked_text = last_checked != state.end() && last_checked->is_string()
                                       ? last_checked->get<std::string>()
                                       : std::string();
  if (!skip_network && checked_text != today_text) {
    try {
      request_manifest(state, folder, opener, today_text, now, abort);
    } catch (const HttpAborted&) {
      return _status_from_state(state, day);
    } catch (const std::exception& e) {
      // The failure of the day; whatever an earlier step stored stays.
      state["last_checked"] = today_text;
      state["last_error"] = failure_kind(e);
    }
    _save_state(path, state);
  }
  return _status_from_state(state, day);
}

std::string_view update_status_code(UpdateStatusKind kind) {
  switch (kind) {
    case UpdateStatusKind::update_available:
      return "update_available";
    case UpdateStatusKind::blocked:
      return "blocked";
    case UpdateStatusKind::current:
      break;
  }
  // Outside the switch, so that the function returns a text even for a value that is none of the
  // enumerators.
  return "current";
}

}  // namespace linkwacht
