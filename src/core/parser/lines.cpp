// One run of lines into records.
// [SECTION] line breaks  [SECTION] the lines of one run
#include "core/parser/lines.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/parser.h"
#include "core/parser/line_shapes.h"
#include "foundation/text.h"

namespace linkwacht::detail {

// [SECTION] line breaks

namespace {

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

// The last byte of each break, the bytes is_cut_before looks at first.
constexpr std::array<bool, 256> make_break_ends() {
  std::array<bool, 256> ends{};
  for (int c : {0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x85, 0xA8, 0xA9}) ends[c] = true;
  return ends;
}
constexpr std::array<bool, 256> kBreakEnd = make_break_ends();

// True when no byte of `text` is above 0x7F.
bool all_ascii(std::string_view text) {
  std::size_t pos = 0;
#if defined(__SSE2__) || defined(_M_X64)
  __m128i any = _mm_setzero_si128();
  for (; pos + 16 <= text.size(); pos += 16)
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos)));
  if (_mm_movemask_epi8(any) != 0) return false;
#endif
  for (; pos < text.size(); ++pos)
    if (static_cast<unsigned char>(text[pos]) >= 0x80) return false;
  return true;
}

}  // namespace

std::size_t next_cut(std::string_view text, std::size_t from) {
  std::size_t p = std::max<std::size_t>(from, 1);
  const std::size_t size = text.size();
#if defined(__SSE2__) || defined(_M_X64)
  // Sixteen bytes at a time to the next one that may end a break (a long
  // line of a file without line ends is searched here whole).
  const __m128i zero = _mm_setzero_si128();
  const auto within = [&](__m128i v, char first, char span) {
    return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8(first)), _mm_set1_epi8(span)), zero);
  };
  while (p + 15 < size) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + p - 1));
    const __m128i ends = _mm_or_si128(
        _mm_or_si128(within(v, 0x0A, 3), within(v, 0x1C, 2)),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x85))),
                     within(v, static_cast<char>(0xA8), 1)));
    const int mask = _mm_movemask_epi8(ends);
    if (mask == 0) {
      p += 16;
      continue;
    }
    p += static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    if (is_cut_before(text, p)) return p;
    ++p;
  }
#endif
  for (; p < size; ++p)
    if (kBreakEnd[static_cast<unsigned char>(text[p - 1])] && is_cut_before(text, p)) return p;
  return size;
}

// [SECTION] the lines of one run

namespace {

class RunParser {
 public:
  RunParser(LineRun& run, const std::filesystem::path& path, const RunReading& reading)
      : run_(run), path_(path), shared_path_(path), reading_(reading) {}

  void line(std::string_view raw, std::int64_t number, bool ascii) {
    // Checking UTF-8 line by line, and only where a byte is not ASCII, saves
    // a pass over the file; the breaks between lines are whole UTF-8
    // sequences, so this says the same as a check of the whole text.
    if (run_.unusable) return;
    if (!ascii && !is_valid_utf8(raw)) {
      run_.unusable = true;
      return;
    }
    // A line longer than any the monitor writes is not read: holding it, or
    // searching it for the router texts, would cost without bound.
    if (raw.size() > reading_.line_bytes ||
        (reading_.ends_in_line && raw.data() + raw.size() == run_end_)) {
      run_.blank = false;
      return note(std::string(LOG_LINE_TOO_LONG_MESSAGE), number, {});
    }
    ascii = ascii && !reading_.patterns_only;
    const std::string_view line = ascii ? trim_ascii_line(raw) : trim_line(raw);
    if (line.empty()) return;
    run_.blank = false;
    const char last = line.back();
    if (last == 't' && has_suffix(line, "Log Start")) return stamp_line(raw, line, number, true, ascii);
    if (last == 'd' && has_suffix(line, "Log End")) return stamp_line(raw, line, number, false, ascii);
    if (ascii) return ascii_line(raw, line, number);
    return pattern_line(raw, line, number);
  }

  void set_end(const char* end) { run_end_ = end; }
  void close() { run_.pending = pending_; }

 private:
  MonitoringSession& session() { return run_.session; }

  // A line with a byte outside ASCII, through the patterns.
  void pattern_line(std::string_view raw, std::string_view line, std::int64_t number) {
    // The first character rules out most patterns before any regex runs. A
    // character outside ASCII may fold onto a letter, so it skips nothing.
    const auto first = static_cast<unsigned char>(line[0]);
    const bool other = first >= 0x80;
    const bool digit = other || (first >= '0' && first <= '9');
    Groups g;
    if ((other || is_ascii_letter_in(first, "p")) && pattern(Shape::target).match(line, data_, &g)) {
      session().ping_targets.emplace_back(g[1]);
      return;
    }
    if ((other || is_ascii_letter_in(first, "wtl")) && pattern(Shape::setting).match(line, data_, &g))
      return setting(g[1], read_whole_number(g[2]));
    if ((other || is_ascii_letter_in(first, "mf")) && pattern(Shape::summary_value).match(line, data_, &g))
      return summary(raw, g[1], g[2], number);
    if (digit && pattern(Shape::outage_line).match(line, data_, &g))
      return outage(raw, read_stamp(g[1], data_), read_duration(g[2]), number);
    if (digit && pattern(Shape::duration_only).match(line, data_, &g))
      return duration_only(raw, read_duration(g[1]), number);
    if (!router_line_matters() || !may_hold_router_text(line)) return;
    if (pattern(Shape::lan_ok).search(line, data_, &g)) {
      router(Cause::provider, g[1], parse_digits(g[2], OptionalMilliseconds::kMax));
    } else if (pattern(Shape::lan_failed).search(line, data_)) {
      router(Cause::lan, {}, std::nullopt);
    }
  }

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
        return outage(raw, read_stamp(shape.stamp, data_), shape.seconds, number);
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
      if (!pattern(Shape::datetime_prefix).match(line, data_, &g)) return;
      read = read_stamp(g[1], data_);
    }
    if (read) {
      if (start) {
        session().start = *read;
      } else {
        session().end = *read;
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
  const std::filesystem::path& path_;
  // One per run: the runs of a large file on different cores then do not
  // share (and fight over) one reference count.
  SharedPath shared_path_;
  const RunReading& reading_;
  const char* run_end_ = nullptr;
  std::optional<std::size_t> pending_;
  DayCache days_;
  MatchData data_;
  OptionalText last_ip_;
  std::string last_ip_text_;
};

}  // namespace

LineRun parse_run(std::string_view text, const std::filesystem::path& path, const RunReading& reading,
                  std::vector<Outage> storage) {
  LineRun run;
  run.outages = std::move(storage);
  run.outages.clear();
  if (reading.continues_line) {
    // The rest of a long line that an earlier run counted: not a line here,
    // but its bytes still tell whether the file is UTF-8.
    // Without a break in the run, the whole run is that rest.
    const std::size_t cut = next_cut(text, 1);
    const std::string_view rest = text.substr(0, cut);
    if (!all_ascii(rest) && !is_valid_utf8(rest)) {
      run.unusable = true;
      return run;
    }
    text.remove_prefix(cut);
  }
  // About one outage per 60 bytes in a typical log; reserving avoids most regrowth.
  run.outages.reserve(text.size() / 64);
  RunParser parser(run, path, reading);
  parser.set_end(text.data() + text.size());
  run.lines = for_each_line(
      text, [&](std::string_view line, std::int64_t number, bool ascii) { parser.line(line, number, ascii); });
  parser.close();
  return run;
}

}  // namespace linkwacht::detail
