/*
 * Turns the key figures of the selected period into an assessment and a bulleted list of
 * suggestions. Both texts test for monitored time before they look at the outage count, so a
 * period without monitoring is not presented as one without outages. dashboard_insights builds the
 * two independently from the same summary.
 */
#include "core/insights.h"

#include <vector>

#include "core/formatters.h"

namespace linkwacht {

namespace {

std::string _assessment(const DashboardSummary& summary) {
  std::string text;
  // The coverage sentence is only a prefix; without a percentage the text starts with the verdict
  // below.
  if (summary.monitor_coverage_percent)
    text = decimal_de(*summary.monitor_coverage_percent, 2) + " % des Zeitraums überwacht. ";
  if (summary.monitored_seconds <= 0) {
    text +=
        "Für den gewählten Zeitraum liegen keine überwachten Zeiten vor. "
        "Eine Verfügbarkeit kann deshalb nicht berechnet werden.";
  } else if (summary.outage_count == 0) {
    text +=
        "In dieser Zeit kein Ausfall protokolliert; 100 % gelten nur für den überwachten Anteil.";
  } else {
    // Noun and verb both change with the number, so the whole phrase is chosen at once. The
    // explicit std::string gives both branches the same type.
    text += (summary.outage_count == 1 ? std::string("1 Ausfall verursachte")
                                       : std::to_string(summary.outage_count) + " Ausfälle verursachten") +
            " zusammen " +
            short_duration(static_cast<double>(summary.total_downtime_seconds)) +
            " Ausfallzeit. Der längste dauerte " +
            short_duration(static_cast<double>(summary.longest_outage_seconds)) + ".";
  }
  return text;
}

std::string _hidden_outages(std::int64_t outside) {
  return count_text(outside, "Ausfall liegt", "Ausfälle liegen") + " außerhalb des Filters.";
}

std::vector<std::string> _suggestions(const DashboardSummary& summary,
                                      std::int64_t total_outage_count, std::int64_t warning_count) {
  std::vector<std::string> lines;
  // Outages the filter hides: 5 in total and 3 in the summary leave 2. A total below the summary's
  // count gives 0, not a negative number.
  const std::int64_t outside =
      total_outage_count > summary.outage_count ? total_outage_count - summary.outage_count : 0;

  if (summary.unmonitored_seconds > 0) lines.emplace_back("Monitorlücken und Autostart prüfen.");

  if (summary.monitored_seconds <= 0) {
    lines.emplace_back("Zeitraum und aktive Datenquelle prüfen.");
    if (outside > 0) lines.push_back(_hidden_outages(outside));
  } else if (summary.outage_count == 0 && outside > 0) {
    // With monitored time, hidden outages are mentioned only if the filter leaves none; otherwise
    // the causes below take precedence.
    lines.push_back(_hidden_outages(outside) + " Mit „Zurücksetzen“ einblenden.");
  } else if (summary.outage_count > 0) {
    // LAN and provider hints can appear together. Outages of unknown cause add no line, so the
    // list can end up empty.
    if (summary.lan_outage_count > 0)
      lines.emplace_back("LAN-Ausfall: Router und lokales Netzwerk prüfen.");
    if (summary.provider_outage_count > 0)
      lines.emplace_back("Provider-Ausfälle nach Monat und Uhrzeit vergleichen.");
  } else {
    lines.emplace_back("Keine Maßnahme nötig; der Monitor sammelt im Hintergrund weiter.");
  }

  if (warning_count > 0)
    lines.push_back(count_text(warning_count, "Datenhinweis", "Datenhinweise") + " prüfen.");
  return lines;
}

}  // namespace

std::pair<std::string, std::string> dashboard_insights(const DashboardSummary& summary,
                                                       std::int64_t total_outage_count,
                                                       std::int64_t warning_count) {
  std::string suggestions;
  for (const std::string& line : _suggestions(summary, total_outage_count, warning_count)) {
    // The separator goes before every line but the first, so no line end trails.
    if (!suggestions.empty()) suggestions += '\n';
    suggestions += "• " + line;
  }
  return {_assessment(summary), std::move(suggestions)};
}

}  // namespace linkwacht
