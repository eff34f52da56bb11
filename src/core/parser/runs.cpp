// Runs of lines: cutting a text or a file into them, reading them on several
// threads, and joining their records in file order.
// [SECTION] joining  [SECTION] a text in memory  [SECTION] a large file read in runs
// [SECTION] entry points
#include "core/parser/runs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>

#include "core/parser/digest.h"
#include "core/parser/in_order.h"
#include "core/parser/lines.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht {

namespace fs = std::filesystem;

void _warning(ParseResult& result, const fs::path& path, std::string message,
              std::optional<std::int64_t> line_number, std::string raw_line, Severity severity) {
  result.warnings.push_back(
      {path, std::move(message), line_number, std::move(raw_line), severity});
}

namespace detail {

namespace {

std::atomic<std::size_t> g_run_bytes{ReadLimits{}.run_bytes};
std::atomic<std::size_t> g_line_bytes{ReadLimits{}.line_bytes};

// [SECTION] joining

// Joins the runs of one file in order into the result. With a sink, the
// outages go there as soon as no later line can change them: only the one
// still waiting for its router line stays in the result.
class FileAssembler {
 public:
  FileAssembler(ParseResult& result, const fs::path& path, OutageSink* sink)
      : result_(result), path_(path), sink_(sink), first_(result.outages.size()) {
    session_.source_file = path;
    if (sink_ != nullptr) sink_->mark();
  }

  void add(LineRun&& run) {
    blank_ = blank_ && run.blank;
    for (ParseWarning& warning : run.warnings)
      if (warning.line_number) *warning.line_number += line_offset_;
    for (std::size_t i = 0; i < run.outages_before_start; ++i)
      run.outages[i].session_start = session_.start;
    if (run.leading_cause && pending_) {
      Outage& outage = result_.outages[*pending_];
      outage.cause = *run.leading_cause;
      outage.router_ip = std::move(run.leading_ip);
      outage.router_latency_ms = run.leading_latency;
      pending_.reset();
    }
    outages_read_ += static_cast<std::int64_t>(run.outages.size());
    if (sink_ != nullptr) {
      stream(run);
    } else {
      const std::size_t base = result_.outages.size();
      if (!run.outages.empty()) pending_ = run.pending ? std::optional(base + *run.pending) : std::nullopt;
      if (base == 0 && result_.outages.capacity() < run.outages.size()) {
        result_.outages = std::move(run.outages);
      } else {
        result_.outages.insert(result_.outages.end(), std::make_move_iterator(run.outages.begin()),
                               std::make_move_iterator(run.outages.end()));
      }
    }
    run.outages.clear();  // its room may serve the next run
    result_.warnings.insert(result_.warnings.end(), std::make_move_iterator(run.warnings.begin()),
                            std::make_move_iterator(run.warnings.end()));
    join_session(run.session);
    line_offset_ += run.lines;
  }

  void finish() {
    if (sink_ != nullptr) hand_over();
    if (blank_) {
      _warning(result_, path_, "Leere Protokolldatei", std::nullopt, {}, Severity::info);
      return;
    }
    MonitoringSession& s = session_;
    if (!s.monitor_duration_seconds && s.start && s.end)
      s.monitor_duration_seconds = std::max<std::int64_t>(0, seconds_between(*s.start, *s.end));
    if (!s.start)
      _warning(result_, path_, "Protokollstart fehlt; Datei ist möglicherweise abgeschnitten");
    if (!s.end)
      _warning(result_, path_,
               "Protokollende fehlt; Sitzung war noch aktiv oder wurde unterbrochen", std::nullopt,
               {}, Severity::info);
    if (s.outage_count_summary && *s.outage_count_summary != outages_read_)
      _warning(result_, path_, "Zusammenfassung und gelesene Ausfallzeilen stimmen nicht überein");
    result_.sessions.push_back(std::move(session_));
  }

 private:
  // What the run's lines set replaces what the lines before set.
  void join_session(MonitoringSession& s) {
    if (s.start) session_.start = s.start;
    if (s.end) session_.end = s.end, session_.is_complete = true;
    if (s.monitor_duration_seconds) session_.monitor_duration_seconds = s.monitor_duration_seconds;
    if (s.ping_wait_ms) session_.ping_wait_ms = s.ping_wait_ms;
    if (s.test_interval_seconds) session_.test_interval_seconds = s.test_interval_seconds;
    if (s.minimum_failure_seconds) session_.minimum_failure_seconds = s.minimum_failure_seconds;
    if (s.outage_count_summary) session_.outage_count_summary = s.outage_count_summary;
    if (session_.ping_targets.empty())
      session_.ping_targets = std::move(s.ping_targets);
    else
      session_.ping_targets.insert(session_.ping_targets.end(),
                                   std::make_move_iterator(s.ping_targets.begin()),
                                   std::make_move_iterator(s.ping_targets.end()));
  }

  // Hands the file's outages still in the result (the one that waited) to the sink.
  void hand_over() {
    if (result_.outages.size() > first_)
      sink_->add(std::span<const Outage>(result_.outages).subspan(first_));
    result_.outages.resize(first_);
    pending_.reset();
  }

  // The run's outages go to the sink straight from the run, but for the one
  // still waiting for its router line; the one that waited before is final
  // now that another outage came.
  void stream(LineRun& run) {
    if (run.outages.empty()) return;
    hand_over();
    const std::size_t waiting = run.pending.value_or(run.outages.size());
    if (waiting > 0) sink_->add(std::span<const Outage>(run.outages).first(waiting));
    result_.outages.insert(result_.outages.end(), run.outages.begin() + static_cast<std::ptrdiff_t>(waiting),
                           run.outages.end());
    if (run.pending) pending_ = first_;
  }

  ParseResult& result_;
  const fs::path& path_;
  OutageSink* sink_;
  std::size_t first_;  // where the file's outages begin in the result
  MonitoringSession session_;
  std::optional<std::size_t> pending_;
  std::int64_t outages_read_ = 0;
  std::int64_t line_offset_ = 0;
  bool blank_ = true;
};

// Joins the runs that `produce(i)` makes, in order, into `result`. False,
// with `result` as it was, when a run was unusable.
template <typename Produce>
bool join_runs(ParseResult& result, const fs::path& path, std::size_t count, unsigned threads,
               Produce produce, SpareLists* spares, OutageSink* sink = nullptr) {
  const std::size_t outages_before = result.outages.size(), warnings_before = result.warnings.size();
  FileAssembler assembler(result, path, sink);
  bool usable = true;
  run_in_order<LineRun>(
      count, threads, produce,
      [&](std::size_t, LineRun&& run) {
        usable = usable && !run.unusable;
        if (usable) assembler.add(std::move(run));
        if (spares != nullptr && run.outages.capacity() > 0) {
          run.outages.clear();
          spares->give(std::move(run.outages));
        }
      },
      2);
  if (!usable) {
    result.outages.erase(result.outages.begin() + static_cast<std::ptrdiff_t>(outages_before),
                         result.outages.end());
    result.warnings.erase(result.warnings.begin() + static_cast<std::ptrdiff_t>(warnings_before),
                          result.warnings.end());
    if (sink != nullptr) sink->back_to_mark();
    return false;
  }
  assembler.finish();
  return true;
}

// [SECTION] a text in memory

// Cuts at the first line end at or beyond each `run_bytes`; a line longer than
// a run stays whole in one. Each search starts where the last ended: linear
// in the text, whatever its lines.
std::vector<std::string_view> split_into_runs(std::string_view text, std::size_t run_bytes) {
  std::vector<std::string_view> runs;
  std::size_t begin = 0;
  run_bytes = std::max<std::size_t>(run_bytes, 1);
  while (text.size() - begin > run_bytes + run_bytes / 2) {
    const std::size_t cut = next_cut(text, begin + run_bytes);
    if (cut >= text.size()) break;
    runs.push_back(text.substr(begin, cut - begin));
    begin = cut;
  }
  runs.push_back(text.substr(begin));
  return runs;
}

bool parse_text_in_runs(ParseResult& result, const fs::path& path, std::string_view text,
                        const TextParseOptions& options, SpareLists& spares) {
  RunReading reading;
  reading.patterns_only = options.patterns_only;
  reading.line_bytes = options.line_bytes;
  // File after file: one outage list serves them all, so a small log costs
  // no allocation and no fresh pages for it.
  const auto here = [&](std::string_view run) { return parse_run(run, path, reading, spares.take()); };
  // A small log is one run: no list of runs for it.
  if (text.size() <= options.run_bytes + options.run_bytes / 2)
    return join_runs(result, path, 1, 1, [&](std::size_t) { return here(text); }, &spares);
  const std::vector<std::string_view> runs = split_into_runs(text, options.run_bytes);
  const unsigned threads = options.threads == 0 ? parse_threads() : options.threads;
  if (runs.size() == 1 || threads <= 1)
    return join_runs(result, path, runs.size(), 1, [&](std::size_t i) { return here(runs[i]); }, &spares);
  return join_runs(result, path, runs.size(), threads,
                   [&](std::size_t i) { return parse_run(runs[i], path, reading); }, nullptr);
}

// [SECTION] a large file read in runs

// The bytes of the file from `at` on, in memory that is handed from run to
// run: fresh memory, or clearing it, for every run would cost more than
// reading into it.
struct RunBuffer {
  std::string bytes;
  std::size_t size = 0;
  std::uint64_t at = 0;
  std::string_view view() const { return {bytes.data(), size}; }
  std::uint64_t end() const { return at + size; }
  // Appends up to `want` bytes from the file; false when it had fewer.
  bool read_more(const ReadOnlyFile& file, std::size_t want) {
    if (bytes.size() < size + want) bytes.resize(std::max(size + want, bytes.size() + bytes.size() / 2));
    const std::size_t got = file.read_at(at + size, bytes.data() + size, want);
    size += got;
    return got == want;
  }
};

// Where a run begins (or the one before it ends).
struct Cut {
  std::uint64_t at = 0;
  // Inside a line longer than a line may be: no line end lies near enough.
  bool inside_line = false;
};

// Each core reads and parses runs of its own from their places in the file:
// parsing starts with the first run, not after the whole file, and only a
// few runs are in memory at a time. A run starts at the first place at or
// beyond its nominal start where a line ends, so neighbours meet without a
// gap or an overlap. Where no line ends within a line's greatest length, the
// run starts right there, inside the line, which is then noted as too long:
// so no run reads further ahead than that, whatever the file holds.
class FileRuns {
 public:
  FileRuns(const fs::path& path, const ReadOnlyFile& file, std::uint64_t size, const ReadLimits& limits,
           SpareLists& lists)
      : path_(path), file_(file), size_(size), run_bytes_(std::max<std::uint64_t>(limits.run_bytes, 1)),
        line_bytes_(limits.line_bytes), lists_(lists) {
    reading_.line_bytes = limits.line_bytes;
  }

  std::size_t count() const { return static_cast<std::size_t>((size_ + run_bytes_ - 1) / run_bytes_); }

  LineRun read(std::size_t i) {
    RunBuffer buffer;
    std::string_view bytes;
    LineRun run;
    try {
      buffer = buffers_.take();
      run = read_into(i, buffer, bytes);
    } catch (...) {
      // Short of memory: the run fails the read, but its turn must pass, or
      // the next run's thread would wait for it for ever.
      hash_in_turn(i, {});
      throw;
    }
    hash_in_turn(i, bytes);
    bytes_read_ += buffer.size;
    std::size_t largest = largest_buffer_.load();
    while (buffer.bytes.size() > largest && !largest_buffer_.compare_exchange_weak(largest, buffer.bytes.size())) {
    }
    buffers_.give(std::move(buffer));
    return run;
  }

  RunReadStats stats() const { return {bytes_read_.load(), largest_buffer_.load()}; }

  // SHA-256 of the bytes of all runs, once every run has been read.
  std::string sha256() { return sha_.hex(); }

 private:
  // The runs' bytes go into the checksum in file order while the runs are
  // parsed on several threads: each waits only for the one before it, which
  // some thread is already reading (runs are taken in order).
  void hash_in_turn(std::size_t i, std::string_view bytes) {
    std::unique_lock lock(hash_mutex_);
    hash_turn_.wait(lock, [&] { return next_hash_ == i; });
    sha_.update(bytes);
    ++next_hash_;
    lock.unlock();
    hash_turn_.notify_all();
  }

  // `bytes` gets the run's bytes as they lie in the file (a byte order mark
  // included), empty for an unusable run.
  LineRun read_into(std::size_t i, RunBuffer& buffer, std::string_view& bytes) {
    LineRun run;
    try {
      bool short_read = false;
      const std::uint64_t nominal = i * run_bytes_;
      const std::uint64_t nominal_end = std::min(size_, nominal + run_bytes_);
      // From three bytes before the start on: enough to tell a break that
      // ends right there.
      buffer.at = nominal >= 3 ? nominal - 3 : 0;
      buffer.size = 0;
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(nominal_end + 256 - buffer.at, size_ - buffer.at));
      if (!buffer.read_more(file_, want)) short_read = true;
      const Cut begin = short_read ? Cut{size_} : cut_at(nominal, buffer, short_read);
      const Cut end = i + 1 == count() || short_read ? Cut{size_} : cut_at(nominal_end, buffer, short_read);
      if (short_read) {
        run.unusable = true;
        return run;
      }
      std::string_view text = buffer.view().substr(static_cast<std::size_t>(begin.at - buffer.at),
                                                   static_cast<std::size_t>(std::max(begin.at, end.at) - begin.at));
      bytes = text;
      if (begin.at == 0 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
      RunReading reading = reading_;
      reading.continues_line = begin.inside_line;
      reading.ends_in_line = end.inside_line;
      run = parse_run(text, path_, reading, lists_.take());
    } catch (const Error&) {
      run = LineRun{};
      run.unusable = true;
      bytes = {};
    }
    return run;
  }

  // The first place at or beyond `from` where a run may begin, reading on a
  // little (a line is short as a rule), then more, but never beyond a line's
  // greatest length (and the few bytes that tell its break).
  Cut cut_at(std::uint64_t from, RunBuffer& buffer, bool& short_read) const {
    if (from == 0) return {0};
    if (from >= size_) return {size_};
    const std::uint64_t reach = std::min<std::uint64_t>(from + line_bytes_ + 4, size_);
    std::uint64_t p = from;
    std::size_t step = 4 << 10;
    for (;;) {
      const std::string_view known = buffer.view();
      while (p < buffer.end() && p <= reach) {
        if (is_cut_before(known, static_cast<std::size_t>(p - buffer.at))) return {p};
        ++p;
      }
      if (p > reach) break;
      if (p >= size_) return {size_};
      const std::uint64_t need = std::min(reach + 1, size_);
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(step, need - buffer.end()));
      step = std::min<std::size_t>(step * 4, 64 << 10);
      if (!buffer.read_more(file_, want)) {
        short_read = true;
        return {size_};
      }
    }
    // Inside a long line: at the first byte that begins a character, so that
    // each piece of the line is UTF-8 when the line is.
    const std::string_view known = buffer.view();
    for (std::uint64_t q = from; q < from + 4 && q < buffer.end(); ++q)
      if ((static_cast<unsigned char>(known[static_cast<std::size_t>(q - buffer.at)]) & 0xC0) != 0x80)
        return {q, true};
    return {from, true};
  }

  const fs::path& path_;
  const ReadOnlyFile& file_;
  const std::uint64_t size_;
  const std::uint64_t run_bytes_;
  const std::size_t line_bytes_;
  RunReading reading_;
  SpareLists& lists_;
  Spares<RunBuffer> buffers_;
  std::atomic<std::uint64_t> bytes_read_{0};
  std::atomic<std::size_t> largest_buffer_{0};
  Sha256 sha_;
  std::mutex hash_mutex_;
  std::condition_variable hash_turn_;
  std::size_t next_hash_ = 0;
};

}  // namespace

// [SECTION] entry points

void parse_bytes_into(ParseResult& result, const fs::path& path, std::string_view bytes,
                      const TextParseOptions& options, SpareLists* spares) {
  SpareLists own;
  SpareLists& lists = spares != nullptr ? *spares : own;
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (parse_text_in_runs(result, path, text, options, lists)) return;
  parse_text_in_runs(result, path, decode_bytes(bytes), options, lists);
}

bool parse_file_in_runs(ParseResult& result, const fs::path& path, std::uint64_t size,
                        const ReadLimits& limits, unsigned threads, OutageSink* sink, RunReadStats* stats) {
  std::optional<ReadOnlyFile> file;
  try {
    file.emplace(path);
  } catch (const Error&) {
    return false;  // read whole instead, which tells why it cannot be read
  }
  const FileStatus status = file_status(path);
  SpareLists lists;
  FileRuns runs(path, *file, size, limits, lists);
  const bool read = join_runs(
      result, path, runs.count(), threads, [&](std::size_t i) { return runs.read(i); }, &lists, sink);
  if (stats != nullptr) *stats = runs.stats();
  if (read) {
    result.file_records.push_back(
        {size, status.kind == FileStatus::Kind::unknown ? std::nullopt : std::optional(status.modified),
         runs.sha256()});
  }
  return read;
}

void set_read_limits(const ReadLimits& limits) {
  g_run_bytes = std::max<std::size_t>(limits.run_bytes, 1);
  g_line_bytes = std::max<std::size_t>(limits.line_bytes, 8);
}

ReadLimits read_limits() { return {g_run_bytes.load(), g_line_bytes.load()}; }

TextParseOptions default_text_options() {
  TextParseOptions options;
  const ReadLimits limits = read_limits();
  options.run_bytes = limits.run_bytes;
  options.line_bytes = limits.line_bytes;
  return options;
}

std::optional<ParseResult> parse_log_file_in_runs(const fs::path& path, std::uint64_t size,
                                                  std::size_t run_bytes, unsigned threads,
                                                  RunReadStats* stats) {
  ParseResult result;
  result.files_read.push_back(path);
  ReadLimits limits = read_limits();
  limits.run_bytes = run_bytes;
  if (!parse_file_in_runs(result, path, size, limits, threads, nullptr, stats)) return std::nullopt;
  return result;
}

ParseResult parse_log_text(const fs::path& path, std::string_view text, const TextParseOptions& options) {
  ParseResult result;
  result.files_read.push_back(path);
  result.file_records.push_back({text.size(), std::nullopt, sha256_hex(text)});
  parse_bytes_into(result, path, text, options);
  return result;
}

}  // namespace detail

ParseResult parse_log_file(const fs::path& path) {
  ParseResult result;
  result.files_read.push_back(path);
  const FileStatus status = file_status(path);
  const std::string bytes = read_file_bytes(path);
  result.file_records.push_back(
      {bytes.size(), status.kind == FileStatus::Kind::unknown ? std::nullopt : std::optional(status.modified),
       detail::sha256_hex(bytes)});
  detail::parse_bytes_into(result, path, bytes, detail::default_text_options());
  return result;
}

ParseResult parse_log_bytes(std::string bytes, const fs::path& path) {
  ParseResult result;
  result.files_read.push_back(path);
  result.file_records.push_back({bytes.size(), std::nullopt, detail::sha256_hex(bytes)});
  detail::parse_bytes_into(result, path, bytes, detail::default_text_options());
  return result;
}

}  // namespace linkwacht
