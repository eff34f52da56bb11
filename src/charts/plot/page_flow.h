// Pages of a document as scenes: headings, wrapped paragraphs, tables that
// break across pages with their header repeated, and figures, flowed from
// top to bottom and handed over page by page. Knows texts, numbers and
// colours, never what the document is about.
//
// A document is flowed twice by the same code: once without a sink to count
// the pages, once with one, knowing the total for "page n of m" footers:
//   PageFlow flow(geometry, style);
//   flow.begin(nullptr, 0); write(flow); const int pages = flow.finish();
//   flow.begin(sink, pages); write(flow); flow.finish();
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "charts/plot/glyph_font.h"
#include "charts/plot/scene.h"

namespace linkwacht::plot {

class Figure;

struct PageGeometry {
  double width = 595.2756, height = 841.8898;  // A4 in points
  double margin_x = 51.0, top = 51.0;
  double bottom = 841.8898 - 62.0;               // content ends here; the footer sits below
  double footer_baseline = 841.8898 - 32.0;
  double content_width() const { return width - 2 * margin_x; }
};

// The document's colours and fonts.
struct FlowStyle {
  Color ink, muted;
  Color heading_rule;
  Color table_heading_fill, table_heading_line, row_alternate;
  Color paper;
  Font body{9}, body_bold{9, true};
  Font cell{7.5}, cell_bold{7.5, true};
  Font cell_small{7}, cell_small_bold{7, true};
  Font mono{7.5, false, FontFamily::mono};
  Font heading{13, true}, title{19, true}, footer{8};
};

struct TableColumn {
  std::string title;
  double width = 0;
  bool right = false;
};

struct Table {
  std::vector<TableColumn> columns;
  std::size_t rows = 0;
  std::function<void(std::size_t, std::vector<std::string>&)> cells;
  // A line in the monospaced font below the row, across all columns.
  std::function<std::string(std::size_t)> detail;
  bool header = true;
  bool bold_first_column = false;
  // The smaller cell font: a table of many columns fits more on a line.
  bool small = false;
  // Every row one line high: a cell wider than its column is shortened with
  // "…" instead of wrapped. A document of many rows then counts its pages
  // without making a single cell.
  bool one_line = false;
  // Framed and on the heading colour: a box that stands out on its page.
  bool boxed = false;
};

class PageFlow {
 public:
  // Receives each finished page; empty: pages are only counted.
  using PageSink = std::function<void(Scene&&)>;
  // "Seite n von m": the footer text of page n of m.
  using Footer = std::function<std::string(int page, int total)>;

  PageFlow(const PageGeometry& geometry, const FlowStyle& style, Footer footer);
  PageFlow(const PageFlow&) = delete;
  PageFlow& operator=(const PageFlow&) = delete;

  // Starts a document on its first page; `total_pages` is what footers say.
  void begin(PageSink sink, int total_pages);
  // Ends the last page; returns the number of pages.
  int finish();

  // The title line in the title font.
  void title(std::string_view text);
  // Wrapped body text across the content width, breaking pages between lines.
  void paragraph(std::string_view text, const Color& color, double indent = 0, double after = 6);
  // A section heading with a rule below. Headings and the short paragraphs
  // after them wait for the next table or figure: all of them start on one
  // page together with the table's header and first rows (or the figure), so
  // a heading never stands alone at a page's foot. Longer text after a
  // heading starts on the heading's page with at least two lines.
  void heading(std::string_view title);
  void subheading(std::string_view title);
  // Labelled lines to fill in by hand, kept on one page.
  void fill_in(const std::vector<std::string>& labels);
  // A figure across the content width. `size` gives its page size cheaply;
  // `build` makes the figure only when the page is drawn: a large figure then
  // lives only until its page is drawn. Shapes that a print cannot show are
  // left out of it (culling.h).
  void figure(const Figure& size, const std::function<Figure()>& build);
  void table(const Table& t);
  // A table of label and value rows without header: the labels bold in a
  // column `label_width` wide, the values across the rest.
  void label_table(const std::vector<std::pair<std::string, std::string>>& rows, double label_width,
                   bool boxed = false);

  // Widths of fixed columns from sample texts (the widest line of each, and
  // the titles in bold); the column whose width is negative takes the rest.
  std::vector<TableColumn> columns(std::vector<std::pair<TableColumn, std::string>> specs, bool small = false);
  double content_width() const { return geometry_.content_width(); }

  // Greedy word wrap by the fonts' advances; a word wider than the line is
  // broken between characters (paths, checksums).
  static void wrap(GlyphFont& font, std::string_view text, double width, std::vector<std::string>& lines);
  // `text` cut so that it and a trailing "…" fit `width`; unchanged when it fits.
  static std::string shortened(GlyphFont& font, std::string text, double width);

 private:
  bool drawing() const { return static_cast<bool>(sink_); }
  void finish_page();
  void new_page();
  // Starts a new page unless `height` still fits below the current position.
  void ensure(double height);
  // Places what headings hold back, together with `next` points of what follows.
  void release(double next);
  // A block for now, or held back behind a heading; `lead` of its `height`
  // must go with the heading when it is too long to be held.
  void place(double height, double lead, std::function<void()> draw);
  // One line of text with its baseline at `baseline`.
  void text(GlyphFont& font, const Color& color, double x, double baseline, std::string_view line);
  void rect(const Box& box, const Color& fill);
  TextRunSet& run_for(GlyphFont& font, const Color& color);

  static constexpr double PAD_X = 3.0, PAD_Y = 2.2;
  // Headings hold back at most this much of what follows them (points).
  static constexpr double kMostHeld = 160.0;

  PageGeometry geometry_;
  FlowStyle style_;
  Footer footer_;
  GlyphFonts fonts_;
  GlyphFont *body_, *body_bold_, *cell_, *cell_bold_, *cell_small_, *cell_small_bold_, *mono_, *heading_,
      *title_, *footer_font_;
  PageSink sink_;
  int page_ = 1, total_ = 0;
  double y_ = 0;
  Scene scene_;
  // The page's text runs in their order of first use, drawn over the rest.
  std::vector<std::pair<GlyphFont*, TextRunSet>> runs_;
  // Headings and their paragraphs waiting for what follows them.
  std::vector<std::function<void()>> held_;
  double held_height_ = 0;
};

// Text as it can be shown: control characters (but line breaks) become
// spaces and invalid UTF-8 is repaired, so log lines never reach a page as boxes.
std::string printable(std::string text);

}  // namespace linkwacht::plot
