// Pages flowed from blocks, and the PDF writer's failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "charts/plot/page_flow.h"
#include "charts/plot/render_cairo.h"
#include "charts/report_pdf.h"
#include "foundation/errors.h"

namespace linkwacht::plot {
namespace {

namespace fs = std::filesystem;

FlowStyle style() {
  FlowStyle s;
  s.ink = Color::hex("#17324D");
  s.muted = Color::hex("#5A7180");
  s.heading_rule = Color::hex("#16856E");
  s.table_heading_fill = Color::hex("#DDE9EC");
  s.table_heading_line = Color::hex("#ABC3C9");
  s.row_alternate = Color::hex("#F5F8F9");
  s.paper = Color::hex("#FFFFFF");
  return s;
}

// Every line of text on a page with its baseline, glyph runs and Pango's alike.
struct Line {
  std::string text;
  double y;
};
std::vector<Line> lines_of(const Scene& page) {
  std::vector<Line> lines;
  for (const SceneItem& item : page.items) {
    if (const auto* runs = std::get_if<TextRunSet>(&item.shape))
      for (const auto& run : runs->runs) lines.push_back({std::string(runs->text_of(run)), run.baseline.y});
    if (const auto* text = std::get_if<TextShape>(&item.shape)) lines.push_back({text->text, text->bounds.y1});
  }
  return lines;
}
bool has_line(const Scene& page, const std::string& text) {
  for (const Line& l : lines_of(page))
    if (l.text == text) return true;
  return false;
}

// Flows `write` twice, as a document is: counted, then drawn.
std::vector<Scene> flowed(const std::function<void(PageFlow&)>& write) {
  PageFlow flow(PageGeometry{}, style(), [](int page, int total) {
    return "Seite " + std::to_string(page) + " von " + std::to_string(total);
  });
  flow.begin(nullptr, 0);
  write(flow);
  const int total = flow.finish();
  std::vector<Scene> pages;
  flow.begin([&](Scene&& page) { pages.push_back(std::move(page)); }, total);
  write(flow);
  EXPECT_EQ(flow.finish(), total);
  EXPECT_EQ(pages.size(), static_cast<std::size_t>(total));
  return pages;
}

TEST(PageFlow, ALongTableBreaksAcrossPagesWithItsHeaderOnEachAndNothingBelowTheContent) {
  const PageGeometry geometry;
  const std::vector<Scene> pages = flowed([](PageFlow& flow) {
    flow.heading("1  Eine Tabelle");
    Table t;
    t.columns = flow.columns({{{"Nr.", 0, true}, "0000"}, {{"Text", -1}, ""}});
    t.rows = 300;
    t.cells = [](std::size_t i, std::vector<std::string>& out) {
      out[0] = std::to_string(i + 1);
      out[1] = "Zeile " + std::to_string(i + 1);
    };
    flow.table(t);
  });
  ASSERT_GE(pages.size(), 3u);
  std::size_t rows = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(has_line(pages[p], "Nr."));
    EXPECT_TRUE(has_line(pages[p], "Seite " + std::to_string(p + 1) + " von " + std::to_string(pages.size())));
    for (const Line& l : lines_of(pages[p])) {
      if (l.text.rfind("Zeile ", 0) == 0) ++rows;
      if (l.text.rfind("Seite ", 0) != 0) {
        EXPECT_LE(l.y, geometry.bottom) << l.text;
      }
    }
  }
  EXPECT_EQ(rows, 300u);
  EXPECT_TRUE(has_line(pages.back(), "Zeile 300"));
  // The heading's rule and the shaded rows are rectangles of the style's colours.
  bool rule = false, shaded = false;
  for (const auto& r : pages.front().shapes<RectShape>("page.rect")) {
    rule = rule || (r->fill && *r->fill == style().heading_rule);
    shaded = shaded || (r->fill && *r->fill == style().row_alternate);
  }
  EXPECT_TRUE(rule);
  EXPECT_TRUE(shaded);
}

TEST(PageFlow, TextWrapsAtSpacesAndBreaksWordsWiderThanTheLine) {
  GlyphFonts fonts;
  GlyphFont& font = fonts.get(Font{9});
  const double width = font.width("Ein Satz mit");
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"fits", "Ein Satz", {"Ein Satz"}},
      {"wraps between words", "Ein Satz mit Wort", {"Ein Satz mit", "Wort"}},
      {"line breaks kept", "Ein\nSatz", {"Ein", "Satz"}},
      {"empty", "", {""}},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFlow::wrap(font, c.text, width, lines);
    EXPECT_EQ(lines, c.lines);
  }
  // A checksum wider than the line is cut between characters, nothing lost.
  const std::string sum(64, 'a');
  PageFlow::wrap(font, sum, width, lines);
  ASSERT_GT(lines.size(), 1u);
  std::string joined;
  for (const std::string& l : lines) {
    EXPECT_LE(font.width(l), width);
    joined += l;
  }
  EXPECT_EQ(joined, sum);
}

TEST(PageFlow, LinesTheFontCannotShowGoToPangoAndControlCharactersBecomeSpaces) {
  const std::vector<Scene> pages = flowed([](PageFlow& flow) {
    flow.paragraph("Ziel 漢字", Color{});
    flow.paragraph("Tab\there", Color{});
  });
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].shapes<TextShape>("page.text").size(), 1u);
  EXPECT_EQ(pages[0].shapes<TextShape>("page.text").front()->text, "Ziel 漢字");
  EXPECT_TRUE(has_line(pages[0], "Tab here"));
  EXPECT_EQ(printable("a\x01" "b\xff"), "a b\xEF\xBF\xBD");
}

// Wherever the text before it ends, a heading starts on the page of its
// intro and of its table's header and first rows, or of its figure's.
TEST(PageFlow, AHeadingNeverStandsAloneAtAPagesFoot) {
  for (int filler = 40; filler <= 70; ++filler) {
    SCOPED_TRACE(filler);
    const std::vector<Scene> pages = flowed([&](PageFlow& flow) {
      for (int i = 0; i < filler; ++i) flow.paragraph("Füllzeile " + std::to_string(i), Color{}, 0, 0);
      flow.heading("3  Abschnitt");
      flow.paragraph("Einleitung in zwei Sätzen. Sie sagt, wie gezählt wurde.", Color{}, 0, 6);
      flow.paragraph("Ein zweiter Absatz.", Color{}, 0, 6);
      Table t;
      t.one_line = true;
      t.columns = flow.columns({{{"Nr.", 0, true}, "0000"}, {{"Text", -1}, ""}});
      t.rows = 40;
      t.cells = [](std::size_t i, std::vector<std::string>& out) {
        out[0] = std::to_string(i + 1);
        out[1] = "Zeile " + std::to_string(i + 1);
      };
      flow.table(t);
    });
    std::size_t heading_page = pages.size();
    for (std::size_t p = 0; p < pages.size(); ++p)
      if (has_line(pages[p], "3  Abschnitt")) heading_page = p;
    ASSERT_LT(heading_page, pages.size());
    for (const char* with : {"Ein zweiter Absatz.", "Nr.", "Zeile 1", "Zeile 2", "Zeile 3"})
      EXPECT_TRUE(has_line(pages[heading_page], with)) << with;
  }
  // Long text after a heading: the heading with its first two lines, the
  // rest flowing on, not all of it moved to the next page.
  for (int filler = 50; filler <= 62; ++filler) {
    SCOPED_TRACE(filler);
    const std::vector<Scene> pages = flowed([&](PageFlow& flow) {
      for (int i = 0; i < filler; ++i) flow.paragraph("Füllzeile", Color{}, 0, 0);
      flow.heading("4  Lang");
      std::string text;
      for (int i = 1; i <= 40; ++i) text += "Zeile" + std::to_string(i) + "\n";
      flow.paragraph(text, Color{});
    });
    ASSERT_EQ(pages.size(), 2u);
    const std::size_t heading_page = has_line(pages[0], "4  Lang") ? 0 : 1;
    EXPECT_TRUE(has_line(pages[heading_page], "Zeile1"));
    EXPECT_TRUE(has_line(pages[heading_page], "Zeile2"));
    // Moved only when even the heading and two lines no longer fit below the filler.
    double lowest = 0;
    for (const Line& l : lines_of(pages[0]))
      if (l.text == "Füllzeile") lowest = std::max(lowest, l.y);
    if (heading_page == 1) {
      EXPECT_GT(lowest, PageGeometry{}.bottom - 80);
    }
  }
}

// One-line rows: a cell wider than its column is cut with "…" and never
// wraps; the pages are counted without making a single cell.
TEST(PageFlow, OneLineRowsAreShortenedNotWrappedAndCountedWithoutTheirCells) {
  int made = 0;
  const std::string long_name = "Linkwacht Log " + std::string(120, 'x') + ".txt";
  const std::vector<Scene> pages = flowed([&](PageFlow& flow) {
    Table t;
    t.one_line = true;
    t.columns = {{"Nr.", 40, true}, {"Datei", 120}};
    t.rows = 200;
    t.cells = [&](std::size_t i, std::vector<std::string>& out) {
      ++made;
      out[0] = std::to_string(i + 1);
      out[1] = i == 0 ? long_name : "kurz";
    };
    flow.table(t);
  });
  EXPECT_EQ(made, 200);  // only when drawn
  ASSERT_GE(pages.size(), 2u);
  std::vector<Line> lines = lines_of(pages[0]);
  const auto cut = std::find_if(lines.begin(), lines.end(), [](const Line& l) { return l.text.starts_with("Linkwacht"); });
  ASSERT_NE(cut, lines.end());
  EXPECT_TRUE(cut->text.ends_with("…")) << cut->text;
  EXPECT_LT(cut->text.size(), long_name.size());
  GlyphFonts fonts;
  EXPECT_LE(fonts.get(FlowStyle{}.cell).width(cut->text), 120 - 6);
  // Nothing else of the long name on the page: it took one line.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const Line& l) { return l.text.find("xxx") != std::string::npos; }), 1);
  EXPECT_EQ(PageFlow::shortened(fonts.get(FlowStyle{}.cell), "kurz", 120), "kurz");
}

TEST(PageFlow, LinesToFillInStayTogetherWithTheirHeading) {
  const std::vector<Scene> pages = flowed([](PageFlow& flow) {
    for (int i = 0; i < 62; ++i) flow.paragraph("Füllzeile", Color{}, 0, 0);
    flow.subheading("Angaben zum Anschluss");
    flow.fill_in({"Kundennummer", "Tarif", "Ort, Datum, Unterschrift"});
  });
  ASSERT_EQ(pages.size(), 2u);
  for (const char* text : {"Angaben zum Anschluss", "Kundennummer", "Tarif", "Ort, Datum, Unterschrift"})
    EXPECT_TRUE(has_line(pages[1], text)) << text;
  // A rule to write on beside each label.
  std::size_t rules = 0;
  for (const auto& r : pages[1].shapes<RectShape>("page.rect")) rules += r->fill && *r->fill == style().muted;
  EXPECT_EQ(rules, 3u);
}

TEST(PdfWriter, AFailedWriteNamesTheFileWithTheReasonInGerman) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Scene page{100, 100, Color::hex("#FFFFFF"), {}};
  page.items.push_back({"box", RectShape{{10, 10, 90, 90}, Color::hex("#287C9E"), {}, 0, {}}, std::nullopt});
  try {
    PdfWriter pdf("/dev/full", "/home/x/Bericht.pdf", 100, 100, {"Titel", "Test", ""});
    // The device takes nothing: somewhere before the end the write fails.
    for (int i = 0; i < 200; ++i) pdf.add_page(page);
    pdf.finish();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::os_error);
    EXPECT_EQ(std::string(e.what()),
              "Datei kann nicht geschrieben werden: /home/x/Bericht.pdf (Kein Speicherplatz auf dem Datenträger)");
  }
}

TEST(PdfWriter, TheReportIntoAMissingFolderSaysSoAndLeavesNothing) {
  const fs::path folder = fs::temp_directory_path() / "linkwacht-pdf-missing" / "nicht-da";
  fs::remove_all(folder.parent_path());
  try {
    write_report_pdf(ReportData{}, folder / "Bericht.pdf");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::os_error);
    // One sentence: the report, its file, the system's reason.
    EXPECT_EQ(std::string(e.what()), "Der Bericht " + (folder / "Bericht.pdf").string() +
                                         " konnte nicht geschrieben werden: Datei oder Ordner nicht gefunden.");
  }
  EXPECT_FALSE(fs::exists(folder.parent_path()));
}

}  // namespace
}  // namespace linkwacht::plot
