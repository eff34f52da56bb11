// Window timings: the sortable table with 100,000 outage-like rows (fill and
// sort, sort again, scroll, resize, drag a column), and the window start on the
// ten-year corpus up to the first complete drawing.
// Also the time until the window is drawn and answers (Ctrl+O's dialog) while
// the corpus still loads.
//   bench_window_and_table [CORPUS_FOLDER]   (needs a display, e.g. under xvfb-run)
// A given folder is used when it holds the corpus, filled when it is empty or
// missing, and refused otherwise: a benchmark never writes into a log folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "corpus.cpp.inc"
#include "gui/app.h"
#include "gui/table_widget.h"
#include "gui/tk/interp.h"
#include "timing.h"

namespace {

using namespace linkwacht;
using bench::Clock;
using bench::measure;
using bench::ms_since;
using bench::Stats;

// Pads to two digits for dates and times: 7 gives "07", 12 stays "12". It expects a value of zero
// or more.
std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Rows shaped like the outage table's: dates, durations, cause, router, file.
std::vector<TableRow> outage_rows(int count) {
  static const char* causes[] = {"Internet/Provider", "Lokales Netzwerk", "Nicht bestimmbar"};
  std::vector<TableRow> rows;
  rows.reserve(static_cast<std::size_t>(count));
  // The fixed seed makes each run build the same rows, so timings of different runs compare like
  // with like.
  std::uint64_t seed = 42;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the top 31 bits of the 64-bit state. They fit a non-negative int, so the
    // remainders taken below can't be negative, and the low bits of such a generator repeat after
    // short periods.
    return static_cast<int>(seed >> 33);
  };
  for (int i = 0; i < count; ++i) {
    // 27 rows share a day, 756 (27 * 28) a month and 9072 (756 * 12) a year. Days stop at 28, so
    // each date exists in its month. Row 99,999 falls on 08.01.2027.
    const int day = 1 + i / 27 % 28, month = 1 + i / 756 % 12, year = 2016 + i / 9072;
    const int hour = next() % 24, minute = next() % 60, second = next() % 60;
    const int duration = 10 + next() % 4000;
    const std::string date = two(day) + "." + two(month) + "." + std::to_string(year);
    const std::string start = date + " " + two(hour) + ":" + two(minute) + ":" + two(second);
    // The braces evaluate their entries from left to right, so the order of the next() calls, and
    // with it the data, is fixed. Address and latency draw separately: a row can have one without
    // the other. A duration of 3725 becomes "1:02:05".
    TableRow row = {{"start", start},
                    {"end", date + " " + two((hour + 1) % 24) + ":" + two(minute) + ":" + two(second)},
                    {"duration_seconds", std::int64_t{duration}},
                    {"duration", std::to_string(duration / 3600) + ":" + two(duration / 60 % 60) + ":" + two(duration % 60)},
                    {"cause", causes[next() % 3]},
                    {"router_ip", next() % 4 ? "192.168.178.1" : ""},
                    {"router_latency_ms", next() % 4 ? TableValue(std::int64_t{next() % 40}) : TableValue(std::string())},
                    {"source_file", "Linkwacht Log " + std::to_string(year) + "-" + two(month) + "-" + two(day) + ".txt"},
                    {"data_note", i % 50 == 0 ? "Startzeit fehlt im Originalprotokoll" : ""}};
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<ColumnDefinition> outage_columns() {
  // The keys must match those in outage_rows. The order counts too: the column-width timing
  // reaches the last column by its index, 8.
  return {{"start", "Beginn", "Beginn des Ausfalls", 150},
          {"end", "Ende", "Ende des Ausfalls", 150},
          {"duration_seconds", "Sekunden", "Dauer in Sekunden", 80, true},
          {"duration", "Dauer", "Dauer", 80, true},
          {"cause", "Ursache", "Ursache", 130},
          {"router_ip", "Router", "Router-Adresse", 110},
          {"router_latency_ms", "Latenz", "Router-Antwortzeit", 70, true},
          {"source_file", "Logdatei", "Logdatei", 200},
          {"data_note", "Hinweis", "Datenhinweis", 160}};
}

void table_benchmarks() {
  tk::Interp tk;
  tk.call({"wm", "geometry", ".", "1260x820+0+0"});
  SortableTable table(tk, ".", outage_columns(), [](std::optional<std::size_t>) {});
  tk.call({"pack", table.path(), "-fill", "both", "-expand", 1});
  // Gets the window laid out and drawn before the first timing, so that its setup isn't counted
  // there.
  tk.call({"update"});
  const std::vector<TableRow> rows = outage_rows(100000);
  // One copy for each of the five timed runs, made beforehand so that copying isn't measured. A
  // run moves its copy away, so more repeats need more copies.
  std::vector<std::vector<TableRow>> copies(5, rows);

  table.sort_by("cause");  // a text column: every row is case-folded and compared
  const Stats fill = measure(5, [](int) {}, [&](int i) {
    table.set_rows(std::move(copies[static_cast<std::size_t>(i)]));
    // Tk puts drawing off until it is idle; without this update, only the request to draw would be
    // timed.
    tk.call({"update"});
  });
  std::printf("set_rows + sort (text column) + draw, 100,000 rows, wrap on: median %.1f ms, max %.1f ms\n",
              fill.median, fill.max);

  // Even runs sort the number column, odd ones the text column, so the figures mix both. With six
  // runs the median is the fourth fastest.
  const Stats resort = measure(6, [](int) {}, [&](int i) {
    table.sort_by(i % 2 ? "start" : "router_latency_ms");
    tk.call({"update"});
  });
  std::printf("sort_by + draw (text / number column): median %.1f ms, max %.1f ms\n", resort.median, resort.max);

  // 7 and 20 share no factor, so the 20 runs visit each twentieth of the table once, in jumps: 0,
  // 0.35, 0.7, 0.05 and so on.
  const Stats scroll = measure(20, [](int) {}, [&](int i) {
    tk.call({table.body(), "yview", "moveto", (i * 7 % 20) / 20.0});
    tk.call({"update"});
  });
  std::printf("scroll to another place + draw: median %.2f ms, max %.2f ms\n", scroll.median, scroll.max);

  const Stats small_scroll = measure(20, [](int) {}, [&](int) {
    tk.call({table.body(), "yview", "scroll", 3, "units"});
    tk.call({"update"});
  });
  std::printf("scroll by 3 units + draw: median %.2f ms, max %.2f ms\n", small_scroll.median, small_scroll.max);

  // The first run goes to 1000x700, away from the starting size, so each run really changes it.
  // The last one restores 1260x820 for the timings below.
  const Stats resize = measure(10, [](int) {}, [&](int i) {
    tk.call({"wm", "geometry", ".", i % 2 ? "1260x820" : "1000x700"});
    tk.call({"update"});
  });
  std::printf("window resize + draw: median %.2f ms, max %.2f ms\n", resize.median, resize.max);

  const Stats redraw = measure(10, [](int) {}, [&](int) {
    table.redraw();
    tk.call({"update"});
  });
  std::printf("redraw (layout cached): median %.2f ms, max %.2f ms\n", redraw.median, redraw.max);

  const Stats drag = measure(10, [](int) {}, [&](int i) {
    // Switches between 120 and 200, starting from 160, so no run finds the width it already has.
    table.columns()[8].width = 160 + (i % 2 ? 40 : -40);
    table.redraw();
    tk.call({"update"});
  });
  std::printf("column width change (re-wrap one column of 100,000 rows) + draw: median %.1f ms, max %.1f ms\n",
              drag.median, drag.max);

  const Stats toggle = measure(4, [](int) {}, [&](int) {
    table.toggle_wrap();
    tk.call({"update"});
  });
  std::printf("toggle_wrap + draw: median %.1f ms, max %.1f ms\n", toggle.median, toggle.max);
}

void window_start(const std::filesystem::path& corpus) {
  // Taken before the interpreter exists, so its creation counts towards the window start.
  const auto start = Clock::now();
  tk::Interp tk;
  LinkwachtApp app(tk, corpus, true);
  tk.call({"update"});
  const double shown = ms_since(start);
  // The folder dialog opens while the load still runs: the window answers.
  bool dialog_open = false;
  double dialog_ms = 0;
  tk::Timer answer;
  std::function<void()> poll = [&] {
    // The order matters: asking whether a window that doesn't exist is viewable is an error in Tk.
    if (tk.call({"winfo", "exists", ".__tk_choosedir"}) == "1" && tk.call({"winfo", "viewable", ".__tk_choosedir"}) == "1") {
      if (!dialog_open) dialog_ms = ms_since(start) - shown;
      dialog_open = true;
      tk.call({".__tk_choosedir.contents.f2.cancel", "invoke"});
      return;
    }
    // Not visible yet, so look again in 5 ms.
    answer.start(5, poll);
  };
  // Read before the dialog opens, since the load may finish while it is up.
  const bool still_loading = app.loading();
  const auto dialog_start = Clock::now();
  // Must be armed before the key event: a modal dialog holds up its caller until it closes, and it
  // is poll, run from the event loop meanwhile, that presses Cancel.
  answer.start(5, poll);
  tk.call({"event", "generate", app.notebook(), "<Control-o>"});
  dialog_ms = std::chrono::duration<double, std::milli>(Clock::now() - dialog_start).count();
  while (app.loading()) tk.wait_for_event();
  tk.call({"update"});
  // Includes the time spent on the dialog.
  const double total = ms_since(start);
  std::printf("window start on the corpus (%zu files, %zu outages): drawn after %.0f ms; folder dialog opened and "
              "closed in %.0f ms %s; data shown after %.0f ms\n",
              app.evaluation().parsed.files_read.size(), app.evaluation().parsed.outages.size(), shown, dialog_ms,
              still_loading ? "while loading" : "(load had already finished)", total);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_window_and_table braucht eine Anzeige (z. B. xvfb-run -a build/bench/bench_window_and_table)\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path corpus = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "linkwacht-bench-corpus";
  if (!linkwacht::bench::ensure_corpus(corpus)) return 2;
  table_benchmarks();
  // Each call builds its own interpreter and app. The second may find the log files already in the
  // system's file cache.
  window_start(corpus);
  window_start(corpus);
  return 0;
}
