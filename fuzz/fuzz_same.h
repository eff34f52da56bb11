// Whether two parse results hold the same records, field by field.
#pragma once

#include "core/models.h"

namespace linkwacht::fuzz {

// Compares parse results by value, so that different ways of reading the same log can be checked
// against each other. The result comparison first matches the list sizes, then walks outages,
// sessions and warnings by index, and stops at the first difference. Order therefore counts: the
// same records in another sequence are not the same result.
inline bool same_outage(const Outage& x, const Outage& y) {
  return x.start == y.start && x.duration_seconds == y.duration_seconds && x.cause == y.cause &&
         x.router_ip == y.router_ip && x.router_latency_ms == y.router_latency_ms &&
         x.source_file == y.source_file && x.session_start == y.session_start && x.data_note == y.data_note;
}

inline bool same_result(const ParseResult& a, const ParseResult& b, bool with_outages = true) {
  // Equal sizes must be settled before the loops below, which index b with positions from a.
  if (a.files_read != b.files_read || a.sessions.size() != b.sessions.size() ||
      a.warnings.size() != b.warnings.size())
    return false;
  // When false, outages are left out entirely, their number included.
  if (with_outages) {
    if (a.outages.size() != b.outages.size()) return false;
    for (std::size_t i = 0; i < a.outages.size(); ++i)
      if (!same_outage(a.outages[i], b.outages[i])) return false;
  }
  for (std::size_t i = 0; i < a.sessions.size(); ++i) {
    const MonitoringSession &x = a.sessions[i], &y = b.sessions[i];
    // A field's list gives its equality: a new field in the model goes unnoticed until it is added
    // here.
    if (x.source_file != y.source_file || x.start != y.start || x.end != y.end ||
        x.monitor_duration_seconds != y.monitor_duration_seconds || x.ping_targets != y.ping_targets ||
        x.ping_wait_ms != y.ping_wait_ms || x.test_interval_seconds != y.test_interval_seconds ||
        x.minimum_failure_seconds != y.minimum_failure_seconds ||
        x.outage_count_summary != y.outage_count_summary || x.is_complete != y.is_complete)
      return false;
  }
  for (std::size_t i = 0; i < a.warnings.size(); ++i) {
    const ParseWarning &x = a.warnings[i], &y = b.warnings[i];
    if (x.source_file != y.source_file || x.message != y.message || x.line_number != y.line_number ||
        x.raw_line != y.raw_line || x.severity != y.severity)
      return false;
  }
  return true;
}

}  // namespace linkwacht::fuzz
