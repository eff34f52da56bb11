// The monitor runtime figure, checked on its laid-out scene.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <regex>

#include "chart_fixtures.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using namespace linkwacht::testing;
using plot::LineShape;
using plot::RectShape;
using plot::Scene;
using plot::TextShape;

MonitoringPeriod period(MonitoringStatus status, DateTime start, DateTime end) {
  return MonitoringPeriod{status, start, end};
}

const plot::Box& area_of(const Scene& s) {
  const auto found = s.shapes<RectShape>("timeline.background");
  EXPECT_EQ(found.size(), 1u);
  static const plot::Box none;
  return found.empty() ? none : found.front()->box;
}

TEST(TimelineFigure, WithoutPeriodsOnlyTitleSubtitleAndNote) {
  const Scene s = build_monitor_timeline_figure({}).layout();
  EXPECT_DOUBLE_EQ(s.width_pt, 10.8 * 72);
  EXPECT_DOUBLE_EQ(s.height_pt, 2.7 * 72);
  ASSERT_EQ(s.items.size(), 3u);
  const TextShape& title = only_text(s, "header.title");
  EXPECT_EQ(title.text, "Laufzeiten des LinkwachtMonitor");
  EXPECT_EQ(title.font, (plot::Font{15, true}));
  EXPECT_NEAR(title.bounds.x0, fx(s, 0.07), 1e-9);
  EXPECT_NEAR(title.bounds.y0, fy(s, 0.97), 1e-9);
  const TextShape& subtitle = only_text(s, "header.subtitle");
  EXPECT_EQ(subtitle.text, "Protokollierte Sitzungen und daraus abgeleitete Loglücken im ausgewählten Zeitraum");
  // Baseline at 0.84, or where its box no longer runs into the title's.
  const double baseline = plot::measure_text(subtitle.text, subtitle.font).baseline;
  EXPECT_NEAR(subtitle.origin.y + baseline, std::max(fy(s, 0.84), title.bounds.y1 + baseline), 0.02);
  EXPECT_LT(fy(s, 0.84) - (subtitle.origin.y + baseline), 0.0);
  EXPECT_GT(fy(s, 0.84) - (subtitle.origin.y + baseline), -1.0);
  const TextShape& note = only_text(s, "timeline.empty");
  EXPECT_EQ(note.text, "Kein auswertbarer Zeitraum");
  EXPECT_EQ(note.font, (plot::Font{12, false}));
  EXPECT_TRUE(same_color(note.color, charts::SUBTLE));
  EXPECT_NEAR(note.bounds.center_x(), fx(s, 0.07 + 0.91 / 2), 1e-9);
  EXPECT_NEAR(note.bounds.center_y(), fy(s, 0.27 + 0.41 / 2), 1e-9);
}

TEST(TimelineFigure, AGapOverAWholeDayFillsTheWidthWithHatching) {
  const Scene s = build_monitor_timeline_figure(
                      {period(MonitoringStatus::gap, make_datetime(2024, 3, 5), make_datetime(2024, 3, 6))})
                      .layout();
  const plot::Box& area = area_of(s);
  EXPECT_NEAR(area.x0, fx(s, 0.07), 1e-9);
  EXPECT_NEAR(area.x1, fx(s, 0.98), 1e-9);
  EXPECT_NEAR(area.y0, fy(s, 0.68), 1e-9);
  EXPECT_NEAR(area.y1, fy(s, 0.27), 1e-9);
  const auto bars = s.shapes<RectShape>("timeline.gap");
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_NEAR(bars[0]->box.x0, area.x0, 1e-6);
  EXPECT_NEAR(bars[0]->box.x1, area.x1, 1e-6);
  EXPECT_NEAR(bars[0]->box.height(), 0.44 * area.height(), 1e-9);
  EXPECT_NEAR(bars[0]->box.center_y(), area.center_y(), 1e-9);
  EXPECT_TRUE(same_color(*bars[0]->fill, charts::MONITOR_GAP));
  EXPECT_TRUE(same_color(*bars[0]->edge, charts::ORANGE));
  EXPECT_DOUBLE_EQ(bars[0]->edge_width, 0.75);
  EXPECT_TRUE(bars[0]->hatch.has_value());
  const auto labels = texts_of(s, "timeline.xticklabel");
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "05.03. 00:00");
  EXPECT_EQ(labels.back(), "06.03. 00:00");
}

TEST(TimelineFigure, RunningAndGapPeriodsInListOrder) {
  const DateTime t0 = make_datetime(2024, 3, 1, 6);
  const Scene s = build_monitor_timeline_figure({period(MonitoringStatus::running, t0, add_seconds(t0, 3600)),
                                                 period(MonitoringStatus::gap, add_seconds(t0, 3600), add_seconds(t0, 5400)),
                                                 period(MonitoringStatus::running, add_seconds(t0, 5400), add_seconds(t0, 7200))})
                      .layout();
  const auto running = s.shapes<RectShape>("timeline.running");
  const auto gaps = s.shapes<RectShape>("timeline.gap");
  ASSERT_EQ(running.size(), 2u);
  ASSERT_EQ(gaps.size(), 1u);
  for (const auto& r : running) {
    EXPECT_TRUE(same_color(*r->fill, charts::TEAL));
    EXPECT_TRUE(same_color(*r->edge, charts::INK));
    EXPECT_DOUBLE_EQ(r->edge_width, 0.55);
    EXPECT_FALSE(r->hatch.has_value());
  }
  const plot::Box& area = area_of(s);
  EXPECT_NEAR(running[0]->box.width(), area.width() / 2, 1e-6);
  EXPECT_NEAR(gaps[0]->box.x0, running[0]->box.x1, 1e-6);
  EXPECT_NEAR(gaps[0]->box.width(), area.width() / 4, 1e-6);
  // Legend above the chart, two entries side by side.
  EXPECT_EQ(texts_of(s, "timeline.legend.text"),
            (std::vector<std::string>{"Monitor lief", "Monitor lief nicht / Loglücke"}));
  const auto patches = s.shapes<RectShape>("timeline.legend.patch");
  ASSERT_EQ(patches.size(), 2u);
  EXPECT_TRUE(same_color(*patches[0]->fill, charts::TEAL));
  EXPECT_FALSE(patches[0]->hatch.has_value());
  EXPECT_TRUE(same_color(*patches[1]->fill, charts::MONITOR_GAP));
  EXPECT_TRUE(same_color(*patches[1]->edge, charts::ORANGE));
  EXPECT_TRUE(patches[1]->hatch.has_value());
  EXPECT_NEAR(patches[0]->box.center_y(), patches[1]->box.center_y(), 1e-9);
  EXPECT_GT(patches[1]->box.x0, patches[0]->box.x1);
  // Upper left corner of the legend at axes (0, 1.18), plus the legend's inner padding.
  const double anchor_y = area.y1 - 1.18 * area.height();
  EXPECT_NEAR(patches[0]->box.x0, area.x0 + 0.4 * 8, 1e-9);
  EXPECT_GT(patches[0]->box.y0, anchor_y);
  EXPECT_LT(patches[0]->box.y1, area.y0);
  for (const auto& t : s.shapes<TextShape>("timeline.legend.text")) EXPECT_EQ(t->font, (plot::Font{8, false}));
}

TEST(TimelineFigure, LabelFormatFollowsTheSpan) {
  const std::regex with_time(R"(\d\d\.\d\d\. \d\d:\d\d)"), day(R"(\d\d\.\d\d\.)"), month(R"(\d\d\.\d{4})");
  struct Case {
    const char* name;
    std::int64_t seconds;
    const std::regex* format;
  };
  const Case cases[] = {
      {"three days", 3 * 86400, &with_time},
      {"exactly 14 days", 14 * 86400, &with_time},
      {"14 days and a second", 14 * 86400 + 1, &day},
      {"exactly 120 days", 120 * 86400, &day},
      {"120 days and a second", 120 * 86400 + 1, &month},
      {"two years", 730 * 86400, &month},
  };
  const DateTime start = make_datetime(2024, 1, 1);
  for (const Case& c : cases) {
    const Scene s = build_monitor_timeline_figure({period(MonitoringStatus::running, start, add_seconds(start, c.seconds))}).layout();
    const auto labels = texts_of(s, "timeline.xticklabel");
    EXPECT_GE(labels.size(), 4u) << c.name;
    EXPECT_LE(labels.size(), 10u) << c.name;
    for (const auto& label : labels) EXPECT_TRUE(std::regex_match(label, *c.format)) << c.name << ": " << label;
    // Grid lines at the ticks, beneath the bars.
    EXPECT_EQ(s.tagged("timeline.grid").size(), labels.size()) << c.name;
    std::size_t first_bar = s.items.size(), last_grid = 0;
    for (std::size_t i = 0; i < s.items.size(); ++i) {
      if (s.items[i].tag == "timeline.grid") last_grid = i;
      if (s.items[i].tag == "timeline.bars") first_bar = std::min(first_bar, i);
    }
    EXPECT_LT(last_grid, first_bar) << c.name;
    EXPECT_LT(first_bar, s.items.size()) << c.name;
  }
}

TEST(TimelineFigure, TickLabelsStayInsideTheFigure) {
  // Ticks at both ends of the range: their labels would stick out on the right.
  // Also in a narrow panel, where labels moved inside must not run into their neighbours.
  for (const double width_in : {10.8, 6.0, 4.0})
    for (std::int64_t days : {3, 10, 14, 45}) {
      const DateTime start = make_datetime(2024, 3, 1);
      Figure figure = build_monitor_timeline_figure(
          {period(MonitoringStatus::gap, start, add_seconds(start, days * 86400))});
      figure.set_size_inches(width_in, 2.2);
      const Scene s = figure.layout();
      const auto labels = s.shapes<TextShape>("timeline.xticklabel");
      EXPECT_GE(labels.size(), 2u) << width_in << " in, " << days << " days";
      for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_GE(labels[i]->bounds.x0, 0) << days << " " << labels[i]->text;
        EXPECT_LE(labels[i]->bounds.x1, s.width_pt) << days << " " << labels[i]->text;
        if (i > 0) {
          EXPECT_FALSE(labels[i]->bounds.intersects(labels[i - 1]->bounds)) << labels[i]->text;
        }
      }
    }
}

// Every text and legend patch of the scene, with its tag.
std::vector<std::pair<std::string, plot::Box>> text_boxes(const Scene& s) {
  std::vector<std::pair<std::string, plot::Box>> boxes;
  for (const auto& item : s.items) {
    if (const auto* text = std::get_if<TextShape>(&item.shape)) boxes.emplace_back(text->text, text->bounds);
    if (item.tag == "timeline.legend.patch") boxes.emplace_back("patch", std::get<RectShape>(item.shape).box);
  }
  return boxes;
}

TEST(TimelineFigure, TextsNeverOverlapAndStayInsideAtEveryPanelSize) {
  const DateTime start = make_datetime(2024, 3, 1);
  const std::vector<MonitoringPeriod> cases[] = {
      {},
      {period(MonitoringStatus::running, start, add_seconds(start, 3 * 86400))},
      {period(MonitoringStatus::gap, start, add_seconds(start, 400 * 86400))},
  };
  // From the design size down to the runtime panel of the smallest window.
  const std::pair<int, int> sizes[] = {{1080, 270}, {1220, 300}, {860, 200}, {600, 220}, {860, 120}, {600, 120}};
  for (const auto& periods : cases) {
    for (const auto& [w, h] : sizes) {
      Figure figure = build_monitor_timeline_figure(periods);
      figure.set_size_inches(w / 100.0, h / 100.0);
      const Scene s = figure.layout();
      const auto boxes = text_boxes(s);
      const std::string where = std::to_string(w) + " x " + std::to_string(h) + ", " +
                                std::to_string(periods.size()) + " periods";
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        const plot::Box& b = boxes[i].second;
        EXPECT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 <= s.width_pt && b.y1 <= s.height_pt)
            << where << ": " << boxes[i].first << " outside";
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
          EXPECT_FALSE(b.intersects(boxes[j].second)) << where << ": " << boxes[i].first << " / " << boxes[j].first;
        }
      }
      // The bars keep a visible height below the header and legend.
      for (const auto& bar : s.shapes<RectShape>("timeline.running")) {
        EXPECT_GE(bar->box.height(), 4) << where;
        for (const auto& [text, box] : boxes) EXPECT_FALSE(box.intersects(bar->box)) << where << ": " << text;
      }
    }
  }
}

TEST(TimelineFigure, APeriodWithoutLengthShowsAsOneSecond) {
  const DateTime t0 = make_datetime(2024, 3, 1);
  const DateTime noon = make_datetime(2024, 3, 1, 12);
  const Scene s = build_monitor_timeline_figure({period(MonitoringStatus::running, t0, noon),
                                                 period(MonitoringStatus::gap, noon, noon),
                                                 period(MonitoringStatus::running, noon, make_datetime(2024, 3, 2))})
                      .layout();
  const auto gaps = s.shapes<RectShape>("timeline.gap");
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_NEAR(gaps[0]->box.width(), area_of(s).width() / 86400, 1e-9);
  EXPECT_NEAR(gaps[0]->box.x0, area_of(s).center_x(), 1e-6);
}

TEST(TimelineFigure, ASinglePeriodWithoutLengthStillHasAScale) {
  const DateTime t0 = make_datetime(2024, 3, 1, 9, 30);
  const Scene s = build_monitor_timeline_figure({period(MonitoringStatus::running, t0, t0)}).layout();
  const auto bars = s.shapes<RectShape>("timeline.running");
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_GT(bars[0]->box.width(), 0);
  EXPECT_LT(bars[0]->box.width(), 1);  // a second of an hour-long axis
  EXPECT_GE(texts_of(s, "timeline.xticklabel").size(), 4u);
}

// `count` periods from 2016 on, running and gap in turn: most of them an
// hour or two and a few minutes, now and then a running week or a gap of
// days, so that dozens share a pixel column between a few wide bars.
std::vector<MonitoringPeriod> restarts(int count, std::uint32_t seed) {
  std::vector<MonitoringPeriod> periods;
  std::uint32_t state = seed;
  const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
  DateTime at = make_datetime(2016, 1, 1);
  for (int i = 0; i < count; ++i) {
    const bool running = i % 2 == 0;
    const std::int64_t seconds = next() % 200 == 0 ? 86400 + next() % (6 * 86400)
                                 : running        ? 600 + next() % 9000
                                                  : 30 + next() % 1800;
    const DateTime end = add_seconds(at, seconds);
    periods.push_back(period(running ? MonitoringStatus::running : MonitoringStatus::gap, at, end));
    at = end;
  }
  return periods;
}

// Only the last bar whose left edge lies on each pixel column, drawn as
// plain rectangles: what keeping "the bar on top" per column would draw.
Scene last_bar_per_column(const Scene& scene, double px_per_pt) {
  Scene thinned = scene;
  thinned.items.clear();
  for (const plot::SceneItem& item : scene.items) {
    const auto* row = std::get_if<plot::BarRowShape>(&item.shape);
    if (!row) {
      thinned.items.push_back(item);
      continue;
    }
    std::vector<std::size_t> last;
    std::vector<double> column_of(row->size());
    for (std::size_t i = 0; i < row->size(); ++i) column_of[i] = std::floor(row->box(i).x0 * px_per_pt);
    for (std::size_t i = 0; i < row->size(); ++i)
      if (i + 1 == row->size() || column_of[i + 1] != column_of[i]) last.push_back(i);
    for (std::size_t i : last) thinned.items.push_back({item.tag, row->at(i), item.clip});
  }
  return thinned;
}

TEST(TimelineFigure, ManyPeriodsOnOnePixelDrawAsTheyDoOneByOne) {
  struct Case {
    int periods, width, height;
  };
  // From a few to ~50 periods a pixel column, at the design size and in a small panel.
  const Case cases[] = {{3000, 1080, 270}, {3000, 600, 220}, {20000, 600, 220}, {50000, 1080, 270}};
  for (const Case& c : cases) {
    const std::vector<MonitoringPeriod> periods = restarts(c.periods, 7u + c.periods);
    Figure figure = build_monitor_timeline_figure(periods);
    figure.set_size_inches(c.width / figure.dpi(), c.height / figure.dpi());
    const Scene scene = figure.layout();
    const std::string where = std::to_string(c.periods) + " periods at " + std::to_string(c.width) + " x " +
                              std::to_string(c.height);
    // The scene keeps a bar for every period; only drawing is by pixels.
    ASSERT_EQ(scene.shapes<RectShape>("timeline.running").size() + scene.shapes<RectShape>("timeline.gap").size(),
              periods.size()) << where;

    const plot::RgbaImage by_pixels = plot::render_rgba(scene, c.width, c.height);
    const plot::RgbaImage one_by_one = plot::render_rgba(drawn_one_by_one(scene), c.width, c.height);
    const plot::Box& chart = area_of(scene);
    // At most 0.1 % of the chart's pixels (measured: none in every case;
    // no channel off by more than 46 of 255).
    EXPECT_LT(differing_share(by_pixels, one_by_one, scene, chart), 0.001) << where;

    // The bound tells a fault apart: the bar on top of each pixel column
    // alone misses the outlines that the bars beneath pile up there
    // (measured: 1.2, 0.7, 5.0 and 7.0 %).
    const Scene last_only = last_bar_per_column(scene, c.width / scene.width_pt);
    EXPECT_GT(differing_share(plot::render_rgba(last_only, c.width, c.height), one_by_one, scene, chart), 0.005) << where;
  }
}

// The scene drawn onto a raster of its size at (sx, sy) pixels a point,
// shifted by (dx, dy) pixels: a tight crop or a stretched panel.
plot::RgbaImage drawn_at(const Scene& scene, double sx, double sy, double dx, double dy) {
  plot::RgbaImage out;
  out.width = int(std::lround(scene.width_pt * sx)), out.height = int(std::lround(scene.height_pt * sy));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.width, out.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_translate(cr, dx, dy);
  cairo_scale(cr, 1, sy / sx);
  plot::draw_scene(cr, scene, sx);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < out.height; ++y) out.pixels.insert(out.pixels.end(), data + y * stride, data + y * stride + out.width * 4);
  cairo_surface_destroy(surface);
  return out;
}

TEST(TimelineFigure, ManyPeriodsDrawAsTheyDoOneByOneStretchedAndShifted) {
  // The hatching is anchored to the page: stretched unevenly and shifted by
  // a fraction of a pixel, the wide gaps' diagonals must still fall where
  // drawing the bars one by one puts them.
  const std::vector<MonitoringPeriod> periods = restarts(3000, 5);
  const Scene scene = build_monitor_timeline_figure(periods).layout();
  const plot::Box& chart = area_of(scene);
  const Scene plain = drawn_one_by_one(scene);
  const struct {
    double sx, sy, dx, dy;
  } cases[] = {{1.25, 1.6, 0.37, 0.61}, {2.0, 1.1, -0.5, 0.25}};
  // Measured: no pixel differs; with the anchor left at the device's
  // origin instead of the page's, 1.7 % do in the first case.
  for (const auto& c : cases) {
    EXPECT_LT(differing_share(drawn_at(scene, c.sx, c.sy, c.dx, c.dy), drawn_at(plain, c.sx, c.sy, c.dx, c.dy), scene, chart),
              0.001) << c.sx << " x " << c.sy;
  }
}

TEST(TimelineFigure, ManyPeriodsPrintAsTheyDoOneByOne) {
  // Ten years of restarts at report width: in a PDF the row keeps the bars
  // that show on some 300 dpi dot, which the printed page cannot tell from
  // drawing every period.
  const std::vector<MonitoringPeriod> periods = restarts(50000, 31);
  Figure figure = build_monitor_timeline_figure(periods);
  figure.set_size_inches(6.9, 1.8);
  const Scene scene = figure.layout();
  const testing::TempDir folder;
  const plot::RgbaImage thinned = printed(scene, folder.path(), "thinned");
  const plot::RgbaImage every_bar = printed(drawn_one_by_one(scene), folder.path(), "every-bar");
  ASSERT_GT(thinned.width, 0);
  ASSERT_EQ(thinned.width, every_bar.width);
  ASSERT_EQ(thinned.height, every_bar.height);
  // Measured: 0.002 % of the chart's dots differ.
  EXPECT_LT(differing_share(thinned, every_bar, scene, area_of(scene)), 0.001);
  // Keeping only the bar on top of each dot column differs in 19 %.
  const plot::RgbaImage last_only = printed(last_bar_per_column(scene, 300 / 72.0), folder.path(), "last-only");
  EXPECT_GT(differing_share(last_only, every_bar, scene, area_of(scene)), 0.005);
  // The PDF is smaller for it (measured: 69 %): about half the bars show
  // on some dot; the others lie beneath the outlines of later ones.
  const auto thinned_size = std::filesystem::file_size(folder.path() / "thinned.pdf");
  const auto every_size = std::filesystem::file_size(folder.path() / "every-bar.pdf");
  EXPECT_LT(thinned_size, every_size * 3 / 4);
}

}  // namespace
}  // namespace linkwacht
