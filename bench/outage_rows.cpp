// The outage rows on the ten-year corpus (about 290,000 outages):
//  - bytes per outage that the outage table holds for its rows (typed rows,
//    display order, layout caches), counted by the allocator, next to the
//    former per-row maps;
//  - the outages tab: filled, sorted and drawn; sorted by another column;
//    scrolled; resized; CSV export from the dialog's answer to the result box;
//  - the runtime tab filled and its figure drawn.
//   bench_outage_rows [CORPUS_FOLDER]   (needs a display, e.g. under xvfb-run)
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "core/analytics.h"
#include "core/parser.h"
#include "corpus.cpp.inc"
#include "gui/app.h"
#include "gui/row_models.h"
#include "gui/tabs/outages.h"
#include "gui/tabs/runtime.h"
#include "gui/tk/interp.h"
#include "timing.h"

// The replaced operators pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Live heap bytes (what malloc really hands out), counted by the global allocator.
namespace {
std::atomic<long long> live_bytes{0};
}

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  live_bytes += static_cast<long long>(malloc_usable_size(p));
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  live_bytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace linkwacht;
using bench::Clock;
using bench::measure;
using bench::ms_since;
using bench::Stats;

void run(const std::filesystem::path& corpus) {
  const auto outages = std::make_shared<const std::vector<Outage>>(parse_log_folder(corpus).outages);
  const double n = static_cast<double>(outages->size());
  std::printf("outages in the corpus: %zu\n", outages->size());

  tk::Interp tk;
  LinkwachtApp app(tk, corpus, true);
  while (app.loading()) tk.wait_for_event();
  tk.call({"update"});
  OutagesTab& tab = app.outages();
  SortableTable& table = *tab.table();
  tk.call({app.notebook(), "select", app.notebook() + ".outages"});
  tk.call({"update"});

  // Bytes: the table's rows for all outages, with the layout of a drawing.
  tab.show_outages(std::make_shared<const std::vector<Outage>>());
  tk.call({"update"});
  const long long before = live_bytes;
  tab.show_outages(outages);
  tk.call({"update"});
  const long long held = live_bytes - before;
  std::printf("outage table rows: %.1f bytes per outage (allocator), %.1f by the table's own count\n", held / n,
              table.row_bytes() / n);
  {
    const long long maps_before = live_bytes;
    const std::vector<ExportRow> maps = rows_for_outages(*outages);
    std::printf("for comparison, the outage maps (ExportRow): %.1f bytes per outage\n",
                (live_bytes - maps_before) / n);
  }

  // Fill, sort and draw: a fresh list each time, sorted by its start times.
  tab.show_outages(std::make_shared<const std::vector<Outage>>());
  table.sort_by("Start");
  const Stats fill = measure(5, [&](int) {
    tab.show_outages(std::make_shared<const std::vector<Outage>>(*outages));
    tk.call({"update"});
  });
  // The copy of the list above is the filter's work, not the table's: measure it alone.
  const Stats copy = measure(5, [&](int) { std::vector<Outage> c(*outages); });
  std::printf("outage table filled, sorted (Start) and drawn: median %.1f ms, max %.1f ms "
              "(of which %.1f ms copying the list)\n", fill.median, fill.max, copy.median);

  const char* keys[] = {"Dauer_Sekunden", "Ursache", "Router_Latenz_ms", "Ende", "Quelldatei", "Dauer"};
  const Stats resort = measure(6, [&](int i) {
    table.sort_by(keys[i]);
    tk.call({"update"});
  });
  std::printf("sort by another column + draw: median %.1f ms, max %.1f ms\n", resort.median, resort.max);

  // The columns people sort to find the order of events or the longest
  // outage, each in both directions, against the seconds column (a plain
  // number) of the same run as the yardstick.
  auto both_ways = [&](const char* key) {
    return measure(4, [&](int) {
      table.sort_by(key);
      tk.call({"update"});
    });
  };
  const Stats by_seconds = both_ways("Dauer_Sekunden");
  for (const char* key : {"Start", "Ende", "Dauer"}) {
    const Stats by_key = both_ways(key);
    std::printf("sort by %s + draw, both directions: median %.1f ms, max %.1f ms (%.2f x Sekunden's %.1f ms)\n", key,
                by_key.median, by_key.max, by_key.median / by_seconds.median, by_seconds.median);
  }

  const Stats scroll = measure(20, [&](int i) {
    tk.call({table.body(), "yview", "moveto", (i * 7 % 20) / 20.0});
    tk.call({"update"});
  });
  std::printf("scroll to another place + draw: median %.2f ms, max %.2f ms\n", scroll.median, scroll.max);
  const Stats resize = measure(10, [&](int i) {
    tk.call({"wm", "geometry", ".", i % 2 ? "1260x820" : "1000x700"});
    tk.call({"update"});
  });
  std::printf("window resize + draw: median %.2f ms, max %.2f ms\n", resize.median, resize.max);

  // Export to CSV: from the dialog's answer to the success box on screen.
  const auto target = std::filesystem::temp_directory_path() / "linkwacht-bench-export.csv";
  const Stats exported = measure(3, [&](int) {
    const auto start = Clock::now();
    double shown = 0;
    tk::Timer watch;
    std::function<void()> poll = [&] {
      if (tk.call({"winfo", "exists", ".__tk__messagebox"}) == "1" &&
          tk.call({"winfo", "ismapped", ".__tk__messagebox"}) == "1") {
        shown = ms_since(start);
        tk.call({".__tk__messagebox.ok", "invoke"});
        return;
      }
      watch.start(1, poll);
    };
    watch.start(1, poll);
    tab._export_to(target.string());
    while (shown == 0) tk.wait_for_event();
    // The time until the box was on screen, not until it was answered.
    (void)shown;
  });
  std::filesystem::remove(target);
  std::printf("CSV export of all outages, answer to success box: median %.0f ms, max %.0f ms\n", exported.median,
              exported.max);

  // Runtime tab: cards, table and figure for all data.
  const auto& parsed = app.evaluation().parsed;
  tk.call({app.notebook(), "select", app.notebook() + ".runtime"});
  tk.call({"update"});
  RuntimeTab& runtime = app.runtime();
  const DashboardSummary summary = calculate_summary(parsed.sessions, *outages);
  const auto periods = std::make_shared<const std::vector<MonitoringPeriod>>(monitoring_timeline(parsed.sessions));
  const Stats runtime_fill = measure(5, [&](int) {
    runtime._update_runtime_tab(summary, periods);
    runtime.runtime_canvas().draw_now();
    tk.call({"update"});
  });
  std::printf("runtime tab filled (%zu periods) and its figure drawn: median %.1f ms, max %.1f ms\n",
              periods->size(), runtime_fill.median, runtime_fill.max);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_outage_rows braucht eine Anzeige (z. B. xvfb-run -a build/bench/bench_outage_rows)\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path corpus = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "linkwacht-bench-corpus";
  if (!linkwacht::bench::ensure_corpus(corpus)) return 2;
  run(corpus);
  return 0;
}
