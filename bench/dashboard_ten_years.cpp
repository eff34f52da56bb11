// The overview's filter step without the window, on the ten-year corpus
// (about 3,600 files, 299,000 outages): filter and summary, the dashboard
// figure built, rendered at the panel's size and again after a resize, and the
// runtime timeline; the outage table's part needs a window and is timed by
// bench_overview_filter. Each step is timed as the
// median of several runs, next to a yardstick of the same run: one pass that
// reads the duration of every parsed outage, the least any filter costs.
//   bench_dashboard_ten_years [CORPUS_FOLDER]
// A given folder is used when it holds the corpus, filled when it is empty or
// missing, and refused otherwise: a benchmark never writes into a log folder.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "charts/charts.h"
#include "core/analytics.h"
#include "core/parser.h"
#include "corpus.cpp.inc"
#include "timing.h"

namespace {

using namespace linkwacht;
namespace fs = std::filesystem;

void report(const char* what, bench::Stats stats, double target, double yardstick) {
  std::printf("%-52s median %8.2f ms  max %8.2f ms  %7.1f× yardstick", what, stats.median, stats.max,
              stats.median / yardstick);
  if (target > 0) std::printf("  (target %.0f ms)", target);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path corpus = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "linkwacht-bench-corpus";
  if (!bench::ensure_corpus(corpus)) return 2;
  const auto parsed = std::make_shared<const ParseResult>(parse_log_folder(corpus));
  const auto all_outages = std::shared_ptr<const std::vector<Outage>>(parsed, &parsed->outages);
  std::printf("corpus: %zu files, %zu sessions, %zu outages\n", parsed->files_read.size(), parsed->sessions.size(),
              parsed->outages.size());
  constexpr int RUNS = 9;

  volatile std::int64_t sink = 0;
  const bench::Stats yard = bench::measure(RUNS, [&](int) {
    std::int64_t total = 0;
    for (const Outage& o : parsed->outages) total += o.duration_seconds;
    sink = total;
  });
  std::printf("%-52s median %8.2f ms\n", "yardstick: one pass over every outage's duration", yard.median);
  const double y = std::max(yard.median, 1e-3);

  const DateTime now = current_time();
  std::shared_ptr<const OutageSelection> filtered;
  DashboardSummary summary;
  // As the overview does it: the selection of the parse result, then the summary.
  report("filter (select_outages) + calculate_summary", bench::measure(RUNS, [&](int) {
           filtered = std::make_shared<const OutageSelection>(all_outages, select_outages(parsed->outages));
           summary = calculate_summary(parsed->sessions, *filtered, std::nullopt, std::nullopt, now);
         }), 30, y);
  std::printf("  %zu outages kept, downtime %lld s\n", filtered->size(),
              static_cast<long long>(summary.total_downtime_seconds));

  std::unique_ptr<Figure> figure;
  report("build_dashboard_figure", bench::measure(RUNS, [&](int) {
           figure = std::make_unique<Figure>(build_dashboard_figure(*filtered, dashboard_input(summary)));
         }), 50, y);
  // Every run renders a fresh figure, as the window does after a filter.
  const auto fresh = [&](int) {
    figure = std::make_unique<Figure>(build_dashboard_figure(*filtered, dashboard_input(summary)));
  };
  report("render_rgba at 1080 x 620", bench::measure(RUNS, fresh, [&](int) { render_rgba(*figure, 1080, 620); }),
         100, y);
  figure->set_size_inches(1080 / figure->dpi(), 620 / figure->dpi());
  plot::Scene scene;
  report("  of which the scene's layout", bench::measure(RUNS, [&](int) { scene = figure->layout(); }), 0, y);
  report("  of which drawing the scene", bench::measure(RUNS, [&](int) { plot::render_rgba(scene, 1080, 620); }), 0, y);
  report("the same figure again at 900 x 520 (a resize)",
         bench::measure(RUNS, [&](int i) { fresh(i), render_rgba(*figure, 1080, 620); },
                        [&](int) { render_rgba(*figure, 900, 520); }),
         100, y);

  std::shared_ptr<const std::vector<MonitoringPeriod>> periods;
  report("monitoring_timeline", bench::measure(RUNS, [&](int) {
           periods = std::make_shared<const std::vector<MonitoringPeriod>>(
               monitoring_timeline(parsed->sessions, std::nullopt, std::nullopt, now));
         }), 0, y);
  std::printf("  %zu periods\n", periods->size());
  report("runtime figure built and rendered at 1080 x 270", bench::measure(RUNS, [&](int) {
           Figure timeline = build_monitor_timeline_figure(*periods);
           render_rgba(timeline, 1080, 270);
         }), 100, y);

  // Ten years of a monitor restarted several times a day: 50,000 periods.
  std::vector<MonitoringPeriod> many;
  DateTime at = make_datetime(2016, 1, 1);
  for (int i = 0; i < 50000; ++i) {
    const DateTime end = add_seconds(at, i % 2 ? 600 + (i * 7919) % 3000 : 3600 + (i * 104729) % 7200);
    many.push_back({i % 2 ? MonitoringStatus::gap : MonitoringStatus::running, at, end});
    at = end;
  }
  report("runtime figure of 50,000 periods, built and rendered", bench::measure(RUNS, [&](int) {
           Figure timeline = build_monitor_timeline_figure(many);
           render_rgba(timeline, 1080, 270);
         }), 100, y);
  return 0;
}
