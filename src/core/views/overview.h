// What the overview shows for one filter, computed once: the filtered
// outages with their summary and periods, every key-figure text, the status
// bar's period, the filter result, the coverage bar as fractions and texts,
// and the assessment. The report and the dashboard's panel take their texts
// from here too.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/evaluation.h"
#include "core/models.h"
#include "core/views/filter.h"

namespace linkwacht {

// One application of the filter. The lists are shared, not copied, with the
// tabs and the report; the outages are a selection read in place in the
// parse result, which the selection keeps alive.
struct OverviewOutcome {
  std::shared_ptr<const OutageSelection> filtered_outages = std::make_shared<const OutageSelection>();
  std::shared_ptr<const std::vector<MonitoringPeriod>> monitoring_periods =
      std::make_shared<const std::vector<MonitoringPeriod>>();
  DashboardSummary summary;
  // The outages of which only a part counts as downtime.
  CountedDowntime counted;
};

// The six cards and the report's further key figures.
struct KeyFigureTexts {
  std::string availability;        // "99,68085 %" or "–"
  std::string coverage;            // "65,28 %" or "–"
  std::string downtime;            // short duration
  std::string outages;             // count of the filtered outages
  std::string longest;             // short duration
  std::string monitoring;          // short duration of the monitored time
  std::string unmonitored;         // short duration of the time without monitor
  std::string causes;              // "Provider 3 · LAN 1 · nicht bestimmbar 0"
  std::string observation_period;  // "01.03.2024 08:00:00 – 01.03.2024 18:00:00"
  std::string sessions;            // "2 (1 mit Protokollende)"
};

// The coverage bar: the running share as a fraction of the bar, the texts on
// its two parts and the caption below it. The tab maps it to pixels and
// decides whether a text fits its part.
struct CoverageBarView {
  static constexpr std::string_view NOT_COMPUTABLE_TEXT = "Für diesen Zeitraum nicht berechenbar";

  bool computable = false;       // false: NOT_COMPUTABLE_TEXT instead of a bar
  double running_fraction = 0;   // 0..1
  std::string running_text;      // "41,7 %"
  std::string gap_text;          // "58,3 %"
  std::string caption;           // "Lief 10 h 00 min · lief nicht 14 h 00 min"
};

struct OverviewView {
  OverviewFilter filter;
  // Set when the filter is refused (start after end): then nothing else is filled.
  std::optional<std::string> refusal;

  OverviewOutcome outcome;
  KeyFigureTexts figures;
  std::string period_text;    // the status bar's "first – last observation"
  std::string filter_result;  // "5 Ausfälle\nAusfallzeit 0:03:45\nProvider 5 · LAN 0", then cut_note
  std::string cut_note;       // empty when every listed outage counts whole
  CoverageBarView coverage;
  std::string assessment;
  std::string suggestions;

  bool refused() const { return refusal.has_value(); }
};

// `now` is the end of a session without end line that is the newest.
OverviewView build_overview_view(std::shared_ptr<const ParseResult> parsed, const OverviewFilter& filter,
                                 DateTime now);
OverviewView build_overview_view(std::shared_ptr<const Evaluation> evaluation, const OverviewFilter& filter,
                                 DateTime now);

KeyFigureTexts key_figure_texts(const DashboardSummary& summary, std::size_t filtered_count);
CoverageBarView coverage_bar_view(const DashboardSummary& summary);
// "2 Ausfälle zählen nur zum Teil: 86400 s liegen außerhalb des Zeitraums
// oder der Monitorlaufzeit."; empty when nothing was cut.
std::string cut_note_text(const CountedDowntime& counted);
// "{count} Ausfälle" ("1 Ausfall" for one) + "\nAusfallzeit {downtime}\nProvider {n} · LAN {n}".
std::string filter_result_text(const DashboardSummary& summary, std::size_t filtered_count);

// The dashboard's panel when the filter leaves no outage: the sentence and
// the two labelled segments of the monitored-time bar, in percent.
struct MonitoredTimePanel {
  double running_percent = 0;  // 0..100
  double gap_percent = 0;      // 100 - running, at least 0
  std::string sentence;        // "Während … Überwachung wurde kein Ausfall protokolliert. …"
  std::string running_label;   // "Monitor lief 10 h 00 min · 41,7 %"
  std::string gap_label;       // "Lief nicht 14 h 00 min · 58,3 %"
};
// Without an elapsed range but with monitored time, all of it counts as covered.
MonitoredTimePanel monitored_time_panel(std::int64_t monitored_seconds, std::optional<double> availability_percent,
                                        std::int64_t elapsed_seconds, std::int64_t unmonitored_seconds,
                                        std::optional<double> monitor_coverage_percent);

}  // namespace linkwacht
