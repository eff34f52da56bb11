// Outage rows, the choice of format by extension, and what a failed export
// leaves behind.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstring>

#include "exports_fixture.h"

namespace linkwacht {
namespace {

using testing::expected_text;
using testing::export_data;
using testing::folder_entries;
using testing::read_bytes;
using testing::sample_outages;
using testing::TempDir;
using testing::write_bytes;

// Builds one expected row by hand. The seconds are a 64-bit integer, while the latency comes in as
// an ExportValue because it is a number when one was recorded and an empty text otherwise. The
// test below uses only the values of these rows; the keys of the produced rows are checked against
// EXPORT_COLUMNS instead.
ExportRow row(std::string start, std::string end, std::string duration, std::int64_t seconds,
              std::string cause, std::string ip, ExportValue latency, std::string file,
              std::string note) {
  return {{"Start", start},
          {"Ende", end},
          {"Dauer", duration},
          {"Dauer_Sekunden", seconds},
          {"Ursache", cause},
          {"Router_IP", ip},
          {"Router_Latenz_ms", latency},
          {"Quelldatei", file},
          {"Datenhinweis", note}};
}

TEST(OutageToRow, KeysOrderValuesAndTypes) {
  // Worked out from the fixture: 26 * 3600 + 3 * 60 + 4 is 93784 seconds and prints as 26:03:04,
  // and 23:59:30 plus 60 seconds ends at 00:00:30 on the first day of the next year.
  const std::vector<ExportRow> expected = {
      row("22.03.2024 10:15:00", "22.03.2024 10:15:45", "0:00:45", 45, "Internet/Provider",
          "192.168.178.1", std::int64_t{3}, "Linkwacht Log 2024-03-22.txt", ""),
      // no start: both times empty; 26 h are not folded into days
      row("", "", "26:03:04", 93784, "Lokales Netzwerk", "", std::string(),
          "Linkwacht Log März.txt", "Startzeit fehlt im Originalprotokoll"),
      // latency 0 stays a number; empty router address and absent file give empty text
      row("31.12.2024 23:59:30", "01.01.2025 00:00:30", "0:01:00", 60, "Nicht bestimmbar", "",
          std::int64_t{0}, "", " Router; neu gestartet "),
      row("01.01.2025 08:00:00", "01.01.2025 08:00:05", "0:00:05", 5, "Internet/Provider",
          "10.0.0.1", std::int64_t{12}, "Tab\there.txt",
          "Meldung \"Timeout\" & <Fehler> \\ / Zeile2\nEnde"),
  };
  const std::vector<ExportRow> rows = rows_for_outages(sample_outages());
  // Fatal, because the loop uses positions in rows as indexes into expected.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    ASSERT_EQ(rows[i].size(), EXPORT_COLUMNS.size());
    for (std::size_t c = 0; c < EXPORT_COLUMNS.size(); ++c) {
      EXPECT_EQ(rows[i][c].first, EXPORT_COLUMNS[c]);
      // Variants compare the held type before the value, so a latency stored as the text "0" would
      // not pass for the number 0.
      EXPECT_EQ(rows[i][c].second, expected[i][c].second) << EXPORT_COLUMNS[c];
    }
  }
}

TEST(OutageToRow, RowsKeepTheGivenOrder) {
  std::vector<Outage> outages = sample_outages();
  // The first and last outages last 45 and 5 seconds, so after the swap column 3 (Dauer_Sekunden)
  // must read 5 in the first row and 45 in the last. std::get throws if that cell holds text.
  std::swap(outages[0], outages[3]);
  const std::vector<ExportRow> rows = rows_for_outages(outages);
  EXPECT_EQ(std::get<std::int64_t>(rows[0][3].second), 5);
  EXPECT_EQ(std::get<std::int64_t>(rows[3][3].second), 45);
  EXPECT_TRUE(rows_for_outages({}).empty());
}

// One file name and what exporting to it must do. With same_bytes_as set, the result is compared
// with that file and error_message is not used; with nullptr, the export must fail with
// error_message and text_mode plays no part.
struct ExtensionCase {
  const char* file_name;
  const char* same_bytes_as;  // expected file, or nullptr for an unsupported name
  bool text_mode;
  const char* error_message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExtensionCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.file_name; }

class ExportExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ExportExtension, ChoosesFormatOrRefusesBeforeWriting) {
  const ExtensionCase& c = GetParam();
  TempDir dir;
  const auto rows = rows_for_outages(sample_outages());
  if (c.same_bytes_as != nullptr) {
    // The names are UTF-8 literals and one has umlauts in stem and extension, so they are
    // converted explicitly rather than through the platform's narrow encoding.
    export_rows(dir.path() / path_from_utf8(c.file_name), rows);
    EXPECT_EQ(read_bytes(dir.path() / path_from_utf8(c.file_name)), expected_text(c.same_bytes_as, c.text_mode));
    // One entry, spelled as given: the extension is matched without regard to case, but the file
    // keeps its upper-case letters, and no temporary file remains.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{c.file_name});
    return;
  }
  // Caught by hand because both the kind and the exact message matter, which EXPECT_THROW cannot
  // check.
  try {
    export_rows(dir.path() / path_from_utf8(c.file_name), rows);
    FAIL() << "no error for " << c.file_name;
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::value_error);
    EXPECT_EQ(std::string(e.what()), c.error_message);
  }
  EXPECT_TRUE(folder_entries(dir.path()).empty());
}

// The dot cases follow std::filesystem: "..csv" has the stem "." and the extension ".csv", while
// ".csv" is all stem and has no extension. A lone trailing dot is reported like a missing
// extension. Only the last dot counts, so "Ausfaelle.csv.bak" is a .bak file, and ".ÄBC" shows
// that lower-casing reaches beyond ASCII. Cases are named by index because test names may not
// contain dots or umlauts.
INSTANTIATE_TEST_SUITE_P(
    Names, ExportExtension,
    ::testing::Values(
        ExtensionCase{"Ausfaelle.CSV", "sample.csv", false, nullptr},
        ExtensionCase{"Ausfaelle.Txt", "sample.txt", false, nullptr},
        ExtensionCase{"Ausfaelle.backup.json", "sample.json", true, nullptr},
        ExtensionCase{"ausfaelle.XML", "sample.xml", true, nullptr},
        ExtensionCase{"..csv", "sample.csv", false, nullptr},
        ExtensionCase{"Ausfaelle", nullptr, false, "Nicht unterstütztes Exportformat: "},
        ExtensionCase{"Bericht.PDF", nullptr, false, "Nicht unterstütztes Exportformat: .pdf"},
        ExtensionCase{"Ausfaelle.xlsx", nullptr, false, "Nicht unterstütztes Exportformat: .xlsx"},
        ExtensionCase{"Ausfaelle.csv.bak", nullptr, false,
                      "Nicht unterstütztes Exportformat: .bak"},
        ExtensionCase{".csv", nullptr, false, "Nicht unterstütztes Exportformat: "},
        ExtensionCase{"Ausfaelle.", nullptr, false, "Nicht unterstütztes Exportformat: "},
        ExtensionCase{"Ausfälle.ÄBC", nullptr, false, "Nicht unterstütztes Exportformat: .äbc"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ExportFailure, UnsupportedExtensionLeavesExistingFileAlone) {
  TempDir dir;
  write_bytes(dir / "alt.pdf", "alter Inhalt");
  EXPECT_THROW(export_rows(dir / "alt.pdf", {}), Error);
  EXPECT_EQ(read_bytes(dir / "alt.pdf"), "alter Inhalt");
}

TEST(ExportFailure, WriteFailureIsOSErrorAndKeepsPreviousContent) {
  // Each format gets a fresh folder, so the exact listings below cannot be upset by the round
  // before.
  for (const char* extension : {".csv", ".txt", ".json", ".xml", ".ods", ".xls"}) {
    SCOPED_TRACE(extension);
    TempDir dir;
    // A folder that does not exist: the temporary file cannot even be created.
    try {
      export_rows(dir / "fehlt" / (std::string("a") + extension),
                  rows_for_outages(sample_outages()));
      // Non-fatal, unlike FAIL(), so the remaining formats are still tried.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::os_error);
      EXPECT_NE(std::string(e.what()).find("fehlt"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(folder_entries(dir.path()).empty());

    // A folder in the way of the target: nothing may replace it or stay behind.
    const auto target = dir / (std::string("b") + extension);
    // The target's own name becomes a folder with a file inside; that file shows afterwards
    // whether the folder survived intact.
    write_bytes(target / "inhalt.txt", "bleibt");
    EXPECT_THROW(export_rows(target, rows_for_outages(sample_outages())), Error);
    EXPECT_EQ(read_bytes(target / "inhalt.txt"), "bleibt");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{target.filename().string()});
  }
}

TEST(ExportFailure, TooManyOutagesForExcelWritesNothing) {
  TempDir dir;
  write_bytes(dir / "a.xls", "vorige Datei");
  // One outage over the limit: 65,535 outages plus the header fill the sheet's 65,536 rows, so
  // 65,536 outages no longer fit.
  const std::vector<ExportRow> rows(XLS_MAX_OUTAGES + 1, outage_to_row(sample_outages()[0]));
  try {
    export_rows(dir / "a.xls", rows);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::value_error);
    EXPECT_EQ(std::string(e.what()),
              "Das Excel-97-2003-Format fasst höchstens 65.535 Ausfälle, gewählt sind 65.536. "
              "Bitte den Filter einschränken oder CSV, ODS oder JSON wählen.");
  }
  EXPECT_EQ(read_bytes(dir / "a.xls"), "vorige Datei");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"a.xls"});
}

TEST(ExportFailure, TextTooLongForAnExcelCellWritesNothing) {
  TempDir dir;
  std::vector<ExportRow> rows(3, outage_to_row(sample_outages()[0]));
  // Column 8 is Datenhinweis. The second row stays at exactly 32,767 characters for both exports,
  // which proves the limit itself is allowed; only the third row, at 32,768, breaks the second
  // export, and the message counts it from one as "Nr. 3".
  rows[1][8].second = std::string(32767, 'x');  // the most an Excel cell holds
  export_rows(dir / "passt.xls", rows);
  rows[2][8].second = std::string(32768, 'x');
  try {
    export_rows(dir / "zu-lang.xls", rows);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::value_error);
    EXPECT_EQ(std::string(e.what()),
              "Ausfall Nr. 3, Spalte „Datenhinweis“: Der Text ist für das Excel-97-2003-Format "
              "zu lang (höchstens 32.767 Zeichen). Bitte CSV oder ODS wählen.");
  }
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"passt.xls"});
}

// A tiny tmpfs of its own: the only honest way to run out of disk space or
// meet a read-only folder (root may write anywhere else). Needs the right to
// mount; the tests skip without it.
class SmallDisk : public ::testing::Test {
 protected:
#ifdef _WIN32
  void SetUp() override { GTEST_SKIP() << "Windows has no tmpfs a test could mount"; }
  void make_read_only() {}
#else
  void SetUp() override {
    // Mounted over the temporary directory, so dir_ keeps its path but now has only 600 KB behind
    // it.
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=600k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, hence the flag. MNT_DETACH takes the mount out of
    // the tree even if something still uses it, and this happens before dir_ is destroyed.
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  void make_read_only() {
    // A remount changes the flags of the existing file system, so files written beforehand stay
    // readable.
    ASSERT_EQ(::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=600k"),
              0)
        << std::strerror(errno);
  }
#endif

  TempDir dir_;
  bool mounted_ = false;
};

// Shared by both disk tests; its length is also the number of files the read-only test expects to
// find.
constexpr const char* kAllExtensions[] = {".csv", ".txt", ".json", ".xml", ".ods", ".xls"};

TEST_F(SmallDisk, DiskFullKeepsPreviousFileAndLeavesNothingBehind) {
  // Distinct notes so that even the compressed formats outgrow the disk.
  std::vector<ExportRow> rows(XLS_MAX_OUTAGES, outage_to_row(sample_outages()[0]));
  // Since 100003 is prime and larger than the row count, no two rows get the same number. The
  // order is scattered too: row 12 gives 95028 and row 13 gives 2944, so neighbours share little
  // that a compressor could use. The row count is exactly the allowed maximum, so .xls fails for
  // lack of space and not for its size.
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i][8].second = "Hinweis " + std::to_string(i * 7919 % 100003);
  for (const char* extension : kAllExtensions) {
    SCOPED_TRACE(extension);
    const auto target = dir_ / (std::string("ausfaelle") + extension);
    write_bytes(target, "vorige Datei");
    try {
      export_rows(target, rows);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::os_error);
      EXPECT_NE(std::string(e.what()).find("Kein Speicherplatz"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_bytes(target), "vorige Datei");
    EXPECT_EQ(folder_entries(dir_.path()), std::vector<std::string>{target.filename().string()});
    // Makes room for the next format and keeps its listing down to one name.
    std::filesystem::remove(target);
  }
}

TEST_F(SmallDisk, ReadOnlyFolderKeepsPreviousFile) {
  // All files must exist before the remount, as nothing can be created afterwards.
  for (const char* extension : kAllExtensions)
    write_bytes(dir_ / (std::string("ausfaelle") + extension), "vorige Datei");
  make_read_only();
  for (const char* extension : kAllExtensions) {
    SCOPED_TRACE(extension);
    const auto target = dir_ / (std::string("ausfaelle") + extension);
    try {
      export_rows(target, rows_for_outages(sample_outages()));
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::os_error);
      EXPECT_NE(std::string(e.what()).find("schreibgeschützt"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_bytes(target), "vorige Datei");
  }
  EXPECT_EQ(folder_entries(dir_.path()).size(), std::size(kAllExtensions));
}

TEST(ExportSuccess, ReplacesAnExistingFile) {
  TempDir dir;
  // Far longer than the export of four outages, so old bytes left behind the new content would
  // show in the comparison.
  write_bytes(dir / "a.csv", std::string(100000, 'x'));
  export_rows(dir / "a.csv", rows_for_outages(sample_outages()));
  EXPECT_EQ(read_bytes(dir / "a.csv"), read_bytes(export_data("sample.csv")));
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"a.csv"});
}

}  // namespace
}  // namespace linkwacht
