// The monitor runtime timeline: logged sessions and the log gaps between
// them as one row of bars on a date axis.
#include <algorithm>
#include <memory>

#include "charts/charts.h"
#include "charts/plot/date_ticks.h"
#include "charts/plot/text_layout.h"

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
constexpr double MIN_OUTLINED_WIDTH = 3.0;  // points

// Label format of the time axis by the span of the shown range.
std::string tick_format(std::int64_t span_microseconds) {
  constexpr std::int64_t DAY = 86400'000'000LL;
  if (span_microseconds > 120 * DAY) return "%m.%Y";
  if (span_microseconds > 14 * DAY) return "%d.%m.";
  return "%d.%m. %H:%M";
}

// The literal places of header, legend and chart area hold at the design
// size; the texts keep their point size while a small panel shrinks the page,
// so there they would pile up. Each keeps its literal place where that leaves
// it clear of its neighbours, and otherwise moves just far enough down (the
// title never moves): subtitle below the title, legend below the subtitle,
// chart area below the legend and above its tick labels.
void arrange_for_size(Figure& figure) {
  const double height = figure.height_in() * 72;
  if (figure.texts().size() < 2 || figure.axes().empty() || height <= 0) return;
  TextArtist& title = figure.texts()[0];
  TextArtist& subtitle = figure.texts()[1];
  plot::Axes& axis = *figure.axes()[0];
  constexpr double GAP = 1.5;  // points between neighbours
  const auto title_metrics = plot::measure_text(title.text, title.style.font);
  const auto subtitle_metrics = plot::measure_text(subtitle.text, subtitle.style.font);

  const double title_bottom = (1 - title.y) * height + title_metrics.height;
  // Touching is enough here: at the design size the literal boxes overlap by
  // less than a point of line spacing, so the subtitle moves by just that.
  const double baseline = std::max(0.16 * height, title_bottom + 0.01 + subtitle_metrics.baseline);
  subtitle.y = 1 - baseline / height;
  const double header_bottom = baseline - subtitle_metrics.baseline + subtitle_metrics.height;

  const double tick_block = 3.5 + 3.5 + plot::measure_text("0", axis.x.tick_font).height + GAP;
  double legend_block = 0, legend_pad = 0, legend_row = 0;
  if (axis.legend) {
    legend_pad = 0.4 * axis.legend->font_size;
    legend_row = plot::measure_text("0", {axis.legend->font_size, false}).height;
    legend_block = legend_pad + legend_row + GAP;
  }
  constexpr double MIN_AREA = 16;  // points of chart height, so the bars stay visible
  const double top = std::max(0.32 * height, header_bottom + GAP + legend_block);
  double bottom = 0.73 * height;
  if (axis.frame_visible) bottom = std::min(bottom, height - tick_block);
  bottom = std::max(bottom, std::min(top + MIN_AREA, axis.frame_visible ? height - tick_block : height));
  axis.bottom = 1 - bottom / height;
  axis.height = std::max(bottom - top, 1.0) / height;

  if (axis.legend) {
    const double area = bottom - top;
    const double literal = top - 0.18 * area;
    const double lowest = top - legend_pad - legend_row - GAP;
    const double highest = header_bottom + GAP - legend_pad;
    const double anchor = std::clamp(literal, std::min(highest, lowest), lowest);
    axis.legend->y = (bottom - anchor) / std::max(area, 1.0);
  }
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
    figure.on_resize = arrange_for_size;
    arrange_for_size(figure);
    return figure;
  }

  // One row artist for all periods: drawing a row costs by its pixels,
  // while the scene still answers for every period.
  auto spans = std::make_shared<plot::BarSpans>();
  spans->x0.reserve(periods.size());
  spans->x1.reserve(periods.size());
  spans->style.reserve(periods.size());
  for (const MonitoringPeriod& period : periods) {
    const double start = plot::to_axis_days(period.start);
    // A period of no length still shows, as a sliver of one second.
    const double length = std::max(period.duration_seconds() / 86400.0, ONE_SECOND_DAYS);
    spans->x0.push_back(start);
    spans->x1.push_back(start + length);
    spans->style.push_back(period.status == MonitoringStatus::running ? 0 : 1);
  }
  // Outlines only where a period is a few outlines wide: narrower periods
  // are drawn as their fill and hatch alone, so a pixel column takes the
  // colours of the running and unmonitored time it holds by their shares.
  axis.bar_series.push_back({std::move(spans), 0.5 - 0.22, 0.5 + 0.22,
                             {{TEAL, INK, 0.55, std::nullopt, "timeline.running", MIN_OUTLINED_WIDTH},
                              {MONITOR_GAP, ORANGE, 0.75, ORANGE, "timeline.gap", MIN_OUTLINED_WIDTH}},
                             "timeline.bars", true});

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
  figure.on_resize = arrange_for_size;
  arrange_for_size(figure);
  return figure;
}

}  // namespace linkwacht
