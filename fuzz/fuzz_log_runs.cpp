// One log's bytes read whole, in runs in memory on two threads, and in runs
// straight from a file: the same records each way, whatever the runs' size
// and the greatest line length (both small, so that short inputs cut lines,
// skip the rest of long ones and meet at every kind of line end).
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/parser.h"
#include "fuzz_check.h"
#include "fuzz_same.h"

using namespace linkwacht;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t run_bytes = 1 + data[0] % 64;
  const std::size_t line_bytes = 8 + (data[0] >> 6) * 24;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  detail::set_read_limits({std::size_t{1} << 20, line_bytes});
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("linkwacht-fuzz-runs-" + std::to_string(::getpid())) /
      "Linkwacht Log fuzz.txt";

  detail::TextParseOptions whole;
  whole.threads = 1;
  whole.line_bytes = line_bytes;
  const ParseResult expected = detail::parse_log_text(path, text, whole);
  FUZZ_CHECK(expected.files_read.size() == 1);

  detail::TextParseOptions runs = whole;
  runs.run_bytes = run_bytes;
  runs.threads = 2;
  FUZZ_CHECK(fuzz::same_result(detail::parse_log_text(path, text, runs), expected));

  std::filesystem::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  FUZZ_CHECK(fuzz::same_result(parse_log_file(path), expected));
  detail::RunReadStats stats;
  const auto from_file = detail::parse_log_file_in_runs(path, text.size(), run_bytes, 2, &stats);
  // Read in runs or handed back to be read whole (not UTF-8): never a
  // different result, and never more read than the runs and their look-ahead.
  if (from_file) FUZZ_CHECK(fuzz::same_result(*from_file, expected));
  const std::uint64_t count = (text.size() + run_bytes - 1) / run_bytes;
  FUZZ_CHECK(stats.bytes_read <= text.size() + count * (line_bytes + 300));
  return 0;
}
