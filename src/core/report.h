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
#include "core/models.h"
#include "core/source_detection.h"
#include "core/views/filter.h"
#include "core/views/outage_days.h"

namespace linkwacht {

// The overview's filter (cause_filter_text and filter_text come with it).
using ReportFilter = OverviewFilter;

// One row of the key-figure table: the overview card's title and value and
// how the figure was counted.
struct KeyFigure {
  std::string title;
  std::string value;
  std::string explanation;
};

// A log file that was read, as it is on disk when the report is made.
struct LogFileChecksum {
  std::filesystem::path path;
  std::optional<std::uintmax_t> size;
  std::optional<double> modified;  // seconds since the epoch
  std::string sha256;              // 64 lower-case hex digits; empty when unreadable
  std::string error;               // German reason when the file could not be read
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

  // Test interval the gaps are measured against; absent when neither the
  // settings nor the logs name one (then every gap is listed).
  std::optional<std::int64_t> test_interval_seconds;
  std::vector<MonitoringPeriod> log_gaps;  // gaps longer than the test interval
  std::vector<ParseWarning> warnings;

  std::optional<std::filesystem::path> config_file;
  std::optional<double> config_modified;
  SettingsMap settings;           // the monitor's user.config
  SettingsMap logged_settings;    // as the newest log file states them

  std::vector<LogFileChecksum> files;
};

// Everything the report shows for `filter`: the overview's view of the same
// filter (its figures and texts), so that both agree. `candidate` is the monitor's settings
// for the folder (absent when none names it). `generated` is the wall-clock
// instant of generation (also the "now" of open sessions). Reads every log
// file once more for its checksum; safe on any thread as long as `parsed`
// and `candidate` are not changed meanwhile.
ReportData build_report_data(std::shared_ptr<const ParseResult> parsed,
                             const std::filesystem::path& folder,
                             const std::optional<SourceCandidate>& candidate,
                             const ReportFilter& filter,
                             std::chrono::system_clock::time_point generated =
                                 std::chrono::system_clock::now());
// The same from a parse result the report copies its outages from.
ReportData build_report_data(const ParseResult& parsed, const std::filesystem::path& folder,
                             const std::optional<SourceCandidate>& candidate,
                             const ReportFilter& filter,
                             std::chrono::system_clock::time_point generated =
                                 std::chrono::system_clock::now());

// SHA-256 of a file's bytes as lower-case hex; throws Error(ErrorKind::os_error, ...)
// when the file cannot be read.
std::string file_sha256(const std::filesystem::path& path);

// A file time (seconds since the epoch) as local "%d.%m.%Y %H:%M:%S".
std::string file_time_text(double epoch_seconds);

// "22.03.2024 10:15:00 (UTC+01:00)"
std::string generated_at_text(DateTime local, std::int64_t utc_offset_seconds);

}  // namespace linkwacht
