// CSV, TXT, JSON and XML compared byte for byte with hand-written files.
#include <gtest/gtest.h>

#include "exports_fixture.h"

namespace linkwacht {
namespace {

using testing::expected_text;
using testing::read_bytes;
using testing::sample_outages;
using testing::TempDir;

// Checks the exact bytes that export_rows writes as CSV, TXT, JSON and XML, where the extension of
// the file name selects the format. One parameterized suite compares whole exports with stored
// files, with and without rows. A further test feeds in a row with unknown and missing keys, and a
// second suite sends one difficult note through all four formats. Both of these use exported,
// which writes to a fresh directory and returns the bytes. JSON and XML expectations are adapted
// to the platform's line ends, while CSV and TXT have fixed CR LF.
struct TextCase {
  // The extension matters, because it decides which format is exported.
  const char* expected_file;  // also the name written
  bool with_rows;
  // Set for JSON and XML and passed on to expected_text; CSV and TXT are compared without it.
  bool text_mode;
};

// GoogleTest finds this through the parameter's namespace and shows the file name in failures in
// place of the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.expected_file; }

class TextExport : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextExport, MatchesHandWrittenFile) {
  const TextCase& c = GetParam();
  TempDir dir;
  const auto rows = c.with_rows ? rows_for_outages(sample_outages()) : std::vector<ExportRow>{};
  export_rows(dir / c.expected_file, rows);
  EXPECT_EQ(read_bytes(dir / c.expected_file), expected_text(c.expected_file, c.text_mode));
}

// Each format appears twice, once with the sample outages and once with no rows at all.
INSTANTIATE_TEST_SUITE_P(
    Files, TextExport,
    ::testing::Values(TextCase{"sample.csv", true, false}, TextCase{"sample.txt", true, false},
                      TextCase{"sample.json", true, true}, TextCase{"sample.xml", true, true},
                      TextCase{"empty.csv", false, false}, TextCase{"empty.txt", false, false},
                      TextCase{"empty.json", false, true}, TextCase{"empty.xml", false, true}),
    [](const auto& info) {
      std::string name = info.param.expected_file;
      // GoogleTest allows only letters, digits and underscores in these names, so sample.csv
      // becomes sample_csv. Each expected_file must contain a dot, and only the first is replaced.
      name[name.find('.')] = '_';
      return name;
    });

// The file is read back before dir goes out of scope, so callers hold only the bytes.
std::string exported(const std::string& name, const std::vector<ExportRow>& rows) {
  TempDir dir;
  export_rows(dir / name, rows);
  return read_bytes(dir / name);
}

// Rows that do not come from outage_to_row: tabular formats and XML follow
// EXPORT_COLUMNS (missing keys empty, others ignored), JSON follows the row.
TEST(TextExport, ForeignRowsFollowTheColumnsExceptInJson) {
  // The keys stand in a different order from the columns, so the expected texts show whether a
  // format sorts them or keeps the row as it is.
  const std::vector<ExportRow> rows = {{{"Extra", std::string("x")},
                                        {"Dauer_Sekunden", std::int64_t{-7}},
                                        {"Start", std::string("s")}}};
  const std::string header =
      "\xEF\xBB\xBF"
      "Start;Ende;Dauer;Dauer_Sekunden;Ursache;Router_IP;Router_Latenz_ms;"
      "Quelldatei;Datenhinweis\r\n";
  // Start moves to the front, -7 lands in the fourth field and Extra is dropped. Eight semicolons
  // separate the nine fields, empty ones included.
  EXPECT_EQ(exported("a.csv", rows), header + "s;;;-7;;;;;\r\n");
  // JSON keeps the unknown key and the row's own order, adds no missing columns and writes the
  // number without quotes.
  EXPECT_EQ(exported("a.json", rows),
            to_platform_newlines("[\n  {\n    \"Extra\": \"x\",\n    \"Dauer_Sekunden\": -7,\n"
                                 "    \"Start\": \"s\"\n  }\n]\n"));
  // Missing columns become self-closing elements with a blank before the slash, and no line end
  // follows the root's closing tag.
  EXPECT_EQ(exported("a.xml", rows),
            to_platform_newlines("<?xml version='1.0' encoding='utf-8'?>\n<LinkwachtAusfaelle>\n"
                                 "  <Ausfall>\n    <Start>s</Start>\n    <Ende />\n    <Dauer />\n"
                                 "    <Dauer_Sekunden>-7</Dauer_Sekunden>\n    <Ursache />\n"
                                 "    <Router_IP />\n    <Router_Latenz_ms />\n"
                                 "    <Quelldatei />\n    <Datenhinweis />\n  </Ausfall>\n"
                                 "</LinkwachtAusfaelle>"));
}

// One note and its complete form in each format, including any quotes or tags around it.
struct EscapeCase {
  // Used unchanged as the test name, so it must be unique and free of blanks and punctuation other
  // than the underscore.
  const char* name;
  std::string note;
  std::string csv_field;
  std::string txt_field;
  std::string json_value;
  std::string xml_element;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class NoteEscaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(NoteEscaping, PerFormat) {
  const EscapeCase& c = GetParam();
  // Datenhinweis is the last of the nine columns, so in the tabular formats eight separators come
  // before it.
  const std::vector<ExportRow> rows = {{{"Datenhinweis", c.note}}};
  // Cuts off the header line and the final CR LF: "H\r\nX\r\n" has 6 bytes, the header ends at 3,
  // and 6 - 3 - 2 leaves the one byte "X". A lone CR within the note does no harm, as the search
  // takes the first CR LF, which ends the header.
  const auto last_line = [](const std::string& text) {
    const std::size_t header_end = text.find("\r\n") + 2;
    return text.substr(header_end, text.size() - header_end - 2);
  };
  EXPECT_EQ(last_line(exported("a.csv", rows)), ";;;;;;;;" + c.csv_field);
  EXPECT_EQ(last_line(exported("a.txt", rows)), "\t\t\t\t\t\t\t\t" + c.txt_field);
  EXPECT_EQ(exported("a.json", rows),
            to_platform_newlines("[\n  {\n    \"Datenhinweis\": " + c.json_value + "\n  }\n]\n"));
  const std::string xml = exported("a.xml", rows);
  // Only the end of the record is compared. The closing Ausfall tag in the pattern ties the match
  // to the last element and shows that nothing follows the note.
  EXPECT_NE(xml.find(to_platform_newlines("    " + c.xml_element + "\n  </Ausfall>")),
            std::string::npos)
      << xml;
}

// The texts after each name are the note, then its CSV, TXT, JSON and XML forms. A tabular field
// is quoted only for its own separator, a quote or a carriage return, so "a;b" stays bare in TXT.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteEscaping,
    ::testing::Values(
        EscapeCase{"umlauts_stay_utf8", "Störung über Nacht", "Störung über Nacht",
                   "Störung über Nacht", "\"Störung über Nacht\"",
                   "<Datenhinweis>Störung über Nacht</Datenhinweis>"},
        EscapeCase{"semicolon_quoted_only_in_csv", "a;b", "\"a;b\"", "a;b", "\"a;b\"",
                   "<Datenhinweis>a;b</Datenhinweis>"},
        EscapeCase{"tab_quoted_only_in_txt", "a\tb", "a\tb", "\"a\tb\"", "\"a\\tb\"",
                   "<Datenhinweis>a\tb</Datenhinweis>"},
        EscapeCase{"quote_doubled_in_both", "sagt \"ja\"", "\"sagt \"\"ja\"\"\"",
                   "\"sagt \"\"ja\"\"\"", "\"sagt \\\"ja\\\"\"",
                   "<Datenhinweis>sagt \"ja\"</Datenhinweis>"},
        EscapeCase{"carriage_return_quoted", "a\rb", "\"a\rb\"", "\"a\rb\"", "\"a\\rb\"",
                   "<Datenhinweis>a\rb</Datenhinweis>"},
        EscapeCase{"blanks_stay_bare", "  ", "  ", "  ", "\"  \"",
                   "<Datenhinweis>  </Datenhinweis>"},
        EscapeCase{
            "json_control_characters", std::string("\b\f\x01\x1f/\\", 6),
            std::string("\b\f\x01\x1f/\\", 6), std::string("\b\f\x01\x1f/\\", 6),
            "\"\\b\\f\\u0001\\u001f/\\\\\"",
            // XML cannot carry these controls at all; they become U+FFFD.
            "<Datenhinweis>\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD/\\</Datenhinweis>"},
        // the ";" of the entity makes the CSV field quoted
        EscapeCase{"markup_escaped_in_xml_only", "<a href='x'>&amp;</a>",
                   "\"<a href='x'>&amp;</a>\"", "<a href='x'>&amp;</a>",
                   "\"<a href='x'>&amp;</a>\"",
                   "<Datenhinweis>&lt;a href='x'&gt;&amp;amp;&lt;/a&gt;</Datenhinweis>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linkwacht
