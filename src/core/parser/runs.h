// A file's text cut into runs of lines, read on several threads and joined
// in order; the folder reader's way into it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/models.h"
#include "core/parser.h"

namespace linkwacht::detail {

// Things of one kind that a parse used and the next runs or files of the same
// call may use again: memory written once costs no page faults the next time.
// Owned by the call, so that no thread keeps any of its own past its work.
template <typename T>
class Spares {
 public:
  T take() {
    std::lock_guard lock(mutex_);
    if (spares_.empty()) return T{};
    T spare = std::move(spares_.back());
    spares_.pop_back();
    return spare;
  }
  void give(T&& spare) {
    std::lock_guard lock(mutex_);
    // No more than the runs in flight can use.
    if (spares_.size() < 8) spares_.push_back(std::move(spare));
  }

 private:
  std::mutex mutex_;
  std::vector<T> spares_;
};

using SpareLists = Spares<std::vector<Outage>>;

// Whole texts read as parse_log_file reads them: in runs and with the line
// length of read_limits().
TextParseOptions default_text_options();

// A file's bytes, read as UTF-8 right where they lie when they are UTF-8 (the
// rule), else decoded first; `spares` may serve its outage lists.
void parse_bytes_into(ParseResult& result, const std::filesystem::path& path, std::string_view bytes,
                      const TextParseOptions& options, SpareLists* spares = nullptr);

// Reads a large file of `size` bytes in runs straight from the file. False,
// with `result` as it was, when it must be read whole instead (not UTF-8,
// not to be opened, or shorter than `size`). With a sink, the outages go
// there as the runs are joined (and are taken back when false).
bool parse_file_in_runs(ParseResult& result, const std::filesystem::path& path, std::uint64_t size,
                        const ReadLimits& limits, unsigned threads, OutageSink* sink = nullptr,
                        RunReadStats* stats = nullptr);

}  // namespace linkwacht::detail
