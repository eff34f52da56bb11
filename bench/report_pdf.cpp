// The whole `--report` run as a user starts it, on ten years of logs (all
// ~290,000 outages in the report) and on one year: wall time, CPU time and
// peak memory of the process, pages and file size.
// Targets: ten years under 10 s and 200 MB, one year under 1 s; on 2 cores
// (taskset), the ten-year full report under 3 s and its short form
// (--report-form kurz) under 0.5 s, both under 200 MB.
//   [LINKWACHT_BENCH_CORES=3,4] bench_report_pdf [TEN_YEAR_CORPUS_FOLDER [ONE_YEAR_CORPUS_FOLDER]]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_run.h"
#include "corpus.cpp.inc"

namespace {

namespace fs = std::filesystem;

using Run = linkwacht::bench::ChildRun;

Run run(const std::vector<std::string>& argv) { return linkwacht::bench::run_child(argv); }

// A one-year corpus of its own: written when the folder is missing or empty,
// used when it holds exactly that corpus, refused otherwise.
bool ensure_one_year(const fs::path& folder) {
  std::error_code error;
  if (fs::exists(folder / "Linkwacht Log 000000.txt")) {
    // One session a day, some days left out as gaps: fewer files than days.
    const auto files = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    if (files <= 365) return true;
  } else if (!fs::exists(folder, error) || fs::is_empty(folder, error)) {
    linkwacht::bench::write_corpus(folder, 365);
    return true;
  }
  std::fprintf(stderr, "%s enth\xC3\xA4lt keinen Ein-Jahres-Korpus; es wird nichts hineingeschrieben.\n",
               folder.string().c_str());
  return false;
}

// `extra` goes after the program's own arguments; with `two_cores` the
// program runs on two cores only.
void measure(const char* name, const fs::path& corpus, double target_seconds, long target_mb,
             const std::vector<std::string>& extra = {}, bool two_cores = false) {
  const fs::path pdf = fs::temp_directory_path() / "linkwacht-bench-report.pdf";
  std::vector<std::string> argv = {LINKWACHT_EXE, "--source", corpus.string(), "--report",
                                   pdf.string(), "--min-duration", "0"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  // LINKWACHT_BENCH_CORES picks the two cores ("3,4") when others keep 0 and 1 busy.
  const char* cores = std::getenv("LINKWACHT_BENCH_CORES");
  if (two_cores) argv.insert(argv.begin(), {"/usr/bin/taskset", "-c", cores != nullptr && *cores != '\0' ? cores : "0,1"});
  std::vector<Run> runs;
  for (int i = 0; i < 3; ++i) runs.push_back(run(argv));
  if (runs.front().status != 0) {
    std::printf("%s: the program ended with status %d\n", name, runs.front().status);
    return;
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  const Run& median = runs[runs.size() / 2];
  long peak = 0;
  for (const Run& r : runs) peak = std::max(peak, r.peak_kb);
  const int pages = [&] {
    // The page count from the PDF's page tree: "/Type /Pages ... /Count N".
    const std::string bytes = [&] {
      std::FILE* f = std::fopen(pdf.c_str(), "rb");
      std::string b;
      if (f == nullptr) return b;
      char buffer[1 << 16];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) b.append(buffer, n);
      std::fclose(f);
      return b;
    }();
    int most = 0;
    for (std::size_t at = bytes.find("/Count "); at != std::string::npos; at = bytes.find("/Count ", at + 1))
      most = std::max(most, std::atoi(bytes.c_str() + at + 7));
    return most;
  }();
  std::printf("%-24s pages %5d, median %6.2f s (cpu %6.2f s), peak %5ld MB, PDF %6.1f MB   target < %.1f s, < %ld MB: %s\n",
              name, pages, median.seconds, median.cpu_seconds, peak / 1024, fs::file_size(pdf) / 1e6,
              target_seconds, target_mb,
              median.seconds < target_seconds && peak / 1024 < target_mb ? "met" : "MISSED");
  fs::remove(pdf);
  fs::remove(fs::path(pdf.string() + ".sha256"));
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path ten = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "linkwacht-bench-corpus";
  const fs::path one =
      argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "linkwacht-bench-corpus-one-year";
  if (!linkwacht::bench::ensure_corpus(ten) || !ensure_one_year(one)) return 2;
  measure("one year", one, 1, 200);
  measure("ten years", ten, 10, 200);
  measure("ten years, 2 cores", ten, 3, 200, {}, true);
  measure("ten years short, 2 cores", ten, 0.5, 200, {"--report-form", "kurz"}, true);
  return 0;
}
