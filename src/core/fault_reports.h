// The user's fault reports to the provider and the monthly fee, kept in the
// program's own data folder (stoerungsmeldungen.json): the program's first
// file of user data. Read and written here only; it never leaves the machine.
// Also the German text helpers for what the user types in: fee, date, time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models.h"

namespace linkwacht {

inline constexpr std::string_view FAULT_REPORTS_FILE_NAME = "stoerungsmeldungen.json";

// One fault report as the provider received it.
struct FaultReport {
  // Stable within the file, so that the window can edit or delete this very
  // report; new_fault_report_id gives one for a new report (an entry read
  // without one gets one on loading, written with the next save).
  std::string id;
  Date received_day{};
  // Minutes after midnight (0..1439) of the receipt, when known ("HH:MM").
  std::optional<int> received_minute;
  std::string ticket;
  std::string note;
  // "behoben am": the day the provider says the fault was fixed.
  std::optional<Date> fixed_on;
  // The entry as the file held it (a JSON object's text; empty for a new
  // report): members this version does not know are written back from it
  // unchanged, in their place.
  std::string source_json;
};

struct FaultReportBook {
  std::vector<FaultReport> reports;
  // The agreed monthly fee in euro cents; absent when not entered.
  std::optional<std::int64_t> monthly_fee_cents;
  // Entries of the list that are no report this version can read (their
  // JSON text): kept and written back unchanged after the reports.
  std::vector<std::string> other_entries;
  // The whole file as read (a JSON object's text; empty for a new file): its
  // members this version does not know are written back unchanged.
  std::string source_json;

  // The report with this id, or null.
  FaultReport* find(std::string_view id);
  const FaultReport* find(std::string_view id) const;
};

// An id no report of `book` has ("m1", "m2", ...).
std::string new_fault_report_id(const FaultReportBook& book);

// app_data_dir() / "stoerungsmeldungen.json".
std::filesystem::path fault_reports_path();

// What loading found. `message` is German and empty when everything was
// read: it says when the file was damaged and where it was set aside, or
// that entries could not be read (they are kept).
struct FaultReportLoad {
  FaultReportBook book;
  std::string message;
  // Where a damaged file now lies (renamed beside it); absent otherwise.
  std::optional<std::filesystem::path> set_aside;
  // False when the file exists but could not be read at all (no rights, a
  // folder in its place): saving then would overwrite what we never saw.
  bool can_save = true;
};

// Reads the store; a missing file is an empty book. A damaged file (not
// UTF-8, not JSON, not the store's shape) is renamed beside itself to
// "stoerungsmeldungen.beschaedigt-JJJJMMTT-HHMMSS.json" (a number added
// when that exists) and an empty book comes back with the message. Never
// throws for the file's content.
FaultReportLoad load_fault_reports(const std::filesystem::path& path);

// The same without touching the file: a damaged or unreadable file throws
// Error(ErrorKind::json_decode / unicode_decode / os_error, German message).
// For readers that only show the reports (the report, the command line).
FaultReportBook read_fault_reports(const std::filesystem::path& path);

// read_fault_reports(fault_reports_path()), an empty book when that fails
// (the window's load tells the user why).
FaultReportBook stored_fault_reports();

// Writes the book atomically (UTF-8, members this version does not know
// kept). Refuses, with Error(ErrorKind::os_error, German message), to
// replace a file that is there but damaged or unreadable: that one must be
// set aside first (load_fault_reports does). Creates the folder.
void save_fault_reports(const std::filesystem::path& path, const FaultReportBook& book);

// The file's text for `book` (what save_fault_reports writes, "\n" lines).
std::string fault_reports_text(const FaultReportBook& book);

// German reasons why an entered report cannot be kept (empty: it can): the
// ticket may be empty, "behoben am" must not lie before the receipt.
std::string fault_report_refusal(const FaultReport& report);

namespace detail {
// The book a file's bytes hold, as the readers above take it; nullopt for a
// damaged file, with the German reason in `reason`. `unread` counts the
// entries kept without being read. For tests and the fuzz target.
std::optional<FaultReportBook> fault_book_from_bytes(std::string_view bytes, std::string* reason = nullptr,
                                                     std::size_t* unread = nullptr);
}  // namespace detail

// ---- Text the user types and reads -------------------------------------

// A parse result: the value, or the German reason it was refused.
template <class T>
struct Parsed {
  std::optional<T> value;
  std::string error;
  explicit operator bool() const { return value.has_value(); }
};

// A fee in euros: "39,99", "39,9", "39", "0", "1.234,50" (dots group
// thousands); white space around it and a trailing "€" are allowed. At
// least 0, at most two decimals, decimal comma.
Parsed<std::int64_t> parse_euro_text(std::string_view text);
// "39,99 €", "1.234,50 €", "0,00 €".
std::string euro_text(std::int64_t cents);
// "39,99" (what parse_euro_text reads back; the entry field's text).
std::string euro_entry_text(std::int64_t cents);

// "TT.MM.JJJJ" to a day that exists.
Parsed<Date> parse_report_date(std::string_view text);
// "HH:MM" (00:00..23:59) to minutes after midnight.
Parsed<int> parse_report_time(std::string_view text);
// "TT.MM.JJJJ" or "TT.MM.JJJJ HH:MM": the command line's --fault-report.
struct ReportInstant {
  Date day{};
  std::optional<int> minute;
};
Parsed<ReportInstant> parse_report_instant(std::string_view text);
// "14:05".
std::string minute_text(int minute_of_day);
// "01.03.2026 14:05", or "01.03.2026" without a time.
std::string received_text(const FaultReport& report);

}  // namespace linkwacht
