// The typed outage rows: the same values and the same file bytes as the
// outage maps, in every format, and the Excel refusal before any file exists.
#include <memory>

#include "core/formatters.h"
#include "exports_fixture.h"

namespace linkwacht::testing {
namespace {

// Hands out shared ownership of a const vector, the form in which OutageRows takes its outages,
// while the tests can still read the same vector for the expected values.
std::shared_ptr<const std::vector<Outage>> shared_sample() {
  auto outages = sample_outages();
  // A second outage of the first file right after one of another file, so
  // that the remembered file name must change back.
  outages.push_back(outages[0]);
  // Passing push_back an element of the same vector is well defined even when the call
  // reallocates.
  outages.push_back(outages[1]);
  return std::make_shared<const std::vector<Outage>>(std::move(outages));
}

TEST(OutageRows, ValuesEqualTheOutageMapsCellByCell) {
  const auto outages = shared_sample();
  const OutageRows rows(outages);
  ASSERT_EQ(rows.size(), outages->size());
  // One buffer serves every cell, so each value is checked before the next call can reuse it.
  std::string buffer;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const ExportRow expected = outage_to_row((*outages)[r]);
    // Must stop the test here: the loop below indexes expected by column and would read past the
    // end of a shorter row.
    ASSERT_EQ(expected.size(), EXPORT_COLUMNS.size());
    for (std::size_t c = 0; c < EXPORT_COLUMNS.size(); ++c) {
      const CellView value = rows.value(r, c, buffer);
      SCOPED_TRACE("row " + std::to_string(r) + ", " + std::string(EXPORT_COLUMNS[c]));
      // The variant held by the map cell decides whether the typed cell must be a number or text.
      if (const auto* number = std::get_if<std::int64_t>(&expected[c].second)) {
        EXPECT_TRUE(value.is_number);
        EXPECT_EQ(value.number, *number);
      } else {
        EXPECT_FALSE(value.is_number);
        EXPECT_EQ(value.text, std::get<std::string>(expected[c].second));
      }
    }
  }
}

TEST(OutageRows, TimesBeforeTenOClockAndOnTheFirstOfTheMonthArePadded) {
  Outage outage;
  outage.start = make_datetime(2023, 1, 2, 3, 4, 5);
  // 360059 seconds are 4 days, 4 hours and 59 seconds, so 02.01. 03:04:05 ends on 06.01. at
  // 07:05:04, while the duration text keeps counting hours past 24 as 100:00:59.
  outage.duration_seconds = 100 * 3600 + 59;
  std::string buffer;
  EXPECT_EQ(outage_value(outage, 0, buffer).text, "02.01.2023 03:04:05");
  EXPECT_EQ(outage_value(outage, 1, buffer).text, "06.01.2023 07:05:04");
  EXPECT_EQ(outage_value(outage, 2, buffer).text, "100:00:59");
  EXPECT_EQ(outage_value(outage, 0, buffer).text, datetime_text(outage.start));
}

TEST(OutageRows, EveryFormatWritesTheBytesOfTheMaps) {
  TempDir dir;
  const auto outages = shared_sample();
  for (const char* extension : {".csv", ".txt", ".json", ".xml", ".ods", ".xls"}) {
    SCOPED_TRACE(extension);
    const auto from_maps = dir.path() / (std::string("maps") + extension);
    const auto from_rows = dir.path() / (std::string("rows") + extension);
    export_rows(from_maps, rows_for_outages(*outages));
    export_rows(from_rows, OutageRows(outages));
    EXPECT_EQ(read_bytes(from_rows), read_bytes(from_maps));
  }
  // Without outages the output is compared with a stored file, not with the maps' export.
  export_rows(dir.path() / "leer.csv", OutageRows(std::make_shared<const std::vector<Outage>>()));
  EXPECT_EQ(read_bytes(dir.path() / "leer.csv"), expected_text("empty.csv", false));
}

TEST(OutageRows, TooManyForExcelIsRefusedBeforeAFileExists) {
  TempDir dir;
  // One outage more than the limit, the smallest count that must be refused.
  const auto many = std::make_shared<const std::vector<Outage>>(XLS_MAX_OUTAGES + 1, sample_outages()[0]);
  try {
    export_rows(dir.path() / "a.xls", OutageRows(many));
    // FAIL returns from the test rather than throwing, so the handler below cannot swallow it.
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::value_error);
  }
  // An empty folder shows that not even a partial or temporary file was left there.
  EXPECT_TRUE(folder_entries(dir.path()).empty());
}

}  // namespace
}  // namespace linkwacht::testing
