// The whole `--export-summary` run on ten years of logs, beside `cat` of the
// same files, in one run: time ratio and peak memory.
//   bench_cli_summary [CORPUS_FOLDER]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "child_run.h"
#include "corpus.cpp.inc"

namespace {

using Run = linkwacht::bench::ChildRun;
using linkwacht::bench::median;

Run run(const std::vector<std::string>& argv, bool quiet) { return linkwacht::bench::run_child(argv, quiet); }

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path corpus = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "linkwacht-bench-corpus";
  if (!linkwacht::bench::ensure_corpus(corpus)) return 2;

  // One argument per corpus file, so a single cat process reads the whole corpus. The list is
  // built once and every run gets the same one.
  std::vector<std::string> cat = {"cat"};
  for (const auto& entry : fs::directory_iterator(corpus)) cat.push_back(entry.path().string());
  const fs::path summary = fs::temp_directory_path() / "linkwacht-bench-summary.json";
  const std::vector<std::string> tool = {LINKWACHT_EXE, "--source", corpus.string(),
                                         "--export-summary", summary.string()};
  run(cat, true);  // page cache
  std::vector<double> cat_times, tool_times;
  long peak_kb = 0;
  // The two programs take turns, so a slow spell of the machine falls on both sides of the ratio.
  for (int i = 0; i < 7; ++i) {
    cat_times.push_back(run(cat, true).seconds);
    const Run r = run(tool, true);
    tool_times.push_back(r.seconds);
    // Only the tool's runs count, and the highest peak of the seven is kept, not the median.
    peak_kb = std::max(peak_kb, r.peak_kb);
  }
  // Of seven sorted times the fourth is taken. With 0.200 s for cat and 0.500 s for the tool, the
  // ratio is 2.50x; the targets are only printed and do not change the exit status.
  const double c = median(cat_times), t = median(tool_times);
  std::printf("cat (median of 7):             %.3f s\n", c);
  std::printf("--export-summary (median of 7): %.3f s\n", t);
  std::printf("ratio: %.2fx (target < 4x)\n", t / c);
  std::printf("peak memory: %.1f MB (target < 100 MB)\n", peak_kb / 1024.0);
  return 0;
}
