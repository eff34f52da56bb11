// The monitor runtime figure, checked on its laid-out scene.
#include <gtest/gtest.h>

#include <regex>

#include "chart_fixtures.h"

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
      if (s.items[i].tag == "timeline.running") first_bar = std::min(first_bar, i);
    }
    EXPECT_LT(last_grid, first_bar) << c.name;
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

}  // namespace
}  // namespace linkwacht
