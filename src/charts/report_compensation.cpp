/*
 * Writes the report's section on fault reports and compensation into the page flow, in reading
 * order: explanation and monthly fee, then the facts, day table and result of each report, and
 * last the total, the notes and the rule. Reports and their counts are two parallel lists joined
 * only by index.
 */
#include "charts/report_compensation.h"

#include <string>
#include <utility>
#include <vector>

#include "charts/palette.h"
#include "core/fault_reports.h"
#include "core/formatters.h"
#include "core/views/compensation.h"

namespace linkwacht {

namespace {

// Ticket, receipt, "behoben am" and note of one report, as the title block's
// two columns (long tickets and notes wrap there).
void report_facts(plot::PageFlow& flow, const FaultReport& report) {
  // Receipt and "Behoben am" are listed for every report, the latter with "nicht angegeben" if no
  // date is set; ticket and note appear only when filled.
  std::vector<std::pair<std::string, std::string>> rows = {{"Eingang", received_text(report)}};
  if (!report.ticket.empty()) rows.emplace_back("Ticket", report.ticket);
  rows.emplace_back("Behoben am", report.fixed_on ? date_text(*report.fixed_on) : "nicht angegeben");
  if (!report.note.empty()) rows.emplace_back("Notiz", report.note);
  flow.label_table(rows, 80);
}

void day_table(plot::PageFlow& flow, const CompensationCount& count) {
  plot::Table t;
  t.small = true;
  // Only position joins a heading to its content, so this order must match the eight cells of
  // compensation_day_cells.
  t.columns = flow.columns({{{std::string(COMPENSATION_COLUMNS[0]), 0}, "00.00.0000"},
                            {{std::string(COMPENSATION_COLUMNS[1]), 0, true}, "000"},
                            {{std::string(COMPENSATION_COLUMNS[2]), -1}, ""},
                            {{std::string(COMPENSATION_COLUMNS[3]), 0, true}, "00:00:00"},
                            {{std::string(COMPENSATION_COLUMNS[4]), 0, true}, "00:00:00"},
                            {{std::string(COMPENSATION_COLUMNS[5]), 0, true}, "100,0 %"},
                            {{std::string(COMPENSATION_COLUMNS[6]), 0}, "ja, schon gezählt"},
                            {{std::string(COMPENSATION_COLUMNS[7]), 0, true}, "000,00 €"}},
                           true);
  t.rows = count.days.size();
  // Builds the texts of row i when called. It refers to `count` instead of copying it, so the
  // count must outlive each call, and `out` must arrive with at least eight elements because they
  // are assigned by index.
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    const std::array<std::string, 8> cells = compensation_day_cells(count.days[i]);
    for (std::size_t c = 0; c < cells.size(); ++c) out[c] = cells[c];
  };
  flow.table(t);
}

}  // namespace

void write_compensation_section(plot::PageFlow& flow, const ReportData& data, std::string_view number) {
  const FaultReportBook& book = data.fault_reports;
  // Without reports the section is left out, heading included. The size comparison protects
  // counts[r] below from reading past its end.
  if (book.reports.empty() || data.compensation.counts.size() != book.reports.size()) return;
  flow.heading(std::string(number) + "  Störungsmeldungen und Entschädigung");
  flow.paragraph(
      "Für jede Störungsmeldung: Tag 0 ist der Tag, an dem der Anbieter die Meldung erhielt, Tag 1 und 2 "
      "sind seine Frist zur Entstörung. Ab Tag 3 ist jeder Kalendertag aus den Protokollen eingeordnet, "
      "gezählt in der überwachten Zeit, bis zum ersten Tag mit verfügbarem Dienst, bis „behoben am“ oder "
      "bis zum Ende der Protokolle. Der Filter des Berichts gilt hier nicht.",
      report_page::MUTED, 0, 4);
  // Only an unset fee reads "nicht angegeben"; a fee of zero cents is a set value and goes through
  // euro_text.
  flow.paragraph("Monatsentgelt: " + (book.monthly_fee_cents ? euro_text(*book.monthly_fee_cents)
                                                              : std::string("nicht angegeben")),
                 report_page::INK, 0, 6);
  for (std::size_t r = 0; r < book.reports.size(); ++r) {
    const FaultReport& report = book.reports[r];
    const CompensationCount& count = data.compensation.counts[r];
    flow.subheading("Meldung vom " + received_text(report));
    report_facts(flow, report);
    day_table(flow, count);
    flow.paragraph(compensation_end_sentence(count), report_page::MUTED, 0, 2);
    flow.paragraph(compensation_sum_text(count), report_page::INK, 0, 8);
  }
  // With a single report its own sum has just been written, so a total follows only from two
  // reports on.
  if (book.reports.size() > 1) flow.paragraph(compensation_total_text(data.compensation), report_page::INK, 0, 8);
  for (const std::string& note : data.compensation.notes) flow.paragraph(note, report_page::MUTED, 0, 4);
  flow.subheading("Die Regel");
  flow.paragraph(COMPENSATION_CONDITIONS, report_page::INK, 0, 4);
  flow.paragraph(compensation_law_line(), report_page::INK, 0, 4);
  flow.paragraph(COMPENSATION_DISCLAIMER, report_page::INK, 0, 4);
}

}  // namespace linkwacht
