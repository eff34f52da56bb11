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
  const std::int64_t magnitude = utc_offset_seconds < 0 ? -utc_offset_seconds : utc_offset_seconds;
  char offset[48];
  std::snprintf(offset, sizeof offset, "%c%02lld:%02lld", utc_offset_seconds < 0 ? '-' : '+',
                static_cast<long long>(magnitude / 3600),
                static_cast<long long>(magnitude % 3600 / 60));
  return datetime_text(floor<seconds>(local)) + " (UTC" + offset + ")";
}

namespace {

// The overview's texts with the card titles and how each figure is counted.
std::vector<KeyFigure> key_figures(const KeyFigureTexts& t, const std::optional<std::int64_t>& monitor_minimum,
                                   const std::string& cut_note) {
  const std::string minimum_note =
      monitor_minimum
          ? " Der Monitor protokolliert nur Ausfälle ab " +
                short_duration(static_cast<double>(*monitor_minimum)) + " (Einstellung LogMinLength)."
          : "";
  return {
      {"Verfügbarkeit (überwacht)", t.availability,
       "100 % × (1 − Ausfallzeit ÷ überwachte Zeit): gezählt wird nur die Zeit, in der der Monitor "
       "nachweislich lief; Zeit ohne Monitor gilt weder als verfügbar noch als Ausfall."},
      {"Monitor-Abdeckung", t.coverage,
       "Überwachte Zeit ÷ Länge des Beobachtungszeitraums (gewählter Zeitraum, sonst erste bis "
       "letzte Sitzung)."},
      {"Gesamte Ausfallzeit", t.downtime,
       "Dauer der Ausfälle im Filter, soweit sie im Zeitraum und in der überwachten Zeit liegen; "
       "sich überschneidende Ausfälle zählen einmal, ein Ausfall ohne Startzeit mit seiner "
       "protokollierten Dauer." + (cut_note.empty() ? std::string() : " " + cut_note)},
      {"Ausfälle", t.outages,
       "Ein Ausfall ist eine Ausfallzeile des Monitors mit Startzeit und Dauer oder eine Dauerzeile "
       "ohne Startzeit; er gehört zum Filter, wenn er in den Zeitraum hineinreicht und Ursache und "
       "Mindestdauer passen. Ein Ausfall, der in zwei Protokolldateien mit gleichem Beginn und "
       "gleicher Dauer steht, zählt einmal." + minimum_note},
      {"Ursachen", t.causes,
       "Die Ursache folgt aus der nächsten Routerzeile derselben Protokolldatei: „LAN OK“ (der "
       "Router antwortete) heißt Internet/Provider, „LAN Failed“ (keine Routerantwort) heißt "
       "Lokales Netzwerk; folgt vorher ein weiterer Ausfall oder das Dateiende, ist sie nicht "
       "bestimmbar."},
      {"Längster Ausfall", t.longest, "Größte einzelne Ausfalldauer im Filter."},
      {"Überwachte Zeit", t.monitoring,
       "Vereinigung aller Sitzungen von „Log Start“ bis „Log End“ im Zeitraum, Überlappungen "
       "einmal gezählt; eine Sitzung ohne Ende läuft bis zum Beginn der nächsten, die neueste bis "
       "zur Erstellung dieses Berichts."},
      {"Nicht überwachte Zeit", t.unmonitored,
       "Beobachtungszeitraum minus überwachte Zeit; die einzelnen Loglücken stehen weiter unten."},
      {"Beobachtungszeitraum", t.observation_period,
       "Frühester und spätester belegter Zeitpunkt: Zeitraumgrenzen, Sitzungen und Ausfälle."},
      {"Sitzungen", t.sessions,
       "Protokolldateien, deren Sitzung den Zeitraum berührt; jede Datei ist eine Sitzung des "
       "Monitors."},
  };
}

}  // namespace

// [SECTION] checksums

std::string sha256_hex(std::string_view bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  // g_checksum_update takes a signed length: feed very large files in parts.
  constexpr std::size_t kPart = std::size_t{1} << 30;
  for (std::size_t pos = 0; pos < bytes.size(); pos += kPart)
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data() + pos),
                      static_cast<gssize>(std::min(kPart, bytes.size() - pos)));
  std::string hex = g_checksum_get_string(checksum);
  g_checksum_free(checksum);
  return hex;
}

std::string file_sha256(const fs::path& path) { return sha256_hex(read_file_bytes(path)); }

std::string combined_files_sha256(const std::vector<LogFileChecksum>& files) {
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
  if (!ec) entry.size = size;
  entry.modified = modification_time(path);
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
  const FileStatus now = file_status(path);
  entry.changed_since_read = now.kind != FileStatus::Kind::regular || now.size != record.size ||
                             (record.modified && now.modified != *record.modified);
  return entry;
}

// Whether [start, end] meets the days of `filter` (any bound may be open).
bool touches(const ReportFilter& filter, std::optional<DateTime> start, std::optional<DateTime> end) {
  if (filter.start_date && end && *end < DateTime(std::chrono::local_days(*filter.start_date))) return false;
  if (filter.end_date && start &&
      *start >= DateTime(std::chrono::local_days(*filter.end_date) + std::chrono::days(1)))
    return false;
  return start || end;
}

void fill_files(ReportData& data, const ParseResult& parsed, DateTime now) {
  std::vector<bool> listed(parsed.files_read.size(), true);
  if (data.filter.start_date || data.filter.end_date) {
    std::unordered_set<std::string> near;
    for (const MonitoringSession& s : parsed.sessions)
      if (touches(data.filter, s.start, s.end ? s.end : std::optional(now)))
        near.insert(path_text(s.source_file));
    for (const Outage& o : data.outages)
      if (o.source_file) near.insert(path_text(*o.source_file));
    for (std::size_t i = 0; i < listed.size(); ++i) listed[i] = near.contains(path_text(parsed.files_read[i]));
  }
  for (std::size_t i = 0; i < parsed.files_read.size(); ++i) {
    if (!listed[i]) {
      ++data.other_files_read;
      continue;
    }
    data.files.push_back(i < parsed.file_records.size() ? recorded_entry(parsed.files_read[i], parsed.file_records[i])
                                                        : checksum_entry(parsed.files_read[i]));
  }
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
  const auto as_instant = [](const std::tm& tm) {
    return make_datetime(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                         static_cast<unsigned>(tm.tm_mday), tm.tm_hour, tm.tm_min, tm.tm_sec);
  };
  const DateTime local_instant = as_instant(local);
  auto micros_part = duration_cast<microseconds>(t.time_since_epoch()).count() % 1'000'000;
  if (micros_part < 0) micros_part += 1'000'000;
  return {local_instant + microseconds(micros_part), seconds_between(as_instant(utc), local_instant)};
}

std::optional<std::int64_t> logged_test_interval(const std::vector<MonitoringSession>& sessions) {
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
    if (it->test_interval_seconds) return it->test_interval_seconds;
  return std::nullopt;
}

// The settings lines of the newest log file that states any.
SettingsMap logged_settings(const std::vector<MonitoringSession>& sessions) {
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
    SettingsMap map;
    if (it->test_interval_seconds)
      map.emplace_back("Test Interval (seconds)", std::to_string(*it->test_interval_seconds));
    if (it->ping_wait_ms) map.emplace_back("Wait for Ping (milliseconds)", std::to_string(*it->ping_wait_ms));
    if (it->minimum_failure_seconds)
      map.emplace_back("Log Failure Longer Than (seconds)", std::to_string(*it->minimum_failure_seconds));
    for (std::size_t i = 0; i < it->ping_targets.size(); ++i)
      map.emplace_back("Ping Target " + std::to_string(i + 1), it->ping_targets[i]);
    if (!map.empty()) {
      map.insert(map.begin(), {"Protokolldatei", path_text(it->source_file.filename())});
      return map;
    }
  }
  return {};
}

}  // namespace

std::string file_time_text(double epoch_seconds) {
  const auto t = system_clock::time_point(
      duration_cast<system_clock::duration>(duration<double>(epoch_seconds)));
  return datetime_text(floor<seconds>(local_time_and_offset(t).first));
}

ReportData build_report_data(const ParseResult& parsed, const fs::path& folder,
                             const std::optional<SourceCandidate>& candidate,
                             const ReportFilter& filter, system_clock::time_point generated,
                             const std::optional<FaultReportBook>& fault_reports) {
  return build_report_data(std::make_shared<const ParseResult>(parsed), folder, candidate, filter,
                           generated, fault_reports);
}

ReportData build_report_data(std::shared_ptr<const ParseResult> shared, const fs::path& folder,
                             const std::optional<SourceCandidate>& candidate,
                             const ReportFilter& filter, system_clock::time_point generated,
                             const std::optional<FaultReportBook>& fault_reports) {
  const ParseResult& parsed = *shared;
  ReportData data;
  data.folder = folder;
  data.filter = filter;
  std::tie(data.generated_at, data.utc_offset_seconds) = local_time_and_offset(generated);
  const DateTime now = data.generated_at;

  OverviewView view = build_overview_view(shared, filter, now);
  if (view.refused()) throw Error(ErrorKind::value_error, *view.refusal);
  data.outages = *view.outcome.filtered_outages;
  data.summary = view.outcome.summary;
  data.periods = *view.outcome.monitoring_periods;
  data.total_outage_count = static_cast<std::int64_t>(parsed.outages.size());
  data.assessment = std::move(view.assessment);
  data.suggestions = std::move(view.suggestions);
  data.counted = view.outcome.counted;
  data.cut_note = view.cut_note;
  data.key_figures =
      key_figures(view.figures, candidate ? candidate->minimum_failure_seconds : std::nullopt, data.cut_note);

  data.outages_without_start = std::count_if(data.outages.begin(), data.outages.end(),
                                             [](const Outage& o) { return !o.start; });
  data.outage_days = outage_days(data.outages, data.periods, filter.start_date, filter.end_date);

  data.test_interval_seconds = candidate && candidate->test_interval_seconds
                                   ? candidate->test_interval_seconds
                                   : logged_test_interval(parsed.sessions);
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

  fill_files(data, parsed, now);
  data.fault_reports = fault_reports ? *fault_reports : stored_fault_reports();
  if (!data.fault_reports.reports.empty())
    data.compensation = count_compensation(data.fault_reports, CompensationLogs(parsed, now),
                                           data.fault_reports.monthly_fee_cents);
  return data;
}

}  // namespace linkwacht
