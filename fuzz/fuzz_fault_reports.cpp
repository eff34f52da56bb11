// The bytes of stoerungsmeldungen.json through the store's reader: any input
// is a book or a damaged file, never a crash; a book written back reads as
// the same book, and writing that again gives the same text.
#include <cstdint>
#include <string>

#include "core/fault_reports.h"
#include "fuzz_check.h"

using namespace linkwacht;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string reason;
  const std::optional<FaultReportBook> book = detail::fault_book_from_bytes(bytes, &reason);
  if (!book) {
    FUZZ_CHECK(!reason.empty());
    return 0;
  }
  const std::string text = fault_reports_text(*book);
  std::size_t unread = 0;
  const std::optional<FaultReportBook> again = detail::fault_book_from_bytes(text, nullptr, &unread);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->reports.size() == book->reports.size());
  FUZZ_CHECK(again->other_entries == book->other_entries);
  FUZZ_CHECK(unread == book->other_entries.size());
  FUZZ_CHECK(again->monthly_fee_cents == book->monthly_fee_cents);
  for (std::size_t i = 0; i < book->reports.size(); ++i) {
    const FaultReport &a = book->reports[i], &b = again->reports[i];
    FUZZ_CHECK(a.id == b.id && a.ticket == b.ticket && a.note == b.note && a.received_day == b.received_day &&
               a.received_minute == b.received_minute && a.fixed_on == b.fixed_on);
  }
  FUZZ_CHECK(fault_reports_text(*again) == text);
  return 0;
}
