// [SECTION] texts  [SECTION] checksums  [SECTION] assembly
#include "core/report.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <unordered_set>

#include "core/analytics.h"
#include "core/formatters.h"
#include "core/views/overview.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht {

namespace fs = std::filesystem;
using namespace std::chrono;

// [SECTION] texts

std::string generated_at_text(DateTime local, std::int64_t utc_offset_seconds) {
  // The sign is split off first, since dividing a negative offset would put a minus into the
  // minutes too: -19800 gives 19800, so 5 hours and 1800 / 60 = 30 minutes, written "-05:30".
  const std::int64_t magnitude = utc_offset_seconds < 0 ? -utc_offset_seconds : utc_offset_seconds;
  char offset[48];
  std::snprintf(offset, sizeof offset, "%c%02lld:%02lld", utc_offset_seconds < 0 ? '-' : '+',
                static_cast<long long>(magnitude / 3600),
                static_cast<long long>(magnitude % 3600 / 60));
  return datetime_text(floor<seconds>(local)) + " (UTC" + offset + ")";
}

std::string grouped_number(std::int64_t value) {
  const bool negative = value < 0;
  // The minus is cut from the text instead of negating the value, because the smallest int64 has
  // no positive counterpart.
  std::string digits = std::to_string(value);
  if (negative) digits.erase(0, 1);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes in wherever the digits still to come are a multiple of three: for 1234567 before
    // index 1 (six left) and index 4 (three left), giving 1.234.567. The test on i keeps a dot
    // from leading a number such as 123456.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

namespace {

// The leading day count of a duration text grouped: "3652 T 00 h" -> "3.652 T 00 h".
std::string days_grouped(std::string text) {
  // The position of " T " is also the number of characters before it, so anything below 4 is a day
  // count of at most three digits that needs no dot. A text without a day part comes back
  // unchanged.
  const std::size_t days = text.find(" T ");
  if (days == std::string::npos || days < 4) return text;
  return grouped_number(std::stoll(text.substr(0, days))) + text.substr(days);
}

}  // namespace

std::string exact_duration(std::int64_t seconds) { return days_grouped(duration_text(static_cast<double>(seconds))); }

std::string report_duration(std::int64_t seconds) {
  const std::string brief = days_grouped(short_duration(static_cast<double>(seconds)));
  // From one full hour on the brief text is followed by the exact one in parentheses; 3599 seconds
  // still get the brief text alone.
  return seconds < 3600 ? brief : brief + " (" + exact_duration(seconds) + ")";
}

std::string report_period_text(const ReportFilter& filter) {
  if (filter.start_date && filter.end_date)
    return date_text(*filter.start_date) + " bis " + date_text(*filter.end_date);
  if (filter.start_date) return "ab " + date_text(*filter.start_date);
  if (filter.end_date) return "bis " + date_text(*filter.end_date);
  return "alle Daten";
}

namespace {

// The overview's texts with the card titles and how each figure is counted;
// what the report prints is the same figure grouped and to the second.
std::vector<KeyFigure> key_figures(const KeyFigureTexts& t, const DashboardSummary& s, std::int64_t count,
                                   const std::string& cut_note) {
  // Each entry holds the title, the overview's own text, how the figure is counted and the value
  // to print. Availability, coverage and observation period print the overview's text again;
  // durations and counts are built anew from the summary, so that they carry grouping dots and
  // exact times. `count` comes from the caller and is the number of outages in the filter.
  std::vector<KeyFigure> figures = {
      {"Verfügbarkeit (überwacht)", t.availability,
       "100 % × (1 − Ausfallzeit ÷ überwachte Zeit): gezählt wird nur die Zeit, in der der Monitor "
       "nachweislich lief; Zeit ohne Monitor gilt weder als verfügbar noch als Ausfall.",
       t.availability},
      {"Monitor-Abdeckung", t.coverage,
       "Überwachte Zeit ÷ Länge des Beobachtungszeitraums (gewählter Zeitraum, sonst erste bis "
       "letzte Sitzung).",
       t.coverage},
      {"Gesamte Ausfallzeit", t.downtime,
       "Dauer der Ausfälle im Filter, soweit sie im Zeitraum und in der überwachten Zeit liegen; "
       "sich überschneidende Ausfälle zählen einmal, ein Ausfall ohne Startzeit mit seiner "
       "protokollierten Dauer." + (cut_note.empty() ? std::string() : " " + cut_note),
       report_duration(s.total_downtime_seconds)},
      {"Ausfälle", t.outages,
       "Ein Ausfall ist eine Ausfallzeile des Monitors mit Startzeit und Dauer oder eine Dauerzeile "
       "ohne Startzeit; er gehört zum Filter, wenn er in den Zeitraum hineinreicht und Ursache und "
       "Mindestdauer passen. Ein Ausfall, der in zwei Protokolldateien mit gleichem Beginn und "
       "gleicher Dauer steht, zählt einmal. Ab welcher Dauer der Monitor protokolliert, steht im Ergebnis "
       "auf Seite 1.",
       grouped_number(count)},
      {"Ursachen", t.causes,
       "Die Ursache folgt aus der nächsten Routerzeile derselben Protokolldatei: „LAN OK“ (der "
       "Router antwortete) heißt Internet/Provider, „LAN Failed“ (keine Routerantwort) heißt "
       "Lokales Netzwerk; folgt vorher ein weiterer Ausfall oder das Dateiende, ist sie nicht "
       "bestimmbar.",
       "Provider " + grouped_number(s.provider_outage_count) + " · LAN " + grouped_number(s.lan_outage_count) +
           " · nicht bestimmbar " + grouped_number(s.unknown_outage_count)},
      {"Längster Ausfall", t.longest, "Größte einzelne Ausfalldauer im Filter.",
       report_duration(s.longest_outage_seconds)},
      {"Überwachte Zeit", t.monitoring,
       "Vereinigung aller Sitzungen von „Log Start“ bis „Log End“ im Zeitraum, Überlappungen "
       "einmal gezählt; eine Sitzung ohne Ende läuft bis zum Beginn der nächsten, die neueste bis "
       "zur Erstellung dieses Berichts.",
       report_duration(s.monitored_seconds)},
      {"Nicht überwachte Zeit", t.unmonitored,
       "Beobachtungszeitraum minus überwachte Zeit; die einzelnen Loglücken stehen weiter unten.",
       report_duration(s.unmonitored_seconds)},
      {"Beobachtungszeitraum", t.observation_period,
       "Frühester und spätester belegter Zeitpunkt: Zeitraumgrenzen, Sitzungen und Ausfälle.",
       t.observation_period},
      {"Sitzungen", t.sessions,
       "Protokolldateien, deren Sitzung den Zeitraum berührt; jede Datei ist eine Sitzung des "
       "Monitors.",
       grouped_number(s.session_count) + " (" + grouped_number(s.complete_session_count) + " mit Protokollende)"},
  };
  return figures;
}

// The overview's sentence on cut outages, with the report's grouping.
std::string cut_note_grouped(const CountedDowntime& counted) {
  // An empty note tells key_figures and result_box to add no sentence. Otherwise outages and
  // seconds choose singular or plural separately: one outage cut by 1500 s reads "1 Ausfall zählt
  // nur zum Teil: 1.500 s liegen ...".
  if (counted.cut_outages <= 0) return {};
  return (counted.cut_outages == 1 ? std::string("1 Ausfall zählt")
                                   : grouped_number(counted.cut_outages) + " Ausfälle zählen") +
         " nur zum Teil: " + grouped_number(counted.cut_seconds) + " s " +
         (counted.cut_seconds == 1 ? "liegt" : "liegen") + " außerhalb des Zeitraums oder der Monitorlaufzeit.";
}

std::string seconds_text(std::int64_t seconds) {
  return report_duration(seconds);
}

std::string values_text(const std::vector<std::int64_t>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The last value is joined with "und" and the ones before it with commas, so three values read
    // "a, b und c". A single value has no joiner, and an empty list gives an empty text, which is
    // why minimum_note_text calls this only with values at hand.
    if (i > 0) text += i + 1 == values.size() ? " und " : ", ";
    text += seconds_text(values[i]);
  }
  return text;
}

// Where the monitor's minimum comes from: its settings file (LogMinLength)
// and, where they differ, what the logs themselves recorded; and how many
// logged outages the filter's own minimum leaves out.
std::string minimum_note_text(const std::optional<std::int64_t>& settings, const std::vector<std::int64_t>& logged,
                              std::int64_t filter_minimum, std::int64_t below) {
  std::string text;
  // `logged` must hold distinct values, as logged_minimums returns them, because one single entry
  // is the test for agreement. With 60 in the settings, {60} agrees while {60, 120} leads to the
  // sentence that names both. An empty list counts as agreeing here but is caught by the earlier
  // branch below.
  const bool logs_agree = logged.empty() || (settings && logged.size() == 1 && logged.front() == *settings);
  if (settings) {
    text = "Laut Einstellungsdatei des Monitors (LogMinLength) protokolliert er nur Ausfälle ab " +
           seconds_text(*settings);
    if (logged.empty())
      text += "; die Protokolle des Zeitraums nennen keinen Wert.";
    else if (logs_agree)
      text += "; die Protokolle des Zeitraums nennen denselben Wert („Log Failure Longer Than“).";
    else
      text += "; die Protokolle des Zeitraums nennen dagegen " + values_text(logged) +
              " („Log Failure Longer Than“), so lief der Monitor beim Protokollieren.";
  } else if (!logged.empty()) {
    text = "Die Einstellungsdatei des Monitors nennt keine Mindestdauer; laut den Protokollen des Zeitraums "
           "(„Log Failure Longer Than“) protokollierte er nur Ausfälle ab " +
           values_text(logged) + ".";
  } else {
    text = "Weder die Einstellungsdatei des Monitors noch die Protokolle nennen, ab welcher Dauer er einen "
           "Ausfall protokolliert.";
  }
  // `below` has a meaning only together with a filter minimum, so the number of shorter outages is
  // named in this branch alone.
  if (filter_minimum > 0)
    text += " Der Filter dieses Berichts zählt Ausfälle ab " + seconds_text(filter_minimum) + "; " +
            (below == 1 ? std::string("1 protokollierter Ausfall im Zeitraum ist kürzer")
                        : grouped_number(below) + " protokollierte Ausfälle im Zeitraum sind kürzer") +
            " und nicht mitgezählt.";
  else
    text += " Der Filter dieses Berichts hat keine Mindestdauer.";
  return text;
}

}  // namespace

// [SECTION] checksums

std::string sha256_hex(std::string_view bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  // g_checksum_update takes a signed length: feed very large files in parts.
  constexpr std::size_t kPart = std::size_t{1} << 30;
  // One part is 1 GiB, which fits a signed length even where that has 32 bits. 2.5 GiB go in as
  // three updates and give the same digest as one would; empty input skips the loop and yields the
  // digest of no bytes.
  for (std::size_t pos = 0; pos < bytes.size(); pos += kPart)
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data() + pos),
                      static_cast<gssize>(std::min(kPart, bytes.size() - pos)));
  // The returned string belongs to the checksum object, so it is copied into `hex` before the
  // object is freed. Asking for it also closes the checksum: no update may follow.
  std::string hex = g_checksum_get_string(checksum);
  g_checksum_free(checksum);
  return hex;
}

std::string file_sha256(const fs::path& path) { return sha256_hex(read_file_bytes(path)); }

std::string combined_files_sha256(const std::vector<LogFileChecksum>& files) {
  // One line for each file: name, size and checksum, parted by tabs and ended by a newline. Only
  // the file name goes in, so the same logs in another folder give the same sum, while another
  // order of the files gives a different one. An unknown size leaves its field empty but keeps
  // both tabs, so the fields stay in place. Changing this layout changes the sum for the same
  // files.
  std::string lines;
  for (const LogFileChecksum& f : files) {
    lines += path_text(f.path.filename());
    lines += '\t';
    lines += f.size ? std::to_string(*f.size) : std::string();
    lines += '\t';
    lines += f.sha256;
    lines += '\n';
  }
  return sha256_hex(lines);
}

namespace {

// A file the parser read without a record of its own (a result put
// together by hand): its bytes as they are now.
LogFileChecksum checksum_entry(const fs::path& path) {
  LogFileChecksum entry;
  entry.path = path;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  // When the size cannot be read the field stays unset, which combined_files_sha256 writes as an
  // empty field rather than as 0.
  if (!ec) entry.size = size;
  entry.modified = modification_time(path);
  // A file that fails to read does not stop the report: its checksum stays empty and the reason is
  // kept in the entry. Only Error is caught here; other exceptions go on to the caller.
  try {
    entry.sha256 = file_sha256(path);
  } catch (const Error& error) {
    entry.error = error.what();
  }
  return entry;
}

// The parser's record, and whether the file on disk still looks like it.
LogFileChecksum recorded_entry(const fs::path& path, const FileReadRecord& record) {
  LogFileChecksum entry;
  entry.path = path;
  entry.size = record.size;
  entry.modified = record.modified;
  entry.sha256 = record.sha256;
  // The checksum is the one recorded at reading time and is not computed again. Whether the file
  // changed is judged by its kind, size and modification time; the time is compared only when the
  // record has one.
  const FileStatus now = file_status(path);
  entry.changed_since_read = now.kind != FileStatus::Kind::regular || now.size != record.size ||
                             (record.modified && now.modified != *record.modified);
  return entry;
}

// Whether [start, end] meets the days of `filter` (any bound may be open).
bool touches(const ReportFilter& filter, std::optional<DateTime> start, std::optional<DateTime> end) {
  // Both bounds include their whole day. With a filter from the 3rd to the 5th, an end at 00:00 on
  // the 3rd still touches it, a start at 23:59:59 on the 5th does too, and a start at 00:00 on the
  // 6th does not. A missing instant skips its test.
  if (filter.start_date && end && *end < DateTime(std::chrono::local_days(*filter.start_date))) return false;
  if (filter.end_date && start &&
      *start >= DateTime(std::chrono::local_days(*filter.end_date) + std::chrono::days(1)))
    return false;
  // Something with neither start nor end has no place in time and does not count as touching, even
  // when the filter is open on both sides.
  return start || end;
}

void fill_files(ReportData& data, const ParseResult& parsed, DateTime now) {
  // Without a period all files read are listed. With one, only those stay whose session touches it
  // or which hold an outage already chosen into data.outages, so that member must be filled before
  // this call.
  std::vector<bool> listed(parsed.files_read.size(), true);
  if (data.filter.start_date || data.filter.end_date) {
    std::unordered_set<std::string> near;
    // A session without an end is taken to last until `now`; otherwise the log still being written
    // could drop out of a period that begins after its start.
    for (const MonitoringSession& s : parsed.sessions)
      if (touches(data.filter, s.start, s.end ? s.end : std::optional(now)))
        near.insert(path_text(s.source_file));
    for (const Outage& o : data.outages)
      if (o.source_file) near.insert(path_text(*o.source_file));
    // Files are matched by the text of their path, so sessions, outages and files_read must spell
    // the same file the same way.
    for (std::size_t i = 0; i < listed.size(); ++i) listed[i] = near.contains(path_text(parsed.files_read[i]));
  }
  for (std::size_t i = 0; i < parsed.files_read.size(); ++i) {
    if (!listed[i]) {
      ++data.other_files_read;
      continue;
    }
    // The records run parallel to files_read by index. Files beyond the last record are hashed
    // from disk now, which can be slow for large logs.
    data.files.push_back(i < parsed.file_records.size() ? recorded_entry(parsed.files_read[i], parsed.file_records[i])
                                                        : checksum_entry(parsed.files_read[i]));
  }
  // The combined sum covers the listed files only, in the order of files_read; files merely
  // counted in other_files_read have no part in it.
  data.files_sha256 = combined_files_sha256(data.files);
}

// [SECTION] assembly

// Local wall-clock time of `t` and its distance from UTC, from the C library's
// two calendars (tm_gmtoff is not portable).
std::pair<DateTime, std::int64_t> local_time_and_offset(system_clock::time_point t) {
  const std::time_t seconds = system_clock::to_time_t(t);
  std::tm local{}, utc{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
  gmtime_s(&utc, &seconds);
#else
  localtime_r(&seconds, &local);
  gmtime_r(&seconds, &utc);
#endif
  // Both calendars are read as if they had no time zone, so their distance is the offset from UTC:
  // 14:00 local against 12:00 UTC is two hours. Daylight saving is already in the local calendar.
  // tm counts years from 1900 and months from 0, hence the corrections.
  const auto as_instant = [](const std::tm& tm) {
    return make_datetime(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                         static_cast<unsigned>(tm.tm_mday), tm.tm_hour, tm.tm_min, tm.tm_sec);
  };
  const DateTime local_instant = as_instant(local);
  // A time_t is taken in whole seconds here, so the microseconds come from `t` itself and are
  // added to the local time. The offset is computed without them and stays in whole seconds.
  auto micros_part = duration_cast<microseconds>(t.time_since_epoch()).count() % 1'000'000;
  if (micros_part < 0) micros_part += 1'000'000;
  return {local_instant + microseconds(micros_part), seconds_between(as_instant(utc), local_instant)};
}

std::optional<std::int64_t> logged_test_interval(const std::vector<MonitoringSession>& sessions) {
  // Searched from the back, so the last session that states an interval decides and later ones
  // that state none are passed over.
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
    if (it->test_interval_seconds) return it->test_interval_seconds;
  return std::nullopt;
}

// The settings lines of the newest log file that states any.
SettingsMap logged_settings(const std::vector<MonitoringSession>& sessions) {
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
    // The map starts empty for each session, so that the settings shown come from one log file and
    // are never mixed from several.
    SettingsMap map;
    if (it->test_interval_seconds)
      map.emplace_back("Test Interval (seconds)", std::to_string(*it->test_interval_seconds));
    if (it->ping_wait_ms) map.emplace_back("Wait for Ping (milliseconds)", std::to_string(*it->ping_wait_ms));
    if (it->minimum_failure_seconds)
      map.emplace_back("Log Failure Longer Than (seconds)", std::to_string(*it->minimum_failure_seconds));
    for (std::size_t i = 0; i < it->ping_targets.size(); ++i)
      map.emplace_back("Ping Target " + std::to_string(i + 1), it->ping_targets[i]);
    // The file name goes to the front only once a setting was found. An empty result therefore
    // means that no session states any, not that a file name stands alone.
    if (!map.empty()) {
      map.insert(map.begin(), {"Protokolldatei", path_text(it->source_file.filename())});
      return map;
    }
  }
  return {};
}

// Every logged outage that reaches into the period, and why the filter
// leaves some of them out: the same selection the overview makes, without
// the cause and minimum rules.
OutageAccounting account_outages(const std::vector<Outage>& outages, const ReportFilter& filter,
                                 std::int64_t counted) {
  OutageAccounting a;
  a.counted = counted;
  // The rows are indices into the unfiltered list, chosen by period only, so they also include the
  // outages that the filter's cause and minimum later leave out.
  for (const std::uint32_t row : select_outages(outages, filter.start_date, filter.end_date)) {
    const Outage& o = outages[row];
    ++a.logged_in_period;
    // The minimum is tested first, so an outage that is both too short and of another cause is
    // counted once, as too short. Of 10 outages with 3 too short, one of them also of another
    // cause, and 2 more of another cause, the counts are 3 and 2, leaving 5. An outage exactly as
    // long as the minimum is not too short.
    if (o.duration_seconds < filter.minimum_duration_seconds)
      ++a.below_minimum;
    else if (filter.cause && o.cause != *filter.cause)
      ++a.other_cause;
  }
  return a;
}

// The distinct "Log Failure Longer Than" values of the sessions that touch
// the period, ascending.
std::vector<std::int64_t> logged_minimums(const std::vector<MonitoringSession>& sessions,
                                          const ReportFilter& filter, DateTime now) {
  std::vector<std::int64_t> values;
  for (const MonitoringSession& s : sessions)
    if (s.minimum_failure_seconds && touches(filter, s.start, s.end ? s.end : std::optional(now)))
      values.push_back(*s.minimum_failure_seconds);
  // unique drops equal neighbours only, so sorting must come first: {120, 60, 120} becomes {60,
  // 120, 120} and then {60, 120}.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

std::string outages_sentence(const OutageAccounting& a, const ReportFilter& filter) {
  // The noun follows the number logged in the period, not the number counted: "1 von 3
  // protokollierten Ausfällen", but "0 von 1 protokolliertem Ausfall".
  std::string text = "Gezählt: " + grouped_number(a.counted) + " von " + grouped_number(a.logged_in_period) +
                     (a.logged_in_period == 1 ? " protokolliertem Ausfall" : " protokollierten Ausfällen") +
                     " im Zeitraum";
  std::vector<std::string> reasons;
  if (a.below_minimum > 0)
    reasons.push_back(grouped_number(a.below_minimum) + " " + (a.below_minimum == 1 ? "ist" : "sind") +
                      " kürzer als die Mindestdauer des Filters (" + seconds_text(filter.minimum_duration_seconds) +
                      ")");
  if (a.other_cause > 0 && filter.cause)
    reasons.push_back(grouped_number(a.other_cause) + " " + (a.other_cause == 1 ? "hat" : "haben") +
                      " eine andere Ursache als die des Filters (" + cause_filter_text(filter.cause) + ")");
  // With no reason collected the sentence ends here. Otherwise the one or two reasons follow,
  // joined by "und", each with its verb in the number that fits its own count.
  if (reasons.empty()) return text + "; der Filter lässt keinen aus.";
  text += "; nicht gezählt, weil ";
  for (std::size_t i = 0; i < reasons.size(); ++i) text += (i > 0 ? " und " : "") + reasons[i];
  return text + ".";
}

std::vector<ResultLine> result_box(const ReportData& data, const KeyFigureTexts& t) {
  // Reads members that build_report_data must have set before: filter, summary, cut_note,
  // accounting, complete_outage_days and minimum_note. The remaining texts are taken from the
  // overview's figures.
  const DashboardSummary& s = data.summary;
  std::vector<ResultLine> box;
  box.push_back({"Zeitraum", report_period_text(data.filter) + " (beobachtet " + t.observation_period + ")"});
  box.push_back({"Überwachte Zeit",
                 s.monitored_seconds > 0 || s.elapsed_seconds > 0
                     ? exact_duration(s.monitored_seconds) + " von " + exact_duration(s.elapsed_seconds) +
                           " des Beobachtungszeitraums, Abdeckung " + t.coverage
                     : "Keine überwachte Zeit im Zeitraum."});
  // A missing percentage means that it cannot be computed, which is different from 0 %, so a
  // sentence stands in its place.
  box.push_back({"Verfügbarkeit", s.availability_percent ? t.availability + " der überwachten Zeit"
                                                         : "Nicht berechenbar: keine überwachte Zeit."});
  box.push_back({"Gezählte Ausfallzeit", exact_duration(s.total_downtime_seconds) +
                                              (data.cut_note.empty() ? std::string() : ". " + data.cut_note)});
  box.push_back({"Ausfälle", outages_sentence(data.accounting, data.filter)});
  box.push_back({"Ganz ausgefallene Tage",
                 data.complete_outage_days == 1
                     ? std::string("1 Tag, an dem die gesamte überwachte Zeit in Ausfällen lag.")
                     : grouped_number(data.complete_outage_days) +
                           " Tage, an denen die gesamte überwachte Zeit in Ausfällen lag."});
  box.push_back({"Mindestdauer", data.minimum_note});
  return box;
}

}  // namespace

std::string report_write_failure(const fs::path& path, const Error& error, std::string_view what) {
  const std::string message = error.what();
  const std::string start = std::string(what) + " " + path_text(path) + " konnte nicht geschrieben werden: ";
  // A message that already opens with `what` is returned as it is, since the prefix would name the
  // file type twice.
  if (message.starts_with(std::string(what) + " ")) return message;
  if (error.kind() == ErrorKind::not_a_regular_file || error.kind() == ErrorKind::is_a_directory)
    return start + "Das Ziel ist keine reguläre Datei, sondern ein Ordner, ein Gerät oder eine Pipe, und bleibt "
                   "unverändert.";
  // The file layer's "<what failed>: <path> (<reason>)": the reason alone
  // when it names this file or its temporary twin beside it, else the failed
  // step with its path.
  const std::size_t colon = message.find(": ");
  // The parenthesis that the last ")" closes: a reason may hold parentheses of its own.
  std::size_t open = std::string::npos;
  // Walks back from the end and counts parentheses until the last one closed is matched. In "...
  // werden: /a/b (Fehler (5))" the depth goes 1, 2, 1, 0 and stops at the outer "(", not at the
  // one before the 5. `open` is then the position of the blank before it; without such a blank it
  // stays npos and the message is not taken apart.
  for (std::size_t i = message.size(), depth = 0; i-- > 0;) {
    if (message[i] == ')') ++depth;
    if (message[i] == '(' && --depth == 0) {
      if (i > 0 && message[i - 1] == ' ') open = i - 1;
      break;
    }
  }
  // The message is split only when it has the whole shape: a first part ending in "werden", a
  // colon, the blank and parenthesis after it, and a closing parenthesis at the end. Everything
  // else is appended whole further down.
  if (colon != std::string::npos && open != std::string::npos && open > colon && message.ends_with(")") &&
      std::string_view(message).substr(0, colon).ends_with(" werden")) {
    // The 2 skips ": " and the next line's 2 skips " ("; its 3 also leaves out the final ")". With
    // the colon at 10, `open` at 20 and a size of 30, the path is characters 12 to 19 and the
    // reason 22 to 28.
    const std::string failed = message.substr(colon + 2, open - colon - 2);
    const std::string reason = message.substr(open + 2, message.size() - open - 3);
    const std::string head = message.substr(0, colon);
    // The sentence already names the target, so for the target itself or a file in the same folder
    // the reason is enough. A path elsewhere is named in the sentences below, since the reader
    // could not tell it from the target.
    if (failed == path_text(path) || fs::path(failed).parent_path() == path.parent_path())
      return start + reason + ".";
    if (head == "Ordner kann nicht angelegt werden")
      return start + "Der Ordner " + failed + " lässt sich nicht anlegen (" + reason + ").";
    return start + head + " (" + failed + ", " + reason + ").";
  }
  std::string sentence = start + message;
  if (!sentence.ends_with('.')) sentence += '.';
  return sentence;
}

std::string file_time_text(double epoch_seconds) {
  // The same conversion as for the report's creation time, so that file times and that time are
  // both local and can be compared. Fractions of a second are dropped.
  const auto t = system_clock::time_point(
      duration_cast<system_clock::duration>(duration<double>(epoch_seconds)));
  return datetime_text(floor<seconds>(local_time_and_offset(t).first));
}

ReportData build_report_data(const ParseResult& parsed, const fs::path& folder,
                             const std::optional<SourceCandidate>& candidate,
                             const ReportFilter& filter, system_clock::time_point generated,
                             const std::optional<FaultReportBook>& fault_reports) {
  // Copies the whole parse result into shared ownership; a caller that already holds it shared
  // avoids the copy with the overload below.
  return build_report_data(std::make_shared<const ParseResult>(parsed), folder, candidate, filter,
                           generated, fault_reports);
}

ReportData build_report_data(std::shared_ptr<const ParseResult> shared, const fs::path& folder,
                             const std::optional<SourceCandidate>& candidate,
                             const ReportFilter& filter, system_clock::time_point generated,
                             const std::optional<FaultReportBook>& fault_reports) {
  // `shared` must not be null. The reference stays valid throughout because the parameter keeps
  // the result alive.
  const ParseResult& parsed = *shared;
  ReportData data;
  data.folder = folder;
  data.filter = filter;
  std::tie(data.generated_at, data.utc_offset_seconds) = local_time_and_offset(generated);
  // One instant serves for all open sessions below, so that the overview, the file list and the
  // compensation agree on where they end.
  const DateTime now = data.generated_at;

  OverviewView view = build_overview_view(shared, filter, now);
  // A refused view ends the build before its outcome is read; the refusal text becomes the message
  // of the error.
  if (view.refused()) throw Error(ErrorKind::value_error, *view.refusal);
  data.outages = *view.outcome.filtered_outages;
  data.summary = view.outcome.summary;
  data.periods = *view.outcome.monitoring_periods;
  data.total_outage_count = static_cast<std::int64_t>(parsed.outages.size());
  data.assessment = std::move(view.assessment);
  data.suggestions = std::move(view.suggestions);
  data.counted = view.outcome.counted;
  // The order from here on matters: the cut note goes into the key figures and the result box, the
  // accounting into the minimum note, and that note into the box as well. `view` must live until
  // then, because its figures are still read after parts of it were moved out.
  data.cut_note = cut_note_grouped(data.counted);

  data.outages_without_start = std::count_if(data.outages.begin(), data.outages.end(),
                                             [](const Outage& o) { return !o.start; });
  data.outage_days = outage_days(data.outages, data.periods, filter.start_date, filter.end_date);
  data.complete_outage_days = std::count_if(data.outage_days.begin(), data.outage_days.end(),
                                            [](const OutageDay& d) { return d.down_whole_monitored_day; });
  // Takes the unfiltered outages together with the filtered count, so that the report can say how
  // many were left out and why.
  data.accounting = account_outages(parsed.outages, filter, static_cast<std::int64_t>(data.outages.size()));
  if (candidate) data.settings_minimum_seconds = candidate->minimum_failure_seconds;
  data.logged_minimum_seconds = logged_minimums(parsed.sessions, filter, now);
  data.minimum_note = minimum_note_text(data.settings_minimum_seconds, data.logged_minimum_seconds,
                                        filter.minimum_duration_seconds, data.accounting.below_minimum);
  data.key_figures = key_figures(view.figures, data.summary, static_cast<std::int64_t>(data.outages.size()),
                                 data.cut_note);
  data.result_box = result_box(data, view.figures);

  // The interval from the settings of the chosen source comes first; the logs are asked only when
  // there is no source or it states none.
  data.test_interval_seconds = candidate && candidate->test_interval_seconds
                                   ? candidate->test_interval_seconds
                                   : logged_test_interval(parsed.sessions);
  // With an interval of 60 a gap of 60 seconds is left out and one of 61 is listed. When the
  // interval is unknown the threshold is 0, so every gap longer than nothing is listed.
  const std::int64_t threshold = data.test_interval_seconds.value_or(0);
  for (const MonitoringPeriod& p : data.periods)
    if (p.status == MonitoringStatus::gap && p.duration_seconds() > threshold) data.log_gaps.push_back(p);
  data.warnings = parsed.warnings;

  if (candidate) {
    data.config_file = candidate->config_file;
    if (candidate->config_file) data.config_modified = candidate->config_modified;
    data.settings = candidate->settings;
  }
  data.logged_settings = logged_settings(parsed.sessions);

  // Needs data.filter and data.outages, both set above, to decide which files belong to the
  // report.
  fill_files(data, parsed, now);
  // Stored reports are used only when the caller passes none at all; a book that is passed but
  // empty is kept, and then no compensation is computed. The compensation works on the whole parse
  // result, not on the outages left by the filter.
  data.fault_reports = fault_reports ? *fault_reports : stored_fault_reports();
  if (!data.fault_reports.reports.empty())
    data.compensation = count_compensation(data.fault_reports, CompensationLogs(parsed, now),
                                           data.fault_reports.monthly_fee_cents);
  return data;
}

}  // namespace linkwacht
