// A log folder: its listing and the entries' status, the cache of the files'
// results between loads, and the batches in which small files go to the cores.
// [SECTION] names  [SECTION] listing by time  [SECTION] one entry
// [SECTION] the cache  [SECTION] one folder
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#ifndef _WIN32
#include <dirent.h>
#include <sys/mman.h>
#endif

#include "core/parser.h"
#include "core/parser/digest.h"
#include "core/parser/in_order.h"
#include "core/parser/runs.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht {

namespace fs = std::filesystem;

// [SECTION] names

namespace {

// The name in lower case, every code point on its own.
std::string lower_file_name(std::string_view name) {
  for (const char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return unicode_lower(name);
  return ascii_lower(name);
}

bool is_lower_log_file_name(std::string_view lower) {
  return lower.size() >= 17 && lower.starts_with("linkwacht log") && lower.ends_with(".txt");
}

// Calls `visit(name, lower_name)` for every log file entry in listing order.
template <typename Visit>
void for_each_log_file(const fs::path& folder, Visit visit) {
#ifdef _WIN32
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    std::string lower = lower_file_name(path_text(name));
    if (is_lower_log_file_name(lower)) visit(fs::path::string_type(name.native()), std::move(lower));
  }
#else
  // The names' bytes as the system lists them: the library's iterator builds
  // and takes apart a path for every entry, which costs more than the status
  // query.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    std::string lower = lower_file_name(name);
    if (is_lower_log_file_name(lower)) visit(fs::path::string_type(name), std::move(lower));
  }
#endif
}

// folder / name, without copying the folder's parts for every name.
class FolderPaths {
 public:
  explicit FolderPaths(const fs::path& folder) : folder_(folder), prefix_(folder.native()) {
    if (!prefix_.empty() && prefix_.back() != fs::path::preferred_separator)
      prefix_ += fs::path::preferred_separator;
  }
  fs::path operator()(const fs::path::string_type& name) const {
#ifdef _WIN32
    return folder_ / name;
#else
    return fs::path(prefix_ + name);
#endif
  }

 private:
  const fs::path& folder_;
  fs::path::string_type prefix_;
};

}  // namespace

bool is_log_file_name(std::string_view name) {
  // Windows compares file names without regard to case; lower-casing every
  // code point lets e.g. the Kelvin sign count as a "k" there too.
  return is_lower_log_file_name(lower_file_name(name));
}

std::vector<fs::path> list_log_files(const fs::path& folder) {
  std::vector<fs::path> files;
  const FolderPaths path_of(folder);
  for_each_log_file(folder, [&](fs::path::string_type&& name, std::string&&) {
    files.push_back(path_of(name));
  });
  return files;
}

LogFilesOverview overview_log_files(const fs::path& folder) {
  LogFilesOverview overview;
  for (const fs::path& file : list_log_files(folder)) {
    ++overview.count;
    overview.newest_modified =
        std::max(overview.newest_modified, modification_time(file).value_or(0.0));
  }
  return overview;
}

// [SECTION] listing by time

namespace {

struct FolderEntry {
  fs::path::string_type name;
  std::string lower_name;
  FileStatus status;
  // Built by the thread that reads the file, so that both cores share the work.
  fs::path path;
};

// The log files of a folder with their status, by modification time, then by
// name in lower case, then in listing order. One status query per entry
// serves its time, size, kind and identity; an entry that cannot be queried
// comes first, and reading tells why.
//
// In a large folder the queries overlap the listing: a helper queries the
// entries listed so far, a block at a time, while this thread lists on, and
// both query what is left when the listing ends. Each query costs the system
// about as much as parsing a small log.
class FolderListing {
 public:
  // `identity`: the states are compared with a cache's (see file_status).
  FolderListing(const fs::path& folder, bool identity) : folder_(folder), open_folder_(folder), identity_(identity) {}
  // The helper is waited for on every way out, an exception included.
  ~FolderListing() {
    end_listing();
    if (helper_.joinable()) helper_.join();
  }

  std::vector<FolderEntry> by_time() {
    for_each_log_file(folder_, [this](fs::path::string_type&& name, std::string&& lower) {
      add(std::move(name), std::move(lower));
    });
    if (!block_.empty()) publish();
    end_listing();
    query_all();
    if (helper_.joinable()) helper_.join();
    return sorted();
  }

 private:
  static constexpr std::size_t kBlock = 256;

  void add(fs::path::string_type&& name, std::string&& lower) {
    if (block_.empty()) block_.reserve(kBlock);
    block_.push_back({std::move(name), std::move(lower), {}, {}});
    if (block_.size() < kBlock) return;
    publish();
    if (!helper_.joinable() && !alone_ && detail::parse_threads() > 1) {
      try {
        helper_ = std::thread([this] { query_all(); });
      } catch (const std::system_error&) {
        alone_ = true;  // no second thread to be had: this one queries them all
      }
    }
  }

  void publish() {
    {
      std::lock_guard lock(mutex_);
      blocks_.push_back(std::move(block_));
    }
    more_.notify_one();
    block_ = {};
  }

  void end_listing() {
    {
      std::lock_guard lock(mutex_);
      listing_ = false;
    }
    more_.notify_all();
  }

  // The next block to query; null once the listing is done and all are taken.
  std::vector<FolderEntry>* take() {
    std::unique_lock lock(mutex_);
    more_.wait(lock, [&] { return taken_ < blocks_.size() || !listing_; });
    return taken_ < blocks_.size() ? &blocks_[taken_++] : nullptr;
  }

  void query_all() {
    while (std::vector<FolderEntry>* block = take()) {
      for (FolderEntry& entry : *block) {
        entry.status = open_folder_.status_of(entry.name, identity_);
        if (entry.status.kind == FileStatus::Kind::unknown) entry.status.modified = -1e300;
      }
    }
  }

  std::vector<FolderEntry> sorted() {
    struct Key {
      double modified;
      FolderEntry* entry;
    };
    std::vector<Key> keys;
    for (std::vector<FolderEntry>& listed : blocks_)
      for (FolderEntry& entry : listed) keys.push_back({entry.status.modified, &entry});
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      if (a.modified != b.modified) return a.modified < b.modified;
      return a.entry->lower_name < b.entry->lower_name;
    });
    std::vector<FolderEntry> entries;
    entries.reserve(keys.size());
    for (const Key& key : keys) entries.push_back(std::move(*key.entry));
    return entries;
  }

  const fs::path& folder_;
  const OpenFolder open_folder_;
  const bool identity_;
  std::deque<std::vector<FolderEntry>> blocks_;  // a block never moves once listed
  std::vector<FolderEntry> block_;
  std::mutex mutex_;
  std::condition_variable more_;
  std::size_t taken_ = 0;
  bool listing_ = true;
  bool alone_ = false;
  std::thread helper_;
};

// [SECTION] one entry

std::function<void(const fs::path&)>& before_read_hook() {
  static std::function<void(const fs::path&)> hook;
  return hook;
}

bool is_large(const FolderEntry& entry, const detail::ReadLimits& limits) {
  return entry.status.kind == FileStatus::Kind::regular && entry.status.size >= 3 * limits.run_bytes;
}

// What reading one entry needs besides the entry.
struct EntryReading {
  detail::ReadLimits limits;
  unsigned threads = 1;
  OutageSink* sink = nullptr;
  detail::SpareLists* lists = nullptr;
  std::string* buffer = nullptr;  // a small file's bytes go here
};

void note_entry(ParseResult& result, const fs::path& path, std::string message) {
  _warning(result, path, std::move(message), std::nullopt, {}, Severity::error);
}

// Reads and parses one entry into `result`: its records, or the note why not.
// True when the file was read.
bool parse_entry_into(ParseResult& result, FolderEntry& entry, const EntryReading& reading) {
  using Kind = FileStatus::Kind;
  if (entry.status.kind == Kind::directory) {
    note_entry(result, entry.path, std::string(LOG_ENTRY_IS_FOLDER_MESSAGE));
    return false;
  }
  // A FIFO or device would block a plain read until someone writes to it.
  if (entry.status.kind == Kind::other) {
    note_entry(result, entry.path, std::string(LOG_ENTRY_NOT_REGULAR_MESSAGE));
    return false;
  }
  if (const auto& hook = before_read_hook()) hook(entry.path);
  // A large file in runs straight from the file: its memory stays within a
  // few runs, whatever its size and lines.
  if (is_large(entry, reading.limits)) {
    const std::size_t files_at = result.files_read.size();
    result.files_read.push_back(entry.path);
    if (detail::parse_file_in_runs(result, entry.path, entry.status.size, reading.limits, reading.threads,
                                   reading.sink))
      return true;
    result.files_read.resize(files_at);
  }
  std::string_view bytes;
  try {
    bytes = read_file_without_blocking(entry.path, entry.status.size, *reading.buffer);
  } catch (const Error& error) {
    if (error.kind() == ErrorKind::not_a_regular_file) {
      // Became a FIFO or device after the listing: still never waited on.
      note_entry(result, entry.path, std::string(LOG_ENTRY_NOT_REGULAR_MESSAGE));
      return false;
    }
    std::error_code status_ec;
    // Not found is a vanished file; any other failure (a folder that became
    // unreadable) is reported with its reason. The error code is set in both
    // cases, so only the type tells them apart.
    const bool vanished = fs::symlink_status(entry.path, status_ec).type() == fs::file_type::not_found;
    note_entry(result, entry.path,
               vanished ? std::string(LOG_FILE_VANISHED_MESSAGE)
                        : std::string(LOG_FILE_UNREADABLE_MESSAGE) + ": " + error.what());
    return false;
  }
  detail::TextParseOptions options;
  options.threads = reading.threads;
  options.run_bytes = reading.limits.run_bytes;
  options.line_bytes = reading.limits.line_bytes;
  // The checksum of exactly the bytes parsed here: a file that grows meanwhile
  // gets no checksum of content that was not counted.
  result.file_records.push_back({bytes.size(), entry.status.modified, detail::sha256_hex(bytes)});
  detail::parse_bytes_into(result, entry.path, bytes, options, reading.lists);
  // The entry's path is not needed after this: moved, not copied.
  result.files_read.push_back(std::move(entry.path));
  return true;
}

// How far the four lists of a result reach.
struct Counts {
  std::size_t sessions = 0, outages = 0, warnings = 0, files = 0;
};

Counts counts_of(const ParseResult& result) {
  return {result.sessions.size(), result.outages.size(), result.warnings.size(),
          result.files_read.size()};
}

// Moves (or, with `move` false, copies) the records of `from` between two
// of its counts to the end of `into`; the outages only `with_outages`.
template <typename T>
void append_range(std::vector<T>& to, std::vector<T>& list, std::size_t first, std::size_t last, bool move) {
  const auto b = list.begin() + static_cast<std::ptrdiff_t>(first);
  const auto e = list.begin() + static_cast<std::ptrdiff_t>(last);
  if (move)
    to.insert(to.end(), std::make_move_iterator(b), std::make_move_iterator(e));
  else
    to.insert(to.end(), b, e);
}

void append_slice(ParseResult& into, ParseResult& from, const Counts& begin, const Counts& end,
                  bool move, bool with_outages = true) {
  append_range(into.sessions, from.sessions, begin.sessions, end.sessions, move);
  if (with_outages) append_range(into.outages, from.outages, begin.outages, end.outages, move);
  append_range(into.warnings, from.warnings, begin.warnings, end.warnings, move);
  append_range(into.files_read, from.files_read, begin.files, end.files, move);
  append_range(into.file_records, from.file_records, begin.files, end.files, move);
}

// Asks the system for the pages that a list will fill, a megabyte at a time,
// in one call each: a page fault for every 4 KB as the list grows costs about
// twice as much. Only within the room already reserved; a no-op elsewhere.
class PagesAhead {
 public:
  void before_growing(std::vector<Outage>& list, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t kPage = 4096, kAhead = 1 << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(list.data());
    if (list.data() != data_) data_ = list.data(), reach_ = begin;
    const std::uintptr_t want = begin + size * sizeof(Outage);
    if (want <= reach_) return;
    const std::uintptr_t from = (reach_ + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = begin + list.capacity() * sizeof(Outage);
    const std::uintptr_t to = std::min(last, want + kAhead) & ~(kPage - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    reach_ = std::max(to, want);
#else
    (void)list;
    (void)size;
#endif
  }

 private:
  const Outage* data_ = nullptr;
  std::uintptr_t reach_ = 0;
};

}  // namespace

void detail::set_before_read_hook(std::function<void(const fs::path&)> hook) {
  before_read_hook() = std::move(hook);
}

// [SECTION] the cache

struct detail::CachedFiles {
  struct Entry {
    FileStatus status;
    ParseResult parsed;
    bool listed = false;  // still in the folder at the last load
  };
  std::mutex mutex;
  fs::path folder;
  // By exact file name: two names that differ only in case are two files here.
  std::unordered_map<fs::path::string_type, Entry> files;
  std::size_t files_reread = 0;
  std::uintmax_t largest_kept_bytes = ParseCache::KEEP_EVERY_FILE;
};

ParseCache::ParseCache(std::uintmax_t largest_kept_bytes) : files_(std::make_unique<detail::CachedFiles>()) {
  files_->largest_kept_bytes = largest_kept_bytes;
}
ParseCache::~ParseCache() = default;

std::size_t ParseCache::files_kept() const {
  std::lock_guard lock(files_->mutex);
  return files_->files.size();
}

std::size_t ParseCache::files_reread() const {
  std::lock_guard lock(files_->mutex);
  return files_->files_reread;
}

namespace {

bool same_file_state(const FileStatus& a, const FileStatus& b) {
  return a.kind == FileStatus::Kind::regular && b.kind == FileStatus::Kind::regular &&
         a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified_ns == b.modified_ns && a.changed_ns == b.changed_ns;
}

// [SECTION] one folder

// One load of a folder. Its files are read in listing order by time: small
// files go to the cores in batches of about a quarter run, one file each; a
// large one is read alone, its runs on all cores; a file the cache holds
// unchanged is taken from there. Whatever way a file takes, its records join
// the result in its place, as if all were read one after the other.
class FolderLoad {
 public:
  FolderLoad(const fs::path& folder, const ParseOptions& options)
      : folder_(folder), path_of_(folder), sink_(options.sink),
        cached_(options.cache != nullptr ? &options.cache->files() : nullptr) {
    limits_ = detail::read_limits();
    threads_ = detail::parse_threads();
  }

  ParseResult run() {
    if (cached_ != nullptr) open_cache();
    if (!list()) {
      if (cached_ != nullptr) cached_->files.clear();
      return std::move(result_);
    }
    reserve_room();
    find_cache_hits();
    plan_batches();
    detail::run_in_order<Batch>(
        batch_ends_.size(), threads_, [this](std::size_t b) { return parse_batch(b); },
        [this](std::size_t b, Batch&& batch) { join_batch(b, std::move(batch)); }, 2);
    settle_others_before(entries_.size());
    if (cached_ != nullptr) forget_unlisted();
    return std::move(result_);
  }

 private:
  // The records of a batch's files, and where each file's end.
  struct Batch {
    ParseResult parsed;
    std::vector<Counts> ends;
    std::vector<bool> read;
  };

  void open_cache() {
    cache_lock_ = std::unique_lock(cached_->mutex);
    if (cached_->folder != folder_) {
      cached_->files.clear();
      cached_->folder = folder_;
    }
    cached_->files_reread = 0;
  }

  // The entries by time, or false with the note why there are none.
  bool list() {
    std::error_code ec;
    if (!fs::is_directory(folder_, ec)) {
      _warning(result_, folder_, "Logordner existiert nicht", std::nullopt, {}, Severity::error);
      return false;
    }
    entries_ = FolderListing(folder_, cached_ != nullptr).by_time();
    if (entries_.empty()) {
      _warning(result_, folder_, "Keine LinkwachtMonitor-Protokolle gefunden", std::nullopt, {},
               Severity::error);
      return false;
    }
    return true;
  }

  // Room for every outage the files can hold (a line of at least 23 bytes
  // each), so the list never moves while it grows; untouched room costs no memory.
  void reserve_room() {
    std::uintmax_t total_bytes = 0;
    for (const FolderEntry& entry : entries_)
      if (entry.status.kind == FileStatus::Kind::regular) total_bytes += entry.status.size;
    if (sink_ == nullptr) result_.outages.reserve(static_cast<std::size_t>(total_bytes / 23));
    result_.sessions.reserve(entries_.size());
    result_.files_read.reserve(entries_.size());
  }

  // Which files the cache already holds unchanged, decided before any work starts.
  void find_cache_hits() {
    hits_.assign(entries_.size(), nullptr);
    if (cached_ == nullptr) return;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const auto found = cached_->files.find(entries_[i].name);
      if (found != cached_->files.end() && same_file_state(found->second.status, entries_[i].status))
        hits_[i] = &found->second;
    }
  }

  // Small files go to the cores in batches of about 256 KB: one hand-over per
  // file would cost more in thread switches than its parse, and at 64 KB the
  // hand-overs still doubled the context switches and cost a tenth of the
  // run. A batch's files are parsed into one result, whose lists grow a few
  // times per batch instead of per file.
  void plan_batches() {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (hits_[i] == nullptr && !is_large(entries_[i], limits_)) small_.push_back(i);
    std::uint64_t batch_bytes = 0;
    for (std::size_t k = 0; k < small_.size(); ++k) {
      batch_bytes += entries_[small_[k]].status.size;
      if (batch_bytes >= limits_.run_bytes / 4 || k + 1 == small_.size()) {
        batch_ends_.push_back(k + 1);
        batch_bytes = 0;
      }
    }
  }

  std::size_t batch_begin(std::size_t b) const { return b == 0 ? 0 : batch_ends_[b - 1]; }

  FolderEntry& with_path(std::size_t i) {
    FolderEntry& entry = entries_[i];
    if (entry.path.empty()) entry.path = path_of_(entry.name);
    return entry;
  }

  // On a worker: the batch's files one after the other.
  Batch parse_batch(std::size_t b) {
    Batch batch;
    const std::size_t files = batch_ends_[b] - batch_begin(b);
    batch.ends.reserve(files);
    batch.read.reserve(files);
    batch.parsed.sessions.reserve(files);
    batch.parsed.files_read.reserve(files);
    std::string buffer = buffers_.take();
    const EntryReading reading{limits_, 1, nullptr, &lists_, &buffer};
    for (std::size_t k = batch_begin(b); k < batch_ends_[b]; ++k) {
      batch.read.push_back(parse_entry_into(batch.parsed, with_path(small_[k]), reading));
      batch.ends.push_back(counts_of(batch.parsed));
    }
    buffers_.give(std::move(buffer));
    return batch;
  }

  // On this thread, in order: the files before each of the batch's that were
  // not in a batch, then the batch's own.
  void join_batch(std::size_t b, Batch&& batch) {
    Counts from;
    for (std::size_t k = batch_begin(b); k < batch_ends_[b]; ++k) {
      const Counts& to = batch.ends[k - batch_begin(b)];
      const std::size_t i = small_[k];
      settle_others_before(i);
      done_ = i + 1;
      if (cached_ != nullptr) {
        ++cached_->files_reread;
        if (batch.read[k - batch_begin(b)] && entries_[i].status.kind == FileStatus::Kind::regular &&
            entries_[i].status.size <= cached_->largest_kept_bytes) {
          ParseResult part;
          append_slice(part, batch.parsed, from, to, false);
          keep(entries_[i], std::move(part));
        }
      }
      if (sink_ != nullptr)
        sink_->add(std::span<const Outage>(batch.parsed.outages).subspan(from.outages, to.outages - from.outages));
      else
        pages_.before_growing(result_.outages, result_.outages.size() + (to.outages - from.outages));
      append_slice(result_, batch.parsed, from, to, true, sink_ == nullptr);
      from = to;
    }
  }

  // The files before `end` that no batch holds: from the cache, or large.
  void settle_others_before(std::size_t end) {
    for (; done_ < end; ++done_) hits_[done_] != nullptr ? take_from_cache(done_) : parse_large(done_);
  }

  void take_from_cache(std::size_t i) {
    ParseResult& parsed = hits_[i]->parsed;
    if (sink_ != nullptr) sink_->add(parsed.outages);
    append_slice(result_, parsed, {}, counts_of(parsed), false, sink_ == nullptr);
    hits_[i]->listed = true;
  }

  void parse_large(std::size_t i) {
    const Counts before = counts_of(result_);
    // Read in runs, the file's outages go to the sink as they come; the cache
    // needs them all first.
    std::string buffer = buffers_.take();
    const EntryReading reading{limits_, threads_, cached_ == nullptr ? sink_ : nullptr, &lists_, &buffer};
    const bool read = parse_entry_into(result_, with_path(i), reading);
    buffers_.give(std::move(buffer));
    if (cached_ != nullptr) {
      ++cached_->files_reread;
      if (read && entries_[i].status.size <= cached_->largest_kept_bytes) {
        ParseResult part;
        append_slice(part, result_, before, counts_of(result_), false);
        keep(entries_[i], std::move(part));
      }
    }
    // Those still here (read whole, or kept for the cache) leave the result
    // once the cache has its copy.
    if (sink_ != nullptr && result_.outages.size() > before.outages) {
      sink_->add(std::span<const Outage>(result_.outages).subspan(before.outages));
      result_.outages.resize(before.outages);
    }
  }

  void keep(const FolderEntry& entry, ParseResult parsed) {
    detail::CachedFiles::Entry& slot = cached_->files[entry.name];
    slot.status = entry.status;
    slot.parsed = std::move(parsed);
    slot.listed = true;
  }

  void forget_unlisted() {
    for (auto it = cached_->files.begin(); it != cached_->files.end();)
      it = std::exchange(it->second.listed, false) ? std::next(it) : cached_->files.erase(it);
  }

  const fs::path& folder_;
  const FolderPaths path_of_;
  OutageSink* const sink_;
  detail::CachedFiles* const cached_;
  std::unique_lock<std::mutex> cache_lock_;
  detail::ReadLimits limits_;
  unsigned threads_ = 1;
  ParseResult result_;
  std::vector<FolderEntry> entries_;
  std::vector<detail::CachedFiles::Entry*> hits_;
  std::vector<std::size_t> small_;        // the entries that go in batches
  std::vector<std::size_t> batch_ends_;   // where each batch ends in `small_`
  std::size_t done_ = 0;                  // the entries joined so far
  detail::SpareLists lists_;
  detail::Spares<std::string> buffers_;
  PagesAhead pages_;
};

}  // namespace

ParseResult parse_log_folder(const fs::path& folder, const ParseOptions& options) {
  return FolderLoad(folder, options).run();
}

}  // namespace linkwacht
