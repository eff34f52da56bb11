// [SECTION] text  [SECTION] page flow  [SECTION] blocks  [SECTION] tables
//
// Table cells bypass Pango's shaping: a long document has millions of cells,
// so their glyphs come from the fonts' caches and reach the page as one run
// per font and colour (TextRunSet). A line the font cannot show (no glyph)
// becomes a TextShape, which Pango sets with another font.
#include "charts/plot/page_flow.h"

#include <algorithm>
#include <memory>

#include "charts/plot/culling.h"
#include "charts/plot/figure.h"
#include "charts/plot/text_layout.h"
#include "foundation/text.h"

namespace linkwacht::plot {

// [SECTION] text

std::string printable(std::string out) {
  // Tracks whether a byte of 0x80 or more occurs: pure ASCII is valid UTF-8, so the costlier check
  // below is skipped for it.
  bool ascii = true;
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    // Tabs and other control characters become one blank each. The newline stays, because wrap()
    // starts a new line there.
    if (byte < 0x20 && c != '\n') c = ' ';
    if (byte >= 0x80) ascii = false;
  }
  if (!ascii && !is_valid_utf8(out)) {
    std::string repaired;
    for (std::size_t pos = 0; pos < out.size();) append_utf8(repaired, next_code_point(out, pos));
    return repaired;
  }
  return out;
}

// Breaks greedily: a word joins the current line while it fits. `lines` ends up with at least one
// entry, an empty one for empty text, so a table row keeps its height even when its cells are
// blank.
void PageFlow::wrap(GlyphFont& font, std::string_view text, double width, std::vector<std::string>& lines) {
  // Most cells fit their column: one line, its string's room reused.
  // (Spaces at either end go the long way, which drops them.)
  if ((text.empty() || (text.front() != ' ' && text.back() != ' ')) && text.find('\n') == std::string_view::npos &&
      font.width(text) <= width) {
    lines.resize(1);
    lines[0].assign(text);
    return;
  }
  lines.clear();
  std::size_t para_begin = 0;
  // The comparison includes the end, so a closing newline yields a last empty line: "a\n" has size
  // 2 and gives "a", then "" from position 2.
  while (para_begin <= text.size()) {
    std::size_t para_end = text.find('\n', para_begin);
    if (para_end == std::string_view::npos) para_end = text.size();
    const std::string_view para = text.substr(para_begin, para_end - para_begin);
    std::string line;
    double line_w = 0;
    std::size_t pos = 0;
    while (pos < para.size()) {
      std::size_t word_end = para.find(' ', pos);
      if (word_end == std::string_view::npos) word_end = para.size();
      const std::string_view word = para.substr(pos, word_end - pos);
      const double word_w = font.width(word);
      const double space_w = line.empty() ? 0 : font.glyph(U' ').advance;
      // The blank counts only when the word joins a line. At width 50, a line of 30, a blank of 3
      // and a word of 18 make 51, so the word starts the next line.
      if (!line.empty() && line_w + space_w + word_w > width) {
        lines.push_back(std::move(line));
        line.clear();
        line_w = 0;
      }
      // A word too wide for the column starts on a line of its own, since the test above has
      // already pushed any earlier text, and is then cut between characters. At width 25 with
      // characters of 10, "abcde" gives "ab", "cd" and "e"; the "e" stays open for the next word.
      if (line.empty() && word_w > width) {
        for (std::size_t cp = 0; cp < word.size();) {
          const std::size_t begin = cp;
          const double w = font.glyph(next_char(word, cp)).advance;
          // Testing for an empty line first gives each line at least one character. Without it, a
          // character wider than the column would be preceded by an empty line.
          if (!line.empty() && line_w + w > width) {
            lines.push_back(std::move(line));
            line.clear();
            line_w = 0;
          }
          line.append(word.substr(begin, cp - begin));
          line_w += w;
        }
      } else {
        if (!line.empty()) line += ' ', line_w += space_w;
        line.append(word);
        line_w += word_w;
      }
      pos = word_end + 1;
    }
    lines.push_back(std::move(line));
    para_begin = para_end + 1;
  }
}

std::string PageFlow::shortened(GlyphFont& font, std::string text, double width) {
  if (font.width(text) <= width) return text;
  // The ellipsis takes its share first. At width 50 with an ellipsis of 10 and characters of 7,
  // room is 40: five characters use 35, the sixth would reach 42. If not even one fits, the
  // ellipsis alone is returned.
  const double room = width - font.width("…");
  double used = 0;
  std::size_t keep = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const double w = font.glyph(next_char(text, pos)).advance;
    if (used + w > room) break;
    used += w;
    // The byte position after the last character that fits, so the resize never cuts through a
    // multi-byte character.
    keep = pos;
  }
  text.resize(keep);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + "…";
}

// [SECTION] page flow

PageFlow::PageFlow(const PageGeometry& geometry, const FlowStyle& style, Footer footer)
    : geometry_(geometry), style_(style), footer_(std::move(footer)) {
  // The pointers stay valid because GlyphFonts never moves its fonts. Loading all of them here
  // lets a missing family throw before any page is begun.
  body_ = &fonts_.get(style.body);
  body_bold_ = &fonts_.get(style.body_bold);
  cell_ = &fonts_.get(style.cell);
  cell_bold_ = &fonts_.get(style.cell_bold);
  cell_small_ = &fonts_.get(style.cell_small);
  cell_small_bold_ = &fonts_.get(style.cell_small_bold);
  mono_ = &fonts_.get(style.mono);
  heading_ = &fonts_.get(style.heading);
  title_ = &fonts_.get(style.title);
  footer_font_ = &fonts_.get(style.footer);
}

// Resets position, page number, runs and held blocks, so the same content can be set again from
// page 1 with nothing left over from an earlier pass.
void PageFlow::begin(PageSink sink, int total_pages) {
  sink_ = std::move(sink);
  total_ = total_pages;
  page_ = 1;
  y_ = geometry_.top;
  runs_.clear();
  held_.clear();
  held_height_ = 0;
  scene_ = Scene{geometry_.width, geometry_.height, style_.paper, {}};
}

int PageFlow::finish() {
  // Headings still waiting for a following block are set now. This may open another page, so it
  // has to happen before the last page is finished.
  release(0);
  finish_page();
  sink_ = nullptr;
  return page_;
}

void PageFlow::finish_page() {
  if (!drawing()) return;
  // Text runs are gathered per font and colour during the page and join the scene only here,
  // behind the fills and lines added meanwhile.
  const auto flush = [&] {
    for (auto& [font, run] : runs_) scene_.items.push_back({"page.text", std::move(run), std::nullopt});
    runs_.clear();
  };
  flush();
  if (footer_) {
    const std::string number = footer_(page_, total_);
    // text() merely gathers the footer in runs_. The second flush puts it on this page; without
    // it, it would turn up on the next one.
    text(*footer_font_, style_.muted, (geometry_.width - footer_font_->width(number)) / 2, geometry_.footer_baseline,
         number);
    flush();
  }
  sink_(std::move(scene_));
  scene_ = Scene{geometry_.width, geometry_.height, style_.paper, {}};
}

void PageFlow::new_page() {
  // The page is finished before the number goes up, because the footer prints page_.
  finish_page();
  ++page_;
  y_ = geometry_.top;
}

void PageFlow::ensure(double height) {
  // A block too tall for any page is set at the top and runs over, as a new page would give it no
  // more room. With top 50 and bottom 800, a block of 30 at 780 moves on, while one of 900 at 50
  // stays.
  if (y_ + height > geometry_.bottom && y_ > geometry_.top) new_page();
}

void PageFlow::release(double next) {
  if (held_.empty()) return;
  // `next` is the height that must share the page with the held blocks. The page break, if one is
  // needed, comes before the first of them, so a heading is not parted from what follows.
  ensure(held_height_ + next);
  std::vector<std::function<void()>> held = std::move(held_);
  held_.clear();
  held_height_ = 0;
  for (const auto& draw : held) draw();
}

// `height` is what `draw` will add to y_, and `lead` the part of it that must stay with a held
// heading. With nothing held, the block is drawn at once.
void PageFlow::place(double height, double lead, std::function<void()> draw) {
  if (held_.empty()) return draw();
  // Long text after a heading is not moved as a whole: the heading goes
  // with its first lines, the rest flows on.
  if (held_height_ + height > kMostHeld) {
    release(lead);
    return draw();
  }
  // The block now waits together with the headings before it, and a later release() sets them in
  // this order.
  held_.push_back(std::move(draw));
  held_height_ += height;
}

// Fonts are compared by address, which works because GlyphFonts keeps one object per font. Use the
// reference at once: the end of the page empties runs_.
TextRunSet& PageFlow::run_for(GlyphFont& font, const Color& color) {
  for (auto& [f, run] : runs_)
    if (f == &font && run.color == color) return run;
  runs_.emplace_back(&font, TextRunSet{font.font(), color, {}, {}});
  return runs_.back().second;
}

void PageFlow::text(GlyphFont& font, const Color& color, double x, double baseline, std::string_view line) {
  if (!drawing() || line.empty()) return;
  if (font.covers(line)) {
    run_for(font, color).add({x, baseline}, line);
    return;
  }
  // Drawn in its place: Pango finds a font that has the characters.
  TextShape shape;
  shape.text.assign(line);
  shape.font = font.font();
  shape.color = color;
  const TextMetrics m = measure_text(line, font.font());
  // The shape is placed by its top edge, not its baseline. For a baseline at 100 with m.baseline 9
  // and height 12, the box runs from 91 to 103.
  shape.origin = {x, baseline - m.baseline};
  shape.bounds = {x, shape.origin.y, x + m.width, shape.origin.y + m.height};
  scene_.items.push_back({"page.text", std::move(shape), std::nullopt});
}

// Adds the shape unconditionally, so callers test drawing() first.
void PageFlow::rect(const Box& box, const Color& fill) {
  scene_.items.push_back({"page.rect", RectShape{box, fill, std::nullopt, 0, std::nullopt}, std::nullopt});
}

// [SECTION] blocks

void PageFlow::title(std::string_view text_) {
  // Blocks still held belong before the title; unreleased, they would be set after it.
  release(0);
  text(*title_, style_.ink, geometry_.margin_x, y_ + title_->ascent(), text_);
  y_ += title_->line_height() + 2;
}

void PageFlow::paragraph(std::string_view text_, const Color& color, double indent, double after) {
  std::vector<std::string> lines;
  wrap(*body_, printable(std::string(text_)), content_width() - indent, lines);
  const double line_h = body_->line_height() * 1.15;
  const double height = lines.size() * line_h + after;
  // The closure owns its lines, since the caller's text may be gone when it runs, and reads y_
  // only then, as the position is not known earlier. The lead is two lines or the whole of a
  // shorter paragraph: with line_h 14 and after 6, one line gives 20 and ten lines give 28.
  place(height, std::min(height, 2 * line_h), [this, lines = std::move(lines), color, indent, after, line_h] {
    for (const std::string& line : lines) {
      // Asked line by line, so a paragraph may break across pages between any two lines.
      ensure(line_h);
      text(*body_, color, geometry_.margin_x + indent, y_ + body_->ascent(), line);
      y_ += line_h;
    }
    y_ += after;
  });
}

void PageFlow::heading(std::string_view title_text) {
  // A heading after held blocks without a table or figure: those go first.
  release(0);
  // The sum of what the closure adds to y_; change both together. At the top of a page the leading
  // 10 is dropped, so this is then slightly too much, never too little.
  const double height = 10 + heading_->line_height() + 2 + 7;
  held_.push_back([this, title = std::string(title_text)] {
    if (y_ > geometry_.top) y_ += 10;
    text(*heading_, style_.ink, geometry_.margin_x, y_ + heading_->ascent(), title);
    y_ += heading_->line_height() + 2;
    if (drawing()) rect({geometry_.margin_x, y_, geometry_.margin_x + content_width(), y_ + 0.8}, style_.heading_rule);
    y_ += 7;
  });
  held_height_ += height;
}

void PageFlow::subheading(std::string_view title_text) {
  // No release here, unlike in heading(): a subheading directly under a heading stays in the same
  // held group. The height repeats the step that `draw` makes.
  const double height = body_bold_->line_height() * 1.3;
  const auto draw = [this, title = std::string(title_text)] {
    text(*body_bold_, style_.ink, geometry_.margin_x, y_ + body_bold_->ascent(), title);
    y_ += body_bold_->line_height() * 1.3;
  };
  // Held like a heading, under a heading or alone.
  held_.push_back(draw);
  held_height_ += height;
}

void PageFlow::fill_in(const std::vector<std::string>& labels) {
  const double line_h = 24;
  // Keeps the whole form on one page along with any held heading. When nothing is held, release()
  // returns at once and the ensure() after it does the work.
  release(labels.size() * line_h);
  ensure(labels.size() * line_h);
  const double x0 = geometry_.margin_x, x1 = geometry_.margin_x + content_width();
  for (const std::string& label : labels) {
    const double baseline = y_ + line_h - 6;
    text(*body_, style_.ink, x0, baseline, label);
    // The writing line starts 170 from the margin or 8 after a longer label, but keeps a length of
    // at least 80. With a content width of 480, labels of 100, 200 and 450 give starts at 170, 208
    // and 400.
    const double start = std::min(x1 - 80, x0 + std::max(170.0, body_->width(label) + 8));
    if (drawing()) rect({start, baseline + 1.5, x1, baseline + 2.1}, style_.muted);
    y_ += line_h;
  }
  y_ += 6;
}

void PageFlow::figure(const Figure& size, const std::function<Figure()>& build) {
  // Fits the figure's width to the content width. A figure of 10 by 5 inches is 720 points wide;
  // at a content width of 480 the scale is 2/3 and the height 240.
  const double scale = content_width() / (size.width_in() * 72.0);
  const double height = size.height_in() * 72.0 * scale;
  release(height);
  ensure(height);
  // Only the size is needed to move y_, so the costly build and layout are left out when nothing
  // is drawn. The built figure must have the proportions of `size`, from which the box is
  // computed.
  if (drawing()) {
    auto scene = std::make_shared<const Scene>(culling::thinned_for_print(build().layout(), scale));
    const Box box{geometry_.margin_x, y_, geometry_.margin_x + content_width(), y_ + height};
    scene_.items.push_back({"page.figure", SubSceneShape{std::move(scene), box, scale}, std::nullopt});
  }
  y_ += height + 10;
}

// [SECTION] tables

std::vector<TableColumn> PageFlow::columns(std::vector<std::pair<TableColumn, std::string>> specs, bool small) {
  GlyphFont& font = small ? *cell_small_ : *cell_;
  GlyphFont& bold = small ? *cell_small_bold_ : *cell_bold_;
  std::vector<TableColumn> result;
  double used = 0;
  for (auto& [column, sample] : specs) {
    // A width of 0 or more is replaced by the measured one. A negative width marks a column that
    // takes what the others leave.
    if (column.width >= 0) {
      // The widest of the samples, one a line.
      double widest = 0;
      for (std::size_t begin = 0; begin <= sample.size();) {
        const std::size_t end = std::min(sample.find('\n', begin), sample.size());
        widest = std::max(widest, font.width(std::string_view(sample).substr(begin, end - begin)));
        begin = end + 1;
      }
      // The title is measured in bold, as the header draws it. The extra 1 is slack, so that the
      // widest text does not wrap over a rounding difference.
      column.width = std::max(widest, bold.width(column.title)) + 2 * PAD_X + 1;
    }
    used += std::max(0.0, column.width);
    result.push_back(column);
  }
  // The rest goes undivided to a negative column, with 40 as the minimum: at a content width of
  // 480, 380 used leaves 100, while 460 used gives 40.
  for (TableColumn& column : result)
    if (column.width < 0) column.width = std::max(40.0, content_width() - used);
  return result;
}

void PageFlow::label_table(const std::vector<std::pair<std::string, std::string>>& rows, double label_width,
                           bool boxed) {
  Table t;
  t.header = false;
  t.bold_first_column = true;
  t.boxed = boxed;
  t.columns = {{"Angabe", label_width}, {"Wert", content_width() - label_width}};
  t.rows = rows.size();
  // Capturing `rows` by reference is fine because table() calls this only before it returns. The
  // column titles above are not drawn, as the header is off.
  t.cells = [&](std::size_t i, std::vector<std::string>& out) {
    out[0] = rows[i].first;
    out[1] = rows[i].second;
  };
  table(t);
}

// Sets the table row by row and never splits a row between pages. make_row() fills buffers that
// hold a single row, which the drawing code reads before the next call overwrites them. y_ moves
// by the same amounts whether or not drawing() holds, so both kinds of pass break pages at the
// same rows.
void PageFlow::table(const Table& t) {
  GlyphFont& cell = t.small ? *cell_small_ : *cell_;
  GlyphFont& cell_bold = t.small ? *cell_small_bold_ : *cell_bold_;
  const double x0 = geometry_.margin_x, x1 = geometry_.margin_x + content_width();
  const double line_h = cell.line_height();
  const double mono_h = mono_->line_height();
  std::vector<std::vector<std::string>> header_lines(t.columns.size());
  double header_h = 0;
  if (t.header) {
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      wrap(cell_bold, t.columns[c].title, t.columns[c].width - 2 * PAD_X, header_lines[c]);
      header_h = std::max(header_h, header_lines[c].size() * line_h + 2 * PAD_Y);
    }
  }
  const auto draw_header = [&] {
    if (!t.header) return;
    if (drawing()) {
      rect({x0, y_, x1, y_ + header_h}, style_.table_heading_fill);
      rect({x0, y_ + header_h - 0.6, x1, y_ + header_h}, style_.table_heading_line);
      double x = x0;
      for (std::size_t c = 0; c < t.columns.size(); ++c) {
        for (std::size_t l = 0; l < header_lines[c].size(); ++l) {
          const std::string& line = header_lines[c][l];
          const double lx = t.columns[c].right ? x + t.columns[c].width - PAD_X - cell_bold.width(line) : x + PAD_X;
          text(cell_bold, style_.ink, lx, y_ + PAD_Y + l * line_h + cell_bold.ascent(), line);
        }
        x += t.columns[c].width;
      }
    }
    // Outside the drawing() test, since the header takes up its height in either case.
    y_ += header_h;
  };
  const auto font_of = [&](std::size_t c) -> GlyphFont& { return (c == 0 && t.bold_first_column) ? cell_bold : cell; };

  std::vector<std::string> cells;
  std::vector<std::vector<std::string>> lines(t.columns.size());
  std::vector<std::string> detail_lines;
  std::size_t height_lines = 1;
  // Makes row `row`'s lines and returns its height. One-line rows are
  // only made when they are drawn: their height is known without them.
  const double one_line_h = line_h + 2 * PAD_Y;
  // A detail text can wrap to any number of lines, so a row with one has no height known in
  // advance.
  const bool fixed_height = t.one_line && !t.detail;
  const auto make_row = [&](std::size_t row) {
    if (fixed_height && !drawing()) return one_line_h;
    // Gives the callback one empty string per column to assign by index; a column it leaves alone
    // stays blank.
    cells.assign(t.columns.size(), {});
    t.cells(row, cells);
    height_lines = 1;
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      cells[c] = printable(std::move(cells[c]));
      const double room = t.columns[c].width - 2 * PAD_X;
      if (t.one_line) {
        lines[c].resize(1);
        lines[c][0] = shortened(font_of(c), std::move(cells[c]), room);
      } else {
        wrap(font_of(c), cells[c], room, lines[c]);
        height_lines = std::max(height_lines, lines[c].size());
      }
    }
    detail_lines.clear();
    if (t.detail) wrap(*mono_, printable(t.detail(row)), content_width() - 2 * PAD_X, detail_lines);
    // The tallest cell sets the row's height, and the detail lines come on top: two cell lines of
    // 12 and one detail line of 10 make 34 plus the padding.
    return height_lines * line_h + detail_lines.size() * mono_h + 2 * PAD_Y;
  };

  // What a held heading waits for: the header and the first rows.
  if (!held_.empty()) {
    double lead = header_h;
    if (fixed_height) {
      lead += std::min<std::size_t>(t.rows, 3) * one_line_h;
    } else {
      // These rows are made again in the main loop, because the buffers keep only the latest one.
      // The callbacks must therefore give the same texts when asked twice.
      for (std::size_t row = 0; row < std::min<std::size_t>(t.rows, 3); ++row) lead += make_row(row);
    }
    release(lead);
  }
  // Read after the release above, which moves y_. For a table without rows y_ stays here, so
  // frame() finds no height and draws nothing.
  const double box_top = y_;
  const auto frame = [&](double top) {
    if (!t.boxed || !drawing() || y_ <= top) return;
    scene_.items.push_back(
        {"page.rect", RectShape{{x0, top, x1, y_}, std::nullopt, style_.heading_rule, 1.0, std::nullopt}, std::nullopt});
  };
  double part_top = box_top;
  bool first = true;
  for (std::size_t row = 0; row < t.rows; ++row) {
    const double row_h = make_row(row);
    if (first) {
      // Header and first row are asked for together, so a header never stands alone at the foot of
      // a page. The frame's top is read afterwards, as this may open a page.
      ensure(header_h + row_h);
      part_top = y_;
      draw_header();
      first = false;
    } else if (y_ + row_h > geometry_.bottom) {
      // The frame of this part has to be closed before new_page(), while y_ still marks the bottom
      // of its last row and the scene is still the old page.
      frame(part_top);
      new_page();
      part_top = y_;
      draw_header();
    }
    if (drawing()) {
      // The fill comes before the row's texts. Stripes follow the row number in the whole table,
      // so they do not start afresh on a new page.
      if (t.boxed)
        rect({x0, y_, x1, y_ + row_h}, style_.table_heading_fill.with_alpha(0.45));
      else if (row % 2 == 1)
        rect({x0, y_, x1, y_ + row_h}, style_.row_alternate);
      double x = x0;
      for (std::size_t c = 0; c < t.columns.size(); ++c) {
        GlyphFont& font = font_of(c);
        // Lines are set from the top of the row; a cell with fewer lines than the tallest leaves
        // its space below.
        for (std::size_t l = 0; l < lines[c].size(); ++l) {
          const std::string& line = lines[c][l];
          const double lx = t.columns[c].right ? x + t.columns[c].width - PAD_X - font.width(line) : x + PAD_X;
          text(font, style_.ink, lx, y_ + PAD_Y + l * line_h + font.ascent(), line);
        }
        x += t.columns[c].width;
      }
      // The detail starts below the tallest cell, hence height_lines and not a single column's
      // count, and runs across the full table width.
      for (std::size_t l = 0; l < detail_lines.size(); ++l)
        text(*mono_, style_.ink, x0 + PAD_X, y_ + PAD_Y + height_lines * line_h + l * mono_h + mono_->ascent(),
             detail_lines[l]);
    }
    y_ += row_h;
  }
  // Closes the last part before the gap is added, so the box ends at the last row.
  frame(part_top);
  y_ += 8;
}

}  // namespace linkwacht::plot
