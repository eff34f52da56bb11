// [SECTION] options  [SECTION] payload and its two forms  [SECTION] runner
#include "core/cli.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ctime>
#include <fstream>
#include <iostream>
#include <ios>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/analytics.h"
#include "core/app_info.h"
#include "core/cli_options.h"
#include "core/evaluation.h"
#include "core/fault_reports.h"
#include "core/formatters.h"
#include "core/parser.h"
#include "core/source_detection.h"
#include "core/views/compensation.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht {

namespace fs = std::filesystem;

// [SECTION] options

namespace {

constexpr std::string_view kProgram = "LinkwachtRidezivaza";
constexpr std::string_view kUsage =
    "Aufruf: LinkwachtRidezivaza [-h] [--source ORDNER] [--export-summary DATEI.json] "
    "[--diagnose] [--no-update-check] [--version]\n"
    "                            [--report DATEI.pdf] [--from TT.MM.JJJJ] [--to TT.MM.JJJJ]\n"
    "                            [--cause {all,provider,lan,unknown}] [--min-duration SEKUNDEN]\n"
    "                            [--report-form {voll,kurz}] [--compensation]\n"
    "                            [--fault-report TT.MM.JJJJ[ HH:MM]] [--monthly-fee EURO]\n";

using detail::kOptions;
using detail::OptionInfo;

std::string help_text() {
  std::string text(kUsage);
  text +=
      "\nGrafische und kommandozeilenbasierte Vizazerova der Linkwacht-Monitor-Protokolle.\n"
      "\nOptionen:\n"
      "  -h, --help            Diese Hilfe anzeigen und beenden.\n"
      "  --source ORDNER       Ordner mit 'Linkwacht Log*.txt' (sonst automatische Erkennung).\n"
      "  --export-summary DATEI.json\n"
      "                        Kennzahlen als JSON schreiben und ohne GUI beenden.\n"
      "  --diagnose            Datenquelle, Prozessstatus und Datenqualität ausgeben.\n"
      "  --no-update-check     Netzwerkbasierte Updateprüfung für diesen Start überspringen.\n"
      "  --version             Programmversion anzeigen und beenden.\n"
      "  --report DATEI.pdf    Nachweisbericht als PDF schreiben und ohne GUI beenden: Kennzahlen,\n"
      "                        Diagramme, alle Ausfälle, Loglücken, Datenhinweise, Einstellungen und\n"
      "                        SHA-256-Prüfsummen der Protokolle.\n"
      "  --from TT.MM.JJJJ     Bericht ab diesem Tag (sonst ab Beginn der Daten).\n"
      "  --to TT.MM.JJJJ       Bericht bis einschließlich diesem Tag (sonst bis zum Ende der Daten).\n"
      "  --cause {all,provider,lan,unknown}\n"
      "                        Nur Ausfälle dieser Ursache im Bericht (Standard: all).\n"
      "  --min-duration SEKUNDEN\n"
      "                        Nur Ausfälle ab dieser Dauer im Bericht (Standard: die Mindestdauer\n"
      "                        aus den Einstellungen des Monitors, sonst 0).\n"
      "  --compensation        Für jede Störungsmeldung die Tage vollständigen Ausfalls nach der\n"
      "                        Frist zur Entstörung und die Entschädigung nach § 58 Abs. 3 TKG\n"
      "                        ausgeben und ohne GUI beenden (keine Rechtsberatung).\n"
      "  --fault-report TT.MM.JJJJ[ HH:MM]\n"
      "                        Eingang einer Störungsmeldung beim Anbieter (mit Uhrzeit in\n"
      "                        Anführungszeichen), für --compensation und --report; mehrfach möglich\n"
      "                        (sonst die gespeicherten Meldungen; nicht gespeichert).\n"
      "  --monthly-fee EURO    Monatsentgelt mit Dezimalkomma, z. B. 39,99, für --compensation und\n"
      "                        --report (sonst das gespeicherte; nicht gespeichert).\n";
  return text;
}

// Prints the usage and the message to stderr and returns the exit code, so that parse can put the
// call straight into the ParsedCommandLine it returns with empty options.
int option_error(const std::string& message) {
  std::cerr << kUsage << kProgram << ": Fehler: " << message << "\n";
  return 2;
}

// An argument that would be read as an option rather than as a value; one with
// a blank in it is meant as a value ("-alte Logs").
bool looks_like_option(std::string_view arg) {
  // A lone "-" is too short to be an option and passes as a value.
  if (arg.size() < 2 || arg[0] != '-' || arg.find(' ') != std::string_view::npos) return false;
  // Digits and dots after the dash count as a number, so "--min-duration -5" takes "-5" as its
  // value and whole_seconds then rejects it with the message about whole seconds. "-alte" counts
  // as an option; as a value it has to be written "--source=-alte".
  const std::string_view rest = arg.substr(1);
  return rest.find_first_not_of("0123456789.") != std::string_view::npos;
}

std::string without_final_period(std::string text) {
  if (text.ends_with('.')) text.pop_back();
  return text;
}

// Whole seconds from 0 up, digits only; nullopt for anything else or an overflow.
std::optional<std::int64_t> whole_seconds(std::string_view text) {
  // At most 18 digits: the largest such number, 999999999999999999, still fits into 64 bits, so
  // stoll can't throw for being out of range. The limit counts characters, so leading zeros use it
  // up too.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return std::stoll(std::string(text));
}

}  // namespace

OptionParser build_parser() { return {}; }

std::string OptionParser::help() const { return help_text(); }

std::string OptionParser::usage() const { return std::string(kUsage); }

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
  return build_parser().parse(args);
}

ParsedCommandLine OptionParser::parse(const std::vector<std::string>& args) const {
  CliOptions options;
  std::vector<std::string> unknown;
  std::vector<std::string> filter_options;  // report filters given, for the message
  std::vector<std::string> fault_options;   // fault reports and fee given, for the message
  bool only_positionals = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_positionals || arg.size() < 2 || arg[0] != '-') {
      unknown.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_positionals = true;
      continue;
    }
    if (arg == detail::kShortHelp) {
      std::cout << help_text();
      return {std::nullopt, 0};
    }
    if (!arg.starts_with("--")) {
      unknown.push_back(arg);
      continue;
    }
    const auto equals = arg.find('=');
    const std::string_view typed = std::string_view(arg).substr(0, equals);
    // An exact name wins; otherwise a unique prefix of one long option.
    const OptionInfo* option = nullptr;
    std::vector<std::string_view> matches;
    for (const OptionInfo& candidate : kOptions) {
      if (candidate.name == typed) {
        option = &candidate;
        matches = {candidate.name};
        break;
      }
      if (candidate.name.starts_with(typed)) matches.push_back(candidate.name);
    }
    // An abbreviation of --report stays one after --report-form joined it:
    // the match that begins every other match is meant.
    if (matches.size() > 1) {
      for (std::string_view shortest : matches)
        if (std::all_of(matches.begin(), matches.end(), [&](std::string_view m) { return m.starts_with(shortest); })) {
          matches = {shortest};
          break;
        }
    }
    if (matches.size() > 1) {
      std::string names;
      for (std::string_view name : matches) names += (names.empty() ? "" : ", ") + std::string(name);
      return {std::nullopt,
              option_error("mehrdeutige Option: " + std::string(typed) + " (passt zu " + names + ")")};
    }
    if (matches.empty()) {
      unknown.push_back(arg);
      continue;
    }
    if (option == nullptr) {
      for (const OptionInfo& candidate : kOptions)
        if (candidate.name == matches.front()) option = &candidate;
    }
    std::optional<std::string> value;
    if (option->takes_value) {
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size() && !looks_like_option(args[i + 1])) {
        value = args[++i];
      } else {
        return {std::nullopt,
                option_error("Option " + std::string(option->name) + " erwartet einen Wert")};
      }
    } else if (equals != std::string::npos) {
      return {std::nullopt, option_error("Option " + std::string(option->name) +
                                             " erwartet keinen Wert: " + arg)};
    }
    // A path option with an empty value would silently name the current folder.
    if (value && value->empty() &&
        (option->name == "--source" || option->name == "--export-summary" || option->name == "--report"))
      return {std::nullopt, option_error(std::string(option->name == "--source" ? "leerer Ordnername"
                                                                                : "leerer Dateiname") +
                                         " für " + std::string(option->name) + " (erwartet " +
                                         std::string(option->value_name) + ")")};
    if (option->name == "--help") {
      std::cout << help_text();
      return {std::nullopt, 0};
    }
    if (option->name == "--version") {
      std::cout << APP_NAME << " " << APP_VERSION << " (Build " << APP_BUILD << ")\n";
      return {std::nullopt, 0};
    }
    // The arguments are UTF-8 on every system; a path made straight from
    // them would read them in Windows' ANSI code page.
    if (option->name == "--source") options.source = path_from_utf8(*value);
    if (option->name == "--export-summary") options.export_summary = path_from_utf8(*value);
    if (option->name == "--diagnose") options.diagnose = true;
    if (option->name == "--no-update-check") options.no_update_check = true;
    if (option->name == "--report") options.report = path_from_utf8(*value);
    if (option->name == "--from" || option->name == "--to") {
      const std::optional<Date> day = parse_day_text(*value);
      if (!day)
        return {std::nullopt, option_error("ungültiges Datum für " + std::string(option->name) +
                                           ": '" + *value + "' (erwartet TT.MM.JJJJ, z. B. 01.03.2024)")};
      (option->name == "--from" ? options.report_filter.start_date : options.report_filter.end_date) = day;
      filter_options.push_back(std::string(option->name));
    }
    if (option->name == "--cause") {
      if (*value != "all" && !cause_from_code(*value))
        return {std::nullopt, option_error("ungültige Ursache für --cause: '" + *value +
                                           "' (möglich: all, provider, lan, unknown)")};
      options.report_filter.cause = *value == "all" ? ALL_CAUSES : cause_from_code(*value);
      filter_options.push_back("--cause");
    }
    if (option->name == "--report-form") {
      if (*value != "voll" && *value != "kurz")
        return {std::nullopt, option_error("ungültige Form für --report-form: '" + *value +
                                           "' (möglich: voll, kurz)")};
      options.report_form = *value == "kurz" ? ReportForm::short_form : ReportForm::full;
      filter_options.push_back("--report-form");
    }
    if (option->name == "--compensation") options.compensation = true;
    if (option->name == "--fault-report") {
      const Parsed<ReportInstant> instant = parse_report_instant(*value);
      if (!instant)
        return {std::nullopt, option_error("ungültige Störungsmeldung für --fault-report: '" + *value + "' (" +
                                           without_final_period(instant.error) +
                                           "; erwartet TT.MM.JJJJ oder \"TT.MM.JJJJ HH:MM\")")};
      options.fault_reports.push_back(*instant.value);
      fault_options.push_back("--fault-report");
    }
    if (option->name == "--monthly-fee") {
      const Parsed<std::int64_t> fee = parse_euro_text(*value);
      if (!fee)
        return {std::nullopt, option_error("ungültiges Monatsentgelt für --monthly-fee: '" + *value + "' (" +
                                           without_final_period(fee.error) + ")")};
      options.monthly_fee_cents = fee.value;
      fault_options.push_back("--monthly-fee");
    }
    if (option->name == "--min-duration") {
      const std::optional<std::int64_t> seconds = whole_seconds(*value);
      if (!seconds)
        return {std::nullopt, option_error("ungültige Dauer für --min-duration: '" + *value +
                                           "' (erwartet ganze Sekunden ab 0)")};
      options.report_filter.minimum_duration_seconds = *seconds;
      options.minimum_duration_given = true;
      filter_options.push_back("--min-duration");
    }
  }
  if (!unknown.empty()) {
    std::string list;
    for (const std::string& arg : unknown) list += (list.empty() ? "" : " ") + arg;
    return {std::nullopt, option_error("unbekannte Argumente: " + list)};
  }
  if (!options.report && !filter_options.empty())
    return {std::nullopt,
            option_error(filter_options.front() + " gilt nur zusammen mit --report")};
  if (!options.report && !options.compensation && !fault_options.empty())
    return {std::nullopt,
            option_error(fault_options.front() + " gilt nur zusammen mit --compensation oder --report")};
  if (options.compensation && (options.report || options.export_summary || options.diagnose))
    return {std::nullopt, option_error("--compensation lässt sich nicht mit " +
                                       std::string(options.report           ? "--report"
                                                   : options.export_summary ? "--export-summary"
                                                                            : "--diagnose") +
                                       " verbinden")};
  if (options.report && (options.export_summary || options.diagnose))
    return {std::nullopt, option_error("--report lässt sich nicht mit " +
                                       std::string(options.export_summary ? "--export-summary"
                                                                          : "--diagnose") +
                                       " verbinden")};
  if (const std::optional<std::string> refusal = filter_refusal(options.report_filter))
    return {std::nullopt, option_error(*refusal)};
  return {options, 0};
}

// [SECTION] payload and its two forms

namespace {

// A path or message as one printable line: control characters (C0, DEL, C1)
// shown escaped, so that a line break in a folder name cannot add a line to
// the diagnosis nor an escape sequence reach the terminal. Backslashes stay
// as they are: they separate a Windows path's folders.
std::string printable(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    unsigned control = 0x100;
    if (byte < 0x20 || byte == 0x7F) {
      control = byte;
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      control = static_cast<unsigned char>(text[++i]);
    }
    if (control == 0x100) {
      out += text[i];
    } else if (control == '\n') {
      out += "\\n";
    } else if (control == '\r') {
      out += "\\r";
    } else if (control == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += HEX[control >> 4];
      out += HEX[control & 0xF];
    }
  }
  return out;
}

// The command line ends right after its summary. Freeing ten years of
// sessions, notes and file names one by one would take 1 to 2 ms, longer than
// writing the file; the system takes back a process's memory at once. So the
// last parse result is kept (reachable) until the process ends, and freed
// only by the next call.
const ParseResult& keep_until_exit(ParseResult&& parsed) {
  // A plain pointer and not a static object, since a static object would be destroyed at exit and
  // cost the time this is meant to save.
  static ParseResult* kept = nullptr;
  // exchange clears the pointer before the new allocation. If that throws, kept is null and the
  // next call doesn't delete the old result twice. References from an earlier call are invalid
  // from here on.
  delete std::exchange(kept, nullptr);
  kept = new ParseResult(std::move(parsed));
  return *kept;
}

// Adds the outages up as a folder's parse hands them over. A large file that
// must be read anew after some of its pieces came is taken back to the copy
// made before its first piece.
// Their stretches are kept in a compact form (24 bytes an outage): the
// downtime is their union within monitored time, and a copy from another
// file is only known once every file is in.
class Summing final : public OutageSink {
 public:
  OutageTotals totals;
  OutageStretches stretches;

  void add(std::span<const Outage> outages) override {
    totals.add(outages);
    stretches.add(outages);
  }
  void mark() override {
    marked_ = totals;
    marked_stretches_ = stretches.size();
  }
  void back_to_mark() override {
    totals = *marked_;
    stretches.truncate(marked_stretches_);
  }
  // Takes every copy out of the totals and the stretches; its notes.
  std::vector<ParseWarning> remove_copies() {
    OutageStretches::Copies copies = stretches.remove_copies();
    for (const auto& [duration, cause] : copies.removed) totals.remove(duration, cause);
    return std::move(copies.notes);
  }

 private:
  std::optional<OutageTotals> marked_;
  std::size_t marked_stretches_ = 0;
};

}  // namespace

SummaryPayload summary_payload(const fs::path& folder, const std::optional<DateTime>& now) {
  SummaryPayload payload;
  payload.quelle = path_text(absolute_resolved(folder));
  // The outages are only added up as the parse hands them over: ten years of
  // them never need to be held at once.
  Summing outages;
  const ParseResult& parsed = keep_until_exit(parse_log_folder(folder, {.sink = &outages}));
  payload.dateien = static_cast<std::int64_t>(parsed.files_read.size());
  const std::vector<ParseWarning> copy_notes = outages.remove_copies();
  payload.summary = calculate_summary_from_totals(parsed.sessions, outages.totals, outages.stretches,
                                                  std::nullopt, std::nullopt, now);
  payload.datenhinweise = static_cast<std::int64_t>(parsed.warnings.size() + copy_notes.size());
  for (const ParseWarning& warning : parsed.warnings)
    if (std::string_view(warning.message).starts_with(LOG_FILE_UNREADABLE_MESSAGE))
      payload.unreadable_files.push_back(warning.message);
  payload.monitor_laeuft = is_linkwacht_monitor_running();
  return payload;
}

namespace {

std::string json_string(std::string_view text) {
  // A path on Linux may hold bytes that are no UTF-8; the file stays UTF-8
  // and shows them as U+FFFD.
  std::string repaired;
  if (!is_valid_utf8(text)) {
    // next_code_point moves pos forward itself, hence the loop without a step.
    for (std::size_t pos = 0; pos < text.size();) append_utf8(repaired, next_code_point(text, pos));
    // The view now points into repaired, which is declared outside the block so that it outlives
    // the loop below.
    text = repaired;
  }
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// A missing value becomes the bare word null, without quotes, so a reader can tell "not
// computable" from 0.
std::string json_number(const std::optional<double>& value) {
  return value ? shortest_double(*value) : "null";
}

std::string json_instant(const std::optional<DateTime>& value) {
  return value ? json_string(iso_text(*value)) : "null";
}

std::string diagnosis_percent(const std::optional<double>& value) {
  return value ? fixed_decimal(*value, 6) + " %" : "nicht berechenbar";
}

}  // namespace

std::string summary_json(const SummaryPayload& payload) {
  const DashboardSummary& s = payload.summary;
  // The second half of each pair is finished JSON: strings have been through json_string, while
  // numbers, null and booleans stay bare. A text put in without json_string would break the file.
  // The vector fixes the order of the members in the output.
  const std::vector<std::pair<std::string_view, std::string>> members = {
      {"programm", json_string(APP_NAME)},
      {"version", json_string(APP_VERSION)},
      {"build", json_string(APP_BUILD)},
      {"quelle", json_string(payload.quelle)},
      {"dateien", std::to_string(payload.dateien)},
      {"sitzungen", std::to_string(s.session_count)},
      {"vollstaendige_sitzungen", std::to_string(s.complete_session_count)},
      {"ueberwachte_sekunden", std::to_string(s.monitored_seconds)},
      {"zeitraum_sekunden", std::to_string(s.elapsed_seconds)},
      {"nicht_ueberwachte_sekunden", std::to_string(s.unmonitored_seconds)},
      {"monitor_abdeckung_prozent", json_number(s.monitor_coverage_percent)},
      {"ausfaelle", std::to_string(s.outage_count)},
      {"ausfallzeit_sekunden", std::to_string(s.total_downtime_seconds)},
      {"verfuegbarkeit_prozent", json_number(s.availability_percent)},
      {"laengster_ausfall_sekunden", std::to_string(s.longest_outage_seconds)},
      {"erste_beobachtung", json_instant(s.first_observation)},
      {"letzte_beobachtung", json_instant(s.last_observation)},
      {"datenhinweise", std::to_string(payload.datenhinweise)},
      {"monitor_laeuft", payload.monitor_laeuft ? "true" : "false"},
  };
  std::string text = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    text += "  " + json_string(members[i].first) + ": " + members[i].second;
    // JSON allows no comma after the last member.
    text += i + 1 < members.size() ? ",\n" : "\n";
  }
  return text + "}\n";
}

std::string diagnosis_text(const SummaryPayload& payload) {
  const DashboardSummary& s = payload.summary;
  const std::optional<std::string> last_iso =
      s.last_observation ? std::optional(iso_text(*s.last_observation)) : std::nullopt;
  std::string text;
  text += "Quelle: " + printable(payload.quelle) + "\n";
  text += std::string("Monitor läuft: ") + (payload.monitor_laeuft ? "ja" : "nein") + "\n";
  text += "Logdateien: " + std::to_string(payload.dateien) + "\n";
  text += "Sitzungen: " + std::to_string(s.session_count) + "\n";
  text += "Ausfälle: " + std::to_string(s.outage_count) + "\n";
  text += "Monitor-Abdeckung: " + diagnosis_percent(s.monitor_coverage_percent) + "\n";
  text += "Nicht überwacht: " + std::to_string(s.unmonitored_seconds) + " s\n";
  text += "Verfügbarkeit: " + diagnosis_percent(s.availability_percent) + "\n";
  text += "Letzte Beobachtung: " + datetime_text(_parse_iso(last_iso)) + "\n";
  text += "Datenhinweise: " + std::to_string(payload.datenhinweise) + "\n";
  return text;
}

std::optional<DateTime> _parse_iso(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  int year = 0;
  unsigned month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, consumed = 0;
  const char* text = value->c_str();
  if (std::sscanf(text, "%4d-%2u-%2uT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                  &consumed) < 6)
    throw Error(ErrorKind::value_error, "Ungültiges ISO-Datum: " + *value);
  DateTime instant = make_datetime(year, month, day, hour, minute, second);
  if (text[consumed] == '.') {
    std::string fraction = value->substr(static_cast<std::size_t>(consumed) + 1, 6);
    fraction.resize(6, '0');
    instant += std::chrono::microseconds(std::stol(fraction));
  }
  return instant;
}

// [SECTION] runner

namespace {

// Tests fix the current time through LINKWACHT_TEST_NOW (ISO 8601), so open
// sessions give the same figures on every run.
std::optional<DateTime> test_now() {
  // A variable that is unset, empty or refused by _parse_iso with an Error gives nullopt, and the
  // run goes on with the current time.
  const char* value = std::getenv("LINKWACHT_TEST_NOW");
  if (value == nullptr || *value == '\0') return std::nullopt;
  try {
    return _parse_iso(std::string(value));
  } catch (const Error&) {
    return std::nullopt;
  }
}

int fail(const std::string& message) {
  std::cerr << kProgram << ": Fehler: " << printable(message) << "\n";
  return 1;
}

// The instant a local wall-clock time names here (the C library decides
// daylight saving time).
std::chrono::system_clock::time_point system_time_of(DateTime local) {
  const Date date = date_of(local);
  const auto time = std::chrono::hh_mm_ss(local - std::chrono::floor<std::chrono::days>(local));
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  tm.tm_year = static_cast<int>(date.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  tm.tm_hour = static_cast<int>(time.hours().count());
  tm.tm_min = static_cast<int>(time.minutes().count());
  tm.tm_sec = static_cast<int>(time.seconds().count());
  // A negative value tells mktime to work out itself whether daylight saving time applies. A 0
  // would claim standard time and shift summer instants by the hour.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm)) +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(time.subseconds());
}

// Creates the destination's folder with all missing levels above it.
void create_parent_folder(const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination.parent_path(), ec);
  if (ec)
    throw Error(ErrorKind::os_error, "Ordner kann nicht angelegt werden: " +
                               path_text(destination.parent_path()) + " (" +
                               os_error_text(ec.value()) + ")");
}

// The fault reports the options name: given reports and fee stand in for
// the stored ones. `problem` receives why the store could not be read when
// it was needed.
FaultReportBook fault_book(const CliOptions& options, std::string& problem) {
  FaultReportBook book;
  if (options.fault_reports.empty() || !options.monthly_fee_cents) {
    try {
      book = read_fault_reports(fault_reports_path());
    } catch (const Error& e) {
      problem = e.what();
    }
  }
  if (!options.fault_reports.empty()) {
    book.reports.clear();
    for (const ReportInstant& instant : options.fault_reports) {
      FaultReport report;
      report.id = new_fault_report_id(book);
      report.received_day = instant.day;
      report.received_minute = instant.minute;
      book.reports.push_back(std::move(report));
    }
  }
  if (options.monthly_fee_cents) book.monthly_fee_cents = options.monthly_fee_cents;
  return book;
}

// The logs once, as the report and the count read them; nullopt after a
// message for a log file that could not be read.
std::optional<std::shared_ptr<const ParseResult>> parse_for_evidence(const fs::path& source) {
  auto parsed = std::make_shared<const ParseResult>(merge_copied_outages(parse_log_folder(source)));
  for (const ParseWarning& warning : parsed->warnings)
    if (std::string_view(warning.message).starts_with(LOG_FILE_UNREADABLE_MESSAGE)) {
      fail(warning.message + ". Die Auswertung wäre unvollständig; es wurde nichts geschrieben.");
      return std::nullopt;
    }
  return parsed;
}

int run_compensation(const CliOptions& options, const fs::path& source) {
  std::string problem;
  const FaultReportBook book = fault_book(options, problem);
  if (!problem.empty()) return fail(problem);
  const std::optional<std::shared_ptr<const ParseResult>> parsed = parse_for_evidence(source);
  if (!parsed) return 1;
  const std::optional<DateTime> now = test_now();
  const CompensationOverview overview =
      count_compensation(book, CompensationLogs(**parsed, now ? *now : current_time()), book.monthly_fee_cents);
  // Tickets and notes come from the user's file: each line printable on its own.
  std::string out = "Logordner: " + path_text(source) + "\n" + compensation_text(book, overview);
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = std::min(out.find('\n', at), out.size());
    std::cout << printable(std::string_view(out).substr(at, end - at)) << "\n";
    at = end + 1;
  }
  return 0;
}

int run_report(const CliOptions& options, const fs::path& source, const SourceCandidate& detected,
               const ReportWriter& write_report) {
  if (!write_report) return fail("Diese Ausgabe des Programms kann keine Berichte schreiben.");
  auto parsed = std::make_shared<const ParseResult>(merge_copied_outages(parse_log_folder(source)));
  // Tests: a running monitor that writes on between the load and the report.
  if (const char* grow = std::getenv("LINKWACHT_TEST_GROW_AFTER_LOAD"); grow != nullptr && *grow != '\0') {
    std::ofstream(path_from_utf8(grow), std::ios::binary | std::ios::app) << "written after the load\r\n";
  }
  for (const ParseWarning& warning : parsed->warnings)
    if (std::string_view(warning.message).starts_with(LOG_FILE_UNREADABLE_MESSAGE))
      return fail(warning.message + ". Die Auswertung wäre unvollständig; es wurde nichts geschrieben.");
  // The monitor's settings for this folder, as the window finds them.
  const std::optional<SourceCandidate> candidate =
      options.source ? find_source_candidate_for_folder(source) : std::optional(detected);
  ReportFilter filter = options.report_filter;
  if (!options.minimum_duration_given) filter.minimum_duration_seconds = monitor_default_duration(candidate);
  const fs::path destination = absolute_resolved(*options.report);
  try {
    const std::optional<DateTime> now = test_now();
    const auto generated = now ? system_time_of(*now) : std::chrono::system_clock::now();
    // The report shares the parse result's outages instead of copying them.
    std::string problem;
    const FaultReportBook book = fault_book(options, problem);
    if (!problem.empty())
      std::cerr << kProgram << ": Hinweis: " << printable(problem)
                << (options.fault_reports.empty() ? " Der Bericht zeigt keine Störungsmeldungen.\n"
                                                  : " Der Bericht rechnet ohne das gespeicherte Monatsentgelt.\n");
    ReportData data = build_report_data(std::move(parsed), source, candidate, filter, generated, book);
    data.form = options.report_form;
    create_parent_folder(destination);
    write_report(data, destination);
  } catch (const Error& error) {
    return fail(report_write_failure(destination, error));
  }
  std::cout << printable(path_text(destination)) << "\n";
  return 0;
}

}  // namespace

std::optional<int> run_cli(const CliOptions& options, const ReportWriter& write_report) {
  const SourceCandidate detected = detect_log_folder();
  const fs::path source = absolute_resolved(options.source ? *options.source : detected.folder);
  // A folder that does not exist is evaluated all the same (it has no logs);
  // a file there is a wrong value.
  if (options.source) {
    std::error_code ec;
    const fs::file_status status = fs::status(source, ec);
    if (!ec && fs::exists(status) && !fs::is_directory(status))
      return option_error("--source nennt eine Datei, keinen Ordner: " + printable(path_text(source)));
  }
  if (options.report) return run_report(options, source, detected, write_report);
  if (options.compensation) return run_compensation(options, source);
  if (!options.export_summary && !options.diagnose) return std::nullopt;

  const SummaryPayload payload = summary_payload(source, test_now());
  if (!payload.unreadable_files.empty())
    return fail(payload.unreadable_files.front() +
                ". Die Auswertung wäre unvollständig; es wurde nichts geschrieben.");

  if (options.export_summary) {
    const fs::path destination = absolute_resolved(*options.export_summary);
    try {
      create_parent_folder(destination);
      write_file_atomically(destination, to_platform_newlines(summary_json(payload)));
    } catch (const Error& error) {
      return fail("Zusammenfassung konnte nicht geschrieben werden: " + std::string(error.what()));
    }
    std::cout << printable(path_text(destination)) << "\n";
    return 0;
  }
  // Flushed by the entry point, which reports an output that fails.
  std::cout << diagnosis_text(payload);
  return 0;
}

// [SECTION] last line of defence

std::string unexpected_error_text(const std::exception_ptr& error) {
  // The system's reason in German where it is one we know; an error number
  // of the generic category is an errno value on every system. A library's
  // own text is English: it follows the German reason only as a detail.
  const auto detail = [](std::string_view text) {
    return text.empty() ? std::string() : " (Detail: " + std::string(text) + ")";
  };
  const auto reason = [&](const std::error_code& code) {
    const std::error_condition condition = code.default_error_condition();
    if (condition.category() == std::generic_category()) return os_error_text(condition.value());
    return "Fehler Nr. " + std::to_string(code.value()) + " der Kategorie " + code.category().name() +
           detail(code.message());
  };
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    return e.what();
  } catch (const std::bad_alloc&) {
    return "Nicht genug Arbeitsspeicher";
  } catch (const fs::filesystem_error& e) {
    std::string text = "Dateisystemfehler: " + reason(e.code());
    if (!e.path1().empty()) text += " (" + path_text(e.path1()) + ")";
    return text;
  } catch (const std::ios_base::failure&) {
    return "Ein-/Ausgabefehler beim Lesen oder Schreiben einer Datei";
  } catch (const std::system_error& e) {
    return "Systemfehler: " + reason(e.code());
  } catch (const std::length_error& e) {
    return "Datenmenge zu groß" + detail(e.what());
  } catch (const std::out_of_range& e) {
    return "Interner Fehler: Wert außerhalb des gültigen Bereichs" + detail(e.what());
  } catch (const std::logic_error& e) {
    return "Interner Programmfehler" + detail(e.what());
  } catch (const std::exception& e) {
    return "Interner Fehler" + detail(e.what());
  } catch (...) {
    return "Unbekannte Ausnahme";
  }
}

int run_guarded(const std::function<int()>& body) {
  try {
    return body();
  } catch (...) {
    std::string text;
    try {
      text = unexpected_error_text(std::current_exception());
    } catch (...) {
      // Not even the text could be built (no memory left): say that much.
      text = "Nicht genug Arbeitsspeicher";
    }
    std::cout.flush();
    std::cerr << kProgram << ": Unerwarteter Fehler: " << printable(text) << std::endl;
    return 1;
  }
}

}  // namespace linkwacht
