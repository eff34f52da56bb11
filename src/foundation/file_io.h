// Reading whole files and replacing files without ever leaving half of one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace linkwacht {

// German text for an operating-system error number.
std::string os_error_text(int error_number);

// Reads all bytes; throws Error(ErrorKind::os_error, German message) when that fails,
// Error(ErrorKind::is_a_directory) for a folder and Error(ErrorKind::not_a_regular_file) for
// anything else that is not a regular file (never waits on a FIFO).
std::string read_file_bytes(const std::filesystem::path& path);

// What one status query tells about a folder entry (links followed).
struct FileStatus {
  enum class Kind { unknown, regular, directory, other };
  Kind kind = Kind::unknown;  // unknown: the query failed, `error` says why
  int error = 0;
  std::uintmax_t size = 0;
  double modified = 0.0;  // seconds since the epoch, with the sub-second part
  // Identity and change stamps in nanoseconds; together with size and
  // modification time they tell whether a file may have changed.
  std::uint64_t device = 0, inode = 0;
  std::int64_t modified_ns = 0, changed_ns = 0;
};
// `identity`: also the file's identity and change time (device, inode,
// changed_ns), which only a comparison of two states needs. On Windows they
// take opening the file, which for a folder of thousands of logs costs more
// than reading them; without, they stay 0 there (Linux has them for free).
FileStatus file_status(const std::filesystem::path& path, bool identity = true);

// A folder opened once, so that its entries are queried by name: the system
// then looks up one name instead of every part of a long path. Where the
// folder cannot be opened, the entries are queried by their whole path.
class OpenFolder {
 public:
  explicit OpenFolder(const std::filesystem::path& folder);
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  // As file_status(folder / name, identity).
  FileStatus status_of(const std::filesystem::path::string_type& name, bool identity = true) const;

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
};

// Reads a file to its end without ever waiting for a writer: a FIFO or device
// that took the place of a file between status query and reading gives what
// is there, not a hang. No seeks. `size_hint`, the size a status query gave,
// sizes the buffer, and a read that stops short right there is taken as the
// end (a file that grew since is read on; one that is shorter, too). Throws
// Error(ErrorKind::os_error, German message) like read_file_bytes; `error_number`
// receives the system's error number then.
std::string read_file_without_blocking(const std::filesystem::path& path, std::uintmax_t size_hint,
                                       int* error_number = nullptr);
// The same into a buffer kept by the caller for many files: it only grows, so
// reading another file costs neither an allocation nor clearing memory. The
// content is the returned view; the buffer may be longer.
std::string_view read_file_without_blocking(const std::filesystem::path& path,
                                            std::uintmax_t size_hint, std::string& buffer,
                                            int* error_number = nullptr);

namespace detail {
class FileReader;

// Test-only fault injection: once `after_bytes` bytes of the file at `path`
// were read, every further read of it fails with `error_number`, as a failing
// disk or a dropped network share would. Applies to files opened after the
// call; nullopt ends it.
struct ReadFault {
  std::filesystem::path path;
  std::uint64_t after_bytes = 0;
  int error_number = 0;
};
void set_read_fault(std::optional<ReadFault> fault);
}  // namespace detail

// A file opened for reading at chosen places (several threads may read at
// once), opened so that it never waits for a writer. No seeks: every read
// names its place.
class ReadOnlyFile {
 public:
  // Throws Error(ErrorKind::os_error, German message) when the file cannot be opened.
  explicit ReadOnlyFile(const std::filesystem::path& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  // Appends up to `size` bytes from `offset` to `out`; fewer only at the end
  // of the file. Returns how many; throws Error(ErrorKind::os_error) on a read error.
  std::size_t read_at(std::uint64_t offset, std::size_t size, std::string& out) const;
  // The same into `into`, which has room for `size` bytes: a buffer used
  // again and again need not be cleared first.
  std::size_t read_at(std::uint64_t offset, char* into, std::size_t size) const;

 private:
  std::filesystem::path path_;
  std::unique_ptr<detail::FileReader> reader_;
};

// Writes `bytes` to a temporary file beside `path`, flushes it and renames it
// over `path`. On any failure the temporary file is removed, `path` keeps its
// previous content, and Error(ErrorKind::os_error, German message) is thrown.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Same, but the content comes from a writer that fills a temporary file given
// by path (for libraries that write files themselves: zip, OLE2).
void write_file_atomically_with(const std::filesystem::path& path,
                                const std::function<void(const std::filesystem::path&)>& writer);

// Platform line separator for text written "in text mode": "\r\n" on Windows.
std::string_view platform_newline();
// Replaces every "\n" by the platform's line separator.
std::string to_platform_newlines(std::string_view text);

// A file time as floating-point seconds since the epoch.
double epoch_seconds(std::filesystem::file_time_type stamp);
// Modification time as floating-point seconds since the epoch; nullopt when it
// cannot be read.
std::optional<double> modification_time(const std::filesystem::path& path);

}  // namespace linkwacht
