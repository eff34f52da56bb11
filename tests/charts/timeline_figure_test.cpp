// The monitor runtime figure, checked on its laid-out scene.
#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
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

TEST(TimelineFigure, ManyPeriodsPrintAsTheirCompositeAtPrintResolution) {
  // Ten years of restarts at report width, dozens of periods on a printed
  // dot: drawn one by one, the last few on each dot would decide its colour;
  // the PDF holds the row's composite at 300 dpi instead, dot for dot what
  // the raster composite shows.
  const std::vector<MonitoringPeriod> periods = restarts(50000, 31);
  Figure figure = build_monitor_timeline_figure(periods);
  figure.set_size_inches(6.9, 1.8);
  const Scene scene = figure.layout();
  const testing::TempDir folder;
  const plot::RgbaImage composite = printed(scene, folder.path(), "composite");
  const plot::RgbaImage raster = drawn_at(scene, 300 / 72.0, 300 / 72.0, 0, 0);
  const plot::RgbaImage every_bar = printed(drawn_one_by_one(scene), folder.path(), "every-bar");
  ASSERT_GT(composite.width, 0);
  ASSERT_EQ(composite.width, raster.width);
  ASSERT_EQ(composite.height, raster.height);
  // Column blocks of 8 dots (two thirds of a millimetre) compared by their mean green over the band, where teal and
  // the gap colour differ most: the hatch's antialiased rims differ between
  // the two rasterisers dot by dot, the shares must not.
  const auto rows = scene.shapes<plot::BarRowShape>("timeline.bars");
  ASSERT_EQ(rows.size(), 1u);
  const plot::Box& chart = area_of(scene);
  const int r0 = int(std::ceil(rows[0]->y0 * 300 / 72)) + 2, r1 = int(std::floor(rows[0]->y1 * 300 / 72)) - 2;
  const auto worst_block = [&](const plot::RgbaImage& other) {
    double worst = 0;
    for (int x0 = int(std::ceil(chart.x0 * 300 / 72)); x0 + 8 <= int(chart.x1 * 300 / 72); x0 += 8) {
      double a = 0, b = 0;
      for (int y = r0; y < r1; ++y)
        for (int x = x0; x < x0 + 8; ++x) {
          const std::size_t i = (std::size_t(y) * composite.width + x) * 4 + 1;
          a += composite.pixels[i], b += other.pixels[i];
        }
      worst = std::max(worst, std::abs(a - b) / (8.0 * (r1 - r0)));
    }
    return worst;
  };
  // Measured: 9.3 levels of 255 at worst; drawing every bar, 16.6.
  EXPECT_LT(worst_block(raster), 12);
  // Drawing every bar differs on many dots (measured: 4.6 % by more than 96
  // of 255), and the composite is the smaller file.
  EXPECT_GT(differing_share(composite, every_bar, scene, chart), 0.01);
  EXPECT_LT(std::filesystem::file_size(folder.path() / "composite.pdf"),
            std::filesystem::file_size(folder.path() / "every-bar.pdf"));
}

}  // namespace
}  // namespace linkwacht

namespace linkwacht {
namespace {

// Ten years of a monitor that ran about three quarters of the time: runs of
// hours to days between gaps of an hour to a day, 6,515 periods in all.
std::vector<MonitoringPeriod> ten_years() {
  std::vector<MonitoringPeriod> periods;
  std::uint32_t state = 11;
  const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
  DateTime at = make_datetime(2015, 1, 1);
  for (int i = 0; i < 6515; ++i) {
    const bool running = i % 2 == 0;
    const std::int64_t seconds = running ? 3600 + next() % (2 * 86400 + 3 * 3600) : 3600 + next() % 40000;
    const DateTime end = add_seconds(at, seconds);
    periods.push_back(period(running ? MonitoringStatus::running : MonitoringStatus::gap, at, end));
    at = end;
  }
  return periods;
}

double running_share(const std::vector<MonitoringPeriod>& periods) {
  double running = 0, all = 0;
  for (const MonitoringPeriod& p : periods) {
    all += double(p.duration_seconds());
    if (p.status == MonitoringStatus::running) running += double(p.duration_seconds());
  }
  return running / all;
}

// Mean colour (channels 0..2) of the bar band's inner pixels between x0 and
// x1 (points), rows two pixels clear of the band's rims.
std::array<double, 3> band_mean(const plot::RgbaImage& image, const Scene& scene, double x0, double x1) {
  const auto rows = scene.shapes<plot::BarRowShape>("timeline.bars");
  EXPECT_EQ(rows.size(), 1u);
  if (rows.empty()) return {};
  const double sx = image.width / scene.width_pt, sy = image.height / scene.height_pt;
  const int c0 = int(std::ceil(x0 * sx)), c1 = int(std::floor(x1 * sx));
  const int r0 = int(std::ceil(rows[0]->y0 * sy)) + 2, r1 = int(std::floor(rows[0]->y1 * sy)) - 2;
  std::array<double, 3> sum{};
  for (int y = r0; y < r1; ++y)
    for (int x = c0; x < c1; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += image.pixels[(std::size_t(y) * image.width + x) * 4 + c];
  for (double& v : sum) v /= double((c1 - c0) * (r1 - r0));
  return sum;
}

// The share of teal in a mean colour between the pure running colour and the
// mean unmonitored colour (its fill with the hatch), both drawn the same way.
double teal_share(const std::array<double, 3>& mean, const std::array<double, 3>& teal,
                  const std::array<double, 3>& gap) {
  double along = 0, length = 0;
  for (int c = 0; c < 3; ++c) along += (mean[c] - gap[c]) * (teal[c] - gap[c]), length += (teal[c] - gap[c]) * (teal[c] - gap[c]);
  return along / length;
}

TEST(TimelineFigure, TenYearsShowTheShareOfRunningTime) {
  // Thousands of periods narrower than a pixel: the row's colours must add
  // up to the running and unmonitored shares, in the window and in the
  // report. Drawn with every period's outline, each bar over the last, the
  // teal share measured 0.74, 0.68 and 0.54 of 0.80 here.
  const std::vector<MonitoringPeriod> periods = ten_years();
  const double expected = running_share(periods);
  const DateTime first = periods.front().start, last = periods.back().end;
  const testing::TempDir folder;
  const struct {
    const char* name;
    double width_in, height_in;
    bool print;
  } cases[] = {{"design size", 10.8, 2.7, false}, {"small panel", 5.88, 2.2, false}, {"report", 6.9, 1.8, true}};
  for (const auto& c : cases) {
    const auto render = [&](const std::vector<MonitoringPeriod>& shown, const std::string& name) {
      Figure figure = build_monitor_timeline_figure(shown);
      figure.set_size_inches(c.width_in, c.height_in);
      const Scene scene = figure.layout();
      const plot::RgbaImage image = c.print ? printed(scene, folder.path(), name)
                                            : plot::render_rgba(scene, int(std::lround(c.width_in * figure.dpi())),
                                                                int(std::lround(c.height_in * figure.dpi())));
      return std::pair{scene, image};
    };
    const auto [scene, image] = render(periods, "periods");
    const plot::Box chart = area_of(scene);
    const double pixel_pt = scene.width_pt / image.width;
    // Pure colours from one period over the whole range, away from its outline.
    const auto [teal_scene, teal_image] = render({period(MonitoringStatus::running, first, last)}, "teal");
    const auto [gap_scene, gap_image] = render({period(MonitoringStatus::gap, first, last)}, "gap");
    const std::array<double, 3> teal = band_mean(teal_image, teal_scene, chart.x0 + 4, chart.x1 - 4);
    const std::array<double, 3> gap = band_mean(gap_image, gap_scene, chart.x0 + 4, chart.x1 - 4);
    const double drawn = teal_share(band_mean(image, scene, chart.x0, chart.x1), teal, gap);
    // Within a pixel column's worth of the chart, and the colour's rounding.
    EXPECT_NEAR(drawn, expected, pixel_pt / chart.width() + 0.01) << c.name;
  }
}

}  // namespace
}  // namespace linkwacht
