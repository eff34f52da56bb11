// Turns the monitor's log folder into sessions, outages and data notes.
// The parts live in core/parser/: line shapes, runs of lines, the folder.
#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/models.h"

namespace linkwacht {

class ParseCache;
class OutageSink;

// What a folder's parse may use besides the folder.
struct ParseOptions {
  // Keeps the files' results between loads: only new, grown or changed files
  // are read again.
  ParseCache* cache = nullptr;
  // Takes the folder's outages in place of the result's list.
  OutageSink* sink = nullptr;
};

ParseResult parse_log_folder(const std::filesystem::path& folder, const ParseOptions& options = {});

namespace detail {
struct CachedFiles;
}

// Keeps each log file's parse result between loads of one folder, keyed by
// the file's identity, size and modification (and change) time, so that a
// reload reads only new, grown or changed files. The result equals a full
// load; a different folder empties the cache first. One load at a time uses
// a cache; a second one waits for the first.
class ParseCache {
 public:
  static constexpr std::uintmax_t KEEP_EVERY_FILE = static_cast<std::uintmax_t>(-1);
  // A file larger than `largest_kept_bytes` is not kept: every load reads it
  // anew. A log of millions of outages would otherwise be held twice, once
  // here and once in the result, and the file a running monitor writes to
  // changes between loads anyway.
  explicit ParseCache(std::uintmax_t largest_kept_bytes = KEEP_EVERY_FILE);
  ~ParseCache();
  ParseCache(const ParseCache&) = delete;
  ParseCache& operator=(const ParseCache&) = delete;
  // How many files the last load read anew instead of taking them from the cache.
  std::size_t files_reread() const;
  // How many files the cache holds now.
  std::size_t files_kept() const;
  // What the folder reader keeps here (its type is the reader's own).
  detail::CachedFiles& files() { return *files_; }

 private:
  std::unique_ptr<detail::CachedFiles> files_;
};

// Takes a folder's outages in place of a parse result's list, on the calling
// thread and in the order the list would hold them: a caller that only adds
// them up (the command line's summary) then never holds them all.
class OutageSink {
 public:
  virtual ~OutageSink() = default;
  // The next outages: a file's whole, or the next piece of a large file.
  virtual void add(std::span<const Outage> outages) = 0;
  // Before the first piece of a large file: the pieces may have to be taken
  // back, when the file turns out to need reading anew (not UTF-8 after all,
  // or shorter than its status said).
  virtual void mark() = 0;
  // Takes back everything added since the last mark.
  virtual void back_to_mark() = 0;
};

ParseResult parse_log_file(const std::filesystem::path& path);
// A log file's bytes, decoded and parsed as if read from `path`.
ParseResult parse_log_bytes(std::string bytes, const std::filesystem::path& path);
// Throws Error(ErrorKind::value_error, "Unbekanntes Datumsformat: {value}").
DateTime parse_datetime(std::string_view value);
// Throws Error(ErrorKind::value_error, "Ungültige Dauer: {value}").
std::int64_t parse_duration(std::string_view value);

// True for names matching "Linkwacht Log*.txt" without regard to case.
bool is_log_file_name(std::string_view name);
// The matching entries directly in `folder` (files and anything else named so),
// in listing order; empty when the folder does not exist or cannot be listed.
std::vector<std::filesystem::path> list_log_files(const std::filesystem::path& folder);

// How many log files a folder holds and the latest modification time among
// them (0.0 without files; a file that vanished since the listing counts 0.0).
struct LogFilesOverview {
  std::int64_t count = 0;
  double newest_modified = 0.0;
};
LogFilesOverview overview_log_files(const std::filesystem::path& folder);

namespace detail {

// Fault injection for tests: called for every entry of parse_log_folder after
// the folder was listed and the entry's status taken, just before it is read.
// An empty function (the default) does nothing; an exception it throws ends
// the folder's parse as a read failure would.
void set_before_read_hook(std::function<void(const std::filesystem::path&)> hook);

// The sizes the readers work in: a file is read in runs of about `run_bytes`
// cut at line ends (one of at least three runs straight from the file, on
// all cores), and a line longer than `line_bytes` is noted instead of read.
// set_read_limits changes them for every later read, so that tests and fuzz
// targets reach the large-file paths with small inputs.
struct ReadLimits {
  std::size_t run_bytes = std::size_t{1} << 20;
  std::size_t line_bytes = std::size_t{1} << 20;
};
void set_read_limits(const ReadLimits& limits);
ReadLimits read_limits();

// How a text is read: in runs of about `run_bytes` cut at line ends, on
// `threads` threads (0: one per core), and, for comparison in tests, with
// every line going through the patterns instead of the hand-written readers.
struct TextParseOptions {
  std::size_t run_bytes = ReadLimits{}.run_bytes;
  unsigned threads = 0;
  bool patterns_only = false;
  std::size_t line_bytes = ReadLimits{}.line_bytes;
};
// The result of parse_log_file for a file holding the bytes `text`.
ParseResult parse_log_text(const std::filesystem::path& path, std::string_view text,
                           const TextParseOptions& options);
// What reading a file in runs cost: the bytes read from it, and the largest
// buffer one run used.
struct RunReadStats {
  std::uint64_t bytes_read = 0;
  std::size_t largest_buffer = 0;
};
// The result of parse_log_file for the first `size` bytes of a file, read in
// runs of about `run_bytes` straight from the file on `threads` threads (how
// a large file in a folder is read); nullopt when the file has to be read
// whole instead: not UTF-8, or shorter than `size`.
std::optional<ParseResult> parse_log_file_in_runs(const std::filesystem::path& path,
                                                  std::uint64_t size, std::size_t run_bytes,
                                                  unsigned threads, RunReadStats* stats = nullptr);

}  // namespace detail

void _warning(ParseResult& result, const std::filesystem::path& path, std::string message,
              std::optional<std::int64_t> line_number = std::nullopt, std::string raw_line = {},
              Severity severity = Severity::warning);

// Notes for folder entries that could not be parsed (severity "error").
inline constexpr std::string_view LOG_FILE_UNREADABLE_MESSAGE =
    "Protokolldatei konnte nicht gelesen werden";
inline constexpr std::string_view LOG_FILE_VANISHED_MESSAGE =
    "Protokolldatei ist während des Einlesens verschwunden";
inline constexpr std::string_view LOG_ENTRY_NOT_REGULAR_MESSAGE =
    "Eintrag mit dem Namen einer Protokolldatei ist keine reguläre Datei und wurde übersprungen";
inline constexpr std::string_view LOG_ENTRY_IS_FOLDER_MESSAGE =
    "Eintrag mit dem Namen einer Protokolldatei ist ein Ordner und wurde übersprungen";
// A line longer than any the monitor writes (a file without line ends, say
// one full of zero bytes): noted with its number, not read (severity "warning").
inline constexpr std::string_view LOG_LINE_TOO_LONG_MESSAGE =
    "Zeile ist länger als 1 MB und wurde nicht ausgewertet";

}  // namespace linkwacht
