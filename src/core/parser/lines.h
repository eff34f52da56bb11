// One run of a log file's lines read into records on its own; runs.h joins
// the runs of a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models.h"

namespace linkwacht::detail {

// How the lines of one run are read.
struct RunReading {
  // Every line through the patterns, for comparison in tests.
  bool patterns_only = false;
  // A longer line is not read but noted (see LOG_LINE_TOO_LONG_MESSAGE).
  std::size_t line_bytes = std::size_t{1} << 20;
  // The run begins inside such a long line, which an earlier run counted and
  // noted: its rest up to the first line break is skipped.
  bool continues_line = false;
  // The run ends inside such a long line: its last line is one.
  bool ends_in_line = false;
};

// The records one run of a file's lines makes when read on its own. A file is
// one run, or several when it is large enough to be read on more than one
// core; what a run leaves to the lines after it (the outage still waiting for
// its router line, the session's start) is settled when the runs are joined
// in file order, so the result is the same either way.
struct LineRun {
  MonitoringSession session;  // only what these lines set
  std::vector<Outage> outages;
  std::vector<ParseWarning> warnings;  // line numbers counted from the run's start
  std::int64_t lines = 0;
  bool blank = true;
  // Outages made before the run's first readable start line: their session
  // start is the one the lines before the run left.
  std::size_t outages_before_start = 0;
  // The first router line ahead of the run's first outage: it decides the
  // outage that the lines before the run left waiting.
  std::optional<Cause> leading_cause;
  std::optional<std::string> leading_ip;
  std::optional<std::int64_t> leading_latency;
  // The outage of this run still waiting for its router line at the run's end.
  std::optional<std::size_t> pending;
  // The run turned out not to be UTF-8, or (read straight from the file) the
  // file was shorter than its status said: the whole file is decoded instead.
  bool unusable = false;
};

// `storage`: room for the outages, left by an earlier run.
LineRun parse_run(std::string_view text, const std::filesystem::path& path, const RunReading& reading,
                  std::vector<Outage> storage = {});

// True when a line break ends right before `p` of `text` (0 < p < size) and
// `p` does not part a CR from its LF: a run may begin there. Every break is
// told from the bytes before it alone, whatever comes earlier, so that a
// reader who sees only a piece of the file finds the same places.
inline bool is_cut_before(std::string_view text, std::size_t p) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = at(p - 1);
  if (c == '\n') return true;
  if (c == '\r') return at(p) != '\n';
  if (c == 0x0B || c == 0x0C || (c >= 0x1C && c <= 0x1E)) return true;
  if (c == 0x85) return p >= 2 && at(p - 2) == 0xC2;                             // NEL
  if (c == 0xA8 || c == 0xA9) return p >= 3 && at(p - 2) == 0x80 && at(p - 3) == 0xE2;  // LS, PS
  return false;
}

// The first place at or after `from` (at least 1) and before the end where a
// run may begin, or `text.size()` when there is none.
std::size_t next_cut(std::string_view text, std::size_t from);

}  // namespace linkwacht::detail
