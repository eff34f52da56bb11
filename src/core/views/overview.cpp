/*
 * Computes everything the overview shows for one filter in a single pass: check the filter, select
 * the outages, summarise them, then derive the texts from that summary. The parse result is shared
 * rather than copied, and the selection holds a reference that keeps it alive. The smaller
 * functions depend only on their arguments, so other views can build the same texts without a full
 * OverviewView.
 */
#include "core/views/overview.h"

#include <algorithm>
#include <cmath>

#include "core/analytics.h"
#include "core/formatters.h"
#include "core/insights.h"

namespace linkwacht {

namespace {

constexpr std::string_view EN_DASH = "–";

std::string percent_or(const std::optional<double>& value, int digits, std::string_view absent) {
  return value ? decimal_de(*value, digits) + " %" : std::string(absent);
}

std::string short_seconds(std::int64_t seconds) { return short_duration(static_cast<double>(seconds)); }

}  // namespace

KeyFigureTexts key_figure_texts(const DashboardSummary& s, std::size_t filtered_count) {
  KeyFigureTexts t;
  t.availability = percent_or(s.availability_percent, 5, EN_DASH);
  t.coverage = percent_or(s.monitor_coverage_percent, 2, EN_DASH);
  t.downtime = short_seconds(s.total_downtime_seconds);
  // The count comes from the caller's selection, while the cause counts below come from the
  // summary.
  t.outages = std::to_string(filtered_count);
  t.longest = short_seconds(s.longest_outage_seconds);
  t.monitoring = short_seconds(s.monitored_seconds);
  t.unmonitored = short_seconds(s.unmonitored_seconds);
  t.causes = "Provider " + std::to_string(s.provider_outage_count) + " · LAN " + std::to_string(s.lan_outage_count) +
             " · nicht bestimmbar " + std::to_string(s.unknown_outage_count);
  t.observation_period = datetime_text(s.first_observation) + " – " + datetime_text(s.last_observation);
  t.sessions = std::to_string(s.session_count) + " (" + std::to_string(s.complete_session_count) +
               " mit Protokollende)";
  return t;
}

std::string filter_result_text(const DashboardSummary& s, std::size_t filtered_count) {
  return count_text(static_cast<std::int64_t>(filtered_count), "Ausfall", "Ausfälle") + "\nAusfallzeit " +
         duration_text(static_cast<double>(s.total_downtime_seconds)) + "\nProvider " +
         std::to_string(s.provider_outage_count) + " · LAN " + std::to_string(s.lan_outage_count);
}

std::string cut_note_text(const CountedDowntime& counted) {
  // Outages and seconds choose singular or plural independently: one outage cut by 30 seconds
  // reads "1 Ausfall zählt nur zum Teil: 30 s liegen ...".
  if (counted.cut_outages <= 0) return {};
  return (counted.cut_outages == 1 ? std::string("1 Ausfall zählt")
                                   : std::to_string(counted.cut_outages) + " Ausfälle zählen") +
         " nur zum Teil: " + std::to_string(counted.cut_seconds) + " s " +
         (counted.cut_seconds == 1 ? "liegt" : "liegen") + " außerhalb des Zeitraums oder der Monitorlaufzeit.";
}

CoverageBarView coverage_bar_view(const DashboardSummary& s) {
  CoverageBarView bar;
  // The missing value is tested first, since the later test dereferences it. Returning here leaves
  // computable false and the fraction at 0.
  if (!s.monitor_coverage_percent || s.elapsed_seconds <= 0 || std::isnan(*s.monitor_coverage_percent)) {
    bar.caption = "Keine belastbare Zeitbasis";
    return bar;
  }
  // Clamping keeps both parts of the bar within 0 to 100. A coverage of 41.7 gives the fraction
  // 0.417 and the texts "41,7 %" and "58,3 %".
  const double coverage = std::clamp(*s.monitor_coverage_percent, 0.0, 100.0);
  bar.computable = true;
  bar.running_fraction = coverage / 100.0;
  bar.running_text = decimal_de(coverage, 1) + " %";
  bar.gap_text = decimal_de(100.0 - coverage, 1) + " %";
  bar.caption = "Lief " + short_seconds(s.monitored_seconds) + " · lief nicht " + short_seconds(s.unmonitored_seconds);
  return bar;
}

OverviewView build_overview_view(std::shared_ptr<const ParseResult> parsed, const OverviewFilter& filter,
                                 DateTime now) {
  OverviewView view;
  view.filter = filter;
  view.refusal = filter_refusal(filter);
  // A refused view keeps the outcome's default lists, which are empty but not null, so its
  // pointers can still be followed.
  if (view.refused()) return view;
  const ParseResult& result = *parsed;
  // Rows of the parse result, not copies: the selection keeps it alive for
  // the table and an export still running after the next load.
  std::shared_ptr<const std::vector<Outage>> all(parsed, &result.outages);
  // The row numbers are positions in result.outages, so they are meaningful only together with
  // that same list.
  std::vector<std::uint32_t> rows = select_outages(result.outages, filter.start_date, filter.end_date, filter.cause,
                                                   filter.minimum_duration_seconds);
  // A filter that keeps every outage in list order (the default on a folder
  // read in order) is the whole list: no list of millions of row numbers.
  const bool whole = rows.size() == result.outages.size() && std::is_sorted(rows.begin(), rows.end());
  // An equal count alone isn't enough for the short form: the same outages in another order still
  // need their row numbers. Only the chosen branch runs, so `all` is moved once.
  auto filtered = whole ? std::make_shared<const OutageSelection>(std::move(all))
                        : std::make_shared<const OutageSelection>(std::move(all), std::move(rows));
  OverviewOutcome& outcome = view.outcome;
  // Uses *filtered, so it has to run before the pointer is moved into the outcome. The address of
  // outcome.counted goes along because the cut note below is written from it.
  outcome.summary =
      calculate_summary(result.sessions, *filtered, filter.start_date, filter.end_date, now, &outcome.counted);
  outcome.monitoring_periods = std::make_shared<const std::vector<MonitoringPeriod>>(
      monitoring_timeline(result.sessions, filter.start_date, filter.end_date, now));
  outcome.filtered_outages = std::move(filtered);

  const DashboardSummary& summary = outcome.summary;
  const std::size_t count = outcome.filtered_outages->size();
  view.figures = key_figure_texts(summary, count);
  view.period_text = view.figures.observation_period;
  view.cut_note = cut_note_text(outcome.counted);
  view.filter_result = filter_result_text(summary, count);
  // The note is appended on its own line and also kept separately in cut_note, so a consumer
  // showing both fields would repeat it.
  if (!view.cut_note.empty()) view.filter_result += "\n" + view.cut_note;
  view.coverage = coverage_bar_view(summary);
  // The two totals describe the whole parse result, not the filtered selection, unlike the summary
  // beside them.
  std::tie(view.assessment, view.suggestions) =
      dashboard_insights(summary, static_cast<std::int64_t>(result.outages.size()),
                         static_cast<std::int64_t>(result.warnings.size()));
  return view;
}

OverviewView build_overview_view(std::shared_ptr<const Evaluation> evaluation, const OverviewFilter& filter,
                                 DateTime now) {
  // The address is taken before the move empties `evaluation`. The aliasing shared_ptr then points
  // at the parse result inside the Evaluation but owns the Evaluation itself, which therefore
  // lives as long as any selection made from it.
  const ParseResult* parsed = &evaluation->parsed;
  return build_overview_view(std::shared_ptr<const ParseResult>(std::move(evaluation), parsed), filter, now);
}

MonitoredTimePanel monitored_time_panel(std::int64_t monitored_seconds, std::optional<double> availability_percent,
                                        std::int64_t elapsed_seconds, std::int64_t unmonitored_seconds,
                                        std::optional<double> monitor_coverage_percent) {
  // The passed gap and coverage are overridden here, before any text is built, so sentence, labels
  // and percentages agree: the bar shows 100 % running and 0 % gap.
  if (elapsed_seconds <= 0 && monitored_seconds > 0) {
    unmonitored_seconds = 0;
    monitor_coverage_percent = 100.0;
  }
  MonitoredTimePanel panel;
  const double coverage = monitor_coverage_percent.value_or(0.0);
  // std::clamp would hand a NaN straight through, so it is replaced by 0 first. A missing coverage
  // also counts as 0 and leaves the whole bar as gap.
  panel.running_percent = std::isnan(coverage) ? 0.0 : std::clamp(coverage, 0.0, 100.0);
  panel.gap_percent = std::max(100.0 - panel.running_percent, 0.0);
  const std::string monitored = short_seconds(monitored_seconds);
  panel.sentence = "Während " + monitored +
                   " Überwachung wurde kein Ausfall protokolliert. Verfügbarkeit in dieser Zeit: " +
                   percent_or(availability_percent, 5, "nicht berechenbar") + ".";
  panel.running_label = "Monitor lief " + monitored + " · " + decimal_de(panel.running_percent, 1) + " %";
  panel.gap_label = "Lief nicht " + short_seconds(unmonitored_seconds) + " · " + decimal_de(panel.gap_percent, 1) + " %";
  return panel;
}

}  // namespace linkwacht
