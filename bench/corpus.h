// A deterministic corpus of monitor logs for benchmarks: one session per day,
// with outages, router lines, gaps, open sessions and the monitor's noise.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace linkwacht::bench {

struct CorpusStats {
  std::int64_t files = 0;
  std::int64_t outage_lines = 0;
  std::int64_t bytes = 0;
};

// Writes `days` daily log files into `folder` (created if missing). With the
// defaults: ten years, about 300,000 outage lines.
CorpusStats write_corpus(const std::filesystem::path& folder, int days = 3650,
                         int outages_per_day = 82);

// Writes one long-running session as a single log file `path` with about
// `outages` outage lines (3,000,000 give about 183 MB), the shape of a monitor
// left running for years without a restart.
CorpusStats write_single_log(const std::filesystem::path& path, std::int64_t outages = 3'000'000);

// The corpus folder for a benchmark: used as it is when it holds the corpus,
// written when it is missing or empty. Any other folder is refused (a German
// message, false): a benchmark never writes into a folder that holds files,
// such as a real log folder.
bool ensure_corpus(const std::filesystem::path& folder);

}  // namespace linkwacht::bench
