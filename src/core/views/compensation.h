// The compensation count of a fault report: which calendar days after the
// provider's repair window the logs show as a complete outage, and the
// statutory amount for each. The program counts what the logs show; the
// texts around the table say so and name the rule's conditions. The tab, the
// report and the command line take rows, sums and sentences from here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fault_reports.h"
#include "core/models.h"

namespace linkwacht {

// ---- The fixed texts ----------------------------------------------------

inline constexpr std::string_view COMPENSATION_LAW_NAME = "§ 58 Abs. 3 Telekommunikationsgesetz (TKG)";
inline constexpr std::string_view COMPENSATION_LAW_URL = "https://www.gesetze-im-internet.de/tkg_2021/__58.html";
inline constexpr std::string_view COMPENSATION_DISCLAIMER =
    "Diese Aufstellung zählt nur, was die Protokolle zeigen; sie ist keine Rechtsberatung.";
// The rule in plain words: when it applies, the amounts, the exclusions.
inline constexpr std::string_view COMPENSATION_CONDITIONS =
    "Wird eine gemeldete Störung nicht innerhalb von zwei Kalendertagen nach Eingang der Meldung beim "
    "Anbieter behoben, steht Verbrauchern ab dem folgenden Tag für jeden Tag des vollständigen Ausfalls "
    "des Dienstes eine Entschädigung zu: am dritten und vierten Tag 5 Euro oder 10 % des vereinbarten "
    "Monatsentgelts, ab dem fünften Tag 10 Euro oder 20 %, jeweils der höhere Betrag. Kein Anspruch "
    "besteht, wenn der Kunde die Störung zu vertreten hat, wenn sie auf höherer Gewalt beruht oder wenn "
    "der Anbieter einen Ersatz angeboten hat (zum Beispiel einen Mobilfunk-Router).";
// Why outages of the cause "lan" are left out.
inline constexpr std::string_view COMPENSATION_LAN_NOTE =
    "Ausfälle mit der Ursache „Lokales Netzwerk“ zählen nicht: Dann antwortete schon das eigene Netz "
    "nicht, die Protokolle zeigen also keinen Ausfall des Anbieterdienstes. Alle übrigen Ausfälle zählen, "
    "unabhängig vom Filter der Übersicht.";
// Why a day that was down whenever monitored but not monitored all day is not counted.
inline constexpr std::string_view COMPENSATION_PARTLY_MONITORED_NOTE =
    "Tage mit „vollständiger Ausfall, nicht ganz überwacht“ zählen nicht: Der Monitor lief nicht den "
    "ganzen Tag, die Protokolle belegen den Ausfall des ganzen Tages also nicht.";
inline constexpr std::string_view COMPENSATION_NO_FEE_NOTE =
    "Ohne Monatsentgelt sind die Beträge die Mindestbeträge (5 € am dritten und vierten Tag, 10 € ab dem "
    "fünften Tag); mit dem Monatsentgelt können sie höher sein.";
inline constexpr std::string_view COMPENSATION_OVERLAP_NOTE =
    "Mehrere Meldungen zählen dieselben Tage: Jeder Tag geht nur einmal in die Gesamtsumme ein, mit dem "
    "Betrag der früher eingegangenen Meldung.";

// "Rechtsgrundlage: § 58 Abs. 3 Telekommunikationsgesetz (TKG); amtlicher Wortlaut: https://…"
std::string compensation_law_line();

// ---- The count ----------------------------------------------------------

enum class CompensationDayKind {
  receipt,                  // day 0: "Eingang der Meldung"
  repair_window,            // days 1 and 2: "Frist zur Entstörung"
  outage_proven,            // "vollständiger Ausfall belegt" (counted)
  outage_partly_monitored,  // "vollständiger Ausfall, nicht ganz überwacht"
  service_available,        // "Dienst verfügbar"
  not_monitored,            // "nicht überwacht"
};
std::string_view compensation_day_text(CompensationDayKind kind);

struct CompensationDay {
  Date day{};
  int number = 0;  // 0: the day of receipt
  CompensationDayKind kind = CompensationDayKind::not_monitored;
  // Seconds of the day a monitor ran, and of those the seconds inside an
  // outage (their union); filled for every day, also 0 to 2.
  std::int64_t monitored_seconds = 0;
  std::int64_t downtime_seconds = 0;
  double coverage_percent = 0.0;  // monitored share of the day, 0..100
  bool counted = false;           // outage_proven
  std::int64_t amount_cents = 0;  // 0 unless counted
  // Counted, but an earlier report counts this day already: not in the
  // total over all reports (its own report's sum keeps it).
  bool counted_before = false;
};

enum class CompensationEnd {
  service_available,  // the first day with the service available
  fixed,              // "behoben am" (that day is still classed)
  end_of_logs,        // the last monitored day
};
std::string_view compensation_end_text(CompensationEnd end);

struct CompensationCount {
  std::vector<CompensationDay> days;  // from day 0, ascending
  CompensationEnd end = CompensationEnd::end_of_logs;
  std::int64_t counted_days = 0;
  std::int64_t sum_cents = 0;
  bool fee_known = false;  // false: the amounts are the euro minimums
};

// The amount of a counted day `number` (3 and up): days 3 and 4 the higher of
// 500 cents and 10 % of the fee, from day 5 the higher of 1000 cents and 20 %,
// rounded to the cent half up; without a fee the minimums. 0 below day 3.
std::int64_t compensation_day_amount(int number, const std::optional<std::int64_t>& monthly_fee_cents);

// The logs as the count needs them, made once for any number of reports:
// every parsed outage except those of the cause "lan", the monitored
// periods of all sessions, the last monitored day.
class CompensationLogs {
 public:
  // `now` ends a session still running.
  CompensationLogs(const ParseResult& parsed, DateTime now);
  // From outages and the runtime timeline directly (tests, callers with a timeline).
  CompensationLogs(OutageView outages, std::vector<MonitoringPeriod> periods);

  // The last calendar day with monitored time; absent without any.
  const std::optional<Date>& last_monitored_day() const { return last_day_; }

  struct DayFigures {
    std::int64_t monitored_seconds = 0;
    std::int64_t downtime_seconds = 0;
    double coverage_percent = 0.0;
    bool down_whole_monitored_day = false;
  };
  // The figures of each day from `first` to `last` (inclusive), in order.
  std::vector<DayFigures> days(const Date& first, const Date& last) const;

 private:
  std::vector<Outage> outages_;  // without the cause "lan", by start
  std::vector<MonitoringPeriod> periods_;
  std::optional<Date> last_day_;
};

// The day table of one report.
CompensationCount count_compensation(const FaultReport& report, const CompensationLogs& logs,
                                     const std::optional<std::int64_t>& monthly_fee_cents);

// Every report of a book, in its order, and the total in which a day
// counted by several reports counts once (with the earlier received one).
struct CompensationOverview {
  std::vector<CompensationCount> counts;  // one per report, as book.reports
  std::int64_t counted_days = 0;          // distinct days
  std::int64_t sum_cents = 0;
  bool overlapping = false;  // some day counted by more than one report
  bool fee_known = false;
  // The sentences under the tables that apply: LAN (always), partly
  // monitored, no fee, overlap. The conditions, the law and the disclaimer
  // follow them wherever the count shows (the constants above).
  std::vector<std::string> notes;
};
CompensationOverview count_compensation(const FaultReportBook& book, const CompensationLogs& logs,
                                        const std::optional<std::int64_t>& monthly_fee_cents);

// ---- As shown -----------------------------------------------------------

// Column titles in display order, and a day's cells as the tab, the report
// and the command line show them.
inline constexpr std::array<std::string_view, 8> COMPENSATION_COLUMNS = {
    "Datum", "Tag", "Einordnung", "Überwacht", "Ausfallzeit", "Abdeckung", "Gezählt", "Betrag"};
std::array<std::string, 8> compensation_day_cells(const CompensationDay& day);

// "Summe: 3 Tage, 25,00 €" for one report.
std::string compensation_sum_text(const CompensationCount& count);
// "Gesamt über alle Meldungen: 4 Tage, 30,00 €".
std::string compensation_total_text(const CompensationOverview& overview);
// "Ende der Zählung: behoben am (09.03.2026)."
std::string compensation_end_sentence(const CompensationCount& count);
// A report's heading: "Meldung vom 01.03.2026 14:05 · Ticket 12345 · behoben am 09.03.2026".
std::string fault_report_heading(const FaultReport& report);

// The command line's printout: per report its heading, the aligned day
// table, the end reason and sum; then the total and the notes.
std::string compensation_text(const FaultReportBook& book, const CompensationOverview& overview);

}  // namespace linkwacht
