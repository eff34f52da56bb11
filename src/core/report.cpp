// [SECTION] texts  [SECTION] checksums  [SECTION] assembly
#include "core/report.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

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

std::string file_sha256(const fs::path& path) {
  const std::string bytes = read_file_bytes(path);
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

namespace {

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
                             const ReportFilter& filter, system_clock::time_point generated) {
  return build_report_data(std::make_shared<const ParseResult>(parsed), folder, candidate, filter,
                           generated);
}

ReportData build_report_data(std::shared_ptr<const ParseResult> shared, const fs::path& folder,
                             const std::optional<SourceCandidate>& candidate,
                             const ReportFilter& filter, system_clock::time_point generated) {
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

  data.files.reserve(parsed.files_read.size());
  for (const fs::path& path : parsed.files_read) data.files.push_back(checksum_entry(path));
  return data;
}

}  // namespace linkwacht
