// A log folder built from the input: the files one after the other (split at
// "\n--\n", each led by a byte for its kind and time), read with small runs
// so that every file of a few hundred bytes takes the large-file path. The
// folder's result equals its files read one by one, and a sink and a cache
// give it again.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "core/parser.h"
#include "fuzz_check.h"
#include "fuzz_same.h"

using namespace linkwacht;
namespace fs = std::filesystem;

namespace {

struct Collect : OutageSink {
  std::vector<Outage> outages;
  std::size_t at_mark = 0;
  void add(std::span<const Outage> some) override { outages.insert(outages.end(), some.begin(), some.end()); }
  void mark() override { at_mark = outages.size(); }
  void back_to_mark() override { outages.resize(at_mark); }
};

void set_time(const fs::path& path, int seconds) {
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24) + std::chrono::seconds(seconds);
  std::error_code ec;
  fs::last_write_time(path, when, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const fs::path folder =
      fs::temp_directory_path() / ("linkwacht-fuzz-folder-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  detail::set_read_limits({static_cast<std::size_t>(16 + data[0] % 128), static_cast<std::size_t>(8 + data[0] / 8)});

  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<fs::path> regular;  // in the order the folder must read them
  std::size_t begin = 0;
  for (int k = 0; begin <= input.size() && k < 8; ++k) {
    std::size_t end = input.find("\n--\n", begin);
    if (end == std::string_view::npos) end = input.size();
    std::string_view piece = input.substr(begin, end - begin);
    begin = end + 4;
    const unsigned char kind = piece.empty() ? 0 : static_cast<unsigned char>(piece[0]);
    if (!piece.empty()) piece.remove_prefix(1);
    const fs::path path = folder / ("Linkwacht Log " + std::to_string(k) + ".txt");
    if (kind % 16 == 15) {
      fs::create_directories(path);  // a folder named like a log: a note
    } else if (kind % 16 == 14) {
      ::mkfifo(path.c_str(), 0600);  // never waited for
    } else {
      std::ofstream(path, std::ios::binary).write(piece.data(), static_cast<std::streamsize>(piece.size()));
      regular.push_back(path);
    }
    set_time(path, k);
  }

  const ParseResult folder_result = parse_log_folder(folder);
  FUZZ_CHECK(folder_result.files_read == regular);
  ParseResult expected;
  for (const fs::path& path : regular) {
    ParseResult alone = parse_log_file(path);
    expected.files_read.insert(expected.files_read.end(), alone.files_read.begin(), alone.files_read.end());
    expected.sessions.insert(expected.sessions.end(), alone.sessions.begin(), alone.sessions.end());
    expected.outages.insert(expected.outages.end(), alone.outages.begin(), alone.outages.end());
    expected.warnings.insert(expected.warnings.end(), alone.warnings.begin(), alone.warnings.end());
  }
  // The folder's own notes (entries that are no files) aside, the same records.
  ParseResult files_only = folder_result;
  std::erase_if(files_only.warnings, [](const ParseWarning& w) { return w.severity == Severity::error; });
  FUZZ_CHECK(fuzz::same_result(files_only, expected));

  Collect sink;
  ParseResult streamed = parse_log_folder(folder, {.sink = &sink});
  FUZZ_CHECK(streamed.outages.empty());
  streamed.outages = std::move(sink.outages);
  FUZZ_CHECK(fuzz::same_result(streamed, folder_result));

  ParseCache cache;
  FUZZ_CHECK(fuzz::same_result(parse_log_folder(folder, {.cache = &cache}), folder_result));
  FUZZ_CHECK(fuzz::same_result(parse_log_folder(folder, {.cache = &cache}), folder_result));
  return 0;
}
