// [SECTION] page style  [SECTION] report sections  [SECTION] output
//
// The report's sections as blocks of the plot layer's page flow: it breaks
// them into pages, and the plot layer's PDF writer prints the pages. The
// document is flowed twice by the same code: once to count the pages, once
// to print them with the known total for "Seite n von m".
#include "charts/report_pdf.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "charts/charts.h"
#include "charts/palette.h"
#include "charts/plot/page_flow.h"
#include "charts/plot/pdf_join.h"
#include "charts/plot/render_cairo.h"
#include "charts/report_compensation.h"
#include "core/app_info.h"
#include "core/formatters.h"
#include "core/views/quality.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht {

namespace fs = std::filesystem;

namespace {

// [SECTION] page style

plot::FlowStyle report_style() {
  // Sets colours from the report's palette alone; whatever else FlowStyle holds keeps its default.
  // The same style serves the counting and the printing pass, so it cannot shift page breaks
  // between them.
  plot::FlowStyle style;
  style.ink = report_page::INK;
  style.muted = report_page::MUTED;
  style.heading_rule = report_page::HEADING_RULE;
  style.table_heading_fill = report_page::TABLE_HEADING;
  style.table_heading_line = report_page::TABLE_HEADING_LINE;
  style.row_alternate = report_page::TABLE_ROW_ALTERNATE;
  style.paper = report_page::PAPER;
  return style;
}

std::string page_number(int page, int total) {
  return "Seite " + grouped_number(page) + " von " + grouped_number(total);
}

// One writer serves both passes: write() runs the same section methods on the same data and flow,
// once to count and once to print. The section methods must stay free of effects that carry over
// to the next run, since a second pass that broke pages differently would print a wrong total in
// the footers.
class ReportWriter {
 public:
  // Every footer carries the files' combined checksum: a single page still
  // names the data it belongs to.
  explicit ReportWriter(const ReportData& data)
      : data_(data),
        flow_(plot::PageGeometry{}, report_style(), [files = data.files_sha256](int page, int total) {
          // The checksum is copied into the footer callback when the writer is built; page and
          // total come from the flow with each call.
          return "Prüfsumme der Protokolldateien (SHA-256) " + files + "   " + page_number(page, total);
        }) {}

  // Flows the whole report; pages go to `sink` (none: only counted).
  // Returns the number of pages.
  int write(plot::PageFlow::PageSink sink, int total_pages) {
    flow_.begin(std::move(sink), total_pages);
    // The call order is the printed order, while the section numbers are literals in the headings.
    // The texts of title_block() and outages() also point to "Abschnitt 8", so moving or inserting
    // a section means changing the headings and those references together.
    title_block();
    result_box();
    connection_details();
    key_figures();
    figures();
    outage_days();
    outages();
    gaps_and_notes();
    settings_and_files();
    // Comes last because it may flow nothing: a report without fault reports then simply ends at
    // section 8, with no gap in the numbering.
    write_compensation_section(flow_, data_, "9");
    return flow_.finish();
  }

 private:
  void title_block();
  void result_box();
  void connection_details();
  void key_figures();
  void figures();
  void outage_days();
  void outages();
  void gaps_and_notes();
  void settings_and_files();

  // A reference, not a copy: the data must outlive the writer and stay unchanged from the counting
  // pass to the end of the printing pass.
  const ReportData& data_;
  plot::PageFlow flow_;
};

// [SECTION] report sections

void ReportWriter::title_block() {
  flow_.title("Bericht zur Internetverbindung");
  flow_.paragraph("Auswertung der Protokolle des Linkwacht Monitor", report_page::MUTED, 0, 10);
  const ReportFilter& f = data_.filter;
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Programm",
       std::string(APP_NAME) + " " + std::string(APP_VERSION) + " (Build " + std::string(APP_BUILD) + ")"},
      {"Logordner", path_text(data_.folder)},
      {"Zeitraum", report_period_text(f)},
      {"Beobachtet", datetime_text(data_.summary.first_observation) + " – " +
                         datetime_text(data_.summary.last_observation)},
      {"Erstellt am", generated_at_text(data_.generated_at, data_.utc_offset_seconds)},
      {"Filter", filter_text(f)},
      {"Form", data_.form == ReportForm::short_form
                   ? "Kurzform (ohne die Liste der einzelnen Ausfälle und der Prüfsummen je Datei)"
                   : "Vollständig"},
      {"Zeitbasis",
       "Alle Zeiten sind die Ortszeit des PCs, wie der Monitor sie protokolliert hat, ohne Angabe "
       "einer Zeitzone; ob die Uhr des PCs richtig ging, prüft dieses Programm nicht."},
      {"Prüfsumme",
       "SHA-256 " + data_.files_sha256 + " über die Liste der Protokolldateien in Abschnitt 8 (je Datei "
       "eine Zeile „Name<TAB>Größe<TAB>SHA-256“)"},
  };
  flow_.label_table(rows, 80);
}

// Page 1: what the report found and what it left out, before any detail.
void ReportWriter::result_box() {
  flow_.subheading("Ergebnis");
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& line : data_.result_box) rows.emplace_back(line.label, line.text);
  flow_.label_table(rows, 112, true);
}

// Lines the customer fills in by hand before handing the report on.
void ReportWriter::connection_details() {
  flow_.subheading("Angaben zum Anschluss");
  flow_.paragraph("Von Hand auszufüllen.", report_page::MUTED, 0, 0);
  flow_.fill_in({"Kundennummer", "Anschluss/Adresse", "Tarif und vereinbarte Bandbreite",
                 "Störungsmeldung am / Ticketnummer", "Ort, Datum, Unterschrift"});
}

void ReportWriter::key_figures() {
  flow_.heading("1  Kennzahlen und wie sie gezählt wurden");
  plot::Table t;
  t.bold_first_column = true;
  // The first two columns take 112 + 118 = 230, and the third gets what is left of the content
  // width. Changing one of the fixed widths means changing the 230 as well.
  t.columns = {{"Kennzahl", 112}, {"Wert", 118}, {"Wie gezählt", flow_.content_width() - 230}};
  t.rows = data_.key_figures.size();
  // Tables pull their text row by row: the callback gets the row index and writes into `out` by
  // position, so `out` needs one slot per column, in the order of t.columns. This pattern recurs
  // in the other tables; where a callback refers to locals, it may run only while they live.
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    out[0] = data_.key_figures[i].title;
    out[1] = data_.key_figures[i].shown;
    out[2] = data_.key_figures[i].explanation;
  };
  flow_.table(t);
  flow_.subheading("Einordnung");
  flow_.paragraph(data_.assessment, report_page::INK, 0, 8);
  flow_.subheading("Vorschläge");
  flow_.paragraph(data_.suggestions.empty() ? "Keine." : data_.suggestions, report_page::INK, 0, 4);
}

void ReportWriter::figures() {
  flow_.heading("2  Diagramme");
  flow_.paragraph("Dieselben Diagramme wie im Programm für denselben Filter, als Vektorgrafik.",
                  report_page::MUTED, 0, 6);
  // The first argument is a figure built from no data, the second a callback that builds the real
  // one when the flow asks for it. For the timeline both have the same size, 10.8 by 2.7 inches,
  // so the empty one can stand in for the layout.
  flow_.figure(build_dashboard_figure({}), [&] { return report_dashboard_figure(data_); });
  flow_.figure(build_monitor_timeline_figure({}),
               [&] { return build_monitor_timeline_figure(data_.periods); });
}

void ReportWriter::outage_days() {
  flow_.heading("3  Tage mit Ausfällen");
  flow_.paragraph(
      "Ein Ausfall, der über Mitternacht reicht, zählt an jedem Tag mit seinem Anteil, und nur "
      "in der überwachten Zeit. „Ganz ausgefallen“ heißt: Die Ausfälle decken die gesamte "
      "überwachte Zeit dieses Tages ab; „Abdeckung“ ist der überwachte Anteil des Tages.",
      report_page::MUTED, 0, 6);
  // An outage without a start has no day to be listed under, so the table cannot show it. The note
  // precedes the check for an empty table, so it appears even when such outages are the only ones.
  if (data_.outages_without_start > 0)
    flow_.paragraph(data_.outages_without_start == 1
                        ? "1 Ausfall ohne Startzeit im Originalprotokoll ist keinem Tag zugeordnet."
                        : grouped_number(data_.outages_without_start) +
                              " Ausfälle ohne Startzeit im Originalprotokoll sind keinem Tag zugeordnet.",
                    report_page::MUTED, 0, 6);
  if (data_.outage_days.empty()) {
    flow_.paragraph("Keine Ausfälle im Filter.", report_page::INK);
    return;
  }
  plot::Table t;
  t.one_line = true;
  // Each column comes with its heading and a sample of the content to expect, such as "0 T
  // 00:00:00" for a duration. The column marked -1 has no sample. A change in a formatter's output
  // calls for a matching change of the sample here.
  t.columns = flow_.columns({{{"Datum", 0}, "00.00.0000"},
                             {{"Ausfälle", 0, true}, "00.000"},
                             {{"Ausfallzeit", 0, true}, "0 T 00:00:00"},
                             {{"Provider", 0, true}, "00.000"},
                             {{"LAN", 0, true}, "00.000"},
                             {{"Überwacht", 0, true}, "0 T 00:00:00"},
                             {{"Abdeckung", 0, true}, "100,0 %"},
                             {{"Ganz ausgefallen", -1}, ""}});
  t.rows = data_.outage_days.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    const OutageDay& d = data_.outage_days[i];
    out[0] = date_text(d.day);
    out[1] = grouped_number(d.outage_count);
    out[2] = exact_duration(d.downtime_seconds);
    out[3] = grouped_number(d.provider_count);
    out[4] = grouped_number(d.lan_count);
    out[5] = exact_duration(d.monitored_seconds);
    out[6] = decimal_de(d.coverage_percent, 1) + " %";
    out[7] = d.down_whole_monitored_day ? "ja" : "nein";
  };
  flow_.table(t);
}

// The end's time alone when it falls on the start's day, else date and time.
std::string end_text(const Outage& o) {
  const std::optional<DateTime> end = o.end();
  // A missing start or end must leave here: the cut below relies on a full date and time, and
  // substr throws when the text is shorter than 11 characters.
  if (!o.start || !end || date_of(*o.start) != date_of(*end)) return datetime_text(end);
  // Date and blank take 11 characters, so "22.03.2024 10:15:00" becomes "10:15:00".
  return datetime_text(end).substr(11);
}

std::string router_answer(const Outage& o) {
  switch (o.cause) {
    case Cause::provider: {
      // A provider outage means that the router did answer. Without a logged address the word
      // "Antwort" takes its place, and the latency is added when known: "Antwort · 3 ms".
      std::string text = o.router_ip ? *o.router_ip : "Antwort";
      if (o.router_latency_ms) text += " · " + grouped_number(*o.router_latency_ms) + " ms";
      return text;
    }
    case Cause::lan:
      return "keine Antwort";
    case Cause::unknown:
      break;
  }
  return "–";
}

void ReportWriter::outages() {
  flow_.heading("4  Alle Ausfälle im Filter");
  // The short form is tested before the empty list, so it gives its sentence with the count even
  // for 0 outages. The return skips building the file numbers and the table.
  if (data_.form == ReportForm::short_form) {
    flow_.paragraph("Kurzform: die Liste der " + grouped_number(static_cast<std::int64_t>(data_.outages.size())) +
                        " Ausfälle im Filter steht in der vollständigen Fassung dieses Berichts.",
                    report_page::INK);
    return;
  }
  if (data_.outages.empty()) {
    flow_.paragraph("Keine Ausfälle im Filter.", report_page::INK);
    return;
  }
  flow_.paragraph(
      "Ende ohne Datum: am Tag des Beginns. Routerantwort: Adresse und Antwortzeit aus der "
      "Zeile „LAN OK“, „keine Antwort“ bei „LAN Failed“, „–“ ohne Routerzeile. Datei: die Nummer "
      "der Protokolldatei in der Liste von Abschnitt 8.",
      report_page::MUTED, 0, 6);
  // The file's number in section 8's list; outages come file by file, so
  // the last file's number nearly always answers.
  std::unordered_map<std::filesystem::path::string_type, std::size_t> numbers;
  // Numbers are i + 1, as in the "Nr." column of section 8, which walks the same vector; both must
  // keep that order. Should a path occur twice, emplace keeps the first number. The key is the
  // path's native text, so two spellings of one path count as different files.
  for (std::size_t i = 0; i < data_.files.size(); ++i) numbers.emplace(data_.files[i].path.native(), i + 1);
  const std::filesystem::path* last_path = nullptr;
  std::string last_number;
  // Returns a reference to last_number, which the next lookup of another file overwrites; the
  // caller has to copy the text at once, as the assignment to out[6] does. A run of outages from
  // one file costs a single lookup in the map.
  const auto file_number = [&](const Outage& o) -> const std::string& {
    static const std::string none = "–";
    if (!o.source_file) return none;
    if (last_path == nullptr || last_path->native() != o.source_file->native()) {
      const auto it = numbers.find(o.source_file->native());
      // An outage whose file is not in the list gets the dash too, and that answer is remembered
      // like a number.
      last_number = it == numbers.end() ? none : grouped_number(static_cast<std::int64_t>(it->second));
      // Points into the outage held by data_, which stays in place while the table is flowed, so
      // no path is copied.
      last_path = &*o.source_file;
    }
    return last_number;
  };
  plot::Table t;
  t.small = true;
  t.one_line = true;
  // The sample for "Nr." is the formatted number of outages itself, the highest number the column
  // will show. Samples with line breaks list alternatives: an end may be a full date and time or
  // the text for a missing one.
  t.columns = flow_.columns(
      {{{"Nr.", 0, true}, grouped_number(static_cast<std::int64_t>(data_.outages.size()))},
       {{"Beginn", 0}, "00.00.0000 00:00:00"},
       {{"Ende", 0}, "00.00.0000 00:00:00\nNicht vorhanden"},
       {{"Dauer", 0, true}, "00000:00:00"},
       {{"Ursache", 0}, "Internet/Provider\nLokales Netzwerk\nNicht bestimmbar"},
       {{"Routerantwort", -1}, ""},
       {{"Datei", 0, true}, std::max(grouped_number(static_cast<std::int64_t>(data_.files.size())), std::string("0"))}},
      true);
  t.rows = data_.outages.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    const Outage& o = data_.outages[i];
    out[0] = grouped_number(static_cast<std::int64_t>(i + 1));
    out[1] = datetime_text(o.start);
    out[2] = end_text(o);
    out[3] = o.duration_text();
    out[4] = std::string(o.cause_text());
    out[5] = router_answer(o);
    out[6] = file_number(o);
  };
  flow_.table(t);
}

void ReportWriter::gaps_and_notes() {
  flow_.heading("5  Loglücken");
  // This only words the rule; the rows in data_.log_gaps are printed as they come, with no
  // filtering by the interval here. The sentence and the selection made when the data is built
  // have to agree.
  flow_.paragraph(data_.test_interval_seconds
                      ? "Zeiten im Zeitraum, in denen keine Monitor-Sitzung lief und die länger sind als das "
                        "Testintervall des Monitors (" +
                            short_duration(static_cast<double>(*data_.test_interval_seconds)) + ")."
                      : "Zeiten im Zeitraum, in denen keine Monitor-Sitzung lief (das Testintervall des "
                        "Monitors ist nicht bekannt, daher sind alle Lücken aufgeführt).",
                  report_page::MUTED, 0, 6);
  // An else branch instead of an early return as in other sections, because section 6 follows in
  // the same method.
  if (data_.log_gaps.empty()) {
    flow_.paragraph("Keine Loglücken.", report_page::INK);
  } else {
    plot::Table t;
    t.one_line = true;
    t.columns = flow_.columns({{{"Nr.", 0, true}, "000.000"},
                               {{"Von", 0}, "00.00.0000 00:00:00"},
                               {{"Bis", 0}, "00.00.0000 00:00:00"},
                               {{"Dauer", -1}, ""}});
    t.rows = data_.log_gaps.size();
    t.cells = [&](std::size_t i, std::vector<std::string>& out) {
      const MonitoringPeriod& p = data_.log_gaps[i];
      out[0] = grouped_number(static_cast<std::int64_t>(i + 1));
      out[1] = datetime_text(p.start);
      out[2] = datetime_text(p.end);
      out[3] = exact_duration(p.duration_seconds());
    };
    flow_.table(t);
  }

  flow_.heading("6  Datenhinweise");
  flow_.paragraph(
      "Alle Hinweise zu den gelesenen Protokollen, unabhängig vom Filter. Ein Hinweis bedeutet "
      "nicht automatisch einen Fehler; offene Logdateien gehören zum laufenden Monitor.",
      report_page::MUTED, 0, 6);
  if (data_.warnings.empty()) {
    flow_.paragraph("Keine Datenhinweise.", report_page::INK);
    return;
  }
  plot::Table t;
  t.columns = flow_.columns({{{"Stufe", 0}, "Warnung"},
                             {{"Datei", 0}, "Linkwacht Log 0000-00-00 00.txt"},
                             {{"Zeile", 0, true}, "000.000"},
                             {{"Hinweis", -1}, ""}});
  t.rows = data_.warnings.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    const ParseWarning& w = data_.warnings[i];
    out[0] = severity_label(w.severity);
    out[1] = path_text(w.source_file.filename());
    // A missing line number and the number 0 both leave the cell blank, for a note that concerns
    // no particular line.
    out[2] = w.line_number && *w.line_number != 0 ? grouped_number(static_cast<std::int64_t>(*w.line_number)) : "";
    out[3] = w.message;
  };
  flow_.table(t);
}

void ReportWriter::settings_and_files() {
  flow_.heading("7  Einstellungen des Monitors");
  if (data_.config_file) {
    flow_.paragraph("Einstellungsdatei: " + path_text(*data_.config_file) +
                        (data_.config_modified && *data_.config_modified > 0
                             ? " (geändert " + file_time_text(*data_.config_modified) + ")"
                             : ""),
                    report_page::MUTED, 0, 6);
  } else {
    flow_.paragraph("Keine Einstellungsdatei des Monitors nennt diesen Logordner.", report_page::MUTED, 0, 6);
  }
  // Shared by the settings from the configuration file and those from the newest log. Entries are
  // read by position, so the rows keep the order in which the map holds them.
  const auto settings_table = [&](const SettingsMap& map) {
    plot::Table t;
    t.columns = {{"Einstellung", 170}, {"Wert", flow_.content_width() - 170}};
    t.rows = map.size();
    t.cells = [&](std::size_t i, std::vector<std::string>& out) {
      out[0] = map[i].first;
      out[1] = map[i].second;
    };
    flow_.table(t);
  };
  if (!data_.settings.empty()) settings_table(data_.settings);
  if (!data_.logged_settings.empty()) {
    flow_.subheading("Laut neuester Protokolldatei");
    settings_table(data_.logged_settings);
  }

  flow_.heading("8  Gelesene Protokolldateien und Prüfsummen");
  // Only the dates count here. A filter by cause or minimum duration alone leaves this false, and
  // the sentence about files touching the period is then left out.
  const bool filtered = data_.filter.start_date || data_.filter.end_date;
  std::string about =
      "Größe, Änderungszeit und SHA-256-Prüfsumme der Bytes jeder Datei, die beim Einlesen "
      "ausgewertet wurden. Nachprüfen unter Linux mit „sha256sum DATEI“, unter Windows mit "
      "„certutil -hashfile DATEI SHA256“. Eine Datei, die sich seither auf dem Datenträger "
      "geändert hat, ist als geändert vermerkt: ihre heutige Prüfsumme weicht ab.";
  if (filtered)
    about += " Aufgeführt sind die " + grouped_number(static_cast<std::int64_t>(data_.files.size())) +
             " Dateien, deren Sitzungen oder Ausfälle den Zeitraum berühren; " +
             grouped_number(data_.other_files_read) + " weitere Dateien wurden gelesen.";
  flow_.paragraph(about, report_page::MUTED, 0, 6);
  flow_.paragraph("Prüfsumme über die Liste (SHA-256): " + data_.files_sha256, report_page::INK, 0, 6);
  // Counted and reported before the short form returns, so that a reader without the list of files
  // still learns that some have changed.
  const std::size_t changed = static_cast<std::size_t>(
      std::count_if(data_.files.begin(), data_.files.end(), [](const LogFileChecksum& f) { return f.changed_since_read; }));
  if (changed > 0)
    flow_.paragraph(grouped_number(static_cast<std::int64_t>(changed)) +
                        (changed == 1 ? " Datei hat sich seit dem Einlesen geändert."
                                      : " Dateien haben sich seit dem Einlesen geändert."),
                    report_page::INK, 0, 6);
  if (data_.form == ReportForm::short_form) {
    flow_.paragraph("Kurzform: die Prüfsummen der " + grouped_number(static_cast<std::int64_t>(data_.files.size())) +
                        " Dateien stehen in der vollständigen Fassung dieses Berichts.",
                    report_page::INK);
    return;
  }
  if (data_.files.empty()) {
    flow_.paragraph("Keine Protokolldatei gelesen.", report_page::INK);
    return;
  }
  plot::Table t;
  t.columns = flow_.columns({{{"Nr.", 0, true}, "00.000"},
                             {{"Datei", -1}, ""},
                             {{"Größe (Bytes)", 0, true}, "0.000.000.000"},
                             {{"Geändert", 0}, "00.00.0000 00:00:00"}});
  t.rows = data_.files.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    const LogFileChecksum& f = data_.files[i];
    out[0] = grouped_number(static_cast<std::int64_t>(i + 1));
    out[1] = path_text(f.path.filename());
    // A file of 0 bytes shows "0"; the dash stands for a size that is not known.
    out[2] = f.size ? grouped_number(static_cast<std::int64_t>(*f.size)) : "–";
    out[3] = f.modified ? file_time_text(*f.modified) : "–";
  };
  // The checksum has 64 hex digits, too long for a column beside the others, so it goes into the
  // row's detail text. A file with an error shows the error in its place, and either text can
  // carry the note about a later change.
  t.detail = [&](std::size_t i) {
    const LogFileChecksum& f = data_.files[i];
    std::string text = f.error.empty() ? "SHA-256 " + f.sha256 : "Nicht lesbar: " + f.error;
    if (f.changed_since_read) text += " · seit dem Einlesen auf dem Datenträger geändert";
    return text;
  };
  flow_.table(t);
}

// [SECTION] output

std::string pdf_date(DateTime local, std::int64_t offset) {
  // PDF date: "2024-03-22T10:15:00+01:00" is what Cairo expects (ISO 8601).
  const std::int64_t m = offset < 0 ? -offset : offset;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', static_cast<int>(m / 3600),
                static_cast<int>(m % 3600 / 60));
  // The time is printed as passed, without applying the offset, so the caller has to hand over
  // local time. Flooring drops fractions of a second.
  return iso_text(std::chrono::floor<std::chrono::seconds>(local)) + zone;
}

}  // namespace

plot::Figure report_dashboard_figure(const ReportData& data) {
  return build_dashboard_figure(data.outages, dashboard_input(data.summary));
}

namespace {

// Pages from the flow to the PDF writer's thread: the flow lays out the
// next pages while Cairo prints the last ones. A few pages wait at most, so
// memory stays that of a few pages.
class PageQueue {
 public:
  // False when the printer gave up: the flow then stops.
  bool push(plot::Scene&& page) {
    std::unique_lock lock(mutex_);
    // Stopping must also end this wait: once the printer has given up nobody takes pages out, and
    // a full queue would block the flow for good. The test after the wait then refuses the page
    // even when there is room.
    room_.wait(lock, [&] { return pages_.size() < kWaiting || stopped_; });
    if (stopped_) return false;
    pages_.push_back(std::move(page));
    ready_.notify_one();
    return true;
  }
  // A snapshot that may be outdated on return, as the printer keeps taking pages. It serves to
  // choose between printers, where a slightly old number costs no more than a less even split.
  std::size_t waiting() {
    std::lock_guard lock(mutex_);
    return pages_.size();
  }
  std::optional<plot::Scene> pop() {
    std::unique_lock lock(mutex_);
    // Closing does not discard pages: those still queued are handed out first, and nullopt comes
    // only once the queue is both closed and empty.
    ready_.wait(lock, [&] { return !pages_.empty() || closed_; });
    if (pages_.empty()) return std::nullopt;
    plot::Scene page = std::move(pages_.front());
    pages_.pop_front();
    room_.notify_one();
    return page;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    room_.notify_all();
  }

 private:
  // The limit holds per queue and leaves out the page being printed, so two printers can have up
  // to 12 pages waiting.
  static constexpr std::size_t kWaiting = 6;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<plot::Scene> pages_;
  // The flags end opposite sides: closed_ tells the printer that no more pages will come, stopped_
  // tells the flow that no more will be taken. Both are guarded by mutex_ and are not reset, so a
  // queue serves one run.
  bool closed_ = false, stopped_ = false;
};

// Thrown by the page callback to leave the flow, since that callback returns nothing. It carries
// no message: the real cause is kept in the printer and rethrown by finish().
struct FlowStopped {};

}  // namespace

namespace {

// A part file beside the temporary one, of the same name pattern with digits
// appended: should the program die half-way, the next write of the report
// removes it with the temporary file.
struct PartFile {
  fs::path path;
  // Runs on success and on failure alike. With a single printer the path is empty and removing it
  // has no effect; the error code keeps the destructor from throwing.
  ~PartFile() {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
};

// Prints the pages it is handed into `file`; the first failure ends it and
// stops its queue, so that the flow stops too.
class Printer {
 public:
  // The arguments are captured by value because the thread goes on after the constructor has
  // returned. It also holds `this`, so a Printer must stay at its address; that is why
  // write_report_pdf() keeps them behind unique_ptr.
  Printer(const fs::path& file, const fs::path& shown_as, const plot::PdfMetadata& metadata)
      : thread_([this, file, shown_as, metadata] {
          try {
            // The default geometry, the same one ReportWriter gives its flow; the two must match,
            // or the pages would be laid out for another paper size than the one printed.
            const plot::PageGeometry page;
            plot::PdfWriter pdf(file, shown_as, page.width, page.height, metadata);
            while (std::optional<plot::Scene> scene = queue_.pop()) {
              pdf.add_page(*scene);
              ++pages_;
            }
            pdf.finish();
          } catch (...) {
            // An exception leaving the thread's function would end the program, so it is parked
            // here. finish() reads it after the join, which makes a lock unnecessary.
            failure_ = std::current_exception();
            queue_.stop();
          }
        }) {}
  ~Printer() {
    // For the way out through an exception, when finish() was not reached: a std::thread destroyed
    // while joinable ends the program. Closing lets pop() return nullopt, but pages still queued
    // are printed before the join completes.
    queue_.stop();
    queue_.close();
    if (thread_.joinable()) thread_.join();
  }
  bool push(plot::Scene&& page) { return queue_.push(std::move(page)); }
  std::size_t waiting() { return queue_.waiting(); }
  // Waits for the last page; rethrows the printer's failure.
  std::size_t finish() {
    // Close before joining, or the printer would wait for further pages and the join would not
    // return. To be called once, since a second join throws.
    queue_.close();
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
    return pages_;
  }

 private:
  PageQueue queue_;
  std::exception_ptr failure_;
  std::size_t pages_ = 0;
  std::thread thread_;  // last: starts when the rest is ready
};

// From this many pages on, two Cairo surfaces print every other page each
// and their files are joined: Cairo's PDF output is most of a long
// report's time, and one surface uses one core.
constexpr int kPagesForTwoPrinters = 16;

}  // namespace

void write_report_pdf(const ReportData& data, const fs::path& path) {
  try {
    ReportWriter writer(data);
    // Counting pass: without a sink no page is printed, and the total of 0 is a placeholder. The
    // result becomes the total of the second pass and decides on the number of printers: 15 pages
    // use one, 16 use two.
    const int pages = writer.write(nullptr, 0);
    const plot::PdfMetadata metadata{"Bericht zur Internetverbindung",
                                     std::string(APP_NAME) + " " + std::string(APP_VERSION),
                                     pdf_date(data.generated_at, data.utc_offset_seconds)};
    write_file_atomically_with(path, [&](const fs::path& temporary) {
      const bool two = pages >= kPagesForTwoPrinters;
      // Built from native strings so that it works with narrow and wide paths alike; "x.tmp" gives
      // "x.tmp1" and "x.tmp2". Both objects live outside the printers' block, so the files are
      // closed before they are removed.
      PartFile first{two ? fs::path(temporary.native() + fs::path("1").native()) : fs::path()};
      PartFile second{two ? fs::path(temporary.native() + fs::path("2").native()) : fs::path()};
      // Which printer took each page, and as its how-manieth.
      std::vector<plot::PageOfPart> order;
      {
        // Cairo and the fonts it prints with live on the printers' threads alone.
        std::vector<std::unique_ptr<Printer>> printers;
        printers.push_back(std::make_unique<Printer>(two ? first.path : temporary, path, metadata));
        if (two) printers.push_back(std::make_unique<Printer>(second.path, path, metadata));
        // Counts the pages each printer has accepted. The count doubles as the zero-based index of
        // its next page and, at the end, as the number it must have printed.
        std::size_t taken[2] = {0, 0};
        try {
          writer.write(
              [&](plot::Scene&& scene) {
                // The printer with fewer pages waiting: a page of figures
                // takes as long as many pages of tables.
                const std::size_t p = printers.size() > 1 && printers[1]->waiting() < printers[0]->waiting() ? 1 : 0;
                if (!printers[p]->push(std::move(scene))) throw FlowStopped{};
                // Recorded only after the push succeeded. If the first three pages go to printers
                // 0, 1 and 1, the entries are {0, 0}, {1, 0} and {1, 1}; join_pdfs() needs them to
                // restore the reading order.
                order.push_back({p, taken[p]++});
              },
              pages);
        } catch (const FlowStopped&) {
        }
        // A printer's failure comes first: it is why the flow stopped.
        for (std::size_t i = 0; i < printers.size(); ++i)
          if (printers[i]->finish() != taken[i]) throw Error(ErrorKind::render_error, "Der Bericht ist unvollständig.");
      }
      // A single printer has written straight into the temporary file, so there is nothing to
      // join.
      if (!two) return;
      // Both parts are complete here, because the printers were finished and destroyed with the
      // block above. They are read into memory whole and joined into the temporary file.
      write_file_atomically(temporary,
                            plot::join_pdfs({read_file_bytes(first.path), read_file_bytes(second.path)}, order));
    });
  } catch (const Error& error) {
    // Keeps the kind and rewords the message for the report's path. Exceptions of other types pass
    // through unchanged.
    throw Error(error.kind(), report_write_failure(path, error));
  }
  // Beside the report, in the format "sha256sum -c" checks: the name without
  // folder, so that the check works wherever both files are copied together.
  const fs::path checksum_file = fs::path(path.native() + fs::path(".sha256").native());
  try {
    // Hashes the finished file as read back from disk. The report is already in place by now, so a
    // failure here is thrown but leaves the new PDF where it is.
    write_file_atomically(checksum_file,
                          sha256_hex(read_file_bytes(path)) + "  " + path_text(path.filename()) + "\n");
  } catch (const Error& error) {
    throw Error(error.kind(), report_write_failure(checksum_file, error, "Die Prüfsummendatei"));
  }
}

void create_report(std::shared_ptr<const ParseResult> parsed, const fs::path& folder,
                   const std::optional<SourceCandidate>& candidate, const ReportFilter& filter,
                   const fs::path& path, ReportForm form) {
  ReportData data = build_report_data(std::move(parsed), folder, candidate, filter);
  // build_report_data() is not given the form, so it is set afterwards, before anything is flowed:
  // outages() and settings_and_files() choose by it what to leave out.
  data.form = form;
  write_report_pdf(data, path);
}

}  // namespace linkwacht
