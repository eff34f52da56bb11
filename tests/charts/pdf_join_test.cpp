// Two PDFs of Cairo's joined into one, read back with poppler's tools,
// which know nothing of how it was written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charts/plot/page_flow.h"
#include "charts/plot/pdf_join.h"
#include "charts/plot/render_cairo.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "run_process.h"
#include "temp_dir.h"

namespace linkwacht::plot {
namespace {

namespace fs = std::filesystem;

// A part whose pages say "Seite <label>" in two fonts, a figure of shapes beside.
std::string part(const fs::path& file, const std::vector<std::string>& labels) {
  // The first path is the one written, the second the name that error messages carry. They are the
  // same file here.
  PdfWriter pdf(file, file, 200, 200, {"Titel", "Test", "2024-03-22T10:15:00+01:00"});
  GlyphFonts fonts;
  for (const std::string& label : labels) {
    Scene page{200, 200, Color::hex("#FFFFFF"), {}};
    page.items.push_back({"box", RectShape{{10, 10, 90, 90}, Color::hex("#287C9E"), {}, 0, {}}, std::nullopt});
    TextRunSet run{Font{9}, Color::hex("#17324D"), {}, {}};
    run.add({20, 120}, "Seite " + label);
    page.items.push_back({"text", std::move(run), std::nullopt});
    // The bold run brings a second font into the part, so each part embeds two. The font count in
    // the join test rests on this.
    TextRunSet bold{Font{9, true}, Color::hex("#17324D"), {}, {}};
    bold.add({20, 150}, "fett " + label);
    page.items.push_back({"text", std::move(bold), std::nullopt});
    pdf.add_page(page);
  }
  // The bytes are read back only after finish(), since the document is not complete on disk before
  // it.
  pdf.finish();
  return read_file_bytes(file);
}

TEST(PdfJoin, PagesOfTwoPartsComeInTheGivenOrderWithTheirOwnText) {
  testing::TempDir dir;
  const std::string a = part(dir / "a.pdf", {"1", "3", "5"}), b = part(dir / "b.pdf", {"2", "4"});
  // Each pair is part, then page within that part, both counted from zero. {1, 0} is the first
  // page of b, labelled "2", so the alternating order makes joined page n carry the label n.
  const std::string joined = join_pdfs({a, b}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}});
  write_file_atomically(dir / "joined.pdf", joined);
  const auto run = [&](std::vector<std::string> argv) {
    const testing::ProcessResult r = testing::run_process(argv);
    EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.err;
    EXPECT_EQ(r.err, "") << argv[0];  // poppler finds nothing to repair
    return r.out;
  };
  EXPECT_NE(run({"/usr/bin/pdfinfo", (dir / "joined.pdf").string()}).find("Pages:           5\n"), std::string::npos);
  for (int page = 1; page <= 5; ++page) {
    // The same number for -f and -l limits the text to one page, so a label found here also proves
    // the page's place in the order.
    const std::string text = run({"/usr/bin/pdftotext", "-f", std::to_string(page), "-l", std::to_string(page),
                                  (dir / "joined.pdf").string(), "-"});
    EXPECT_NE(text.find("Seite " + std::to_string(page)), std::string::npos) << text;
    EXPECT_NE(text.find("fett " + std::to_string(page)), std::string::npos) << text;
  }
  // Each part's fonts, embedded.
  const std::string fonts = run({"/usr/bin/pdffonts", (dir / "joined.pdf").string()});
  // pdffonts prints two heading lines, then one line per font: two parts with two fonts each give
  // four. Fonts that both parts use are thus expected once per part.
  EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 2 + 4) << fonts;
}

TEST(PdfJoin, WhatIsNoSuchPdfOrAPageNoPartHasIsRefused) {
  testing::TempDir dir;
  const std::string a = part(dir / "a.pdf", {"1"});
  // The parts are views, not copies: they point into a, which has to outlive the table.
  const struct {
    const char* what;
    std::vector<std::string_view> parts;
    std::vector<PageOfPart> order;
  } cases[] = {
      {"no PDF", {std::string_view("kein PDF")}, {{0, 0}}},
      {"cut short", {std::string_view(a).substr(0, a.size() / 2)}, {{0, 0}}},
      {"page beyond the part", {a}, {{0, 1}}},
      {"part beyond the parts", {a}, {{1, 0}}},
  };
  for (const auto& c : cases) {
    try {
      join_pdfs(c.parts, c.order);
      // Reached only when join_pdfs returned without throwing. ADD_FAILURE records that and lets
      // the remaining cases run, where FAIL would leave the test.
      ADD_FAILURE() << c.what;
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::render_error) << c.what;
    }
  }
}

}  // namespace
}  // namespace linkwacht::plot
