// Parsing speed, peak memory and the reload of a grown folder:
//   1. `--export-summary` on ten years of daily logs, beside `cat` of the same files;
//   2. `--export-summary` on one long log with 3 million outages, beside `cat`;
//   3. the same log with CR line ends only, and a file of the same size
//      holding only zero bytes (sparse, no line end at all), beside it;
//   4. a reload through the parse cache after one log grew, with the analysis;
//   5. the SHA-256 the parser takes of every byte it reads: hashing the
//      ten-year corpus on 2 threads against the in-process parse of it, both
//      pinned to 2 cores in the same run.
// Times are medians; each ratio is taken against `cat` measured in the same
// run, as the machine is shared. Usage:
//   bench_parse_speed [WORK_FOLDER] [ROUNDS] [OTHER_PROGRAM]
// WORK_FOLDER (default, also when given empty: temp folder/linkwacht-bench-speed) receives the two
// corpora on first use and is reused afterwards. OTHER_PROGRAM, another build
// of the program (say, of the main branch), runs in turn with this build in
// every round, so that both meet the same load; each gets its own rows.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "core/analytics.h"
#include "core/parser.h"
#include "core/parser/digest.h"
#include "corpus.cpp.inc"
#include "foundation/file_io.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Run = linkwacht::bench::ChildRun;
using linkwacht::bench::median;

Run run(const std::vector<std::string>& argv) {
  const Run result = linkwacht::bench::run_child(argv);
  if (result.status != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), result.status);
    std::exit(1);
  }
  return result;
}

double load_average() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// One table row per program: `cat` and the programs in turn, medians and the
// median of the per-round ratios.
void rows(const char* name, const fs::path& folder, int rounds, const std::vector<std::string>& programs) {
  std::vector<std::string> cat = {"cat"};
  for (const auto& entry : fs::directory_iterator(folder)) cat.push_back(entry.path().string());
  const fs::path summary = fs::temp_directory_path() / "linkwacht-bench-speed-summary.json";
  std::vector<std::vector<std::string>> tools;
  for (const std::string& program : programs)
    tools.push_back({program, "--source", folder.string(), "--export-summary", summary.string()});
  run(cat);  // page cache
  for (const auto& tool : tools) run(tool);
  struct Figures {
    std::vector<double> times, ratios, cpu;
    long peak_kb = 0;
  };
  std::vector<Figures> figures(tools.size());
  std::vector<double> cat_times;
  const double load_before = load_average();
  for (int i = 0; i < rounds; ++i) {
    const double c = run(cat).seconds;
    cat_times.push_back(c);
    // Each program goes first in turn: the one right after `cat` may meet
    // other caches than the next.
    for (std::size_t j = 0; j < tools.size(); ++j) {
      const std::size_t k = (j + static_cast<std::size_t>(i)) % tools.size();
      const Run t = run(tools[k]);
      figures[k].times.push_back(t.seconds);
      figures[k].cpu.push_back(t.cpu_seconds);
      figures[k].ratios.push_back(t.seconds / c);
      figures[k].peak_kb = std::max(figures[k].peak_kb, t.peak_kb);
    }
  }
  const double load_after = load_average();
  for (std::size_t k = 0; k < tools.size(); ++k) {
    const Figures& f = figures[k];
    // The processor time (both cores together) varies less than the wall
    // time when others share the machine: it tells whether a change saved work.
    // The slowest run too: a median hides rare stalls, such as the kernel
    // compacting memory for large pages.
    std::printf("%-34s %7.3f s   cat %7.3f s   ratio %5.2fx (median of per-round ratios %5.2fx)   "
                "slowest %7.3f s   peak %6.1f MB   cpu %6.3f s   load %.2f..%.2f%s%s\n",
                name, median(f.times), median(cat_times), median(f.times) / median(cat_times),
                median(f.ratios), *std::max_element(f.times.begin(), f.times.end()), f.peak_kb / 1024.0,
                median(f.cpu), load_before, load_after,
                k == 0 ? "" : "   ", k == 0 ? "" : programs[k].c_str());
  }
  fs::remove(summary);
}

bool same(const linkwacht::ParseResult& a, const linkwacht::ParseResult& b) {
  if (a.files_read != b.files_read || a.sessions.size() != b.sessions.size() ||
      a.outages.size() != b.outages.size() || a.warnings.size() != b.warnings.size())
    return false;
  for (std::size_t i = 0; i < a.outages.size(); ++i) {
    const auto &x = a.outages[i], &y = b.outages[i];
    if (x.start != y.start || x.duration_seconds != y.duration_seconds || x.cause != y.cause ||
        x.router_ip != y.router_ip || x.source_file != y.source_file)
      return false;
  }
  for (std::size_t i = 0; i < a.sessions.size(); ++i)
    if (a.sessions[i].start != b.sessions[i].start || a.sessions[i].end != b.sessions[i].end)
      return false;
  for (std::size_t i = 0; i < a.warnings.size(); ++i)
    if (a.warnings[i].message != b.warnings[i].message ||
        a.warnings[i].line_number != b.warnings[i].line_number)
      return false;
  return true;
}

// Copies the ten-year corpus, loads it once through a cache, then appends an
// outage to the newest log before each timed reload.
void reload(const fs::path& corpus, const fs::path& scratch, int rounds) {
  using namespace linkwacht;
  fs::remove_all(scratch);
  fs::copy(corpus, scratch, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::path newest;
  auto newest_time = fs::file_time_type::min();
  for (const auto& entry : fs::directory_iterator(scratch)) {
    if (entry.last_write_time() >= newest_time) newest_time = entry.last_write_time(), newest = entry.path();
  }
  ParseCache cache;
  const auto cold_begin = Clock::now();
  ParseResult parsed = parse_log_folder(scratch, {.cache = &cache});
  const double cold = std::chrono::duration<double>(Clock::now() - cold_begin).count();
  std::vector<double> parse_times, total_times;
  std::size_t reread = 0;
  for (int i = 0; i < rounds; ++i) {
    std::ofstream(newest, std::ios::app | std::ios::binary)
        << "31.12.2025 23:59:0" << i % 10 << " 0:00:12\r\nLAN OK - 192.168.178.1 responded in 3 ms\r\n";
    // As in the window: the new result is made beside the old one, which goes
    // away afterwards, outside the timed part.
    const auto begin = Clock::now();
    ParseResult next = parse_log_folder(scratch, {.cache = &cache});
    const auto parsed_at = Clock::now();
    const DashboardSummary summary =
        calculate_summary(next.sessions, next.outages, std::nullopt, std::nullopt, std::nullopt);
    const auto end = Clock::now();
    parsed = std::move(next);
    if (summary.outage_count < 0) std::abort();  // keeps the analysis from being optimised away
    parse_times.push_back(std::chrono::duration<double>(parsed_at - begin).count());
    total_times.push_back(std::chrono::duration<double>(end - begin).count());
    reread = cache.files_reread();
  }
  const bool equal = same(parsed, parse_log_folder(scratch));
  std::printf("reload after one log grew:         %7.1f ms (parse %.1f ms, %zu file(s) re-read; "
              "first load %.1f ms)   equal to a full load: %s   load %.2f\n",
              median(total_times) * 1e3, median(parse_times) * 1e3, reread, cold * 1e3,
              equal ? "yes" : "NO", load_average());
  fs::remove_all(scratch);
}

// The single log with CR line ends only, and a sparse file of its size with
// no line end at all (each in its own folder, made on first use).
bool without_line_ends(const fs::path& log, const fs::path& cr_only, const fs::path& zeros) {
  const fs::path cr_file = cr_only / "Linkwacht Log 000000.txt", zero_file = zeros / "Linkwacht Log 000000.txt";
  std::error_code error;
  if (!fs::exists(cr_file)) {
    fs::create_directories(cr_only);
    std::ifstream in(log, std::ios::binary);
    std::ofstream out(cr_file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) out << line << (line.ends_with('\r') ? "" : "\r");
    if (!out) return false;
  }
  if (!fs::exists(zero_file)) {
    fs::create_directories(zeros);
    std::ofstream(zero_file, std::ios::binary).close();
    fs::resize_file(zero_file, fs::file_size(log), error);
    if (error) return false;
  }
  return true;
}

}  // namespace

// The checksums' share of the parse on 2 cores: the files' bytes are in
// memory, so only the hashing is timed; the parse reads them from the page
// cache, as a load does.
void hash_cost(const fs::path& corpus, int rounds) {
  cpu_set_t saved, two;
  sched_getaffinity(0, sizeof saved, &saved);
  CPU_ZERO(&two);
  int set = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && set < 2; ++cpu)
    if (CPU_ISSET(cpu, &saved)) CPU_SET(cpu, &two), ++set;
  sched_setaffinity(0, sizeof two, &two);
  std::vector<std::string> files;
  std::size_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    files.push_back(linkwacht::read_file_bytes(entry.path()));
    bytes += files.back().size();
  }
  std::vector<double> hash_ms, parse_ms;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    std::thread other([&] {
      for (std::size_t f = 1; f < files.size(); f += 2) linkwacht::detail::sha256_hex(files[f]);
    });
    for (std::size_t f = 0; f < files.size(); f += 2) linkwacht::detail::sha256_hex(files[f]);
    other.join();
    hash_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    t0 = Clock::now();
    const linkwacht::ParseResult parsed = linkwacht::parse_log_folder(corpus);
    parse_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (parsed.file_records.size() != parsed.files_read.size()) std::fprintf(stderr, "records missing\n");
  }
  sched_setaffinity(0, sizeof saved, &saved);
  const double hash = median(hash_ms), parse = median(parse_ms);
  std::printf("SHA-256 of %zu logs (%.1f MB), 2 cores: %7.1f ms   in-process parse (hashing included), "
              "2 cores: %7.1f ms   share %.0f %%   (target < 50 ms)\n",
              files.size(), static_cast<double>(bytes) / 1e6, hash, parse, 100.0 * hash / parse);
}

int main(int argc, char** argv) {
  // An empty folder argument (to give the later ones) means the default, not
  // the current folder: 215 MB of corpus once landed in a source tree that way.
  const fs::path work = argc > 1 && argv[1][0] != '\0' ? fs::path(argv[1])
                                                      : fs::temp_directory_path() / "linkwacht-bench-speed";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const fs::path ten = work / "ten-years", single = work / "single";
  if (!linkwacht::bench::ensure_corpus(ten)) return 2;
  if (!fs::exists(single / "Linkwacht Log 000000.txt")) {
    std::error_code error;
    if (fs::exists(single, error) && !fs::is_empty(single, error)) {
      std::fprintf(stderr, "%s enth\xC3\xA4lt Dateien, aber keinen Benchmark-Korpus.\n", single.c_str());
      return 2;
    }
    const auto stats = linkwacht::bench::write_single_log(single / "Linkwacht Log 000000.txt");
    std::printf("single log: %lld outage lines, %.1f MB\n", static_cast<long long>(stats.outage_lines),
                stats.bytes / 1e6);
  }
  std::printf("cores: %u, rounds: %d\n", std::thread::hardware_concurrency(), rounds);
  std::vector<std::string> programs = {LINKWACHT_EXE};
  if (argc > 3) programs.push_back(argv[3]);
  rows("--export-summary, ten-year corpus:", ten, rounds, programs);
  rows("--export-summary, one large log:", single, std::max(3, rounds / 2 + 1), programs);
  const fs::path cr_only = work / "single-cr", zeros = work / "single-zeros";
  if (!without_line_ends(single / "Linkwacht Log 000000.txt", cr_only, zeros)) return 2;
  rows("--export-summary, CR line ends only:", cr_only, std::max(3, rounds / 2 + 1), programs);
  rows("--export-summary, zero bytes, no LF:", zeros, std::max(3, rounds / 2 + 1), programs);
  reload(ten, work / "reload-scratch", rounds);
  hash_cost(ten, rounds);
  return 0;
}
