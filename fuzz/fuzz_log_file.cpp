// Log-file bytes through decoding, parsing and the summary: never an
// exception, and the result is consistent with itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/analytics.h"
#include "core/parser.h"
#include "fuzz_check.h"

using namespace linkwacht;

// Parses the input as one log under a fixed path, then checks in two stages: the parsed records
// against one another, and the summary calculated from them against those same records. The
// timeline, month and weekday calculations run last on the same result with their return values
// dropped, so only a crash or an escaping exception can fail there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = "Linkwacht Log fuzz.txt";
  const ParseResult result =
      parse_log_bytes(std::string(reinterpret_cast<const char*>(data), size), path);

  FUZZ_CHECK(result.files_read.size() == 1);
  FUZZ_CHECK(result.sessions.size() <= 1);
  std::int64_t with_start = 0;
  for (const Outage& outage : result.outages) {
    FUZZ_CHECK(outage.duration_seconds >= 0);
    // A known start needs an end that is not before it; the next check makes a missing start carry
    // a data note.
    FUZZ_CHECK(!outage.start || (outage.end() && *outage.end() >= *outage.start));
    FUZZ_CHECK(outage.start || !outage.data_note.empty());
    FUZZ_CHECK(outage.source_file && *outage.source_file == path);
    with_start += outage.start ? 1 : 0;
  }
  if (result.sessions.empty()) FUZZ_CHECK(result.outages.empty());
  for (const MonitoringSession& session : result.sessions) {
    FUZZ_CHECK(!session.monitor_duration_seconds || *session.monitor_duration_seconds >= 0);
    FUZZ_CHECK(!session.is_complete || session.end);
    // A count in the summary that differs from the lines read is a data note.
    if (session.outage_count_summary &&
        *session.outage_count_summary != static_cast<std::int64_t>(result.outages.size())) {
      // The message is compared word for word, so rewording it in the parser breaks this check.
      // With 3 in the summary and 2 outages read, one such warning must exist.
      bool noted = false;
      for (const ParseWarning& w : result.warnings)
        noted = noted || w.message == "Zusammenfassung und gelesene Ausfallzeilen stimmen nicht überein";
      FUZZ_CHECK(noted);
    }
  }
  for (const ParseWarning& warning : result.warnings) {
    FUZZ_CHECK(!warning.message.empty());
    FUZZ_CHECK(!warning.line_number || *warning.line_number >= 1);
  }

  // A fixed time keeps a recorded input reproducible: the clock cannot change the outcome.
  const DateTime now = make_datetime(2026, 1, 1, 0, 0, 0);
  const DashboardSummary summary =
      calculate_summary(result.sessions, result.outages, std::nullopt, std::nullopt, now);
  FUZZ_CHECK(summary.outage_count == static_cast<std::int64_t>(result.outages.size()));
  FUZZ_CHECK(summary.monitored_seconds >= 0);
  FUZZ_CHECK(summary.provider_outage_count + summary.lan_outage_count +
                 summary.unknown_outage_count == summary.outage_count);
  FUZZ_CHECK(summary.total_downtime_seconds >= 0);
  // Downtime counts only what lies inside monitored time, so a logged outage
  // may be longer than it; outages without a start still count whole.
  std::int64_t unstarted_seconds = 0;
  // With 60 monitored seconds, a started outage of 100 s and one of 30 s without a start, the
  // limit is 60 + 30 = 90.
  for (const Outage& outage : result.outages)
    if (!outage.start.has_value()) unstarted_seconds += std::max<std::int64_t>(0, outage.duration_seconds);
  FUZZ_CHECK(summary.total_downtime_seconds <= summary.monitored_seconds + unstarted_seconds);
  FUZZ_CHECK(summary.session_count <= static_cast<std::int64_t>(result.sessions.size()));
  FUZZ_CHECK(summary.complete_session_count <= summary.session_count);
  // A missing percentage passes, but NaN fails because both comparisons are false.
  FUZZ_CHECK(!summary.availability_percent ||
             (*summary.availability_percent >= 0.0 && *summary.availability_percent <= 100.0));
  (void)monitoring_timeline(result.sessions, std::nullopt, std::nullopt, now);
  (void)monthly_outage_data(result.outages);
  (void)weekday_hour_matrix(result.outages);
  (void)with_start;
  return 0;
}
