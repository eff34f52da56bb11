// The dashboard of the overview tab: header, then either four charts in a
// two-by-two grid or the panel of monitored time when no outage is left.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>

#include "charts/charts.h"
#include "charts/plot/colormap.h"
#include "charts/plot/date_ticks.h"
#include "charts/plot/ticks.h"
#include "core/analytics.h"
#include "core/formatters.h"
#include "core/views/overview.h"

namespace linkwacht {

using namespace charts;
using plot::Axes;
using plot::Axis;
using plot::Coords;
using plot::HAlign;
using plot::TextArtist;
using plot::make_text;
using plot::TextStyle;
using plot::VAlign;

namespace {

constexpr const char* EMPTY_CHART_TEXT = "Keine Ausfälle mit verwertbarer Zeitangabe";
constexpr double BAR_WIDTH = 0.8;  // of a category's place
constexpr double MARGIN = 0.05;
constexpr double TITLE_Y = 0.965;     // its top, figure fraction
constexpr double SUBTITLE_Y = 0.885;  // its baseline, figure fraction
constexpr double MARKER_DIAMETER = 6.5;  // points
// Texts of the no-outage panel wider than this share of the figure break into lines.
constexpr double PANEL_WRAP = 0.94;
// Below this figure height the no-outage panel drops its footnote.
constexpr double PANEL_HEIGHT_FOR_FOOTNOTE_PT = 190;

TextStyle style(double size, const plot::Color& color, HAlign ha, VAlign va, bool bold = false) {
  return TextStyle{{size, bold}, color, ha, va, 0};
}

// Limits around categories 0..n-1 drawn `BAR_WIDTH` wide, with the usual margin.
std::pair<double, double> category_limits(std::size_t n) {
  const double lo = -BAR_WIDTH / 2, hi = static_cast<double>(n) - 1 + BAR_WIDTH / 2;
  const double margin = (hi - lo) * MARGIN;
  return {lo - margin, hi + margin};
}

void style_tick_text(Axis& axis) {
  axis.tick_color = AXIS_TEXT;
  axis.tick_label_color = AXIS_TEXT;
  axis.tick_font = {8, false};
  axis.label_font = {8, false};
  axis.label_color = AXIS_TEXT;
}

void add_figure_header(Figure& figure, const std::optional<DateTime>& first,
                       const std::optional<DateTime>& last) {
  figure.add_text(make_text("Verbindungsqualität im Überblick", 0.075, TITLE_Y, Coords::figure,
                             style(16, INK, HAlign::left, VAlign::top, true), "header.title"));
  std::string subtitle = "Noch kein auswertbarer Beobachtungszeitraum";
  if (first && last)
    subtitle = "Beobachtungszeitraum " + plot::format_datetime(*first, "%d.%m.%Y") + " bis " +
               plot::format_datetime(*last, "%d.%m.%Y") + " · Quelle: Linkwacht Monitor";
  // A low figure brings the baseline close to the title: then it follows below it.
  figure.add_text(make_text(subtitle, 0.075, SUBTITLE_Y, Coords::figure,
                             style(9, SUBTLE, HAlign::left, VAlign::baseline), "header.subtitle"))
      .below_previous = true;
}

void style_axis(Axes& axis) {
  axis.background = PAPER;
  axis.spine_top.visible = axis.spine_right.visible = false;
  axis.spine_left.color = axis.spine_bottom.color = GRID;
  style_tick_text(axis.x);
  style_tick_text(axis.y);
  // A tick near the right end of a chart in the right column would put half
  // its label beyond the figure.
  axis.x.labels_inside_figure = true;
  axis.y.grid = true;
  axis.y.grid_color = GRID.with_alpha(0.8);
  axis.y.grid_width = 0.7;
}

void set_title(Axes& axis, std::string title) {
  axis.title = std::move(title);
  axis.title_style = style(10, INK, HAlign::left, VAlign::baseline, true);
  axis.title_pad = 10;
}

void empty(Axes& axis, std::string title, std::string text = EMPTY_CHART_TEXT) {
  style_axis(axis);
  set_title(axis, std::move(title));
  axis.x.ticks = axis.y.ticks = Axis::Ticks::none;
  axis.texts.push_back(make_text(std::move(text), 0.5, 0.5, Coords::axes,
                                  style(9, EMPTY_TEXT, HAlign::center, VAlign::center),
                                  axis.name + ".empty"));
}

void monthly_chart(Axes& axis, OutageView outages) {
  axis.name = "monthly";
  const auto rows = monthly_outage_data(outages);
  if (rows.empty()) return empty(axis, "Ausfallzeit nach Monat");
  double largest = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double minutes = rows[i].duration_seconds / 60.0;
    largest = std::max(largest, minutes);
    const double x = static_cast<double>(i);
    axis.bars.push_back({x - BAR_WIDTH / 2, x + BAR_WIDTH / 2, 0, minutes, BLUE, INK, 0.6,
                         std::nullopt, "monthly.bar"});
    axis.x.tick_positions.push_back(x);
    axis.x.tick_texts.push_back(rows[i].label);
    // Many months side by side: keep the values of the longest readable.
    axis.texts.push_back(make_text(decimal_de(minutes, 1), x, minutes, Coords::data,
                                    style(7, INK, HAlign::center, VAlign::bottom), "monthly.value",
                                    1, minutes));
  }
  axis.texts_avoid_shapes = true;
  style_axis(axis);
  set_title(axis, "Ausfallzeit nach Monat");
  const auto [lo, hi] = category_limits(rows.size());
  axis.set_xlim(lo, hi);
  // Headroom above the tallest bar for its value label. Where that range
  // holds only two round ticks at a third of it ("0" and "100" up to 149),
  // it reaches on to the second, so that even the smallest window's chart
  // labels three, half its height apart.
  double top = largest > 0 ? largest * 1.12 : 1.0;
  if (const auto thirds = plot::nice_ticks(0, top, 3); thirds.size() == 2) top = std::max(top, 2 * thirds[1]);
  axis.set_ylim(0, top);
  axis.x.ticks = Axis::Ticks::fixed;
  axis.x.tick_label_rotation = 30;
  axis.x.thin_to_fit = true;
  axis.y.label = "Minuten";
}

void duration_chart(Axes& axis, OutageView outages) {
  axis.name = "duration";
  // The filter hands them over timed and sorted already: then the rows are
  // read where they are, without a list of millions of pointers beside them.
  bool in_order = true;
  // The rows' shortest and longest durations (see below).
  std::int64_t shortest = INT64_MAX, longest = INT64_MIN;
  std::size_t n = 0;
  const Outage* previous = nullptr;
  for (const Outage& o : outages) {
    if (!o.start) {
      in_order = false;
      continue;
    }
    if (previous && *o.start < *previous->start) in_order = false;
    shortest = std::min(shortest, o.duration_seconds);
    longest = std::max(longest, o.duration_seconds);
    previous = &o;
    ++n;
  }
  if (n == 0) return empty(axis, "Dauer einzelner Ausfälle");
  std::vector<const Outage*> timed;
  if (!in_order) {
    timed.reserve(n);
    for (const Outage& o : outages)
      if (o.start) timed.push_back(&o);
    const auto by_start = [](const Outage* a, const Outage* b) { return *a->start < *b->start; };
    std::stable_sort(timed.begin(), timed.end(), by_start);
  }
  const auto each_row = [&](const auto& visit) {
    if (in_order)
      for (const Outage& o : outages) visit(o);
    else
      for (const Outage* o : timed) visit(*o);
  };

  // One series holds every row: its value in minutes and its colour, with
  // the row number as its vertical position. From a million rows on, the
  // minutes are held as the whole seconds they come from, where the
  // durations span less than a million seconds: 4 MB less a million rows,
  // for a lookup in every pass over them (a tenth of a drawing's time,
  // which fewer rows keep).
  constexpr std::size_t WHOLE_FROM_ROWS = std::size_t{1} << 20;
  const bool whole = n >= WHOLE_FROM_ROWS && longest - shortest < static_cast<std::int64_t>(WHOLE_FROM_ROWS) &&
                     shortest >= INT32_MIN && longest <= INT32_MAX;
  auto points = std::make_shared<plot::SeriesPoints>();
  if (whole) {
    points->x_whole.reserve(n);
    points->x_whole_first = static_cast<std::int32_t>(shortest);
    points->x_of_whole.reserve(static_cast<std::size_t>(longest - shortest + 1));
    for (std::int64_t seconds = shortest; seconds <= longest; ++seconds) points->x_of_whole.push_back(seconds / 60.0);
  } else {
    points->x.reserve(n);
  }
  points->style.reserve(n);
  // A row's start day for its date label, as runs of rows on one day (the
  // rows come by start): (first row, day).
  auto day_runs = std::make_shared<std::vector<std::pair<std::size_t, std::int32_t>>>();
  double largest = 0;
  std::size_t row = 0;
  each_row([&](const Outage& o) {
    const double value = o.duration_seconds / 60.0;
    largest = std::max(largest, value);
    if (whole)
      points->x_whole.push_back(static_cast<std::int32_t>(o.duration_seconds));
    else
      points->x.push_back(value);
    points->style.push_back(o.cause == Cause::lan ? 1 : 0);
    const auto day =
        static_cast<std::int32_t>(std::chrono::floor<std::chrono::days>(*o.start).time_since_epoch().count());
    if (day_runs->empty() || day_runs->back().second != day) day_runs->emplace_back(row, day);
    ++row;
  });
  day_runs->shrink_to_fit();
  axis.y.row_ticks = n;
  axis.stem_series.push_back({points, 0, BLUE_LIGHT, 3.0, "duration.stem"});
  axis.marker_series.push_back({points,
                                {{MARKER_DIAMETER, BLUE, INK, 0.6}, {MARKER_DIAMETER, ORANGE, INK, 0.6}},
                                "duration.marker"});
  // Every row is a candidate for its label; rows closer than a line of text
  // leave them to the longest outages, and only labels that find room are
  // ever written. Each begins or ends at its marker's edge, not over it.
  plot::LabelSeries labels;
  labels.points = points;
  labels.dy = -0.22;
  // Whole seconds over 60 and back: exact to far below half a second.
  labels.text_of = [values = points](std::size_t row) {
    return short_duration(static_cast<double>(std::llround(values->x_at(row) * 60.0)));
  };
  labels.narrowest_text = "0 s";
  labels.right_above = 0.65 * largest;
  labels.offset_pt = MARKER_DIAMETER / 2 + 0.5;
  labels.style = style(7, INK, HAlign::left, VAlign::baseline);
  labels.collision_group = 1;
  labels.tag = "duration.label";
  axis.label_series.push_back(std::move(labels));
  axis.texts_avoid_shapes = true;
  style_axis(axis);
  set_title(axis, "Dauer einzelner Ausfälle");
  const double x_span = largest > 0 ? largest : 1.0;
  axis.set_xlim(-x_span * MARGIN, largest > 0 ? largest * (1 + MARGIN) : x_span * (1 + MARGIN));
  // At least half a row beyond the first and last row so their labels stay inside.
  const double pad = std::max((n - 1) * MARGIN, 0.6);
  axis.set_ylim(-pad, static_cast<double>(n - 1) + pad);
  axis.y.inverted = true;
  axis.y.ticks = Axis::Ticks::fixed;
  // Every row has its date label, but a panel shows a few dozen of them:
  // each is written only when its tick is kept.
  axis.y.tick_text_of = [day_runs = std::move(day_runs)](std::size_t row) {
    const auto run = std::upper_bound(day_runs->begin(), day_runs->end(), row,
                                      [](std::size_t r, const std::pair<std::size_t, std::int32_t>& run) {
                                        return r < run.first;
                                      }) -
                     1;
    const std::chrono::local_days day{std::chrono::days{run->second}};
    return plot::format_datetime(DateTime{day}, "%d.%m.%y");
  };
  axis.y.thin_to_fit = true;
  axis.x.label = "Minuten";
}

void cause_chart(Axes& axis, OutageView outages) {
  axis.name = "cause";
  if (outages.empty()) return empty(axis, "Ausfälle nach Ursache");
  struct Category {
    Cause cause;  // counted by its cause text, which names exactly one cause
    const char* label;
    plot::Color fill;
    std::int64_t count = 0;
  };
  Category categories[] = {{Cause::provider, "Provider", BLUE},
                           {Cause::lan, "LAN", ORANGE},
                           {Cause::unknown, "Unbekannt", GOLD}};
  std::int64_t counts[3] = {};
  for (const Outage& o : outages) ++counts[static_cast<int>(o.cause)];
  for (Category& c : categories) c.count = counts[static_cast<int>(c.cause)];

  std::int64_t largest = 0;
  std::size_t shown = 0;
  for (const Category& c : categories) {
    if (c.count <= 0) continue;
    const double y = static_cast<double>(shown++);
    const double count = static_cast<double>(c.count);
    largest = std::max(largest, c.count);
    axis.bars.push_back({0, count, y - BAR_WIDTH / 2, y + BAR_WIDTH / 2, c.fill, INK, 0.6,
                         std::nullopt, "cause.bar"});
    axis.y.tick_positions.push_back(y);
    axis.y.tick_texts.push_back(c.label);
    axis.texts.push_back(make_text(std::to_string(c.count), count + 0.08, y, Coords::data,
                                    style(8, INK, HAlign::left, VAlign::center), "cause.count"));
    // 0.08 counts is a gap only while counts are small; with thousands the
    // number would touch the bar's outline.
    axis.texts.back().offset_x_pt = 2;
  }
  style_axis(axis);
  set_title(axis, "Ausfälle nach Ursache");
  axis.set_xlim(0, 1.22 * static_cast<double>(largest));
  const auto [lo, hi] = category_limits(shown);
  axis.set_ylim(lo, hi);
  axis.y.ticks = Axis::Ticks::fixed;
  // In a very low panel the three category labels would pile up.
  axis.y.thin_to_fit = true;
  axis.x.integer_ticks = true;  // counts
  axis.x.label = "Anzahl";
}

void heatmap(Axes& axis, OutageView outages) {
  axis.name = "heatmap";
  const auto matrix = weekday_hour_matrix(outages);
  int largest = 0;
  for (const auto& row : matrix)
    for (int count : row) largest = std::max(largest, count);
  if (largest == 0) return empty(axis, "Zeitmuster der Ausfälle");

  plot::ImageArtist image{-0.5, 23.5, -0.5, 6.5, 24, 7, {}, "heatmap.cells"};
  image.cells.reserve(7 * 24);
  for (const auto& row : matrix)
    for (int count : row) image.cells.push_back(plot::blues(static_cast<double>(count) / largest));
  axis.images.push_back(std::move(image));

  set_title(axis, "Zeitmuster der Ausfälle");
  axis.set_xlim(-0.5, 23.5);
  axis.set_ylim(-0.5, 6.5);
  axis.y.inverted = true;  // Monday on top
  style_tick_text(axis.x);
  style_tick_text(axis.y);
  for (plot::Spine* s : {&axis.spine_left, &axis.spine_right, &axis.spine_top, &axis.spine_bottom})
    s->color = GRID;
  axis.x.ticks = axis.y.ticks = Axis::Ticks::fixed;
  for (int hour = 0; hour < 24; hour += 3) {
    axis.x.tick_positions.push_back(hour);
    axis.x.tick_texts.push_back((hour < 10 ? "0" : "") + std::to_string(hour));
  }
  for (int day = 0; day < 7; ++day) {
    axis.y.tick_positions.push_back(day);
    axis.y.tick_texts.emplace_back(WEEKDAYS[static_cast<std::size_t>(day)]);
  }
  axis.x.label = "Stunde";
  // In a low panel every other weekday keeps its label.
  axis.y.thin_to_fit = true;

  plot::Colorbar bar;
  bar.colormap = plot::blues;
  bar.vmin = 0;
  bar.vmax = largest;
  bar.tick_font = {7, false};
  bar.tick_color = AXIS_TEXT;
  bar.label = "Anzahl";
  bar.label_font = {8, false};
  bar.outline = GRID;
  bar.tag = "heatmap.colorbar";
  axis.colorbar = std::move(bar);
}

void empty_dashboard(Figure& figure, std::int64_t monitored_seconds, const MonitoredTimePanel& panel) {
  Axes& axis = figure.add_axes(0.12, 0.15, 0.76, 0.54);
  axis.name = "panel";
  axis.cell = Axes::Region{0, 0, 1, 1};
  axis.cell_below_figure_texts = true;
  axis.background = PAPER;
  axis.spine_top.visible = axis.spine_right.visible = axis.spine_left.visible = false;
  axis.spine_bottom.color = GRID;
  if (monitored_seconds <= 0) {
    axis.frame_visible = false;
    axis.texts.push_back(make_text("Keine Überwachungsdaten im gewählten Zeitraum", 0.5, 0.64,
                                    Coords::axes, style(17, ORANGE, HAlign::center, VAlign::center, true),
                                    "panel.headline"));
    axis.texts.back().wrap_fraction = PANEL_WRAP;
    axis.texts.push_back(make_text("Bitte Zeitraum und Datenquelle prüfen. Ohne überwachte Zeit kann "
                                    "keine Verfügbarkeit berechnet werden.",
                                    0.5, 0.48, Coords::axes,
                                    style(11, INK, HAlign::center, VAlign::center), "panel.sentence"));
    axis.texts.back().wrap_fraction = PANEL_WRAP;
    axis.texts.back().below_previous = true;
    return;
  }
  axis.texts.push_back(make_text("Keine Ausfälle im gewählten Zeitraum", 0.5, 0.85, Coords::axes,
                                  style(17, TEAL, HAlign::center, VAlign::center, true),
                                  "panel.headline"));
  axis.texts.back().wrap_fraction = PANEL_WRAP;
  axis.texts.push_back(make_text(panel.sentence, 0.5, 0.7, Coords::axes, style(11, INK, HAlign::center, VAlign::center),
                                  "panel.sentence"));
  axis.texts.back().wrap_fraction = PANEL_WRAP;
  axis.texts.back().grow_upward = true;
  axis.texts[axis.texts.size() - 2].above_next = true;

  const double coverage = panel.running_percent;
  const double gap = panel.gap_percent;
  axis.set_xlim(0, 100);
  axis.set_ylim(-0.75, 1.05);

  // A segment of zero width would show only as a stray outline.
  if (coverage > 0)
    axis.bars.push_back({0, coverage, 0.25 - 0.12, 0.25 + 0.12, TEAL, INK, 0.7, std::nullopt,
                         "panel.coverage"});
  if (gap > 0)
    axis.bars.push_back({coverage, coverage + gap, 0.25 - 0.12, 0.25 + 0.12, MONITOR_GAP, ORANGE,
                         0.8, std::nullopt, "panel.gap"});
  axis.bars.push_back({0, 100, -0.3 - 0.12, -0.3 + 0.12, BLUE, INK, 0.7, std::nullopt,
                       "panel.availability"});
  axis.texts.push_back(make_text("Internet während der Überwachung · 100 % verfügbar", 50, -0.3,
                                  Coords::data, style(10, WHITE, HAlign::center, VAlign::center, true),
                                  "panel.availability_label"));
  if (coverage >= 14) {
    TextArtist label = make_text(panel.running_label, coverage / 2, 0.25, Coords::data,
                     style(9, WHITE, HAlign::center, VAlign::center, true), "panel.coverage_label");
    // Wider than its segment near 14 %: an outline keeps the white letters
    // readable on the light ground beside the segment.
    label.segment = std::pair{0.0, coverage};
    label.overflow_halo = INK;
    label.inside_figure = true;
    axis.texts.push_back(std::move(label));
  }
  if (gap >= 14) {
    TextArtist label = make_text(panel.gap_label, coverage + gap / 2, 0.25, Coords::data,
                                 style(9, INK, HAlign::center, VAlign::center, true), "panel.gap_label");
    // Near 14 % the dark letters run onto the teal segment: a light outline there.
    label.segment = std::pair{coverage, coverage + gap};
    label.overflow_halo = PAPER;
    label.inside_figure = true;
    axis.texts.push_back(std::move(label));
  }

  axis.x.ticks = Axis::Ticks::fixed;
  axis.x.tick_positions = {0, 25, 50, 75, 100};
  axis.x.tick_texts = {"0", "25", "50", "75", "100"};
  axis.y.ticks = Axis::Ticks::none;
  style_tick_text(axis.x);
  axis.x.label = "Anteil in Prozent";
  axis.x.label_font = {9, false};
  axis.x.label_pad = 8;
  axis.x.grid = true;
  axis.x.grid_color = GRID.with_alpha(0.8);
  axis.x.grid_width = 0.7;
  TextArtist footnote = make_text("Die Verfügbarkeit gilt nur für überwachte Zeit. „Lief nicht“ wird "
                                  "aus Lücken zwischen protokollierten Sitzungen abgeleitet.",
                                  0.5, -0.22, Coords::axes,
                                  style(8.5, SUBTLE, HAlign::center, VAlign::top), "panel.footnote");
  footnote.wrap_fraction = PANEL_WRAP;
  footnote.below_axis_label = true;
  // The headline, the sentence and the two labelled bars need the height; in
  // a lower figure (the smallest window) the footnote gives way, or the stack
  // above the bars would run into the header and onto the bars.
  figure.on_resize = [footnote = std::move(footnote)](Figure& f) {
    auto& texts = f.axes().front()->texts;
    std::erase_if(texts, [](const TextArtist& t) { return t.tag == "panel.footnote"; });
    if (f.height_in() * 72 >= PANEL_HEIGHT_FOR_FOOTNOTE_PT) texts.push_back(footnote);
  };
  figure.on_resize(figure);
}

// Every font size of the four charts and the header, in a fixed order.
template <class Visit>
void each_text_size(Figure& figure, const Visit& visit) {
  for (TextArtist& t : figure.texts()) visit(t.style.font.size_pt);
  for (const auto& axes : figure.axes()) {
    for (plot::Axis* a : {&axes->x, &axes->y}) visit(a->tick_font.size_pt), visit(a->label_font.size_pt);
    visit(axes->title_style.font.size_pt);
    for (TextArtist& t : axes->texts) visit(t.style.font.size_pt);
    for (plot::LabelSeries& l : axes->label_series) visit(l.style.font.size_pt);
    if (axes->colorbar) visit(axes->colorbar->tick_font.size_pt), visit(axes->colorbar->label_font.size_pt);
  }
}

// The four charts keep their literal sizes from a figure of 330 points up
// (a panel of about 460 px). In a lower one every text shrinks with the
// height, down to 70 % and never below 6 points: the smallest window's
// 266 px then hold all seven weekday rows and three categories with their
// labels, where the literal 8 points leave room for three of seven.
constexpr double FULL_SIZE_HEIGHT_PT = 330, SMALLEST_SCALE = 0.7, SMALLEST_TEXT_PT = 6;

void scale_texts_to_height(Figure& figure, const std::vector<double>& literal) {
  const double scale = std::clamp(figure.height_in() * 72 / FULL_SIZE_HEIGHT_PT, SMALLEST_SCALE, 1.0);
  // The padding above a chart title goes from 10 to 4 points: room that
  // the plotting areas need more than the air between the charts.
  const double pad_scale = 0.4 + (scale - SMALLEST_SCALE) / (1 - SMALLEST_SCALE) * 0.6;
  std::size_t i = 0;
  each_text_size(figure, [&](double& size) {
    if (i >= literal.size()) return;
    const double design = literal[i++];
    size = design <= SMALLEST_TEXT_PT ? design : std::max(design * scale, SMALLEST_TEXT_PT);
  });
  // A compact header in a low figure: the subtitle follows the title on its
  // line where both fit, instead of taking a line of its own.
  if (figure.texts().size() >= 2) {
    TextArtist& title = figure.texts()[0];
    TextArtist& subtitle = figure.texts()[1];
    const double width = figure.width_in() * 72, height = figure.height_in() * 72;
    constexpr double GAP = 10, RIGHT_MARGIN = 0.02;
    // The lowest figures (the smallest window with its key figures in two
    // rows, about 235 px) give every point of height they can to the
    // charts' value axes, which need it for three labelled ticks: the title
    // shrinks on with the height (to 9 points, still the largest text) and
    // both lines close up to the top edge.
    constexpr double SMALLEST_TITLE_PT = 9, COMPACT_BELOW_PT = 200, COMPACT_TOP_PT = 3;
    const bool compact = height < COMPACT_BELOW_PT;
    title.style.font.size_pt =
        std::max(SMALLEST_TITLE_PT, literal[0] * std::clamp(height / FULL_SIZE_HEIGHT_PT, 0.0, 1.0));
    const auto t = plot::measure_text(title.text, title.style.font);
    const auto sub = plot::measure_text(subtitle.text, subtitle.style.font);
    const bool one_line = scale < 1 && title.x * width + t.width + GAP + sub.width <= (1 - RIGHT_MARGIN) * width;
    title.y = compact ? 1 - COMPACT_TOP_PT / height : TITLE_Y;
    subtitle.x = one_line ? title.x + (t.width + GAP) / width : title.x;
    // On two lines in a compact header the subtitle is pushed down from the
    // top edge to right below the title.
    subtitle.y = one_line ? 1 - ((1 - title.y) * height + t.baseline) / height : compact ? 1.0 : SUBTITLE_Y;
    subtitle.below_previous = !one_line;
  }
  for (const auto& axes : figure.axes()) {
    // Slanted month labels take twice a line's height; a low figure sets
    // them level (fewer of them, each k-th, as they fit).
    if (axes->name == "monthly" && axes->x.ticks == plot::Axis::Ticks::fixed) axes->x.tick_label_rotation = scale < 1 ? 0 : 30;
    axes->title_pad = 10 * pad_scale;
    // Values above the tallest bar and labels by the first row reach above
    // the plotting area: the title stays clear of them.
    for (const TextArtist& t : axes->texts)
      if (t.tag == "monthly.value")
        axes->title_pad = std::max(axes->title_pad, plot::measure_text("0", t.style.font).height + 1);
    for (const plot::LabelSeries& l : axes->label_series)
      axes->title_pad = std::max(axes->title_pad, plot::measure_text("0", l.style.font).height + 1);
  }
}

// Two by two between left 0.075, right 0.98, top 0.79, bottom 0.08, with
// gaps of 0.27 mean widths and 0.54 mean heights.
constexpr double LEFT = 0.075, RIGHT = 0.98, TOP = 0.79, BOTTOM = 0.08;
constexpr double W = (RIGHT - LEFT) / (2 + 0.27), H = (TOP - BOTTOM) / (2 + 0.54);
constexpr double COL[2] = {LEFT, RIGHT - W}, ROW[2] = {TOP - H, BOTTOM};
// Each chart with its labels keeps to its own part of the figure: in a
// small window the plotting areas give way, not the labels. Labels stand
// left of and below a chart, so the right column may reach up to the left
// column's plotting area, and the upper row takes the larger share of the
// gap between the rows.
constexpr double X_SPLIT = COL[0] + W + 0.01, Y_SPLIT = ROW[1] + H + 0.4 * (ROW[0] - ROW[1] - H);

// The lower row holds the categories and the seven weekdays, each of which
// needs a line of its tick font: where the literal split leaves the lower
// charts too little height for that, the lower row grows (up to 62 % of
// the figure) and its plotting areas fill their part, and the upper row,
// whose value axes need only three ticks, gives way.
void share_rows_by_height(Figure& figure) {
  const double height = figure.height_in() * 72;
  if (height <= 0) return;
  constexpr double EDGE = 2.0 * 2 + 1;  // the cell's free border above and below, and a point to spare
  double needed = 0;
  for (const auto& axes : figure.axes()) {
    if (axes->row_group != 2) continue;
    axes->bottom = ROW[1], axes->height = H;
    axes->cell->bottom = 0, axes->cell->height = Y_SPLIT;
    if (!axes->frame_visible || axes->y.tick_positions.size() < 2) continue;
    // As the thinning of the axis counts it: weekdays lack descenders.
    const bool descends = std::any_of(axes->y.tick_texts.begin(), axes->y.tick_texts.end(),
                                      [](const std::string& t) { return t.find_first_of("gjpqyQ,;()") != std::string::npos; });
    const double line = plot::measure_text("0", axes->y.tick_font).height + (descends ? 0.5 : -1.0) + 0.1;
    const double plot_height = line * std::fabs(axes->y.hi - axes->y.lo);  // categories one apart
    double below = axes->x.tick_length + axes->x.tick_pad + plot::measure_text("0", axes->x.tick_font).height;
    if (!axes->x.label.empty()) below += axes->x.label_pad + plot::measure_text(axes->x.label, axes->x.label_font).height;
    const double above = axes->title_pad + plot::measure_text(axes->title, axes->title_style.font).baseline;
    needed = std::max(needed, plot_height + below + above + EDGE);
  }
  const double split = std::min(std::max(Y_SPLIT * height, needed), 0.62 * height) / height;
  for (const auto& axes : figure.axes()) {
    if (axes->row_group == 1) axes->cell->bottom = split, axes->cell->height = 1 - split;
    if (axes->row_group == 2 && split > Y_SPLIT) axes->cell->height = split, axes->height = split - axes->bottom;
  }
}

}  // namespace

DashboardFigureInput dashboard_input(const DashboardSummary& summary) {
  return {summary.first_observation, summary.last_observation, summary.monitored_seconds,
          summary.availability_percent, summary.elapsed_seconds, summary.unmonitored_seconds,
          summary.monitor_coverage_percent};
}

Figure build_dashboard_figure(OutageView outages, const DashboardFigureInput& input) {
  Figure figure(10.8, 6.2, 100, PAPER);
  add_figure_header(figure, input.first_observation, input.last_observation);
  if (outages.empty()) {
    empty_dashboard(figure, input.monitored_seconds,
                    monitored_time_panel(input.monitored_seconds, input.availability_percent, input.elapsed_seconds,
                                         input.unmonitored_seconds, input.monitor_coverage_percent));
    return figure;
  }
  const auto chart = [&](int column, int row) -> Axes& {
    Axes& axis = figure.add_axes(COL[column], ROW[row], W, H);
    axis.cell = column == 0 ? Axes::Region{0, 0, X_SPLIT, 0} : Axes::Region{X_SPLIT, 0, 1 - X_SPLIT, 0};
    axis.cell->bottom = row == 0 ? Y_SPLIT : 0;
    axis.cell->height = row == 0 ? 1 - Y_SPLIT : Y_SPLIT;
    axis.cell_below_figure_texts = row == 0;
    axis.row_group = row + 1;
    axis.column_group = column + 1;
    return axis;
  };
  monthly_chart(chart(0, 0), outages);
  duration_chart(chart(1, 0), outages);
  cause_chart(chart(0, 1), outages);
  heatmap(chart(1, 1), outages);
  // The upper charts' titles keep a gap below the subtitle wherever it is.
  for (const auto& axes : figure.axes())
    if (axes->cell_below_figure_texts) axes->below_figure_texts_gap = 4;
  std::vector<double> literal;
  each_text_size(figure, [&](double& size) { literal.push_back(size); });
  figure.on_resize = [literal = std::move(literal)](Figure& f) {
    scale_texts_to_height(f, literal);
    share_rows_by_height(f);
  };
  figure.on_resize(figure);
  return figure;
}

}  // namespace linkwacht
