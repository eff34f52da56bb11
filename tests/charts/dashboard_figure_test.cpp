// The dashboard figure, checked on its laid-out scene.
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <tuple>

#include "chart_fixtures.h"
#include "charts/plot/colormap.h"
#include "core/formatters.h"
#include "run_process.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using namespace linkwacht::testing;
using plot::LineShape;
using plot::MarkerShape;
using plot::RectShape;
using plot::Scene;
using plot::TextShape;

// Neither time is midnight, so a subtitle that shows bare dates proves that the time of day is
// dropped.
const DateTime JAN_1 = make_datetime(2024, 1, 1, 0, 5);
const DateTime MAY_31 = make_datetime(2024, 5, 31, 22, 40);

// Lays out the figure for the given outages with a fixed summary, so differences between two
// scenes come from the outages alone. The scene holds tagged shapes in points, which is what the
// tests below measure.
Scene dashboard(const std::vector<Outage>& outages) {
  return build_dashboard_figure(outages, {.first_observation = JAN_1, .last_observation = MAY_31, .monitored_seconds = 86400, .availability_percent = 99.9, .elapsed_seconds = 86400, .unmonitored_seconds = 0, .monitor_coverage_percent = 100.0}).layout();
}

// Without outages the figure shows the monitoring panel in place of the four charts. The
// parameters are the figures that panel depends on; either percentage may be absent.
Scene panel(std::int64_t monitored, std::optional<double> availability, std::int64_t elapsed,
            std::int64_t unmonitored, std::optional<double> coverage) {
  return build_dashboard_figure({}, {.first_observation = JAN_1, .last_observation = MAY_31, .monitored_seconds = monitored, .availability_percent = availability, .elapsed_seconds = elapsed, .unmonitored_seconds = unmonitored, .monitor_coverage_percent = coverage})
      .layout();
}

// Returns a reference into the scene, so the scene must outlive it; calling this on a temporary
// scene would leave the reference dangling. If the tag is missing, the failure is recorded and an
// empty static box is returned, so the test can go on to its other checks.
const plot::Box& box_of(const Scene& s, std::string_view tag) {
  const auto found = s.shapes<RectShape>(tag);
  EXPECT_EQ(found.size(), 1u) << tag;
  static const plot::Box none;
  return found.empty() ? none : found.front()->box;
}

// Positions are given as fractions of the figure, counted from its lower left corner, while the
// scene's y runs downward. That is why fy of a top fraction is compared with y0, the upper edge of
// a box.
TEST(DashboardFigure, HeaderAndGridFollowTheFixedFractions) {
  const Scene s = dashboard({outage_at(make_datetime(2024, 2, 5, 10), 60)});
  // 10.8 by 6.2 inches at 72 points each: 777.6 by 446.4 points.
  EXPECT_DOUBLE_EQ(s.width_pt, 10.8 * 72);
  EXPECT_DOUBLE_EQ(s.height_pt, 6.2 * 72);
  EXPECT_TRUE(same_color(s.background, charts::PAPER));

  const TextShape& title = only_text(s, "header.title");
  EXPECT_EQ(title.text, "Verbindungsqualität im Überblick");
  EXPECT_EQ(title.font, (plot::Font{16, true}));
  EXPECT_TRUE(same_color(title.color, charts::INK));
  EXPECT_NEAR(title.bounds.x0, fx(s, 0.075), 1e-9);  // top left corner at (0.075, 0.965)
  EXPECT_NEAR(title.bounds.y0, fy(s, 0.965), 1e-9);
  const TextShape& subtitle = only_text(s, "header.subtitle");
  EXPECT_EQ(subtitle.text, "Beobachtungszeitraum 01.01.2024 bis 31.05.2024 · Quelle: Linkwacht Monitor");
  EXPECT_EQ(subtitle.font, (plot::Font{9, false}));
  // The subtitle is placed by its baseline, not by its upper edge like the title. measure_text
  // gives the baseline's distance from the text's origin, so the sum is the baseline's place on
  // the page.
  EXPECT_NEAR(subtitle.origin.y + plot::measure_text(subtitle.text, subtitle.font).baseline, fy(s, 0.885), 1e-9);

  struct Expected {
    const char* tag;
    double left, right, bottom, top;
  };
  // The fractions are rounded to four decimals and are off by up to 0.00005. The tolerance of
  // 0.0001 of the figure's size, about 0.08 points across, leaves room for that.
  for (const Expected& e : {Expected{"monthly.background", 0.075, 0.4737, 0.5105, 0.79},
                            Expected{"duration.background", 0.5813, 0.98, 0.5105, 0.79},
                            Expected{"cause.background", 0.075, 0.4737, 0.08, 0.3595}}) {
    const plot::Box& b = box_of(s, e.tag);
    EXPECT_NEAR(b.x0, fx(s, e.left), 0.0001 * s.width_pt) << e.tag;
    EXPECT_NEAR(b.x1, fx(s, e.right), 0.0001 * s.width_pt) << e.tag;
    EXPECT_NEAR(b.y0, fy(s, e.top), 0.0001 * s.height_pt) << e.tag;
    EXPECT_NEAR(b.y1, fy(s, e.bottom), 0.0001 * s.height_pt) << e.tag;
    // Chart titles: bold 10 pt, left-aligned, baseline 10 pt above the plotting area.
    const std::string prefix = std::string(e.tag).substr(0, std::string(e.tag).find('.'));
    const TextShape& t = only_text(s, prefix + ".title");
    EXPECT_NEAR(t.bounds.x0, b.x0, 1e-9);
    EXPECT_NEAR(t.origin.y + plot::measure_text(t.text, t.font).baseline, b.y0 - 10, 1e-9);
  }
  EXPECT_EQ(texts_of(s, "monthly.title"), std::vector<std::string>{"Ausfallzeit nach Monat"});
  EXPECT_EQ(texts_of(s, "duration.title"), std::vector<std::string>{"Dauer einzelner Ausfälle"});
  EXPECT_EQ(texts_of(s, "cause.title"), std::vector<std::string>{"Ausfälle nach Ursache"});
  EXPECT_EQ(texts_of(s, "heatmap.title"), std::vector<std::string>{"Zeitmuster der Ausfälle"});
}

// One known end of the period is not enough: if either time or both are absent, the subtitle falls
// back to the same sentence.
TEST(DashboardFigure, SubtitleNeedsBothObservationTimes) {
  for (const auto& [first, last] : {std::pair<std::optional<DateTime>, std::optional<DateTime>>{JAN_1, std::nullopt},
                                    {std::nullopt, MAY_31}, {std::nullopt, std::nullopt}}) {
    const Scene s = build_dashboard_figure({}, {.first_observation = first, .last_observation = last}).layout();
    EXPECT_EQ(only_text(s, "header.subtitle").text, "Noch kein auswertbarer Beobachtungszeitraum");
  }
}

TEST(DashboardFigure, OutagesWithoutStartShowOnlyInTheCauseChart) {
  // These outages have a duration and a cause but no start. The three charts that place outages in
  // time have nothing to show, while the cause chart still counts all three.
  const Scene s = dashboard({outage_without_start(30), outage_without_start(90), outage_without_start(5)});
  for (const char* tag : {"monthly.empty", "duration.empty", "heatmap.empty"}) {
    const TextShape& t = only_text(s, tag);
    EXPECT_EQ(t.text, "Keine Ausfälle mit verwertbarer Zeitangabe");
    EXPECT_EQ(t.font, (plot::Font{9, false}));
    EXPECT_TRUE(same_color(t.color, charts::EMPTY_TEXT));
  }
  // The empty charts must not leave parts behind: besides the bars and markers, the month ticks
  // and the colour bar are gone too.
  EXPECT_TRUE(s.tagged("monthly.bar").empty());
  EXPECT_TRUE(s.tagged("monthly.xtick").empty());
  EXPECT_TRUE(s.tagged("duration.marker").empty());
  EXPECT_TRUE(s.tagged("heatmap.cells").empty());
  EXPECT_TRUE(s.tagged("heatmap.colorbar.image").empty());
  // An empty chart keeps the shared styling: white area, two GRID axis lines.
  EXPECT_EQ(s.shapes<LineShape>("heatmap.spine").size(), 2u);

  const auto bars = s.shapes<RectShape>("cause.bar");
  // Stops the test if the bar is missing, because its fill is read by index just below.
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_TRUE(same_color(*bars[0]->fill, charts::GOLD));
  EXPECT_EQ(texts_of(s, "cause.yticklabel"), std::vector<std::string>{"Unbekannt"});
  EXPECT_EQ(texts_of(s, "cause.count"), std::vector<std::string>{"3"});
}

TEST(DashboardFigure, MonthsWithoutOutagesTakeNoPlace) {
  // 90 s and 7200 s are 1.5 and 120 minutes. The outage without a start belongs to no month, so
  // its 600 s must not turn up in either bar.
  const Scene s = dashboard({outage_at(make_datetime(2024, 1, 9, 10), 90),
                             outage_at(make_datetime(2024, 3, 2, 23, 59), 7200),
                             outage_without_start(600)});
  const auto bars = s.shapes<RectShape>("monthly.bar");
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(texts_of(s, "monthly.xticklabel"), (std::vector<std::string>{"01.2024", "03.2024"}));
  EXPECT_EQ(texts_of(s, "monthly.value"), (std::vector<std::string>{"1,5", "120,0"}));
  // Neighbouring places: the gap between the bars is a quarter of a bar (0.8 wide places).
  EXPECT_NEAR(bars[1]->box.x0 - bars[0]->box.x1, bars[0]->box.width() / 4, 1e-6);
  // The heights have the same ratio as the values, 80 to 1. That holds only if the bars stand on
  // zero.
  EXPECT_NEAR(bars[1]->box.height() / bars[0]->box.height(), 120.0 / 1.5, 1e-6);
  for (const auto& b : bars) {
    EXPECT_TRUE(same_color(*b->fill, charts::BLUE));
    EXPECT_TRUE(same_color(*b->edge, charts::INK));
    EXPECT_DOUBLE_EQ(b->edge_width, 0.6);
  }
  // Values sit on the bars; month labels are turned by 30 degrees.
  const auto values = s.shapes<TextShape>("monthly.value");
  for (std::size_t i = 0; i < 2; ++i) {
    // With y running downward, a label's y1 is its lower edge and a bar's y0 its top, so equality
    // means the label rests on the bar.
    EXPECT_NEAR(values[i]->bounds.y1, bars[i]->box.y0, 1e-9);
    EXPECT_NEAR(values[i]->bounds.center_x(), bars[i]->box.center_x(), 1e-9);
  }
  for (const auto& t : s.shapes<TextShape>("monthly.xticklabel")) EXPECT_EQ(t->rotation, 30);
  EXPECT_EQ(texts_of(s, "monthly.ylabel"), std::vector<std::string>{"Minuten"});
}

// Labels normally stand to the right of their marker. Beyond 65 percent of the longest outage they
// would run out of room there, so they end to the left of it.
TEST(DashboardFigure, DurationLabelsFollowTheSixtyFivePercentRule) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> seconds;
    std::vector<bool> right_aligned;
    std::vector<std::string> texts;
  };
  // The comparison is strict: with 10000 s as the longest, 6500 is exactly 0.65 of it and keeps
  // its label on the right, while 6501 moves it to the left. A single outage of 600 s exceeds its
  // own limit of 390; one of 0 s does not exceed 0. From an hour up the seconds are dropped: 6500
  // s is 1 h 48 min 20 s and reads "1 h 48 min".
  const Case cases[] = {
      {"one positive outage", {600}, {true}, {"10 min 00 s"}},
      {"one outage of 0 s", {0}, {false}, {"0 s"}},
      {"at and above 0.65 of the largest", {6500, 6501, 10000}, {false, true, true},
       {"1 h 48 min", "1 h 48 min", "2 h 46 min"}},
  };
  for (const Case& c : cases) {
    std::vector<Outage> outages;
    // Starts nine days apart give a handful of separate rows, so no label is dropped for lack of
    // room and label i belongs to marker i.
    for (std::size_t i = 0; i < c.seconds.size(); ++i)
      outages.push_back(outage_at(make_datetime(2024, 2, 1 + static_cast<unsigned>(i) * 9), c.seconds[i]));
    const Scene s = dashboard(outages);
    const auto markers = s.shapes<MarkerShape>("duration.marker");
    const auto labels = s.shapes<TextShape>("duration.label");
    ASSERT_EQ(labels.size(), c.seconds.size()) << c.name;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      EXPECT_EQ(labels[i]->text, c.texts[i]) << c.name;
      // Right-aligned means that the whole label ends before the marker's centre, which the right
      // edge of its bounds shows; otherwise the left edge has to lie beyond the centre.
      if (c.right_aligned[i]) {
        EXPECT_LT(labels[i]->bounds.x1, markers[i]->center.x) << c.name << " " << i;
      } else {
        EXPECT_GT(labels[i]->bounds.x0, markers[i]->center.x) << c.name << " " << i;
      }
      // Above its marker (the axis runs downward), 7 pt ink.
      EXPECT_LT(labels[i]->bounds.y0, markers[i]->center.y) << c.name;
      EXPECT_EQ(labels[i]->font, (plot::Font{7, false}));
    }
  }
}

TEST(DashboardFigure, DurationRowsRunFromTheEarliestStartDownward) {
  // The March outage comes first in the input, so the expected order can only result from sorting
  // by start. The one without a start gets no row.
  const Scene s = dashboard({outage_at(make_datetime(2024, 3, 9, 8), 120, Cause::lan),
                             outage_at(make_datetime(2024, 1, 2, 8), 60),
                             outage_without_start(30),
                             outage_at(make_datetime(2024, 1, 2, 8), 240, Cause::unknown)});
  EXPECT_EQ(texts_of(s, "duration.yticklabel"), (std::vector<std::string>{"02.01.24", "02.01.24", "09.03.24"}));
  const auto markers = s.shapes<MarkerShape>("duration.marker");
  const auto stems = s.shapes<LineShape>("duration.stem");
  // Stops here if a row is missing, since the checks below read markers and stems by index.
  ASSERT_EQ(markers.size(), 3u);
  ASSERT_EQ(stems.size(), 3u);
  EXPECT_LT(markers[0]->center.y, markers[1]->center.y);
  EXPECT_LT(markers[1]->center.y, markers[2]->center.y);
  // Equal starts keep their order: 60 s before 240 s.
  EXPECT_LT(markers[0]->center.x, markers[1]->center.x);
  EXPECT_TRUE(same_color(markers[0]->fill, charts::BLUE));
  EXPECT_TRUE(same_color(markers[1]->fill, charts::BLUE));  // unknown cause: not LAN
  EXPECT_TRUE(same_color(markers[2]->fill, charts::ORANGE));
  // A stem ends at its marker's centre and lies on the same height, so marker and stem of one
  // index describe the same outage.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(stems[i]->to.x, markers[i]->center.x, 1e-9);
    EXPECT_NEAR(stems[i]->from.y, markers[i]->center.y, 1e-9);
    EXPECT_TRUE(same_color(stems[i]->color, charts::BLUE_LIGHT));
    EXPECT_DOUBLE_EQ(stems[i]->width, 3.0);
  }
  EXPECT_NEAR(stems[0]->from.x, stems[2]->from.x, 1e-9);  // all stems start at 0
}

TEST(DashboardFigure, CauseBarsInFixedOrderFromTheBottom) {
  // The input begins with the unknown cause, yet provider is expected first: the categories' order
  // does not follow the outages. The outage without a start still counts, which makes three
  // unknown ones.
  const Scene s = dashboard({outage_at(make_datetime(2024, 1, 2), 60, Cause::unknown),
                             outage_at(make_datetime(2024, 1, 3), 60, Cause::provider),
                             outage_at(make_datetime(2024, 1, 4), 60, Cause::unknown),
                             outage_at(make_datetime(2024, 1, 5), 60, Cause::provider),
                             outage_without_start(60, Cause::unknown)});
  const auto bars = s.shapes<RectShape>("cause.bar");
  ASSERT_EQ(bars.size(), 2u);  // no LAN outage: no LAN bar
  EXPECT_EQ(texts_of(s, "cause.yticklabel"), (std::vector<std::string>{"Provider", "Unbekannt"}));
  EXPECT_EQ(texts_of(s, "cause.count"), (std::vector<std::string>{"2", "3"}));
  // y runs downward, so the larger y0 belongs to the lower bar.
  EXPECT_GT(bars[0]->box.y0, bars[1]->box.y0);  // the first shown category is the lowest bar
  EXPECT_TRUE(same_color(*bars[0]->fill, charts::BLUE));
  EXPECT_TRUE(same_color(*bars[1]->fill, charts::GOLD));
  // Range 0 .. 1.22 × the largest count.
  const plot::Box& area = box_of(s, "cause.background");
  EXPECT_NEAR(bars[1]->box.x0, area.x0, 1e-9);
  // Three outages on an axis up to 3.66 fill 3 / 3.66, about 82 percent of its width; the rest
  // leaves room for the count beside the bar.
  EXPECT_NEAR(bars[1]->box.width() / area.width(), 3 / (1.22 * 3), 1e-9);
  // Counts start 0.08 right of the bar's end, and 2 pt more so that large
  // counts do not touch the outline.
  const auto counts = s.shapes<TextShape>("cause.count");
  // The distance has two parts in different units: 0.08 outages, turned into points by the axis
  // range of 3.66, and a fixed 2 points that do not shrink with the scale.
  EXPECT_NEAR(counts[1]->bounds.x0 - bars[1]->box.x1, 0.08 / 3.66 * area.width() + 2, 1e-9);
  EXPECT_NEAR(counts[1]->bounds.center_y(), bars[1]->box.center_y(), 1e-9);
  // Count axis: whole numbers.
  for (const auto& label : texts_of(s, "cause.xticklabel")) EXPECT_EQ(label.find(','), std::string::npos);
}

// An outage of 0 s counts like any other: it gets a marker in the cause's colour, and the causes
// without outages get no bar.
TEST(DashboardFigure, OnlyLanOutagesGiveOneOrangeBarAndOrangeMarkers) {
  const Scene s = dashboard({outage_at(make_datetime(2024, 1, 2), 60, Cause::lan),
                             outage_at(make_datetime(2024, 1, 3), 0, Cause::lan)});
  const auto bars = s.shapes<RectShape>("cause.bar");
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_TRUE(same_color(*bars[0]->fill, charts::ORANGE));
  EXPECT_EQ(texts_of(s, "cause.yticklabel"), std::vector<std::string>{"LAN"});
  for (const auto& m : s.shapes<MarkerShape>("duration.marker")) EXPECT_TRUE(same_color(m->fill, charts::ORANGE));
}

TEST(DashboardFigure, HeatMapCountsStartsByWeekdayAndHour) {
  // 2024-01-01 was a Monday, 2024-01-07 a Sunday.
  const Scene s = dashboard({outage_at(make_datetime(2024, 1, 1, 0, 10), 60),
                             outage_at(make_datetime(2024, 1, 8, 0, 59), 60),
                             outage_at(make_datetime(2024, 1, 7, 23, 30), 60),
                             outage_without_start(60)});
  const auto cells = s.shapes<plot::ImageShape>("heatmap.cells");
  ASSERT_EQ(cells.size(), 1u);
  ASSERT_EQ(cells[0]->columns, 24);
  ASSERT_EQ(cells[0]->rows, 7);
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 24; ++col) {
      // Colours follow the count divided by the largest one, here 2: the Monday cell gets 1.0, the
      // Sunday cell 0.5 and the rest 0.
      const double expected = row == 0 && col == 0 ? 1.0 : row == 6 && col == 23 ? 0.5 : 0.0;
      EXPECT_EQ(cells[0]->cells[static_cast<std::size_t>(row * 24 + col)], plot::blues(expected)) << row << " " << col;
    }
  EXPECT_EQ(texts_of(s, "heatmap.xticklabel"),
            (std::vector<std::string>{"00", "03", "06", "09", "12", "15", "18", "21"}));
  EXPECT_EQ(texts_of(s, "heatmap.yticklabel"), (std::vector<std::string>{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}));
  // Monday on top.
  const auto rows = s.shapes<TextShape>("heatmap.yticklabel");
  // The first weekday label must lie higher, that is, have the smaller y.
  EXPECT_LT(rows.front()->bounds.y0, rows.back()->bounds.y0);
  // The heat map is framed on all four sides, unlike its empty state, which has just two axis
  // lines.
  EXPECT_EQ(s.shapes<LineShape>("heatmap.spine").size(), 4u);
  EXPECT_TRUE(s.tagged("heatmap.grid").empty());
  EXPECT_EQ(texts_of(s, "heatmap.xlabel"), std::vector<std::string>{"Stunde"});
  // The scale runs to the largest count, so two starts in one cell give exactly the ticks 0, 1 and
  // 2.
  EXPECT_EQ(texts_of(s, "heatmap.colorbar.ticklabel"), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(texts_of(s, "heatmap.colorbar.label"), std::vector<std::string>{"Anzahl"});
}

TEST(DashboardFigure, ColourBarKeepsItsProportionsAndItsLabelsInsideTheFigure) {
  const Scene s = dashboard({outage_at(make_datetime(2024, 1, 1, 5), 60)});
  // The width of the grid's right column, before the colour bar takes its share. It is about 310
  // points, of which the bar gets 0.035, about 10.9 points, and the gap 0.03, about 9.3 points.
  const double width_before = fx(s, 0.98) - fx(s, 0.5813);
  const plot::Box heat = s.shapes<plot::ImageShape>("heatmap.cells").front()->box;
  const plot::Box bar = s.shapes<plot::ImageShape>("heatmap.colorbar.image").front()->box;
  // The heat map gives way on its right side only: its left edge stays on the column's edge, in
  // line with the chart above.
  EXPECT_NEAR(heat.x0, fx(s, 0.5813), 0.0001 * s.width_pt);
  EXPECT_NEAR(bar.width(), 0.035 * width_before, 0.0002 * s.width_pt);
  EXPECT_NEAR(bar.x0 - heat.x1, 0.03 * width_before, 0.0002 * s.width_pt);
  EXPECT_NEAR(bar.y0, heat.y0, 1e-9);
  EXPECT_NEAR(bar.y1, heat.y1, 1e-9);
  // Bar, ticks and label together must stay within the column's original right edge, so the heat
  // map has to shrink by more than the bar and the gap.
  for (const char* tag : {"heatmap.colorbar.ticklabel", "heatmap.colorbar.label"})
    for (const auto& t : s.shapes<TextShape>(tag)) EXPECT_LE(t->bounds.x1, fx(s, 0.98) + 1e-6) << t->text;
}

TEST(DashboardFigure, ManyOutagesKeepEveryMarkerButOnlyLabelsThatFit) {
  // Days stop at 28, so each combination of month and day exists, February included. The
  // multiplication by 7919 scatters the durations, which puts long and short outages on
  // neighbouring rows.
  std::vector<Outage> outages;
  for (int i = 0; i < 400; ++i)
    outages.push_back(outage_at(make_datetime(2024, 1 + i % 5, 1 + i % 28, i % 24, i % 60),
                                (i * 7919) % 7200, i % 3 ? Cause::provider : Cause::lan));
  // The comparison dereferences both starts, so it may only be used on outages that have one.
  std::stable_sort(outages.begin(), outages.end(), [](const Outage& a, const Outage& b) { return *a.start < *b.start; });
  const Scene s = dashboard(outages);
  // Markers and stems are data and must be complete; thinning is allowed for the labels alone.
  EXPECT_EQ(s.shapes<MarkerShape>("duration.marker").size(), 400u);
  EXPECT_EQ(s.shapes<LineShape>("duration.stem").size(), 400u);

  // Compares all pairs. Each box is first shrunk by 0.7 points on every side, so bounds that
  // merely touch or overlap by up to 1.4 points do not count as an overlap.
  const auto no_overlaps = [](const auto& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i)
      for (std::size_t j = i + 1; j < texts.size(); ++j)
        if (texts[i]->bounds.expanded(-0.7).intersects(texts[j]->bounds.expanded(-0.7))) return false;
    return true;
  };
  const auto dates = s.shapes<TextShape>("duration.yticklabel");
  // The lower bound keeps the test honest: without any labels, the check for overlaps would pass
  // as well.
  EXPECT_GE(dates.size(), 5u);
  EXPECT_LT(dates.size(), 400u);
  EXPECT_TRUE(no_overlaps(dates));
  // A tick whose date was left out must go with it, so the numbers have to agree.
  EXPECT_EQ(s.shapes<LineShape>("duration.ytick").size(), dates.size());
  const auto labels = s.shapes<TextShape>("duration.label");
  EXPECT_GE(labels.size(), 3u);
  EXPECT_TRUE(no_overlaps(labels));
  // No label is drawn over a marker, not even the longest outage's.
  for (const auto& label : labels)
    for (const auto& m : s.shapes<MarkerShape>("duration.marker")) {
      // Half a point less than the marker's radius, so that a label may graze the rim but not
      // cover the marker.
      const double r = m->diameter / 2 - 0.5;
      const plot::Box marker{m->center.x - r, m->center.y - r, m->center.x + r, m->center.y + r};
      EXPECT_FALSE(label->bounds.expanded(-0.7).intersects(marker)) << label->text;
    }
}

// 4,000 outages spread over a year in start order, both causes mixed, most
// of them short: dense rows for the duration chart.
std::vector<Outage> year_of_outages(std::uint32_t seed) {
  std::vector<Outage> outages;
  // The generator is a plain recurrence on unsigned numbers, where overflow wraps and is well
  // defined. The same seed starts the same sequence again, which keeps the measured shares below
  // comparable from run to run.
  std::uint32_t state = seed;
  // The low bits of such a recurrence repeat quickly: the last two run through a cycle of four.
  // The shift drops the lowest eight, because the callers take remainders such as % 4.
  const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
  // About one outage in fifty may last up to an hour; the others take 10 to 119 s. The few long
  // ones stretch the axis, so most stems are short and crowd near zero. About a quarter are LAN
  // outages.
  for (int i = 0; i < 4000; ++i)
    outages.push_back(outage_at(make_datetime(2024, 1, 1) + std::chrono::seconds(next() % (365u * 86400u)),
                                next() % 50 == 0 ? next() % 3600 : 10 + next() % 110,
                                next() % 4 == 0 ? Cause::lan : Cause::provider));
  std::stable_sort(outages.begin(), outages.end(), [](const Outage& a, const Outage& b) { return *a.start < *b.start; });
  return outages;
}

TEST(DashboardFigure, ManyRowsOnOnePixelDrawAsTheyDoOneByOne) {
  // 4,000 outages of a year in a low panel: about 30 rows on each pixel row
  // of the duration chart, both colours mixed, most outages short.
  const std::vector<Outage> outages = year_of_outages(11);
  // Two sizes, because the number of rows sharing a pixel depends on the height; the lower one
  // crowds them more.
  for (const auto& [width, height] : {std::pair{640, 400}, std::pair{1080, 620}}) {
    Figure figure = build_dashboard_figure(outages);
    // Sets the size before the layout, so the scene is laid out for the very number of pixels it
    // is rendered to.
    figure.set_size_inches(width / figure.dpi(), height / figure.dpi());
    const Scene scene = figure.layout();
    // The scene keeps a row for every outage; only drawing is by pixels.
    ASSERT_EQ(scene.shapes<MarkerShape>("duration.marker").size(), outages.size());
    // Guards the scene's contract: whoever reads it finds each outage, whatever the renderer
    // merges later.
    ASSERT_EQ(scene.shapes<LineShape>("duration.stem").size(), outages.size());

    // Both images come from the same layout and have the same size. They differ only in how the
    // rows are drawn, so a differing pixel can be put down to the merging.
    const plot::RgbaImage by_pixels = plot::render_rgba(scene, width, height);
    const plot::RgbaImage one_by_one = plot::render_rgba(drawn_one_by_one(scene), width, height);
    // At most 0.1 % of the chart's pixels (measured: 0.03 % and 0.015 %).
    // Drawing the kept markers colour by colour instead of in their order
    // gives 0.4 % and 0.14 %.
    const plot::Box chart = box_of(scene, "duration.background");
    EXPECT_LT(differing_share(by_pixels, one_by_one, scene, chart), 0.001) << width << " x " << height;

    // The bound tells a fault apart: the same figure without its markers
    // differs in far more pixels.
    Scene without_markers = scene;
    // Removes the markers from a copy; stems, axes and labels stay, so the difference measured
    // next is that of the markers alone.
    std::erase_if(without_markers.items, [](const plot::SceneItem& item) { return item.tag == "duration.marker"; });
    // At least 5 percent against a limit of 0.1 percent above: a factor of fifty lies between a
    // correct drawing and one without markers.
    EXPECT_GT(differing_share(plot::render_rgba(without_markers, width, height), one_by_one, scene, chart), 0.05);
  }
}

TEST(DashboardFigure, ManyRowsPrintAsTheyDoOneByOne) {
  // A year of 4,000 outages at report size: in a PDF the duration chart
  // keeps one marker and one stem for each 300 dpi dot, which the printed
  // page cannot tell from drawing every row.
  const std::vector<Outage> outages = year_of_outages(23);
  Figure figure = build_dashboard_figure(outages);
  // The size has to be set before layout(), since the number of rows per printed dot follows from
  // the chart's height.
  figure.set_size_inches(6.9, 4.0);
  const Scene scene = figure.layout();
  // Must live to the end of the test: the sizes of both PDF files are read from it after the
  // images have been compared.
  const testing::TempDir folder;
  const plot::RgbaImage thinned = printed(scene, folder.path(), "thinned");
  const plot::RgbaImage every_row = printed(drawn_one_by_one(scene), folder.path(), "every-row");
  // Comparing shares makes sense only for images that exist and have equal sizes, so these checks
  // stop the test instead of letting it go on.
  ASSERT_GT(thinned.width, 0);
  ASSERT_EQ(thinned.width, every_row.width);
  ASSERT_EQ(thinned.height, every_row.height);
  const plot::Box chart = box_of(scene, "duration.background");
  // The same limit as for the screen, here on the printed page.
  EXPECT_LT(differing_share(thinned, every_row, scene, chart), 0.001);
  // The PDF is smaller for it: far fewer paths than rows.
  EXPECT_LT(std::filesystem::file_size(folder.path() / "thinned.pdf"),
            std::filesystem::file_size(folder.path() / "every-row.pdf") * 3 / 4);
}

TEST(DashboardFigure, OverlappingMarkersPrintAsTheyDoOneByOne) {
  // On a PDF page markers become round dots in paths of one paint each; the
  // order in which they cover each other must survive. Clusters of markers
  // far apart from each other (whose dots may join one path) and close
  // together (whose fills lie under later outlines or show through), both
  // colours mixed, at a figure's scale.
  auto points = std::make_shared<plot::SeriesPoints>();
  std::uint32_t state = 7;
  const auto next = [&] { return state = state * 1664525u + 1013904223u, state >> 8; };
  // Integer division puts the 600 markers into ten clusters of 60. Their x starts lie 25 apart and
  // spread over less than 10, so more than 15 units stay free between neighbouring clusters.
  for (int i = 0; i < 600; ++i) {
    const double cluster = double(i / 60);
    points->x.push_back(20 + 25 * cluster + double(next() % 1000) / 100.0);
    // Every third marker lands anywhere between 0 and 40. The others follow a ladder of 0.4 per
    // index, which puts consecutive ones so close that fills are partly or wholly covered.
    points->y.push_back(i % 3 == 0 ? double(next() % 4000) / 100.0 : double(i % 60) * 0.4);
    // About a third are orange, mixed at random within a cluster. Joining all dots of one paint
    // regardless of what lies between them would thus change which marker is on top.
    points->style.push_back(next() % 3 == 0 ? 1 : 0);
  }
  const plot::Color blue = plot::Color::hex("#287C9E"), orange = plot::Color::hex("#D77A2A"),
                    ink = plot::Color::hex("#17324D");
  // Both styles have the same edge and differ in fill: outlines may be gathered across the styles,
  // fills may not.
  plot::MarkerSeriesShape series{points, {10, 1.3}, {20, 1.6}, {{6.5, blue, ink, 0.6}, {6.5, orange, ink, 0.6}}};
  Scene scene;
  scene.width_pt = 340, scene.height_pt = 120;
  scene.background = plot::Color::hex("#FFFFFF");
  scene.items.push_back({"marker", series, plot::Box{5, 5, 335, 115}});
  const testing::TempDir folder;
  const plot::RgbaImage dots = printed(scene, folder.path(), "dots");
  const plot::RgbaImage one_by_one = printed(drawn_one_by_one(scene), folder.path(), "one-by-one");
  // Stops the test if printing gave no image, before the two are compared.
  ASSERT_GT(dots.width, 0);
  ASSERT_EQ(dots.width, one_by_one.width);
  // The same box as the series' clip, so the whole drawn area is compared.
  const plot::Box all{5, 5, 335, 115};
  // Letting a dot join its paint's path over layers drawn in between gives 5 %.
  EXPECT_LT(differing_share(dots, one_by_one, scene, all), 0.001);
  // The bound tells a fault apart: the markers in reverse order.
  auto reversed = std::make_shared<plot::SeriesPoints>(*points);
  // All three columns are reversed together. Each marker keeps its place and its colour, and just
  // the order of covering changes.
  std::reverse(reversed->x.begin(), reversed->x.end());
  std::reverse(reversed->y.begin(), reversed->y.end());
  std::reverse(reversed->style.begin(), reversed->style.end());
  Scene backwards = scene;
  // The copied scene still shares the original points at this stage. Replacing the pointer in the
  // copy leaves the first scene as it was.
  std::get<plot::MarkerSeriesShape>(backwards.items[0].shape).points = reversed;
  // Reversed markers must differ in more than 1 percent of the area, ten times the limit above.
  // This shows that the order is visible in this arrangement.
  EXPECT_GT(differing_share(printed(backwards, folder.path(), "backwards"), one_by_one, scene, all), 0.01);
}

TEST(DashboardFigure, LongestLabelMovesOffANeighboursMarker) {
  // Two equally long outages on neighbouring rows among short ones: the
  // label above the lower marker would cover the upper one.
  std::vector<Outage> outages;
  // These last 60 to 89 s, so the two outages of 1260 s added below are by far the longest.
  // Starting at 10:00 and 11:00 on the 13th, they end up on neighbouring rows after sorting.
  for (int i = 0; i < 30; ++i) outages.push_back(outage_at(make_datetime(2024, 3, 1 + i % 28, i % 24), 60 + i));
  outages.push_back(outage_at(make_datetime(2024, 3, 13, 10), 1260));
  outages.push_back(outage_at(make_datetime(2024, 3, 13, 11), 1260));
  std::stable_sort(outages.begin(), outages.end(), [](const Outage& a, const Outage& b) { return *a.start < *b.start; });
  const Scene s = dashboard(outages);
  const auto texts = texts_of(s, "duration.label");
  // The label may move but not vanish: 1260 s must still be written at one of the two markers.
  // Without this check, dropping both labels would satisfy the loop below.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "21 min 00 s"), texts.end());
  for (const auto& label : s.shapes<TextShape>("duration.label"))
    for (const auto& m : s.shapes<MarkerShape>("duration.marker")) {
      // The same measure as in the test with 400 outages: the marker's radius less half a point.
      const double r = m->diameter / 2 - 0.5;
      const plot::Box marker{m->center.x - r, m->center.y - r, m->center.x + r, m->center.y + r};
      EXPECT_FALSE(label->bounds.expanded(-0.7).intersects(marker)) << label->text;
    }
}

// Every text of every state stays inside the figure and clear of every other
// text, from the smallest panel of the minimum window up to a large screen.
TEST(DashboardFigure, TextsStayInsideAndApartAtEveryPanelSize) {
  std::vector<Outage> months;
  // Two outages for each month, 45 in all, so they cover 23 months from January 2023 on. A quarter
  // of them are LAN outages.
  for (int i = 0; i < 45; ++i)
    months.push_back(outage_at(make_datetime(2023 + i / 24, 1 + i / 2 % 12, 2 + i % 27, i % 24), 45 + (i * 677) % 1300,
                               i % 4 ? Cause::provider : Cause::lan));
  months.push_back(outage_without_start(30));
  // The range ends before the last element, the outage without a start: the comparison
  // dereferences the start, and an empty one would be undefined behaviour.
  std::stable_sort(months.begin(), months.end() - 1,
                   [](const Outage& a, const Outage& b) { return *a.start < *b.start; });
  std::vector<Outage> dense;
  // 300 outages a year and 25 a month over ten years: 120 bars and 3000 rows, far more than there
  // is room to label.
  for (int i = 0; i < 3000; ++i)
    dense.push_back(outage_at(make_datetime(2016 + i / 300, 1 + i / 25 % 12, 1 + i % 28, i % 24), (i * 7919) % 7200,
                              i % 3 ? Cause::provider : Cause::lan));
  std::stable_sort(dense.begin(), dense.end(), [](const Outage& a, const Outage& b) { return *a.start < *b.start; });
  // Ten years of months of five to twelve hours each: value labels of
  // similar width on neighbouring bars.
  std::vector<Outage> decade;
  std::uint32_t state = 1;
  for (int m = 0; m < 120; ++m) {
    state = state * 1664525u + 1013904223u;
    // Between 18000 and 41999 s, that is 300 to just under 700 minutes: with one decimal, all
    // values have five characters and compete for the same room.
    decade.push_back(outage_at(make_datetime(2016 + m / 12, 1 + m % 12, 3), 300 * 60 + (state >> 8) % (400 * 60)));
  }
  // Thirteen months of outages of 10 to 20 hours: the duration axis ends
  // near a tick whose label would reach past the figure's right edge.
  std::vector<Outage> long_ones;
  for (int i = 0; i < 13; ++i)
    long_ones.push_back(outage_at(make_datetime(2024 + i / 12, 1 + i % 12, 5), 36000 + i * 3000));
  // Ten years of six-digit cause counts: the count axis needs labels such as
  // "100000" on a short axis.
  std::vector<Outage> six_digits;
  six_digits.reserve(160000);
  // Starts 1973 s apart carry 160000 outages over about ten years. Four in five are put down to
  // the provider, which makes 128000, a count of six digits, against 32000 for LAN.
  for (int i = 0; i < 160000; ++i)
    six_digits.push_back(outage_at(add_seconds(make_datetime(2016, 1, 1), i * 1973LL), 30 + i % 3000,
                                   i % 5 ? Cause::provider : Cause::lan));
  const DashboardFigureInput observed{.first_observation = JAN_1, .last_observation = MAY_31,
                                      .monitored_seconds = 10 * 86400 + 5 * 3600, .availability_percent = 99.05080,
                                      .elapsed_seconds = 17 * 86400, .unmonitored_seconds = 7 * 86400,
                                      .monitor_coverage_percent = 58.4};
  // 14 percent is the smallest coverage whose segment still gets a label, so here the text has the
  // least room of all.
  DashboardFigureInput narrow = observed;
  narrow.monitor_coverage_percent = 14.0;
  // Functions instead of finished figures: rendering gives a figure a size, and each combination
  // should start from a fresh one. They capture the lists above by reference and are called only
  // inside this test, while the lists exist.
  const std::pair<const char*, std::function<Figure()>> states[] = {
      {"four charts", [&] { return build_dashboard_figure(months, observed); }},
      {"dense", [&] { return build_dashboard_figure(dense, observed); }},
      {"ten years of months", [&] { return build_dashboard_figure(decade, observed); }},
      {"13 long months", [&] { return build_dashboard_figure(long_ones, observed); }},
      {"six-digit counts", [&] { return build_dashboard_figure(six_digits, observed); }},
      {"no outages", [&] { return build_dashboard_figure({}, observed); }},
      {"no outages, 14 %", [&] { return build_dashboard_figure({}, narrow); }},
      {"no data", [&] { return build_dashboard_figure({}, {.first_observation = JAN_1, .last_observation = MAY_31}); }},
  };
  for (const auto& [name, make] : states)
    // The figure in the window: 588 x 354 in the smallest window (920 x 650
    // without its menu bar), 588 x 322 where the menu bar counts into the
    // 650, 738 x 444 at 1100 x 750, 871 x 514 at 1260 x 820; 588 x 266 and
    // 588 x 235 where the key figures take two rows (a wider system font).
    for (const auto& [w, h] : {std::pair{588, 235}, {588, 266}, {600, 235}, {588, 322}, {588, 354}, {560, 280},
                               {650, 330}, {738, 444}, {820, 520}, {871, 514}, {1080, 620}, {1600, 900}}) {
      Figure figure = make();
      // Has to come before layout(): rendering sets the panel's size, and the scene taken next is
      // the one for w by h. The image itself is not needed.
      render_rgba(figure, w, h);
      const Scene s = figure.layout();
      const std::string where = std::string(name) + " " + std::to_string(w) + "x" + std::to_string(h);
      // What the charts say stays readable at every size the window's panel
      // can take, from 588 x 235 up: every category and weekday keeps its
      // label, every axis at least three labelled ticks (or all of its
      // categories, when it has fewer), the colour bar its range.
      const bool window_size = h >= 235;
      // Counts items of whatever shape and is used to see whether a chart is drawn at all, so that
      // one loop can serve states with charts, with the panel and without data.
      const auto count = [&](const std::string& tag) { return s.tagged(tag).size(); };
      // Counts texts only, for the tags whose labels are compared with a number.
      const auto labels_of = [&](const std::string& tag) { return s.shapes<TextShape>(tag).size(); };
      if (window_size && count("cause.bar") > 0) {
        // One label for each bar: a cause without its name could not be told from the others, so
        // these labels are not thinned.
        EXPECT_EQ(labels_of("cause.yticklabel"), s.shapes<RectShape>("cause.bar").size()) << where;
      }
      if (window_size && count("heatmap.cells") > 0) {
        EXPECT_EQ(texts_of(s, "heatmap.yticklabel"), (std::vector<std::string>{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"})) << where;
        const auto bar = s.shapes<plot::ImageShape>("heatmap.colorbar.image");
        ASSERT_EQ(bar.size(), 1u) << where;
        const auto ticks = s.shapes<TextShape>("heatmap.colorbar.ticklabel");
        // front() and back() below need elements, and two ticks are the least that shows a range.
        ASSERT_GE(ticks.size(), 2u) << where;
        EXPECT_EQ(ticks.front()->text, "0") << where;  // from the bottom
        // y0 is the image's top and y1 its bottom: the first tick has to stand at the bottom and
        // the last at the top, each within a point.
        EXPECT_NEAR(ticks.front()->bounds.center_y(), bar[0]->box.y1, 1.0) << where;
        EXPECT_NEAR(ticks.back()->bounds.center_y(), bar[0]->box.y0, 1.0) << where;  // the maximum at the top
        EXPECT_GE(labels_of("heatmap.xticklabel"), 3u) << where;
      }
      if (window_size && count("monthly.bar") > 0) {
        // A value stands above the bars, not over a neighbour's, however thin
        // they get (touching, by a point, is allowed).
        const auto bars = s.shapes<RectShape>("monthly.bar");
        for (const auto& v : s.shapes<TextShape>("monthly.value"))
          for (const auto& b : bars) EXPECT_FALSE(v->bounds.expanded(-1.2).intersects(b->box)) << where << " " << v->text;
        EXPECT_GE(labels_of("monthly.yticklabel"), 3u) << where;
        // With fewer than three months there cannot be three labels, so the demand drops to the
        // number of bars.
        EXPECT_GE(labels_of("monthly.xticklabel"), std::min<std::size_t>(3, s.shapes<RectShape>("monthly.bar").size())) << where;
      }
      if (window_size && count("cause.bar") > 0) {
        EXPECT_GE(labels_of("cause.xticklabel"), 3u) << where;
      }
      if (window_size && count("duration.marker") > 0) {
        EXPECT_GE(labels_of("duration.xticklabel"), 3u) << where;
        // As with the months: three dates, or as many as there are markers.
        EXPECT_GE(labels_of("duration.yticklabel"), std::min<std::size_t>(3, s.shapes<MarkerShape>("duration.marker").size())) << where;
      }
      // Collects the texts of the whole figure, not chart by chart, so that collisions between
      // neighbouring charts and with the header are found too. The pointers lead into the scene s,
      // which lives until the end of this pass.
      std::vector<std::pair<std::string, const TextShape*>> texts;
      for (const auto& item : s.items)
        if (const auto* t = std::get_if<TextShape>(&item.shape)) texts.emplace_back(item.tag, t);
      ASSERT_GT(texts.size(), 3u);
      // Tick labels are thinned as a whole: a label that drops out alone
      // leaves a hole in the scale.
      for (const std::string axis : {"monthly", "duration", "cause", "heatmap"}) {
        // Adding a comparison counts matches, as true is 1. Equal sums mean that no tick mark
        // stands without its label. A state that lacks a chart gives 0 and 0 and passes.
        std::size_t marks = 0, labels = 0;
        for (const auto& item : s.items) {
          marks += item.tag == axis + ".xtick";
          labels += item.tag == axis + ".xticklabel";
        }
        EXPECT_EQ(marks, labels) << name << " " << w << "x" << h << " " << axis;
      }
      for (const auto& [tag, t] : texts) {
        // Legible in the window (100 dpi): no font under 6 points, 8.3 px.
        EXPECT_GE(t->font.size_pt, 6.0) << where << " " << tag << " " << t->text;
        // Half a point of tolerance on all four sides, about the amount by which measured bounds
        // may exceed the visible glyphs.
        EXPECT_GE(t->bounds.x0, -0.5) << name << " " << w << "x" << h << " " << tag << " " << t->text;
        EXPECT_GE(t->bounds.y0, -0.5) << name << " " << w << "x" << h << " " << tag << " " << t->text;
        EXPECT_LE(t->bounds.x1, s.width_pt + 0.5) << name << " " << w << "x" << h << " " << tag << " " << t->text;
        EXPECT_LE(t->bounds.y1, s.height_pt + 0.5) << name << " " << w << "x" << h << " " << tag << " " << t->text;
      }
      // j starts after i, so each pair is checked once and no text against itself.
      for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
          const plot::Box& a = texts[i].second->bounds;
          const plot::Box& b = texts[j].second->bounds;
          EXPECT_FALSE(a.expanded(-0.7).intersects(b.expanded(-0.7)))
              << name << " " << w << "x" << h << ": " << texts[i].first << " \"" << texts[i].second->text << "\" and "
              << texts[j].first << " \"" << texts[j].second->text << "\"";
          // Values of neighbouring months side by side read as one number
          // ("513,2638,3") unless a gap stays between them.
          const bool side_by_side = std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > a.height() / 2;
          // The gap is demanded only for texts in a row: month values and the labels of horizontal
          // axes, which ends_with catches for every chart. Other texts need only not overlap.
          const bool spaced = texts[i].first == "monthly.value" || texts[i].first.ends_with(".xticklabel");
          // Only equal tags are compared, and only when the two share more than half of the first
          // one's height. Values on bars of clearly different heights do not read as one number.
          if (texts[i].first == texts[j].first && spaced && side_by_side) {
            // One of the two differences is negative, depending on which text is on the left; the
            // larger is the gap. For spans 10 to 20 and 22 to 30 they are -20 and 2, so the gap is
            // 2.
            EXPECT_GE(std::max(a.x0 - b.x1, b.x0 - a.x1), 1.5)
                << name << " " << w << "x" << h << ": \"" << texts[i].second->text << "\" and \""
                << texts[j].second->text << "\"";
          }
        }
    }
}

// Bars are data and all 60 have to be there. Values and month labels may be thinned, but the
// tallest month must keep its value.
TEST(DashboardFigure, ManyMonthsKeepOnlyValueLabelsThatFit) {
  std::vector<Outage> outages;
  for (int m = 0; m < 60; ++m)  // tall and short months in turn
    outages.push_back(outage_at(make_datetime(2020 + m / 12, 1 + m % 12, 3), m % 2 ? 600 : 36000 + m * 60));
  const Scene s = dashboard(outages);
  const auto bars = s.shapes<RectShape>("monthly.bar");
  ASSERT_EQ(bars.size(), 60u);
  const auto values = s.shapes<TextShape>("monthly.value");
  EXPECT_GE(values.size(), 3u);
  EXPECT_LT(values.size(), 60u);
  const auto texts = texts_of(s, "monthly.value");  // the tallest month keeps its value
  // The even months grow by 60 s per index, so the last of them, m = 58, is the tallest: 39480 s
  // are 658 minutes, written with one decimal.
  EXPECT_NE(std::find(texts.begin(), texts.end(), decimal_de((36000 + 58 * 60) / 60.0, 1)), texts.end());
  for (const auto& v : values) {
    // Comparing the addresses skips the label itself, which would otherwise overlap with itself.
    for (const auto& w : values)
      if (&*v != &*w) {
        EXPECT_FALSE(v->bounds.expanded(-0.7).intersects(w->bounds.expanded(-0.7)));
      }
    // Short months stand between tall ones, so a value that is wider than its bar could run into
    // the neighbour. Each value is therefore checked against all bars, not only its own.
    for (const auto& b : bars) EXPECT_FALSE(v->bounds.expanded(-0.7).intersects(b->box)) << v->text;
  }
  const auto months = s.shapes<TextShape>("monthly.xticklabel");
  EXPECT_LT(months.size(), 60u);
  // Here the full bounds are compared without any allowance, so even a slight overlap of
  // neighbouring month labels fails.
  for (std::size_t i = 1; i < months.size(); ++i) EXPECT_FALSE(months[i]->bounds.intersects(months[i - 1]->bounds));
}

TEST(DashboardFigure, EveryStateLaysOutAtAnyPanelSize) {
  // One outage with a start and one without, so that the time charts and the cause chart are
  // filled from different numbers of outages.
  std::vector<Outage> some{outage_at(make_datetime(2024, 1, 1, 5), 60), outage_without_start(5)};
  // From a single pixel, where no margin or font fits any more, to more than a large screen. The
  // point is that layout and rendering finish and return a full image.
  for (const auto& [w, h] : {std::pair{1, 1}, {40, 25}, {300, 120}, {2600, 1500}}) {
    // Built anew for each size, with one figure per state: charts, panel, no data at all, and the
    // separate timeline of the monitor.
    std::vector<Figure> figures;
    figures.push_back(build_dashboard_figure(some, {.first_observation = JAN_1, .last_observation = MAY_31}));
    figures.push_back(build_dashboard_figure({}, {.first_observation = JAN_1, .last_observation = MAY_31, .monitored_seconds = 100, .availability_percent = 100.0, .elapsed_seconds = 200, .unmonitored_seconds = 100, .monitor_coverage_percent = 50.0}));
    figures.push_back(build_dashboard_figure({}));
    figures.push_back(build_monitor_timeline_figure({{MonitoringStatus::gap, JAN_1, MAY_31}}));
    for (Figure& figure : figures) {
      const RgbaImage image = render_rgba(figure, w, h);
      // Four bytes per pixel; 40 by 25 gives 4000. The cast comes first, so the product is
      // computed in size_t.
      EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(w) * h * 4);
    }
  }
}

// One row of the table for the panel's segment labels. A negative coverage stands for an absent
// one, since the field is a plain double. Where a label is not expected, its text is not read.
struct PanelCase {
  const char* name;
  double coverage;
  bool running_label, gap_label;
  const char* running_text;
  const char* gap_text;
};

TEST(DashboardFigure, NoOutagePanelLabelsSegmentsFromFourteenPercent) {
  // Each segment is judged by its own share: at 13.9 the monitored part loses its label, at 86.1
  // the gap does, because 13.9 remain for it. Exactly 14 is enough for either. Shares above 100
  // are cut to 100, which leaves no gap to label.
  const PanelCase cases[] = {
      {"exactly 14", 14.0, true, true, "Monitor lief 1 T 00 h · 14,0 %", "Lief nicht 2 T 00 h · 86,0 %"},
      {"13.9", 13.9, false, true, "", "Lief nicht 2 T 00 h · 86,1 %"},
      {"86", 86.0, true, true, "Monitor lief 1 T 00 h · 86,0 %", "Lief nicht 2 T 00 h · 14,0 %"},
      {"86.1", 86.1, true, false, "Monitor lief 1 T 00 h · 86,1 %", ""},
      {"above 100 is limited", 130.0, true, false, "Monitor lief 1 T 00 h · 100,0 %", ""},
      {"absent counts as 0", -1, false, true, "", "Lief nicht 2 T 00 h · 100,0 %"},
  };
  for (const PanelCase& c : cases) {
    const std::optional<double> coverage = c.coverage < 0 ? std::nullopt : std::optional<double>(c.coverage);
    // Durations and share come from separate inputs: the times stay at one and two days in all
    // cases while the percentage follows the given coverage, even though one day of three would be
    // 33.3 percent.
    const Scene s = panel(86400, 100.0, 3 * 86400, 2 * 86400, coverage);
    // Comparing whole lists covers both outcomes: the exact text where a label is due and an empty
    // list where it is not.
    EXPECT_EQ(texts_of(s, "panel.coverage_label"),
              c.running_label ? std::vector<std::string>{c.running_text} : std::vector<std::string>{})
        << c.name;
    EXPECT_EQ(texts_of(s, "panel.gap_label"),
              c.gap_label ? std::vector<std::string>{c.gap_text} : std::vector<std::string>{})
        << c.name;
  }
}

TEST(DashboardFigure, NoOutagePanelDrawsCoverageAndAvailability) {
  // 12 of 14 days are 85.714 percent. The availability is chosen just below 100: the sentence
  // writes it with five decimals as 99,99999 %, while the short label on the bar rounds it to 100
  // %.
  const Scene s = panel(12 * 86400, 99.999994, 14 * 86400, 2 * 86400, 85.71428571428571);
  EXPECT_EQ(only_text(s, "panel.headline").text, "Keine Ausfälle im gewählten Zeitraum");
  EXPECT_TRUE(same_color(only_text(s, "panel.headline").color, charts::TEAL));
  EXPECT_EQ(only_text(s, "panel.sentence").text,
            "Während 12 T 00 h Überwachung wurde kein Ausfall protokolliert. Verfügbarkeit in dieser "
            "Zeit: 99,99999 %.");
  // A copy of the box, which the proportions below are measured against. It spans 0.12 to 0.88 of
  // the figure's width, about 591 points.
  const plot::Box area = box_of(s, "panel.background");
  EXPECT_NEAR(area.x0, fx(s, 0.12), 1e-9);
  EXPECT_NEAR(area.x1, fx(s, 0.88), 1e-9);
  EXPECT_NEAR(area.y1, fy(s, 0.15), 1e-9);
  EXPECT_NEAR(area.y0, fy(s, 0.69), 1e-9);
  // The reference leads into the scene, not into the list that shapes() returns, so it stays valid
  // after this statement.
  const auto& covered = *s.shapes<RectShape>("panel.coverage").front();
  const auto& gap = *s.shapes<RectShape>("panel.gap").front();
  EXPECT_TRUE(same_color(*covered.fill, charts::TEAL));
  EXPECT_TRUE(same_color(*gap.fill, charts::MONITOR_GAP));
  EXPECT_TRUE(same_color(*gap.edge, charts::ORANGE));
  EXPECT_FALSE(gap.hatch.has_value());
  EXPECT_NEAR(covered.box.width() / area.width(), 0.8571428571428571, 1e-9);
  // The two segments meet without a gap or an overlap and together fill the width, so the gap is
  // the remainder and not a length of its own.
  EXPECT_NEAR(gap.box.x0, covered.box.x1, 1e-9);
  EXPECT_NEAR(gap.box.x1, area.x1, 1e-9);
  // Height 0.24 of a vertical range of 1.8, centred at 0.25 (range −0.75 .. 1.05).
  EXPECT_NEAR(covered.box.height() / area.height(), 0.24 / 1.8, 1e-9);
  // The centre lies 1.0 above the range's lower end of -0.75, which is 1 / 1.8 or about 56 percent
  // of the height, counted upward from y1.
  EXPECT_NEAR(covered.box.center_y(), area.y1 - (0.25 + 0.75) / 1.8 * area.height(), 1e-9);
  const auto& availability = *s.shapes<RectShape>("panel.availability").front();
  EXPECT_TRUE(same_color(*availability.fill, charts::BLUE));
  // Scaled by 99.999994 percent, the bar would be about 0.00004 points short, far more than this
  // tolerance: it has to fill the whole width.
  EXPECT_NEAR(availability.box.width(), area.width(), 1e-9);
  EXPECT_EQ(only_text(s, "panel.availability_label").text, "Internet während der Überwachung · 100 % verfügbar");
  EXPECT_EQ(texts_of(s, "panel.xticklabel"), (std::vector<std::string>{"0", "25", "50", "75", "100"}));
  EXPECT_EQ(s.shapes<LineShape>("panel.grid").size(), 5u);
  EXPECT_TRUE(s.tagged("panel.ytick").empty());
  EXPECT_EQ(s.shapes<LineShape>("panel.spine").size(), 1u);  // the bottom one only
  const TextShape& axis_label = only_text(s, "panel.xlabel");
  EXPECT_EQ(axis_label.text, "Anteil in Prozent");
  // The lowest edge among the tick labels is the largest y1. The axis label keeps its 8 points
  // from that edge, so it moves along when the tick labels grow.
  double labels_bottom = 0;
  for (const auto& t : s.shapes<TextShape>("panel.xticklabel")) labels_bottom = std::max(labels_bottom, t->bounds.y1);
  EXPECT_NEAR(axis_label.bounds.y0 - labels_bottom, 8, 1e-9);
  const TextShape& footnote = only_text(s, "panel.footnote");
  EXPECT_EQ(footnote.text, "Die Verfügbarkeit gilt nur für überwachte Zeit. „Lief nicht“ wird aus Lücken "
                           "zwischen protokollierten Sitzungen abgeleitet.");
  // The distance is a share of the plotting area's height, so it shrinks with the panel. This is
  // why a low figure runs out of room for the footnote.
  EXPECT_NEAR(footnote.bounds.y0, area.y1 + 0.22 * area.height(), 1e-9);
  EXPECT_NEAR(footnote.bounds.center_x(), area.center_x(), 1e-9);
}

// The smallest window's panel has no room for the footnote below the labelled
// bars; a larger panel shows it again.
TEST(DashboardFigure, NoOutagePanelDropsItsFootnoteOnlyWhileTheFigureIsLow) {
  // One figure for all sizes, unlike in the tests above: the footnote has to return after it was
  // dropped, so the state left by an earlier size must not count.
  Figure figure = build_dashboard_figure({}, {.first_observation = JAN_1, .last_observation = MAY_31,
                                              .monitored_seconds = 86400, .availability_percent = 100.0,
                                              .elapsed_seconds = 2 * 86400, .unmonitored_seconds = 86400,
                                              .monitor_coverage_percent = 50.0});
  // At a width of 600 the limit lies between 255 and 265 pixels of height. The size 600 by 235
  // comes twice, once after a larger and once after a slightly higher panel, and has to give the
  // same result.
  for (const auto& [w, h, shown] : {std::tuple{1080, 620, true}, {600, 235, false}, {600, 255, false},
                                     {600, 265, true}, {600, 235, false}, {820, 520, true}}) {
    render_rgba(figure, w, h);
    const Scene s = figure.layout();
    EXPECT_EQ(s.shapes<TextShape>("panel.footnote").size(), shown ? 1u : 0u) << w << "x" << h;
    // Only the footnote gives way; the sentence with the availability stays at all of these sizes.
    EXPECT_EQ(s.shapes<TextShape>("panel.sentence").size(), 1u);
  }
}

TEST(DashboardFigure, WithoutElapsedTimeAllMonitoredTimeCountsAsCovered) {
  // With an elapsed time of 0 there is nothing to take a share of, so neither the given 40 percent
  // nor the 7200 s without monitoring are used, and the monitored time counts as 100 percent. The
  // absent availability is put into words instead of a number.
  const Scene s = panel(3 * 86400 + 5 * 3600, std::nullopt, 0, 7200, 40.0);
  EXPECT_EQ(s.shapes<RectShape>("panel.coverage").size(), 1u);
  EXPECT_TRUE(s.tagged("panel.gap").empty());  // no sliver of a gap outline at 100 %
  EXPECT_EQ(only_text(s, "panel.coverage_label").text, "Monitor lief 3 T 05 h · 100,0 %");
  EXPECT_TRUE(s.tagged("panel.gap_label").empty());
  EXPECT_NE(only_text(s, "panel.sentence").text.find("Verfügbarkeit in dieser Zeit: nicht berechenbar."),
            std::string::npos);
}

TEST(DashboardFigure, NarrowSegmentLabelsKeepAnOutlineWhereTheyOverflow) {
  // Kept as a copy, since the scene is a temporary that ends with this statement. At 14 percent
  // the segment is about 83 points wide, less than its label needs, so the text runs onto the
  // neighbouring segment and its outline keeps it readable there.
  const TextShape narrow = only_text(panel(86400, 100.0, 7 * 86400, 6 * 86400, 14.0), "panel.coverage_label");
  EXPECT_TRUE(narrow.halo.has_value());
  EXPECT_TRUE(same_color(*narrow.halo, charts::INK));
  // At 85.7 percent the label fits inside its own segment and needs no outline, so an outline
  // drawn in every case would fail here.
  const TextShape wide = only_text(panel(86400, 100.0, 7 * 86400, 6 * 86400, 85.7), "panel.coverage_label");
  EXPECT_FALSE(wide.halo.has_value());
  // The dark gap label running onto the teal segment gets a light outline.
  const TextShape narrow_gap = only_text(panel(86400, 100.0, 7 * 86400, 6 * 86400, 86.0), "panel.gap_label");
  ASSERT_TRUE(narrow_gap.halo.has_value());
  EXPECT_TRUE(same_color(*narrow_gap.halo, charts::PAPER));
  // The counterpart for the gap: at a coverage of 14 percent it takes 86 percent of the width and
  // holds its label.
  EXPECT_FALSE(only_text(panel(86400, 100.0, 7 * 86400, 6 * 86400, 14.0), "panel.gap_label").halo.has_value());
}

TEST(DashboardFigure, NoMonitoredTimeShowsOnlyTheNoDataTexts) {
  // No monitored time decides this state. The elapsed day alone gives no basis for an
  // availability, and a bar at 0 percent would look like a measured result.
  const Scene s = panel(0, std::nullopt, 86400, 86400, 0.0);
  const TextShape& headline = only_text(s, "panel.headline");
  EXPECT_EQ(headline.text, "Keine Überwachungsdaten im gewählten Zeitraum");
  EXPECT_TRUE(same_color(headline.color, charts::ORANGE));
  EXPECT_EQ(headline.font, (plot::Font{17, true}));
  EXPECT_EQ(only_text(s, "panel.sentence").text,
            "Bitte Zeitraum und Datenquelle prüfen. Ohne überwachte Zeit kann keine Verfügbarkeit "
            "berechnet werden.");
  // The period is known and still shown: what is missing are monitoring data, not the observation
  // times.
  EXPECT_EQ(only_text(s, "header.subtitle").text,
            "Beobachtungszeitraum 01.01.2024 bis 31.05.2024 · Quelle: Linkwacht Monitor");
  for (const auto& item : s.items) {
    EXPECT_TRUE(std::holds_alternative<TextShape>(item.shape)) << item.tag;  // no area, bars, lines
  }
  // Title, subtitle, headline and sentence. The exact number also rules out further texts, such as
  // a footnote or labels left over from the panel.
  EXPECT_EQ(s.items.size(), 4u);
}

}  // namespace
}  // namespace linkwacht
