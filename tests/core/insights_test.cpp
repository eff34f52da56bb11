/*
 * Pins the exact German texts that dashboard_insights returns for a dashboard summary. A function
 * builds a table of summaries, each with its outage total, note count and expected assessment and
 * suggestions, and a parameterized test runs once per row. Both strings are compared whole, so
 * number format, singular or plural and the order of the bullet lines all count.
 */
#include "core/insights.h"

#include <gtest/gtest.h>

#include <string>

namespace linkwacht {
namespace {

// Rows are filled by position. The two counts share a type, so swapping them still compiles.
struct InsightCase {
  const char* name;
  DashboardSummary summary;
  std::int64_t total_outage_count;
  std::int64_t warning_count;
  std::string assessment;
  std::string suggestions;
};

// One fully monitored day. The outage total is not derived from the three causes, so callers pass
// numbers that add up, such as 3, 2, 1, 0; downtime keeps its default.
DashboardSummary monitored(std::int64_t outages, std::int64_t provider, std::int64_t lan,
                           std::int64_t unknown) {
  DashboardSummary s;
  s.monitored_seconds = 86400;
  s.monitor_coverage_percent = 100.0;
  s.outage_count = outages;
  s.provider_outage_count = provider;
  s.lan_outage_count = lan;
  s.unknown_outage_count = unknown;
  return s;
}

std::vector<InsightCase> insight_cases() {
  std::vector<InsightCase> cases;

  cases.push_back({"nothing_at_all", DashboardSummary{}, 0, 0,
                   "Für den gewählten Zeitraum liegen keine überwachten Zeiten vor. Eine "
                   "Verfügbarkeit kann deshalb nicht berechnet werden.",
                   "• Zeitraum und aktive Datenquelle prüfen."});

  DashboardSummary range_without_session;
  // An explicit 0.0 brings the "0,00 %" sentence; the default summary above expects no coverage
  // sentence at all.
  range_without_session.monitor_coverage_percent = 0.0;
  range_without_session.unmonitored_seconds = 86400;
  // Hidden outages are the total minus those shown: 2 - 0 = 2. Without monitored time the line
  // leaves out the "Zurücksetzen" hint.
  cases.push_back({"range_without_session_hides_outages", range_without_session, 2, 0,
                   "0,00 % des Zeitraums überwacht. Für den gewählten Zeitraum liegen keine "
                   "überwachten Zeiten vor. Eine Verfügbarkeit kann deshalb nicht berechnet "
                   "werden.",
                   "• Monitorlücken und Autostart prüfen.\n"
                   "• Zeitraum und aktive Datenquelle prüfen.\n"
                   "• 2 Ausfälle liegen außerhalb des Filters."});

  DashboardSummary one_short = monitored(1, 1, 0, 0);
  // Coverage below 100 % with unmonitored_seconds untouched expects no "Monitorlücken" line, so
  // that line must not hang on the percentage alone.
  one_short.monitor_coverage_percent = 99.5;
  one_short.total_downtime_seconds = 45;
  one_short.longest_outage_seconds = 45;
  cases.push_back({"one_outage_is_singular", one_short, 1, 0,
                   "99,50 % des Zeitraums überwacht. 1 Ausfall verursachte zusammen 45 s "
                   "Ausfallzeit. Der längste dauerte 45 s.",
                   "• Provider-Ausfälle nach Monat und Uhrzeit vergleichen."});

  // 3 - 0 = 3 hidden outages take the place of the "Keine Maßnahme nötig" line.
  cases.push_back({"all_filtered_away", monitored(0, 0, 0, 0), 3, 0,
                   "100,00 % des Zeitraums überwacht. In dieser Zeit kein Ausfall protokolliert; "
                   "100 % gelten nur für den überwachten Anteil.",
                   "• 3 Ausfälle liegen außerhalb des Filters. Mit „Zurücksetzen“ einblenden."});

  cases.push_back({"one_hidden_is_singular", monitored(0, 0, 0, 0), 1, 0,
                   "100,00 % des Zeitraums überwacht. In dieser Zeit kein Ausfall protokolliert; "
                   "100 % gelten nur für den überwachten Anteil.",
                   "• 1 Ausfall liegt außerhalb des Filters. Mit „Zurücksetzen“ einblenden."});

  DashboardSummary both = monitored(3, 2, 1, 0);
  // 7500 s: hours and minutes, with the minutes padded to two digits.
  both.total_downtime_seconds = 2 * 3600 + 5 * 60;
  // 427 = 7 * 60 + 7, hence "7 min 07 s".
  both.longest_outage_seconds = 427;
  cases.push_back({"lan_before_provider", both, 3, 0,
                   "100,00 % des Zeitraums überwacht. 3 Ausfälle verursachten zusammen 2 h 05 min "
                   "Ausfallzeit. Der längste dauerte 7 min 07 s.",
                   "• LAN-Ausfall: Router und lokales Netzwerk prüfen.\n"
                   "• Provider-Ausfälle nach Monat und Uhrzeit vergleichen."});

  DashboardSummary unknown_only = monitored(2, 0, 0, 2);
  unknown_only.total_downtime_seconds = 3 * 86400 + 4 * 3600;
  unknown_only.longest_outage_seconds = 3 * 86400;
  // Outages without a known cause give an empty string, not the "Keine Maßnahme nötig" line.
  // Exactly three days still shows its hours, as "3 T 00 h".
  cases.push_back({"only_unknown_causes_suggest_nothing", unknown_only, 2, 0,
                   "100,00 % des Zeitraums überwacht. 2 Ausfälle verursachten zusammen 3 T 04 h "
                   "Ausfallzeit. Der längste dauerte 3 T 00 h.",
                   ""});

  // A caller passing fewer outages in total than shown must not get a
  // negative hidden count.
  DashboardSummary unmonitored_with_outages;
  unmonitored_with_outages.outage_count = 2;
  // 0 - 2 = -2 must give no hidden line. With no monitored time the assessment leaves the two
  // outages out as well.
  cases.push_back({"more_shown_than_total", unmonitored_with_outages, 0, 0,
                   "Für den gewählten Zeitraum liegen keine überwachten Zeiten vor. Eine "
                   "Verfügbarkeit kann deshalb nicht berechnet werden.",
                   "• Zeitraum und aktive Datenquelle prüfen."});

  // A data note does not displace the "Keine Maßnahme nötig" line but follows it.
  cases.push_back({"nothing_to_do_with_one_note", monitored(0, 0, 0, 0), 0, 1,
                   "100,00 % des Zeitraums überwacht. In dieser Zeit kein Ausfall protokolliert; "
                   "100 % gelten nur für den überwachten Anteil.",
                   "• Keine Maßnahme nötig; der Monitor sammelt im Hintergrund weiter.\n"
                   "• 1 Datenhinweis prüfen."});

  DashboardSummary gap_and_lan = monitored(1, 0, 1, 0);
  gap_and_lan.monitor_coverage_percent = 87.5;
  gap_and_lan.unmonitored_seconds = 3600;
  gap_and_lan.total_downtime_seconds = 60;
  gap_and_lan.longest_outage_seconds = 60;
  // Fixes the order gap, LAN, notes. The total of 0 is again below the one outage shown, so no
  // hidden line appears; 60 s already switches to the minute format.
  cases.push_back({"gap_lan_and_notes_in_order", gap_and_lan, 0, 3,
                   "87,50 % des Zeitraums überwacht. 1 Ausfall verursachte zusammen 1 min 00 s "
                   "Ausfallzeit. Der längste dauerte 1 min 00 s.",
                   "• Monitorlücken und Autostart prüfen.\n"
                   "• LAN-Ausfall: Router und lokales Netzwerk prüfen.\n"
                   "• 3 Datenhinweise prüfen."});
  return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InsightCase; failures then show the case name instead of raw bytes.
void PrintTo(const InsightCase& c, std::ostream* os) { *os << c.name; }

class DashboardInsights : public ::testing::TestWithParam<InsightCase> {};

TEST_P(DashboardInsights, AssessmentAndSuggestions) {
  const InsightCase& c = GetParam();
  const auto [assessment, suggestions] =
      dashboard_insights(c.summary, c.total_outage_count, c.warning_count);
  EXPECT_EQ(assessment, c.assessment);
  EXPECT_EQ(suggestions, c.suggestions);
}

// The name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DashboardInsights, ::testing::ValuesIn(insight_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linkwacht
