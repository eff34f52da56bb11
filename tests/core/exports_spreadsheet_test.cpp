// OpenDocument and Excel 97-2003 files read back by independent readers:
// odfpy and xlrd from Debian, run as a separate Python process.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "exports_fixture.h"

namespace linkwacht {
namespace {

using nlohmann::json;
using testing::sample_outages;
using testing::TempDir;
using testing::write_bytes;

// An absolute path, so that the interpreter does not depend on PATH.
constexpr const char* kPython = "/usr/bin/python3";

// The readers are the build machine's python3 with odfpy and xlrd, which a
// Windows process cannot start; under Wine the container of the .xls is
// still read back by ole2_test.cpp's own reader.
#ifdef _WIN32
#define SKIP_WITHOUT_READERS() GTEST_SKIP() << "the readers (python3, xlrd, odfpy) cannot be started from Windows"
#else
// An empty statement that still takes the semicolon. The macro has to stand directly in a test
// body, because GTEST_SKIP returns from the function it is used in.
#define SKIP_WITHOUT_READERS() static_cast<void>(0)
#endif

// argv: file, number of leading rows to report (the last row is always added).
constexpr const char* kReadXls = R"PY(
import sys, json, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True, on_demand=True)
sheet = book.sheet_by_index(0)
limit = min(int(sys.argv[2]), sheet.nrows)
wanted = list(range(limit)) + ([sheet.nrows - 1] if sheet.nrows > limit else [])
kinds = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_TEXT: "text",
         xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_BLANK: "blank"}
def style(r, c):
    xf = book.xf_list[sheet.cell_xf_index(r, c)]
    font = book.font_list[xf.font_index]
    return [bool(font.bold), font.colour_index, xf.background.fill_pattern,
            xf.background.pattern_colour_index]

# Excel seeks into the shared string table through EXTSST; xlrd ignores it,
# so check here that every bucket points at the header of the right string.
import struct
from xlrd import compdoc
stream = compdoc.CompDoc(open(sys.argv[1], "rb").read()).get_named_stream("Workbook")
records, pos = [], 0
while pos + 4 <= len(stream):
    rid, size = struct.unpack_from("<HH", stream, pos)
    records.append((pos, rid, size))
    pos += 4 + size
extsst_errors = [] if pos == len(stream) else ["records do not end with the stream"]
string_records = {start: rid for start, rid, size in records if rid in (0x00FC, 0x003C)}
for start, rid, size in records:
    if rid != 0x00FF:
        continue
    (bucket,) = struct.unpack_from("<H", stream, start + 4)
    for k in range((size - 2) // 8):
        ib, cb = struct.unpack_from("<IH", stream, start + 6 + 8 * k)
        text = book._sharedstrings[k * bucket]
        cch, flags = struct.unpack_from("<HB", stream, ib)
        if string_records.get(ib - cb) is None:
            extsst_errors.append("bucket %d: %d - %d is no SST/CONTINUE record" % (k, ib, cb))
        if cch != len(text.encode("utf-16-le")) // 2 or flags not in (0, 1):
            extsst_errors.append("bucket %d: no header of string %d at %d" % (k, k * bucket, ib))
print(json.dumps({
    "extsst_errors": extsst_errors,
    "sheets": book.sheet_names(),
    "nrows": sheet.nrows, "ncols": sheet.ncols,
    "rows": [[[kinds.get(sheet.cell_type(r, c), "other"), sheet.cell_value(r, c)]
              for c in range(sheet.ncols)] for r in wanted],
    "header_styles": [style(0, c) for c in range(sheet.ncols)],
    "body_styles": [style(1, c) for c in range(sheet.ncols)] if sheet.nrows > 1 else [],
    "widths": [sheet.colinfo_map[c].width if c in sheet.colinfo_map else None for c in range(9)],
}, ensure_ascii=False))
)PY";

// Reports the package and its first table as JSON. A ZIP local header has 30 fixed bytes, so an
// uncompressed first member named mimetype has its name at 30 to 37 and, if there is no extra
// field, its 46-byte content from 38 on. Each cell is given as value type, list of paragraphs and
// style name, so a text split over several paragraphs would be noticed.
constexpr const char* kReadOds = R"PY(
import sys, json, zipfile
from odf.opendocument import load
from odf.table import Table, TableRow, TableCell, TableColumn
from odf.text import P
from odf import teletype
path = sys.argv[1]
raw = open(path, "rb").read()
archive = zipfile.ZipFile(path)
doc = load(path)
tables = doc.spreadsheet.getElementsByType(Table)
print(json.dumps({
    "members": [[i.filename, i.compress_type, len(i.extra)] for i in archive.infolist()],
    "mimetype_at_fixed_offset": raw[30:38] == b"mimetype"
        and raw[38:38 + 46] == b"application/vnd.oasis.opendocument.spreadsheet",
    "document_type": doc.mimetype,
    "tables": [t.getAttribute("name") for t in tables],
    "rows": [[[cell.getAttribute("valuetype"),
               [teletype.extractText(p) for p in cell.getElementsByType(P)],
               cell.getAttribute("stylename")]  # None: no cell style
              for cell in row.getElementsByType(TableCell)]
             for row in tables[0].getElementsByType(TableRow)],
    "column_styles": [c.getAttribute("stylename") for c in tables[0].getElementsByType(TableColumn)],
}, ensure_ascii=False))
)PY";

// Writes the script next to the exported file, runs it through the shell and parses what it
// prints. A reader that fails ends the test with an exception carrying its output. The script
// stays in the directory as reader.py, so a listing taken afterwards would include it.
json read_back(const TempDir& dir, const char* script, const std::filesystem::path& file,
               const std::string& extra_argument = "") {
  const auto script_path = dir / "reader.py";
  write_bytes(script_path, script);
  // The single quotes keep paths with blanks in one piece. Error output is merged into the same
  // pipe so that a Python traceback ends up in the exception; in return, a warning printed by a
  // successful run would make the JSON unparsable.
  const std::string command = std::string(kPython) + " '" + script_path.string() + "' '" +
                              file.string() + "' " + extra_argument + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot start " + command);
  std::string output;
  char buffer[65536];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // Called only after the pipe has been read to its end, since a reader with more output than the
  // pipe holds would otherwise not finish normally. The status is non-zero if Python raised an
  // error.
  const int status = pclose(pipe);
  if (status != 0) throw std::runtime_error("reader failed: " + output);
  return json::parse(output);
}

// Rows beyond the outage fixture: characters outside Latin-1 and outside the
// BMP, blanks a reader could collapse, numbers outside the short RK range,
// and texts long enough to cross BIFF record boundaries.
std::vector<ExportRow> awkward_rows() {
  // The four fixture outages come first; three more follow, making seven rows. Columns are
  // addressed by position: 3 is Dauer_Sekunden, 5 Router_IP, 6 Router_Latenz_ms, 7 Quelldatei and
  // 8 Datenhinweis.
  std::vector<ExportRow> rows = rows_for_outages(sample_outages());
  ExportRow unicode = outage_to_row(sample_outages()[0]);
  unicode[5].second = std::string("Netz → Störung € 🙂");
  // More than 32 bits wide, so a detour through a 32-bit integer would lose it. The shift has to
  // start from a 64-bit 1 for the same reason.
  unicode[3].second = std::int64_t{1} << 40;
  unicode[6].second = std::int64_t{-5};
  unicode[8].second = std::string("  zwei  Blanks\tTab\nZeile ");
  rows.push_back(unicode);
  ExportRow long_texts = outage_to_row(sample_outages()[1]);
  std::string latin, wide;
  // BIFF8 stores text that fits Latin-1 in one byte per character and other text in two. The first
  // string therefore takes 9,000 bytes and the second, with a € at each odd position, 18,000,
  // while a record holds at most 8,224. Both storage forms thus have to be continued in a further
  // record.
  for (int i = 0; i < 9000; ++i) latin += "ä";
  for (int i = 0; i < 9000; ++i) wide += i % 2 ? "€" : "x";
  long_texts[7].second = latin;
  long_texts[8].second = wide;
  rows.push_back(long_texts);
  // Characters outside the BMP are surrogate pairs in BIFF8; a text of them
  // this long crosses at least two record boundaries, and at one of them a
  // naive split would separate a pair.
  ExportRow pairs = outage_to_row(sample_outages()[2]);
  std::string smileys;
  // 8,000 characters of two UTF-16 units each make 16,000 units, still below the 32,767 an Excel
  // cell allows, so the export must accept the row.
  for (int i = 0; i < 8000; ++i) smileys += "🙂";
  pairs[8].second = smileys;
  rows.push_back(pairs);
  return rows;
}

// What a reader must see for a value in an Excel sheet: numbers numeric,
// empty texts blank, other texts as text.
// Long texts would flood the failure output; show the start of each side.
void expect_same(const json& actual, const json& expected, const std::string& where) {
  // EXPECT_EQ would print both values in full, which is why equality is tested first and only
  // shortened dumps are attached.
  EXPECT_TRUE(actual == expected) << where << "\n  actual:   " << actual.dump().substr(0, 400)
                                  << "\n  expected: " << expected.dump().substr(0, 400);
}

json expected_xls_cell(const ExportValue& value) {
  // xlrd returns numbers as floating point, so the integer is converted: 93784 is expected as
  // ["number", 93784.0].
  if (const auto* number = std::get_if<std::int64_t>(&value))
    return json::array({"number", static_cast<double>(*number)});
  const auto& text = std::get<std::string>(value);
  // "blank" is a cell record with formatting but no value, "empty" the absence of a record.
  // Expecting "blank" means that a cell left out of the sheet altogether fails the comparison.
  return text.empty() ? json::array({"blank", ""}) : json::array({"text", text});
}

json header_cells(const char* kind) {
  json cells = json::array();
  for (std::string_view key : EXPORT_COLUMNS) cells.push_back(json::array({kind, key}));
  return cells;
}

TEST(XlsExport, SheetCellsTypesStyleAndWidths) {
  SKIP_WITHOUT_READERS();
  TempDir dir;
  const auto rows = awkward_rows();
  export_rows(dir / "a.xls", rows);
  // The limit of 100 is above the eight rows of this sheet, so the reader reports each row once
  // and adds no extra last row.
  const json book = read_back(dir, kReadXls, dir / "a.xls", "100");

  EXPECT_EQ(book["sheets"], json::array({"Ausfälle"}));
  EXPECT_EQ(book["extsst_errors"], json::array());
  // One more than the outages, for the header; this is also why the loop compares with row r + 1.
  EXPECT_EQ(book["nrows"], rows.size() + 1);
  EXPECT_EQ(book["ncols"], 9);
  EXPECT_EQ(book["rows"][0], header_cells("text"));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < 9; ++c)
      expect_same(book["rows"][r + 1][c], expected_xls_cell(rows[r][c].second),
                  "row " + std::to_string(r + 1) + " column " + std::string(EXPORT_COLUMNS[c]));

  // The script's order is bold, font colour, fill pattern, fill colour.
  for (const json& style : book["header_styles"])
    EXPECT_EQ(style, json::array({true, 9, 1, 18})) << "bold, white, solid, dark blue";
  for (const json& style : book["body_styles"]) {
    EXPECT_EQ(style[0], false);
    EXPECT_EQ(style[2], 0) << "no fill in body cells";
  }
  // The figures fit 320 units per letter of the column title with a floor of 3000: Dauer_Sekunden
  // has 14 letters and gets 4480, while Router_IP has 9, which would be 2880, and gets 3000. The
  // texts of thousands of characters in the last two columns do not widen them.
  EXPECT_EQ(book["widths"], json::array({3000, 3000, 3000, 4480, 3000, 3000, 5120, 3200, 3840}));
}

TEST(XlsExport, NoRowsGivesHeaderOnly) {
  SKIP_WITHOUT_READERS();
  TempDir dir;
  export_rows(dir / "leer.xls", {});
  const json book = read_back(dir, kReadXls, dir / "leer.xls", "10");
  EXPECT_EQ(book["sheets"], json::array({"Ausfälle"}));
  EXPECT_EQ(book["nrows"], 1);
  // With a single row the reader has no last row to add, so the whole list is the header.
  EXPECT_EQ(book["rows"], json::array({header_cells("text")}));
}

// The largest sheet: a workbook stream of several megabytes with tens of
// thousands of distinct strings (shared string table over many records).
TEST(XlsExport, FullSheetOf65535Outages) {
  SKIP_WITHOUT_READERS();
  TempDir dir;
  std::vector<ExportRow> rows(XLS_MAX_OUTAGES, outage_to_row(sample_outages()[0]));
  // Numbering makes each note a separate shared string, and the dash, which is outside Latin-1,
  // forces the two-byte form. The seconds also differ from row to row, so a first or last row
  // taken from the wrong place would be noticed.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i][3].second = static_cast<std::int64_t>(i);
    rows[i][8].second = "Hinweis Nr. " + std::to_string(i) + " – geprüft";
  }
  export_rows(dir / "voll.xls", rows);
  // A limit of 2 reports the header and the first outage, and the script adds the last row. That
  // keeps the JSON small and makes three rows, compared below with rows[0] and rows.back().
  const json book = read_back(dir, kReadXls, dir / "voll.xls", "2");
  EXPECT_EQ(book["extsst_errors"], json::array());
  EXPECT_EQ(book["nrows"], 65536);
  ASSERT_EQ(book["rows"].size(), 3u);
  for (std::size_t c = 0; c < 9; ++c) {
    EXPECT_EQ(book["rows"][1][c], expected_xls_cell(rows[0][c].second));
    EXPECT_EQ(book["rows"][2][c], expected_xls_cell(rows.back()[c].second));
  }
}

// In contrast to the Excel sheet, numbers are expected as text here too. Each value must come back
// as a string cell with exactly one paragraph, even if it is empty or contains a line feed, and
// without a cell style, which the reader reports as null.
json expected_ods_row(const ExportRow& row) {
  json cells = json::array();
  for (const auto& [key, value] : row)
    cells.push_back(json::array({"string", json::array({value_text(value)}), nullptr}));
  return cells;
}

TEST(OdsExport, PackageTableAndStringCells) {
  SKIP_WITHOUT_READERS();
  TempDir dir;
  auto rows = awkward_rows();
  ExportRow blanks = outage_to_row(sample_outages()[2]);
  // Nothing but blanks: ODF readers collapse runs of plain spaces, so the three survive only if
  // they are encoded explicitly.
  blanks[8].second = std::string("   ");
  rows.push_back(blanks);
  export_rows(dir / "a.ods", rows);
  const json doc = read_back(dir, kReadOds, dir / "a.ods");

  // Fatal, because the next check reads the first member.
  ASSERT_FALSE(doc["members"].empty());
  // Zero as compression type means stored. The listing gives name, compression and length of the
  // extra field, and together with the offset check below it pins down the start of the package
  // byte by byte.
  EXPECT_EQ(doc["members"][0], json::array({"mimetype", 0, 0})) << "first, stored, no extra field";
  EXPECT_TRUE(doc["mimetype_at_fixed_offset"]);
  EXPECT_EQ(doc["document_type"], "application/vnd.oasis.opendocument.spreadsheet");
  std::vector<std::string> names;
  for (const json& member : doc["members"]) names.push_back(member[0]);
  // The order of the other members is left open; the test only asks that these two are present.
  EXPECT_NE(std::find(names.begin(), names.end(), "META-INF/manifest.xml"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "content.xml"), names.end());

  EXPECT_EQ(doc["tables"], json::array({"Ausfälle"}));
  // Fatal, so that the row loop cannot index past the end of the document's rows.
  ASSERT_EQ(doc["rows"].size(), rows.size() + 1);
  json header = json::array();
  for (std::string_view key : EXPORT_COLUMNS)
    header.push_back(json::array({"string", json::array({key}), nullptr}));
  EXPECT_EQ(doc["rows"][0], header);
  for (std::size_t r = 0; r < rows.size(); ++r)
    expect_same(doc["rows"][r + 1], expected_ods_row(rows[r]), "row " + std::to_string(r + 1));
  for (const json& style : doc["column_styles"]) EXPECT_TRUE(style.is_null()) << style;
}

TEST(OdsExport, NoRowsGivesHeaderOnly) {
  SKIP_WITHOUT_READERS();
  TempDir dir;
  export_rows(dir / "leer.ods", {});
  const json doc = read_back(dir, kReadOds, dir / "leer.ods");
  EXPECT_EQ(doc["tables"], json::array({"Ausfälle"}));
  ASSERT_EQ(doc["rows"].size(), 1u);
  // Even without outages the header row keeps its nine columns.
  EXPECT_EQ(doc["rows"][0].size(), 9u);
}

}  // namespace
}  // namespace linkwacht
