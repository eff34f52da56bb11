// [SECTION] page style  [SECTION] report sections  [SECTION] output
//
// The report's sections as blocks of the plot layer's page flow: it breaks
// them into pages, and the plot layer's PDF writer prints the pages. The
// document is flowed twice by the same code: once to count the pages, once
// to print them with the known total for "Seite n von m".
#include "charts/report_pdf.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "charts/charts.h"
#include "charts/palette.h"
#include "charts/plot/page_flow.h"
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
  return "Seite " + std::to_string(page) + " von " + std::to_string(total);
}

class ReportWriter {
 public:
  // Every footer carries the files' combined checksum: a single page still
  // names the data it belongs to.
  explicit ReportWriter(const ReportData& data)
      : data_(data),
        flow_(plot::PageGeometry{}, report_style(), [files = data.files_sha256](int page, int total) {
          return "Prüfsumme der Protokolldateien (SHA-256) " + files + "   " + page_number(page, total);
        }) {}

  // Flows the whole report; pages go to `sink` (none: only counted).
  // Returns the number of pages.
  int write(plot::PageFlow::PageSink sink, int total_pages) {
    flow_.begin(std::move(sink), total_pages);
    title_block();
    key_figures();
    figures();
    outage_days();
    outages();
    gaps_and_notes();
    settings_and_files();
    write_compensation_section(flow_, data_, "9");
    return flow_.finish();
  }

 private:
  void title_block();
  void key_figures();
  void figures();
  void outage_days();
  void outages();
  void gaps_and_notes();
  void settings_and_files();

  const ReportData& data_;
  plot::PageFlow flow_;
};

// [SECTION] report sections

std::string period_text(const ReportFilter& filter) {
  const auto date = [](const Date& d) { return datetime_text(day_start(d)).substr(0, 10); };
  if (filter.start_date && filter.end_date)
    return date(*filter.start_date) + " bis " + date(*filter.end_date);
  if (filter.start_date) return "ab " + date(*filter.start_date);
  if (filter.end_date) return "bis " + date(*filter.end_date);
  return "alle Daten";
}

void ReportWriter::title_block() {
  flow_.title("Bericht zur Internetverbindung");
  flow_.paragraph("Auswertung der Protokolle des Linkwacht Monitor", report_page::MUTED, 0, 10);
  const ReportFilter& f = data_.filter;
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Programm",
       std::string(APP_NAME) + " " + std::string(APP_VERSION) + " (Build " + std::string(APP_BUILD) + ")"},
      {"Logordner", path_text(data_.folder)},
      {"Zeitraum", period_text(f)},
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
  plot::Table t;
  t.header = false;
  t.bold_first_column = true;
  t.columns = {{"Angabe", 80}, {"Wert", flow_.content_width() - 80}};
  t.rows = rows.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    out[0] = rows[i].first;
    out[1] = rows[i].second;
  };
  flow_.table(t);
}

void ReportWriter::key_figures() {
  flow_.heading("1  Kennzahlen und wie sie gezählt wurden");
  plot::Table t;
  t.bold_first_column = true;
  t.columns = {{"Kennzahl", 112}, {"Wert", 118}, {"Wie gezählt", flow_.content_width() - 230}};
  t.rows = data_.key_figures.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    out[0] = data_.key_figures[i].title;
    out[1] = data_.key_figures[i].value;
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
  if (data_.outages_without_start > 0)
    flow_.paragraph(data_.outages_without_start == 1
                        ? "1 Ausfall ohne Startzeit im Originalprotokoll ist keinem Tag zugeordnet."
                        : std::to_string(data_.outages_without_start) +
                              " Ausfälle ohne Startzeit im Originalprotokoll sind keinem Tag zugeordnet.",
                    report_page::MUTED, 0, 6);
  if (data_.outage_days.empty()) {
    flow_.paragraph("Keine Ausfälle im Filter.", report_page::INK);
    return;
  }
  plot::Table t;
  t.columns = flow_.columns({{{"Datum", 0}, "00.00.0000"},
                             {{"Ausfälle", 0, true}, "00000"},
                             {{"Ausfallzeit", 0, true}, "00 T 00:00:00"},
                             {{"Provider", 0, true}, "00000"},
                             {{"LAN", 0, true}, "00000"},
                             {{"Überwacht", 0, true}, "0 T 00:00:00"},
                             {{"Abdeckung", 0, true}, "100,0 %"},
                             {{"Ganz ausgefallen", -1}, ""}});
  t.rows = data_.outage_days.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    const OutageDay& d = data_.outage_days[i];
    out[0] = date_text(d.day);
    out[1] = std::to_string(d.outage_count);
    out[2] = duration_text(static_cast<double>(d.downtime_seconds));
    out[3] = std::to_string(d.provider_count);
    out[4] = std::to_string(d.lan_count);
    out[5] = duration_text(static_cast<double>(d.monitored_seconds));
    out[6] = decimal_de(d.coverage_percent, 1) + " %";
    out[7] = d.down_whole_monitored_day ? "ja" : "nein";
  };
  flow_.table(t);
}

// The end's time alone when it falls on the start's day, else date and time.
std::string end_text(const Outage& o) {
  const std::optional<DateTime> end = o.end();
  if (!o.start || !end || date_of(*o.start) != date_of(*end)) return datetime_text(end);
  return datetime_text(end).substr(11);
}

std::string router_answer(const Outage& o) {
  switch (o.cause) {
    case Cause::provider: {
      std::string text = o.router_ip ? *o.router_ip : "Antwort";
      if (o.router_latency_ms) text += " · " + std::to_string(*o.router_latency_ms) + " ms";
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
  if (data_.form == ReportForm::short_form) {
    flow_.paragraph("Kurzform: die Liste der " + std::to_string(data_.outages.size()) +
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
      "Zeile „LAN OK“, „keine Antwort“ bei „LAN Failed“, „–“ ohne Routerzeile.",
      report_page::MUTED, 0, 6);
  plot::Table t;
  t.small = true;
  t.columns =
      flow_.columns({{{"Nr.", 0, true}, std::string(std::to_string(data_.outages.size()).size(), '0')},
                     {{"Beginn", 0}, "00.00.0000 00:00:00"},
                     {{"Ende", 0}, "Nicht vorhanden"},
                     {{"Dauer", 0, true}, "000:00:00"},
                     {{"Ursache", 0}, "Lokales Netzwerk"},
                     {{"Routerantwort", 0}, "192.168.178.1 · 00 ms"},
                     {{"Datei", -1}, ""}},
                    true);
  t.rows = data_.outages.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    const Outage& o = data_.outages[i];
    out[0] = std::to_string(i + 1);
    out[1] = datetime_text(o.start);
    out[2] = end_text(o);
    out[3] = o.duration_text();
    out[4] = std::string(o.cause_text());
    out[5] = router_answer(o);
    out[6] = o.source_file ? path_text(o.source_file->filename()) : "";
  };
  flow_.table(t);
}

void ReportWriter::gaps_and_notes() {
  flow_.heading("5  Loglücken");
  flow_.paragraph(data_.test_interval_seconds
                      ? "Zeiten im Zeitraum, in denen keine Monitor-Sitzung lief und die länger sind als das "
                        "Testintervall des Monitors (" +
                            short_duration(static_cast<double>(*data_.test_interval_seconds)) + ")."
                      : "Zeiten im Zeitraum, in denen keine Monitor-Sitzung lief (das Testintervall des "
                        "Monitors ist nicht bekannt, daher sind alle Lücken aufgeführt).",
                  report_page::MUTED, 0, 6);
  if (data_.log_gaps.empty()) {
    flow_.paragraph("Keine Loglücken.", report_page::INK);
  } else {
    plot::Table t;
    t.columns = flow_.columns({{{"Nr.", 0, true}, "000000"},
                               {{"Von", 0}, "00.00.0000 00:00:00"},
                               {{"Bis", 0}, "00.00.0000 00:00:00"},
                               {{"Dauer", -1}, ""}});
    t.rows = data_.log_gaps.size();
    t.cells = [&](std::size_t i, std::vector<std::string>& out) {
      const MonitoringPeriod& p = data_.log_gaps[i];
      out[0] = std::to_string(i + 1);
      out[1] = datetime_text(p.start);
      out[2] = datetime_text(p.end);
      out[3] = duration_text(static_cast<double>(p.duration_seconds()));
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
                             {{"Zeile", 0, true}, "000000"},
                             {{"Hinweis", -1}, ""}});
  t.rows = data_.warnings.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    const ParseWarning& w = data_.warnings[i];
    out[0] = severity_label(w.severity);
    out[1] = path_text(w.source_file.filename());
    out[2] = w.line_number && *w.line_number != 0 ? std::to_string(*w.line_number) : "";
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
  const bool filtered = data_.filter.start_date || data_.filter.end_date;
  std::string about =
      "Größe, Änderungszeit und SHA-256-Prüfsumme der Bytes jeder Datei, die beim Einlesen "
      "ausgewertet wurden. Nachprüfen unter Linux mit „sha256sum DATEI“, unter Windows mit "
      "„certutil -hashfile DATEI SHA256“. Eine Datei, die sich seither auf dem Datenträger "
      "geändert hat, ist als geändert vermerkt: ihre heutige Prüfsumme weicht ab.";
  if (filtered)
    about += " Aufgeführt sind die " + std::to_string(data_.files.size()) +
             " Dateien, deren Sitzungen oder Ausfälle den Zeitraum berühren; " +
             std::to_string(data_.other_files_read) + " weitere Dateien wurden gelesen.";
  flow_.paragraph(about, report_page::MUTED, 0, 6);
  flow_.paragraph("Prüfsumme über die Liste (SHA-256): " + data_.files_sha256, report_page::INK, 0, 6);
  const std::size_t changed = static_cast<std::size_t>(
      std::count_if(data_.files.begin(), data_.files.end(), [](const LogFileChecksum& f) { return f.changed_since_read; }));
  if (changed > 0)
    flow_.paragraph(std::to_string(changed) +
                        (changed == 1 ? " Datei hat sich seit dem Einlesen geändert."
                                      : " Dateien haben sich seit dem Einlesen geändert."),
                    report_page::INK, 0, 6);
  if (data_.form == ReportForm::short_form) {
    flow_.paragraph("Kurzform: die Prüfsummen der " + std::to_string(data_.files.size()) +
                        " Dateien stehen in der vollständigen Fassung dieses Berichts.",
                    report_page::INK);
    return;
  }
  if (data_.files.empty()) {
    flow_.paragraph("Keine Protokolldatei gelesen.", report_page::INK);
    return;
  }
  plot::Table t;
  t.columns = flow_.columns({{{"Nr.", 0, true}, "00000"},
                             {{"Datei", -1}, ""},
                             {{"Größe (Bytes)", 0, true}, "0000000000"},
                             {{"Geändert", 0}, "00.00.0000 00:00:00"}});
  t.rows = data_.files.size();
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    const LogFileChecksum& f = data_.files[i];
    out[0] = std::to_string(i + 1);
    out[1] = path_text(f.path.filename());
    out[2] = f.size ? std::to_string(*f.size) : "–";
    out[3] = f.modified ? file_time_text(*f.modified) : "–";
  };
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
  return iso_text(std::chrono::floor<std::chrono::seconds>(local)) + zone;
}

}  // namespace

plot::Figure report_dashboard_figure(const ReportData& data) {
  return build_dashboard_figure(data.outages, dashboard_input(data.summary));
}

void write_report_pdf(const ReportData& data, const fs::path& path) {
  ReportWriter writer(data);
  const int pages = writer.write(nullptr, 0);
  const plot::PageGeometry page;
  const plot::PdfMetadata metadata{"Bericht zur Internetverbindung",
                                   std::string(APP_NAME) + " " + std::string(APP_VERSION),
                                   pdf_date(data.generated_at, data.utc_offset_seconds)};
  write_file_atomically_with(path, [&](const fs::path& temporary) {
    plot::PdfWriter pdf(temporary, path, page.width, page.height, metadata);
    writer.write([&](plot::Scene&& scene) { pdf.add_page(scene); }, pages);
    pdf.finish();
  });
  // Beside the report, in the format "sha256sum -c" checks: the name without
  // folder, so that the check works wherever both files are copied together.
  const fs::path checksum_file = fs::path(path.native() + fs::path(".sha256").native());
  write_file_atomically(checksum_file,
                        sha256_hex(read_file_bytes(path)) + "  " + path_text(path.filename()) + "\n");
}

void create_report(std::shared_ptr<const ParseResult> parsed, const fs::path& folder,
                   const std::optional<SourceCandidate>& candidate, const ReportFilter& filter,
                   const fs::path& path, ReportForm form) {
  ReportData data = build_report_data(std::move(parsed), folder, candidate, filter);
  data.form = form;
  write_report_pdf(data, path);
}

}  // namespace linkwacht
