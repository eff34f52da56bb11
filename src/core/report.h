// The evidence report's content for one filter: the overview's key figures
// and texts, the outage days, every outage, the log gaps, the data notes,
// the monitor's settings and a checksum of every log file read. No drawing
// here; the PDF writer in the charts layer lays this out on pages.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/analytics.h"
#include "core/fault_reports.h"
#include "core/models.h"
#include "core/source_detection.h"
#include "core/views/compensation.h"
#include "core/views/filter.h"
#include "core/views/outage_days.h"
#include "foundation/errors.h"

namespace linkwacht {

// The overview's filter (cause_filter_text and filter_text come with it).
using ReportFilter = OverviewFilter;

// One row of the key-figure table: the overview card's title and value and
// how the figure was counted.
struct KeyFigure {
  std::string title;
  std::string value;  // the overview card's text, as the window shows it
  std::string explanation;
  // What the report prints: the value with thousands separators, and a
  // duration also to the second ("6 h 00 min (6:00:00)").
  std::string shown;
};

// One row of the result box on page 1: a label and a sentence.
struct ResultLine {
  std::string label;
  std::string text;
};

// How the outages of the period came to the report's count: every logged
// outage that reaches into the period (copies already counted once), less
// those shorter than the filter's minimum, less those of another cause.
struct OutageAccounting {
  std::int64_t logged_in_period = 0;
  std::int64_t below_minimum = 0;  // of all causes
  std::int64_t other_cause = 0;    // long enough, but another cause
  std::int64_t counted = 0;        // the filtered outages
};

// The full form lists every outage and every file's checksum; the short one,
// for printing, leaves both lists out ("voll", "kurz").
enum class ReportForm { full, short_form };

// A log file as the parser read it: size, modification time and SHA-256 of
// the bytes that were evaluated.
struct LogFileChecksum {
  std::filesystem::path path;
  std::optional<std::uintmax_t> size;
  std::optional<double> modified;  // seconds since the epoch
  std::string sha256;              // 64 lower-case hex digits; empty when unreadable
  std::string error;               // German reason when the file could not be read
  // Its size or modification time on disk now differ from what was read.
  bool changed_since_read = false;
};

struct ReportData {
  std::filesystem::path folder;
  ReportFilter filter;
  // Local wall-clock time of generation and its offset from UTC in seconds.
  DateTime generated_at;
  std::int64_t utc_offset_seconds = 0;

  DashboardSummary summary;
  std::vector<KeyFigure> key_figures;
  // The outages of which only a part counts, and the overview's sentence on them (empty: none).
  CountedDowntime counted;
  std::string cut_note;
  std::string assessment;
  std::string suggestions;

  // The filtered outages, in the overview's order: rows of the parse
  // result, which the selection keeps alive.
  OutageSelection outages;
  std::vector<MonitoringPeriod> periods;    // the runtime timeline of the range
  std::int64_t total_outage_count = 0;      // all parsed outages
  std::int64_t outages_without_start = 0;   // of the filtered ones: on no day
  std::vector<OutageDay> outage_days;
  // Outage days on which every monitored second lies in an outage.
  std::int64_t complete_outage_days = 0;
  OutageAccounting accounting;
  // The monitor's minimum logged outage length: the settings file's value
  // and the distinct values the logs of the period recorded.
  std::optional<std::int64_t> settings_minimum_seconds;
  std::vector<std::int64_t> logged_minimum_seconds;
  // The sentence on it, naming where each value comes from.
  std::string minimum_note;
  // Page 1's result box: period, monitored time, availability, downtime,
  // "N von M", complete-outage days, the monitor's minimum.
  std::vector<ResultLine> result_box;

  // Test interval the gaps are measured against; absent when neither the
  // settings nor the logs name one (then every gap is listed).
  std::optional<std::int64_t> test_interval_seconds;
  std::vector<MonitoringPeriod> log_gaps;  // gaps longer than the test interval
  std::vector<ParseWarning> warnings;

  std::optional<std::filesystem::path> config_file;
  std::optional<double> config_modified;
  SettingsMap settings;           // the monitor's user.config
  SettingsMap logged_settings;    // as the newest log file states them

  // The files whose sessions or outages touch the period (all without a
  // period), in reading order; `other_files_read` counts the rest.
  std::vector<LogFileChecksum> files;
  std::int64_t other_files_read = 0;
  // combined_files_sha256(files)
  std::string files_sha256;

  ReportForm form = ReportForm::full;

  // The fault reports and their compensation count over all parsed outages
  // (the filter does not apply); no reports, no section.
  FaultReportBook fault_reports;
  CompensationOverview compensation;
};

// A whole number with German thousands separators: 1234567 -> "1.234.567".
std::string grouped_number(std::int64_t value);
// duration_text with the days grouped: "3.652 T 01:02:03", "0:00:45".
std::string exact_duration(std::int64_t seconds);
// short_duration with the days grouped, and to the second where it drops
// seconds: "45 s", "6 h 00 min (6:00:00)".
std::string report_duration(std::int64_t seconds);

// "01.03.2024 bis 31.03.2024", "ab 01.03.2024", "bis …", "alle Daten".
std::string report_period_text(const ReportFilter& filter);

// One SHA-256 over the lines "name<TAB>size<TAB>sha256<LF>" of `files` in
// their order (name without folder, UTF-8).
std::string combined_files_sha256(const std::vector<LogFileChecksum>& files);

// Lower-case hex SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);

// Everything the report shows for `filter`: the overview's view of the same
// filter (its figures and texts), so that both agree. `candidate` is the monitor's settings
// for the folder (absent when none names it). `generated` is the wall-clock
// instant of generation (also the "now" of open sessions). The checksums are
// those the parser took while reading; each file is only asked whether it
// changed since (a file without a parser's record is read for it); safe on any thread as long as `parsed`
// and `candidate` are not changed meanwhile. `fault_reports` absent: the
// stored ones (read only; a damaged store gives none).
ReportData build_report_data(std::shared_ptr<const ParseResult> parsed,
                             const std::filesystem::path& folder,
                             const std::optional<SourceCandidate>& candidate,
                             const ReportFilter& filter,
                             std::chrono::system_clock::time_point generated =
                                 std::chrono::system_clock::now(),
                             const std::optional<FaultReportBook>& fault_reports = std::nullopt);
// The same from a parse result the report copies its outages from.
ReportData build_report_data(const ParseResult& parsed, const std::filesystem::path& folder,
                             const std::optional<SourceCandidate>& candidate,
                             const ReportFilter& filter,
                             std::chrono::system_clock::time_point generated =
                                 std::chrono::system_clock::now(),
                             const std::optional<FaultReportBook>& fault_reports = std::nullopt);

// SHA-256 of a file's bytes as lower-case hex; throws Error(ErrorKind::os_error, ...)
// when the file cannot be read.
std::string file_sha256(const std::filesystem::path& path);

// A file time (seconds since the epoch) as local "%d.%m.%Y %H:%M:%S".
std::string file_time_text(double epoch_seconds);

// One German sentence for a report that could not be written: `what`
// ("Der Bericht") and `path`, then the reason the error gives ("Der Bericht
// /x/b.pdf konnte nicht geschrieben werden: Keine Berechtigung."). A
// message that already is such a sentence stays as it is.
std::string report_write_failure(const std::filesystem::path& path, const Error& error,
                                 std::string_view what = "Der Bericht");

// "22.03.2024 10:15:00 (UTC+01:00)"
std::string generated_at_text(DateTime local, std::int64_t utc_offset_seconds);

}  // namespace linkwacht
