// The monitor runtime timeline: logged sessions and the log gaps between
// them as one row of bars on a date axis.
#include <algorithm>

#include "charts.h"
#include "plot/date_ticks.h"

namespace linkwacht {

using namespace charts;
using plot::Axis;
using plot::Coords;
using plot::HAlign;
using plot::TextArtist;
using plot::make_text;
using plot::TextStyle;
using plot::VAlign;

namespace {

constexpr double ONE_SECOND_DAYS = 1.0 / 86400.0;

// Label format of the time axis by the span of the shown range.
std::string tick_format(std::int64_t span_microseconds) {
  constexpr std::int64_t DAY = 86400'000'000LL;
  if (span_microseconds > 120 * DAY) return "%m.%Y";
  if (span_microseconds > 14 * DAY) return "%d.%m.";
  return "%d.%m. %H:%M";
}

}  // namespace

Figure build_monitor_timeline_figure(const std::vector<MonitoringPeriod>& periods) {
  Figure figure(10.8, 2.7, 100, PAPER);
  figure.add_text(make_text("Laufzeiten des LinkwachtMonitor", 0.07, 0.97, Coords::figure,
                             TextStyle{{15, true}, INK, HAlign::left, VAlign::top, 0}, "header.title"));
  figure.add_text(make_text("Protokollierte Sitzungen und daraus abgeleitete Loglücken im "
                             "ausgewählten Zeitraum",
                             0.07, 0.84, Coords::figure,
                             TextStyle{{9, false}, SUBTLE, HAlign::left, VAlign::baseline, 0},
                             "header.subtitle"));
  plot::Axes& axis = figure.add_axes(0.07, 0.27, 0.98 - 0.07, 0.68 - 0.27);
  axis.name = "timeline";
  if (periods.empty()) {
    axis.frame_visible = false;
    axis.texts.push_back(make_text("Kein auswertbarer Zeitraum", 0.5, 0.5, Coords::axes,
                                    TextStyle{{12, false}, SUBTLE, HAlign::center, VAlign::center, 0},
                                    "timeline.empty"));
    return figure;
  }

  for (const MonitoringPeriod& period : periods) {
    const double start = plot::to_axis_days(period.start);
    // A period of no length still shows, as a sliver of one second.
    const double length = std::max(period.duration_seconds() / 86400.0, ONE_SECOND_DAYS);
    const bool running = period.status == MonitoringStatus::running;
    axis.bars.push_back({start, start + length, 0.5 - 0.22, 0.5 + 0.22,
                         running ? TEAL : MONITOR_GAP, running ? INK : ORANGE,
                         running ? 0.55 : 0.75,
                         running ? std::nullopt : std::optional<plot::Color>(ORANGE),
                         running ? "timeline.running" : "timeline.gap"});
  }

  const DateTime first = periods.front().start, last = periods.back().end;
  const std::int64_t span = std::max<std::int64_t>((last - first).count(), 0);
  double lo = plot::to_axis_days(first), hi = plot::to_axis_days(last);
  if (hi <= lo) {
    // No range to show: half an hour either side, so the sliver has a scale.
    lo -= 1.0 / 48, hi = lo + 1.0 / 24;
  }
  axis.set_xlim(lo, hi);
  axis.set_ylim(0, 1);
  axis.background = PAPER;
  axis.y.ticks = Axis::Ticks::none;
  axis.x.ticks = Axis::Ticks::dates;
  axis.x.min_date_ticks = 5;
  axis.x.max_date_ticks = 10;
  axis.x.date_format = tick_format(span);
  axis.x.labels_inside_figure = true;
  axis.x.thin_to_fit = true;  // a narrow window: every second tick rather than piled labels
  axis.x.tick_color = AXIS_TEXT;
  axis.x.tick_label_color = AXIS_TEXT;
  axis.x.tick_font = {8, false};
  axis.x.grid = true;
  axis.x.grid_color = GRID.with_alpha(0.8);
  axis.x.grid_width = 0.7;
  axis.spine_top.visible = axis.spine_right.visible = axis.spine_left.visible = false;
  axis.spine_bottom.color = GRID;

  plot::Legend legend;
  legend.x = 0, legend.y = 1.18;
  legend.columns = 2;
  legend.font_size = 8;
  legend.text_color = INK;
  legend.entries.push_back({"Monitor lief", TEAL, INK, 0.55, std::nullopt});
  legend.entries.push_back({"Monitor lief nicht / Loglücke", MONITOR_GAP, ORANGE, 0.75, ORANGE});
  axis.legend = std::move(legend);
  return figure;
}

}  // namespace linkwacht
