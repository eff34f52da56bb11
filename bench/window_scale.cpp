// The window at scale: one long log with 3 million outages (about 183 MB)
// beside the ten-year corpus, each in a window process of its own:
//   - the overview filled: from the process's start until the first load is
//     shown with its figure drawn;
//   - "Filter anwenden" (the whole filter, and one cause), with its figure drawn;
//   - a tab switch (each tab once, twice round), drawn;
//   - a sort by "Start" and by "Dauer" on the shown outage table, drawn;
//   - a sort by "Ursache" and by "Quelldatei" (texts), drawn;
//   - a reload of the same folder ("Neu laden") until its figure is drawn;
//   - the peak resident memory (VmHWM) of the window process, and on stderr
//     each phase's own peak (VmHWM is reset before each) and the heap in use.
// The command line's `--export-summary` on the same folder is the yardstick
// of each round, measured in the same run: the machine is shared.
//
//   taskset -c 0,1 xvfb-run -a -s "-screen 0 1600x1000x24"
//       build/bench/bench_window_scale [WORK_FOLDER] [TEN_YEAR_FOLDER] [ROUNDS]
//
// WORK_FOLDER (default: temp folder/linkwacht-bench-scale) receives the long
// log on first use and is reused afterwards; TEN_YEAR_FOLDER defaults to
// /work/corpus10 where it exists, else a generated corpus in WORK_FOLDER.
#include <sched.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "corpus.cpp.inc"
#include "gui/app.h"
#include "gui/table_widget.h"
#include "gui/tabs/outages.h"
#include "gui/tabs/overview.h"
#include "gui/tk/interp.h"
#include "timing.h"

namespace {

namespace fs = std::filesystem;
using namespace linkwacht;
using bench::Clock;
using bench::ms_since;

long status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

// Sets VmHWM back to the resident memory now, so the next reading is the
// peak of what follows (Linux 4.0 on; without it the peaks only add up).
void reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

double heap_in_use_mb() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
  return -1;
#endif
}

double median_of(std::vector<double> values) { return bench::median(std::move(values)); }

// One window on `folder`: prints one line "key=value ..." with the figures.
int window_run(const fs::path& folder, Clock::time_point start) {
  tk::Interp tk;
  LinkwachtApp app(tk, folder, true);
  OverviewTab& overview = app.overview();
  // The figure of millions of outages may come from a worker after the rest.
  const auto wait_for_figure = [&] {
    while (overview.chart_canvas().draw_pending()) tk.wait_for_event();
    tk.call({"update"});
  };
  while (app.loading()) tk.wait_for_event();
  tk.call({"update"});
  const double filled = ms_since(start);
  const long rss_before_figure = status_kb("VmHWM");
  wait_for_figure();
  const double filled_figure = ms_since(start);
  const long rss_loaded = status_kb("VmHWM");
  const std::string shown_count = overview.view().figures.outages;

  auto timed = [&](const std::function<void()>& action) {
    const auto begin = Clock::now();
    action();
    tk.call({"update"});
    return ms_since(begin);
  };
  std::vector<double> filter_all, filter_cause, filter_figure;
  const auto apply = [&](std::vector<double>& times) {
    const auto begin = Clock::now();
    times.push_back(timed([&] { tk.call({overview.apply_button(), "invoke"}); }));
    wait_for_figure();
    filter_figure.push_back(ms_since(begin));
  };
  // Where the peak grows, on stderr: each phase's own peak (VmHWM set back
  // after it), the resident memory and the heap in use after it.
  long overall_peak = 0;
  const auto checkpoint = [&](const char* phase) {
    const long peak = status_kb("VmHWM");
    overall_peak = std::max(overall_peak, peak);
    std::fprintf(stderr, "memory in %s: peak %.1f MB, after it %.1f MB resident, %.1f MB heap\n", phase,
                 peak / 1024.0, status_kb("VmRSS") / 1024.0, heap_in_use_mb());
    reset_peak();
  };
  std::fprintf(stderr, "memory before the first figure: peak %.1f MB\n", rss_before_figure / 1024.0);
  checkpoint("the load");
  for (int i = 0; i < 5; ++i) apply(filter_all);
  checkpoint("the filters");
  for (int i = 0; i < 2; ++i) {
    overview.cause_var().set("Internet/Provider");
    apply(filter_cause);
    overview.cause_var().set("Alle Ursachen");
    apply(filter_all);
  }
  checkpoint("the filters by cause");

  const std::vector<std::string> pages = {".notebook.runtime", ".notebook.outages", ".notebook.quality",
                                          ".notebook.settings", ".notebook.help", ".notebook.overview"};
  std::vector<double> tabs;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& page : pages) tabs.push_back(timed([&] { tk.call({app.notebook(), "select", page}); }));
  }
  checkpoint("the tab switches");
  // The first visit of the outage tab after a filter: its table is laid out then.
  tk.call({overview.apply_button(), "invoke"});
  wait_for_figure();
  const double outages_first = timed([&] { tk.call({app.notebook(), "select", ".notebook.outages"}); });

  checkpoint("the first visit of the outage tab");
  SortableTable& table = *app.outages().table();
  std::vector<double> sort_start, sort_duration;
  for (int i = 0; i < 3; ++i) {
    sort_duration.push_back(timed([&] { table.sort_by("Dauer"); }));
    sort_duration.push_back(timed([&] { table.sort_by("Dauer"); }));
    sort_start.push_back(timed([&] { table.sort_by("Start"); }));
    sort_start.push_back(timed([&] { table.sort_by("Start"); }));
  }
  checkpoint("the sorts");
  // "Filter anwenden" while the table is in view and sorted.
  std::vector<double> filter_on_table;
  for (int i = 0; i < 3; ++i) {
    filter_on_table.push_back(timed([&] { overview._apply_filters(); }));
    wait_for_figure();
  }
  checkpoint("the filters on the table");
  // Texts that repeat a lot: a cause, a file's name.
  std::vector<double> sort_text;
  for (int i = 0; i < 2; ++i) {
    for (const char* key : {"Ursache", "Quelldatei"}) {
      sort_text.push_back(timed([&] { table.sort_by(key); }));
      sort_text.push_back(timed([&] { table.sort_by(key); }));
    }
  }
  checkpoint("the sorts by text");
  const long rss_peak = overall_peak;
  // "Neu laden" of the same folder, with the table in view.
  std::vector<double> reload;
  for (int i = 0; i < 2; ++i) {
    const auto begin = Clock::now();
    app._load_data();
    while (app.loading()) tk.wait_for_event();
    tk.call({"update"});
    wait_for_figure();
    reload.push_back(ms_since(begin));
  }
  const long rss_reload = status_kb("VmHWM");
  checkpoint("the reloads");
  std::printf("outages=%zu shown=%s filled=%.1f filled_figure=%.1f filter=%.1f filter_max=%.1f filter_figure=%.1f "
              "filter_cause=%.1f "
              "filter_table=%.1f tab=%.1f tab_max=%.1f outages_tab_first=%.1f sort_start=%.1f "
              "sort_start_max=%.1f sort_duration=%.1f sort_duration_max=%.1f sort_text=%.1f sort_text_max=%.1f "
              "reload=%.1f rss_loaded=%.1f rss_peak=%.1f rss_reload=%.1f\n",
              app.evaluation().parsed.outages.size(), shown_count.c_str(), filled, filled_figure,
              median_of(filter_all), *std::max_element(filter_all.begin(), filter_all.end()),
              median_of(filter_figure), median_of(filter_cause),
              median_of(filter_on_table), median_of(tabs), *std::max_element(tabs.begin(), tabs.end()), outages_first,
              median_of(sort_start), *std::max_element(sort_start.begin(), sort_start.end()),
              median_of(sort_duration), *std::max_element(sort_duration.begin(), sort_duration.end()),
              median_of(sort_text), *std::max_element(sort_text.begin(), sort_text.end()), median_of(reload),
              rss_loaded / 1024.0, rss_peak / 1024.0, rss_reload / 1024.0);
  std::fflush(stdout);
  return 0;
}

// Runs this program on one folder in a child process and reads its line.
std::map<std::string, double> child(const std::string& self, const fs::path& folder) {
  const fs::path out = fs::temp_directory_path() / ("linkwacht-bench-scale-" + std::to_string(::getpid()) + ".txt");
  const std::string command = "'" + self + "' --window '" + folder.string() + "' > '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "window run on %s failed\n", folder.c_str());
    std::exit(1);
  }
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  fs::remove(out);
  std::map<std::string, double> figures;
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    const auto eq = word.find('=');
    if (eq == std::string::npos) continue;
    try {
      figures[word.substr(0, eq)] = std::stod(word.substr(eq + 1));
    } catch (const std::exception&) {
    }
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_window_scale braucht eine Anzeige (z. B. xvfb-run -a build/bench/bench_window_scale)\n");
    return 2;
  }
  if (argc == 3 && std::string(argv[1]) == "--window") return window_run(argv[2], start);

  const fs::path work = argc > 1 && *argv[1] ? fs::path(argv[1]) : fs::temp_directory_path() / "linkwacht-bench-scale";
  const fs::path large = work / "single";
  if (!fs::exists(large / "Linkwacht Log 000000.txt")) {
    std::error_code error;
    if (fs::exists(large, error) && !fs::is_empty(large, error)) {
      std::fprintf(stderr, "%s enthält Dateien, aber keinen Benchmark-Korpus.\n", large.c_str());
      return 2;
    }
    const auto stats = bench::write_single_log(large / "Linkwacht Log 000000.txt");
    std::printf("long log: %lld outage lines, %.1f MB\n", static_cast<long long>(stats.outage_lines),
                stats.bytes / 1e6);
  }
  fs::path ten = argc > 2 && *argv[2] ? fs::path(argv[2]) : fs::path("/work/corpus10");
  if (argc <= 2 && !fs::exists(ten)) {
    ten = work / "ten-years";
    if (!bench::ensure_corpus(ten)) return 2;
  }
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
  std::printf("window at scale: %d rounds on %d cores, load average before %.1f\n", rounds, cores, [] {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
  }());

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const fs::path summary = fs::temp_directory_path() / ("linkwacht-bench-scale-summary-" + std::to_string(::getpid()) + ".json");
  struct Set {
    const char* name;
    fs::path folder;
    std::map<std::string, std::vector<double>> figures;
  };
  std::vector<Set> sets = {{"long log (3 M)", large, {}}, {"ten years", ten, {}}};
  for (int round = 0; round < rounds; ++round) {
    for (Set& set : sets) {
      const bench::ChildRun cli =
          bench::run_child({LINKWACHT_EXE, "--source", set.folder.string(), "--export-summary", summary.string()});
      set.figures["cli"].push_back(cli.seconds * 1000);
      set.figures["cli_rss"].push_back(cli.peak_kb / 1024.0);
      for (const auto& [key, value] : child(self, set.folder)) set.figures[key].push_back(value);
    }
  }
  std::error_code ignored;
  fs::remove(summary, ignored);

  const struct {
    const char* key;
    const char* label;
    const char* target;
  } rows[] = {
      {"outages", "outages", ""},
      {"cli", "command line --export-summary, ms", "(yardstick)"},
      {"filled", "overview filled after start (cards, table), ms", "<= 1000"},
      {"filled_figure", "  and its figure drawn, ms", ""},
      {"filter", "\"Filter anwenden\" (all), ms", "<= 200"},
      {"filter_max", "  slowest of 9, ms", ""},
      {"filter_figure", "  until its figure is drawn, ms", ""},
      {"filter_cause", "\"Filter anwenden\" (one cause), ms", "<= 200"},
      {"filter_table", "\"Filter anwenden\" with the table shown and sorted, ms", "<= 200"},
      {"sort_start", "sort by \"Start\", ms", "<= 300"},
      {"sort_start_max", "  slowest of 6, ms", ""},
      {"sort_duration", "sort by \"Dauer\", ms", "<= 300"},
      {"sort_duration_max", "  slowest of 6, ms", ""},
      {"sort_text", "sort by \"Ursache\" or \"Quelldatei\", ms", "<= 300"},
      {"sort_text_max", "  slowest of 8, ms", ""},
      {"reload", "\"Neu laden\" until its figure is drawn, ms", ""},
      {"tab", "tab switch, ms", "<= 100"},
      {"tab_max", "  slowest of 12, ms", ""},
      {"outages_tab_first", "first switch to \"Ausfälle\" after a filter, ms", "<= 100"},
      {"rss_loaded", "peak RSS after the load, MB", ""},
      {"rss_peak", "peak RSS before the reloads, MB", "<= 300"},
      {"rss_reload", "peak RSS in the reloads, MB", "<= 300"},
      {"cli_rss", "command line peak RSS, MB", ""},
  };
  std::printf("%-58s %16s %16s  %s\n", "median of the rounds", sets[0].name, sets[1].name, "target (long log)");
  for (const auto& row : rows) {
    std::printf("%-58s", row.label);
    for (const Set& set : sets) {
      const auto it = set.figures.find(row.key);
      std::printf(" %16.1f", it == set.figures.end() ? -1.0 : median_of(it->second));
    }
    std::printf("  %s\n", row.target);
  }
  for (Set& set : sets) {
    const double filled = median_of(set.figures["filled"]), cli = median_of(set.figures["cli"]);
    std::printf("%s: overview filled / command line = %.1f\n", set.name, cli > 0 ? filled / cli : -1.0);
  }
  return 0;
}
