/*
 * Formats the summary's monitored and unmonitored time and describes the periods in a note; the
 * summary and the list should come from the same filter, as nothing here compares them.
 */
#include "core/views/runtime.h"

#include "core/formatters.h"

namespace linkwacht {

RuntimeView build_runtime_view(const DashboardSummary& summary, const std::vector<MonitoringPeriod>& periods) {
  RuntimeView view;
  view.coverage = summary.monitor_coverage_percent ? decimal_de(*summary.monitor_coverage_percent, 2) + " %" : "–";
  view.running = short_duration(static_cast<double>(summary.monitored_seconds));
  view.gap = short_duration(static_cast<double>(summary.unmonitored_seconds));
  // Takes the first start and the last end, so the periods must be in time order.
  view.period = periods.empty()
                    ? "–"
                    : date_text(date_of(periods.front().start)) + " – " + date_text(date_of(periods.back().end));
  std::size_t gaps = 0;
  // Each comparison adds 0 or 1, which counts the gaps.
  for (const MonitoringPeriod& period : periods) gaps += period.status == MonitoringStatus::gap;
  view.note = count_text(static_cast<std::int64_t>(periods.size()), "Zeitabschnitt", "Zeitabschnitte") + ", davon " +
              count_text(static_cast<std::int64_t>(gaps), "Loglücke", "Loglücken") +
              ". „Monitor lief nicht“ wird aus Zeiten ohne protokollierte Sitzung abgeleitet; "
              "fehlende Logdateien können ebenfalls als Lücke erscheinen.";
  return view;
}

}  // namespace linkwacht
