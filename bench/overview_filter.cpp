// The overview on the ten-year corpus (about 3,600 files, 290,000 outages):
// window start until the complete overview is drawn, "Filter anwenden" until
// key figures, texts, table and figure are drawn, a size change of the
// figure panel until it is drawn again, and the outages tab's part of a
// filter (its table filled with the filter's rows) on its own.
//   bench_overview_filter [CORPUS_FOLDER]   (needs a display, e.g. under xvfb-run)
// A given folder is used when it holds the corpus, filled when it is empty or
// missing, and refused otherwise: a benchmark never writes into a log folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "corpus.cpp.inc"
#include "gui/app.h"
#include "gui/tabs/outages.h"
#include "gui/tabs/overview.h"
#include "gui/tk/interp.h"
#include "timing.h"

namespace {

using namespace linkwacht;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Until the figure has been rendered `count` times and nothing is pending,
// with every idle task (geometry, drawing) done.
void wait_drawn(tk::Interp& tk, OverviewTab& overview, int count) {
  for (;;) {
    tk.call({"update", "idletasks"});
    if (overview.chart_canvas().render_count() >= count && !overview.chart_canvas().draw_pending()) return;
    tk.wait_for_event();
  }
}

void report(const char* what, std::vector<double> times, double target) {
  std::sort(times.begin(), times.end());
  std::printf("%-58s median %8.1f ms  max %8.1f ms  (target %.0f ms)\n", what, times[times.size() / 2], times.back(),
              target);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path corpus = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "linkwacht-bench-corpus";
  if (!bench::ensure_corpus(corpus)) return 2;

  tk::Interp tk;
  tk.call({"wm", "geometry", ".", "1260x820+0+0"});
  const auto start = Clock::now();
  LinkwachtApp app(tk, corpus, true);
  while (app.loading()) tk.wait_for_event();
  OverviewTab& overview = app.overview();
  wait_drawn(tk, overview, 1);
  const double start_ms = ms_since(start);
  std::printf("corpus: %zu files, %zu outages\n", app.evaluation().parsed.files_read.size(),
              app.evaluation().parsed.outages.size());
  report("window start to complete overview drawn", {start_ms}, 1000);

  // Alternating filters, all of them leaving many outages.
  std::vector<double> apply;
  const char* causes[] = {"Alle Ursachen", "Internet/Provider", "Lokales Netzwerk"};
  for (int i = 0; i < 9; ++i) {
    overview.cause_var().set(causes[i % 3]);
    const int before = overview.chart_canvas().render_count();
    const auto t = Clock::now();
    tk.call({overview.apply_button(), "invoke"});
    wait_drawn(tk, overview, before + 1);
    apply.push_back(ms_since(t));
  }
  report("\"Filter anwenden\" to cards, texts, table and figure", apply, 200);

  std::vector<double> resize;
  for (int i = 0; i < 10; ++i) {
    // Past the 50 ms throttle since the last drawing (the last filter's, for
    // the first change), so that each change is drawn at once.
    const auto pause = Clock::now();
    while (ms_since(pause) < 60) tk.process_pending();
    const int before = overview.chart_canvas().render_count();
    const std::string size = i % 2 ? "1260x820" : "1100x760";
    const auto t = Clock::now();
    tk.call({"wm", "geometry", ".", size});
    wait_drawn(tk, overview, before + 1);
    resize.push_back(ms_since(t));
  }
  report("size change of the window to figure redrawn", resize, 80);

  // What the outages tab does with a filter's rows, on its own: the model,
  // the display order, every row's height and the rows in view drawn; once
  // unsorted and once sorted by "Start" (a heading clicked before the filter).
  // Next to a yardstick of the same run: one pass over the rows' durations.
  overview.cause_var().set("Alle Ursachen");
  {
    const int before = overview.chart_canvas().render_count();
    tk.call({overview.apply_button(), "invoke"});
    wait_drawn(tk, overview, before + 1);
  }
  const auto rows = std::make_shared<const OutageSelection>(overview.filtered_outages());
  OutagesTab& outages = app.outages();
  tk.call({app.notebook(), "select", outages.page()});
  tk.call({"update"});
  volatile std::int64_t sink = 0;
  const bench::Stats yard = bench::measure(9, [&](int) {
    std::int64_t total = 0;
    for (const Outage& o : *rows) total += o.duration_seconds;
    sink = total;
  });
  const double y = std::max(yard.median, 1e-3);
  std::printf("%-58s median %8.2f ms  (%zu rows)\n", "yardstick: one pass over the filtered outages' durations",
              yard.median, rows->size());
  const auto show_rows = [&](int) {
    outages.show_outages(rows);
    tk.call({"update", "idletasks"});
  };
  for (const bool sorted : {false, true}) {
    if (sorted) outages.table()->sort_by("Start");
    const bench::Stats shown = bench::measure(9, show_rows);
    std::printf("%-58s median %8.1f ms  max %8.1f ms  %6.1f× yardstick\n",
                sorted ? "outages tab: filter's rows shown, sorted by \"Start\""
                       : "outages tab: filter's rows shown (model, order, heights)",
                shown.median, shown.max, shown.median / y);
  }
  app._close();
  return 0;
}
