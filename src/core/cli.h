// The command line: options, the summary payload, the diagnosis.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/models.h"
#include "core/report.h"

namespace linkwacht {

struct CliOptions {
  std::optional<std::filesystem::path> source;
  std::optional<std::filesystem::path> export_summary;
  bool diagnose = false;
  bool no_update_check = false;
  // --report and its filter; without --min-duration the monitor's own
  // minimum applies, as in the overview.
  std::optional<std::filesystem::path> report;
  ReportFilter report_filter;
  bool minimum_duration_given = false;
  ReportForm report_form = ReportForm::full;  // --report-form
  // --compensation prints the day table of the fault reports; with it and
  // with --report, --fault-report and --monthly-fee stand in for the stored
  // reports and fee (and are not stored).
  bool compensation = false;
  std::vector<ReportInstant> fault_reports;
  std::optional<std::int64_t> monthly_fee_cents;
};

// Outcome of reading the command line: options to run, or a finished exit
// status (help, version, errors) with the text already printed.
struct ParsedCommandLine {
  std::optional<CliOptions> options;
  int exit_status = 0;
};

// The option parser of the program: long options with unique abbreviations and
// "--opt=value", German help and error texts.
class OptionParser {
 public:
  // Reads the arguments after the program name; prints help, version or an
  // error itself.
  ParsedCommandLine parse(const std::vector<std::string>& args) const;
  std::string help() const;
  std::string usage() const;
};

OptionParser build_parser();
// build_parser().parse(args)
ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

// Writes the report file; the PDF writer lives above core, so the entry
// point hands it in. Throws linkwacht::Error with a German message.
using ReportWriter =
    std::function<void(const ReportData& data, const std::filesystem::path& destination)>;

// Exit status after a command-line action, nullopt when the window should start.
// `write_report` is needed only for --report.
std::optional<int> run_cli(const CliOptions& options, const ReportWriter& write_report = {});

// The last line of defence of the program: runs `body` and turns any
// exception that escapes it into "Unerwarteter Fehler: …" on standard error
// and status 1, instead of an abort.
int run_guarded(const std::function<int()>& body);
// The German text for an exception that nothing else reported.
std::string unexpected_error_text(const std::exception_ptr& error);

// The figures of the summary file and the diagnosis.
struct SummaryPayload {
  std::string quelle;
  std::int64_t dateien = 0;
  DashboardSummary summary;
  std::int64_t datenhinweise = 0;
  bool monitor_laeuft = false;
  // Notes of log files that exist but could not be read: the command line
  // refuses to report figures that would silently leave them out.
  std::vector<std::string> unreadable_files;
};
// Keeps the parse result until the next call or the end of the process.
SummaryPayload summary_payload(const std::filesystem::path& folder,
                               const std::optional<DateTime>& now = std::nullopt);
// The summary file's text, "\n" line ends.
std::string summary_json(const SummaryPayload& payload);
// The ten diagnosis lines, "\n" line ends.
std::string diagnosis_text(const SummaryPayload& payload);

std::optional<DateTime> _parse_iso(const std::optional<std::string>& value);

}  // namespace linkwacht
