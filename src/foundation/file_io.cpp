#include "foundation/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>

#include "foundation/errors.h"
#include "foundation/text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace linkwacht {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, const std::error_code& ec) {
  throw Error(ErrorKind::os_error, what + " " + path_text(path) + " (" + os_error_text(ec.value()) + ")");
}

// [SECTION] temporary files of the atomic writer
//
// A temporary file is named ".<target>.tmp-<writer's process id>-<random>".
// A writer killed half-way (kill -9, a power cut) cannot remove its own, so
// every write of a target first removes the ones of that target whose
// writer no longer runs: only names of exactly this pattern, never anything else.
// Earlier versions named theirs ".<target>.tmp-<random><random>": two
// unsigned 32-bit numbers in decimal, 2 to 20 digits, no process id. Their
// writer cannot be asked for; such a file is removed too.

long own_process_id() {
#ifndef _WIN32
  return static_cast<long>(::getpid());
#else
  return static_cast<long>(::GetCurrentProcessId());
#endif
}

bool process_runs(long pid) {
#ifndef _WIN32
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#else
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool runs = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return runs;
#endif
}

std::string temporary_prefix(const fs::path& target) { return "." + path_text(target.filename()) + ".tmp-"; }

fs::path temporary_beside(const fs::path& path) {
  std::random_device rd;
  const std::string name = temporary_prefix(path) + std::to_string(own_process_id()) + "-" +
                           std::to_string(rd()) + std::to_string(rd());
  return path.parent_path() / name;
}

// A name of the earlier versions' pattern (see above).
bool earlier_temporary(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  return name.size() >= 2 && name.size() <= 20 &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process id in a name of our pattern; nullopt for any other name.
std::optional<long> temporary_writer(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  const auto dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == name.size()) return std::nullopt;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (i != dash && (name[i] < '0' || name[i] > '9')) return std::nullopt;
  return std::stol(std::string(name.substr(0, dash)));
}

void remove_stale_temporaries(const fs::path& target) {
  const std::string prefix = temporary_prefix(target);
  const long own = own_process_id();
  std::error_code ec;
  fs::directory_iterator it(target.parent_path(), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = path_text(it->path().filename());
    if (!earlier_temporary(name, prefix)) {
      const std::optional<long> writer = temporary_writer(name, prefix);
      if (!writer || *writer == own || process_runs(*writer)) continue;
    }
    std::error_code ignored;
    if (it->symlink_status(ignored).type() == fs::file_type::regular) fs::remove(it->path(), ignored);
  }
}

// The file a write of `path` replaces: links followed to their end, so that a
// link stays a link. A target that exists and is no regular file (a device,
// a FIFO, a folder) is refused before anything is written.
fs::path final_target(const fs::path& path) {
  fs::path target = path.has_parent_path() ? path : fs::path(".") / path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(target, ec);
    if (ec || !fs::is_symlink(link)) break;
    const fs::path next = fs::read_symlink(target, ec);
    if (ec) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);
  if (!ec && status.type() != fs::file_type::regular && status.type() != fs::file_type::not_found)
    throw Error(ErrorKind::not_a_regular_file,
                "Das Ziel ist keine reguläre Datei und bleibt unverändert: " + path_text(path));
  return target;
}

[[noreturn]] void write_failed(const fs::path& path, int error_number) {
  throw Error(ErrorKind::os_error, "Datei kann nicht geschrieben werden: " + path_text(path) + " (" +
                                       os_error_text(error_number) + ")");
}

// Writes all bytes to a new file with plain descriptors, so that the
// system's reason (EFBIG beyond a file-size limit, ENOSPC) reaches the message.
void write_new_file(const fs::path& file, const fs::path& shown, std::string_view bytes) {
#ifndef _WIN32
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#else
  const int fd = ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
#endif
  if (fd < 0) write_failed(shown, errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
#ifndef _WIN32
    const ssize_t got = ::write(fd, bytes.data() + done, chunk);
#else
    const int got = ::_write(fd, bytes.data() + done, static_cast<unsigned>(chunk));
#endif
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int err = got < 0 ? errno : EIO;
#ifndef _WIN32
      ::close(fd);
#else
      ::_close(fd);
#endif
      write_failed(shown, err);
    }
    done += static_cast<std::size_t>(got);
  }
#ifndef _WIN32
  const bool closed = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  const int err = errno;
  if (::close(fd) != 0 || !closed) write_failed(shown, closed ? errno : err);
#else
  if (::_close(fd) != 0) write_failed(shown, errno);
#endif
}

// Flushes file content to disk so a crash after the rename cannot leave an
// empty file in place of the previous one.
void sync_file(const fs::path& path) {
#ifndef _WIN32
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#endif
}

}  // namespace

std::string os_error_text(int error_number) {
  switch (error_number) {
    case ENOENT: return "Datei oder Ordner nicht gefunden";
    case EACCES:
    case EPERM: return "Zugriff verweigert";
    case ENOSPC: return "Kein Speicherplatz auf dem Datenträger";
    case EROFS: return "Datenträger ist schreibgeschützt";
    case EISDIR: return "Ist ein Ordner";
    case ENOTDIR: return "Ein Teil des Pfads ist kein Ordner";
    case EEXIST: return "Existiert bereits";
    case ENAMETOOLONG: return "Name zu lang";
    case EBUSY: return "Wird von einem anderen Programm verwendet";
    case EIO: return "Ein-/Ausgabefehler";
    case ENOMEM: return "Nicht genug Arbeitsspeicher";
    case EAGAIN: return "Systemressourcen vorübergehend erschöpft";
    case EMFILE:
    case ENFILE: return "Zu viele offene Dateien";
    case ENXIO:
    case ENODEV: return "Gerät nicht verfügbar";
    case EFBIG: return "Datei zu groß (Grenze der Dateigröße erreicht)";
#ifdef EDQUOT
    case EDQUOT: return "Speicherplatz-Kontingent erschöpft";
#endif
    case EINVAL: return "Ungültiges Argument";
    case EPIPE: return "Die Gegenseite hat die Verbindung geschlossen";
    case EBADF: return "Ungültiger Datei-Deskriptor";
#ifdef ESTALE
    case ESTALE:
#endif
#ifdef ENOTCONN
    case ENOTCONN:
#endif
#ifdef ECONNRESET
    case ECONNRESET:
#endif
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
#ifdef ENETDOWN
    case ENETDOWN:
#endif
#ifdef ETIMEDOUT
    case ETIMEDOUT:
#endif
      return "Verbindung zum Speicherort unterbrochen";
#ifdef ELOOP
    case ELOOP: return "Zu viele Ebenen symbolischer Verknüpfungen";
#endif
    default: break;
  }
  // The C library's text is English: the number tells the rest.
  return "Systemfehler Nr. " + std::to_string(error_number);
}

// [SECTION] the one reader
//
// Every byte the program reads from a file comes through FileReader: plain
// descriptors, because a file stream throws std::ios_failure on a read error
// (EIO from a failing stick, a share that drops) whatever its exception mask.
// Any failure becomes Error(ErrorKind::os_error, "Datei kann nicht gelesen werden: …")
// with the system's reason, which every caller already turns into its note or
// its fallback.

namespace {

struct ReadFailure : Error {
  ReadFailure(const fs::path& path, int number)
      : Error(ErrorKind::os_error, "Datei kann nicht gelesen werden: " + path_text(path) + " (" +
                             os_error_text(number) + ")"),
        error_number(number) {}
  int error_number;
};

std::atomic<bool> read_fault_armed{false};
std::mutex read_fault_mutex;
std::optional<detail::ReadFault> read_fault;

std::optional<detail::ReadFault> read_fault_for(const fs::path& path) {
  if (!read_fault_armed.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard lock(read_fault_mutex);
  if (read_fault && read_fault->path.lexically_normal() == path.lexically_normal()) return read_fault;
  return std::nullopt;
}

}  // namespace

class detail::FileReader {
 public:
  // Opened so that it never waits for a writer: a FIFO or device gives what
  // is there, not a hang.
  explicit FileReader(const fs::path& path) : path_(path), fault_(read_fault_for(path)) {
#ifndef _WIN32
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
#else
    fd_ = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#endif
    if (fd_ < 0) throw ReadFailure(path_, errno);
  }
  ~FileReader() {
#ifndef _WIN32
    ::close(fd_);
#else
    ::_close(fd_);
#endif
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // What the open descriptor is (kind and size only); throws like a read.
  FileStatus status() const {
    FileStatus status;
#ifndef _WIN32
    struct stat info {};
    if (::fstat(fd_, &info) != 0) throw ReadFailure(path_, errno);
    status.kind = S_ISREG(info.st_mode)   ? FileStatus::Kind::regular
                  : S_ISDIR(info.st_mode) ? FileStatus::Kind::directory
                                          : FileStatus::Kind::other;
#else
    struct _stat64 info {};
    if (::_fstat64(fd_, &info) != 0) throw ReadFailure(path_, errno);
    status.kind = (info.st_mode & _S_IFREG)   ? FileStatus::Kind::regular
                  : (info.st_mode & _S_IFDIR) ? FileStatus::Kind::directory
                                              : FileStatus::Kind::other;
#endif
    status.size = info.st_size > 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
    return status;
  }

  // Up to `size` bytes from where the last read ended; 0 only at the end.
  std::size_t read(char* into, std::size_t size) {
    const std::size_t got = read_some(into, size, std::nullopt);
    position_ += got;
    return got;
  }
  // Up to `size` bytes from `offset`; several threads may read at once.
  std::size_t read_at(std::uint64_t offset, char* into, std::size_t size) const {
    return read_some(into, size, offset);
  }

 private:
  std::size_t read_some(char* into, std::size_t size, std::optional<std::uint64_t> offset) const {
    const std::uint64_t at = offset.value_or(position_);
    if (fault_) {
      if (at >= fault_->after_bytes) throw ReadFailure(path_, fault_->error_number);
      size = static_cast<std::size_t>(std::min<std::uint64_t>(size, fault_->after_bytes - at));
    }
    // One call never asks for more than the system reads at once anyway.
    size = std::min<std::size_t>(size, 1u << 30);
    for (;;) {
#ifndef _WIN32
      const ssize_t got = offset ? ::pread(fd_, into, size, static_cast<off_t>(*offset))
                                 : ::read(fd_, into, size);
#else
      int got = -1;
      {
        // The descriptor has one place: a seek and its read go together.
        std::lock_guard lock(place_mutex_);
        if (offset && ::_lseeki64(fd_, static_cast<__int64>(*offset), SEEK_SET) < 0)
          throw ReadFailure(path_, errno);
        got = ::_read(fd_, into, static_cast<unsigned>(size));
      }
#endif
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      // Nothing to read yet from a FIFO or device: someone else holds it.
      throw ReadFailure(path_, errno == EAGAIN ? EBUSY : errno);
    }
  }

  const fs::path& path_;
  int fd_ = -1;
  std::uint64_t position_ = 0;
  std::optional<detail::ReadFault> fault_;
#ifdef _WIN32
  mutable std::mutex place_mutex_;
#endif
};

namespace {

using detail::FileReader;

// Reads from where `reader` stands to the end into `bytes` from `filled` on;
// `bytes` grows as needed and keeps its size. Returns the end of the content.
// A read that stops short exactly at `announced_size` (the size a status
// query gave just before) ends it: the file then holds that much and no
// more, and asking once again would cost a system call per file. Short
// anywhere else, it asks again, so that a failing disk still says so.
std::size_t read_to_end(FileReader& reader, std::string& bytes, std::size_t filled,
                        std::optional<std::uintmax_t> announced_size = std::nullopt) {
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + bytes.size() / 2 + 4096);
    const std::size_t wanted = bytes.size() - filled;
    const std::size_t got = reader.read(bytes.data() + filled, wanted);
    if (got == 0) return filled;
    filled += got;
    if (got < wanted && announced_size && filled == *announced_size) return filled;
  }
}

}  // namespace

void detail::set_read_fault(std::optional<ReadFault> fault) {
  std::lock_guard lock(read_fault_mutex);
  read_fault = std::move(fault);
  read_fault_armed.store(read_fault.has_value(), std::memory_order_release);
}

std::string read_file_bytes(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec))
    throw Error(ErrorKind::is_a_directory, "Ist ein Ordner, keine Datei: " + path_text(path));
  FileReader reader(path);
  // What the descriptor really is decides before any byte is read.
  const FileStatus status = reader.status();
  switch (status.kind) {
    case FileStatus::Kind::directory:
      throw Error(ErrorKind::is_a_directory, "Ist ein Ordner, keine Datei: " + path_text(path));
    case FileStatus::Kind::regular: break;
    default:
      throw Error(ErrorKind::not_a_regular_file, "Ist keine reguläre Datei: " + path_text(path));
  }
  // The size at opening is a hint only: a file that shrinks or grows while it
  // is read gives what was there when the end was reached.
  std::string bytes;
  bytes.resize(status.size > 0 ? static_cast<std::size_t>(status.size) + 1 : 4096);
  bytes.resize(read_to_end(reader, bytes, 0));
  return bytes;
}

#ifndef _WIN32
namespace {

FileStatus status_from(const struct stat& info) {
  FileStatus status;
  status.kind = S_ISREG(info.st_mode)   ? FileStatus::Kind::regular
                : S_ISDIR(info.st_mode) ? FileStatus::Kind::directory
                                        : FileStatus::Kind::other;
  status.size = static_cast<std::uintmax_t>(info.st_size);
  status.device = static_cast<std::uint64_t>(info.st_dev);
  status.inode = static_cast<std::uint64_t>(info.st_ino);
  status.modified_ns = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
  status.changed_ns = std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec;
  status.modified = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
  return status;
}

}  // namespace
#endif

FileStatus file_status(const fs::path& path, [[maybe_unused]] bool identity) {
#ifndef _WIN32
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    FileStatus status;
    status.error = errno;
    return status;
  }
  return status_from(info);
#else
  FileStatus status;
  // One query for kind, size and the modification time in 100 ns steps: the
  // C runtime's stat behind std::filesystem gives whole seconds, and files
  // written within one second then lost their order by time.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
      !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    status.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileStatus::Kind::directory
                  : (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)  ? FileStatus::Kind::other
                                                                     : FileStatus::Kind::regular;
    if (status.kind == FileStatus::Kind::regular)
      status.size = (std::uintmax_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    // 100 ns steps since 1601 to nanoseconds since 1970.
    const std::int64_t ticks =
        static_cast<std::int64_t>((std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                  data.ftLastWriteTime.dwLowDateTime) -
        116'444'736'000'000'000;
    status.modified_ns = ticks * 100;
    status.modified = static_cast<double>(ticks / 10'000'000) + static_cast<double>(ticks % 10'000'000) / 1e7;
  } else {
    // A link (followed as on Linux) or a name the query refuses.
    std::error_code ec;
    const fs::directory_entry entry(path, ec);
    const auto kind = ec ? fs::file_type::none : entry.status(ec).type();
    if (ec || kind == fs::file_type::not_found) {
      status.error = ec ? ec.value() : ENOENT;
      return status;
    }
    status.kind = kind == fs::file_type::regular     ? FileStatus::Kind::regular
                  : kind == fs::file_type::directory ? FileStatus::Kind::directory
                                                     : FileStatus::Kind::other;
    if (status.kind == FileStatus::Kind::regular) status.size = entry.file_size(ec);
    const auto stamp = entry.last_write_time(ec);
    if (!ec) {
      status.modified = epoch_seconds(stamp);
      status.modified_ns = stamp.time_since_epoch().count();
    }
  }
  // The file's identity and change time, which the folder entry does not
  // give: a log replaced under the same name with the same size and its
  // modification time set back is still seen as changed (as by st_ino and
  // st_ctime on Linux).
  if (!identity) return status;
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info)) {
      status.device = info.dwVolumeSerialNumber;
      status.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    }
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
      status.changed_ns = basic.ChangeTime.QuadPart;  // 100 ns steps: only compared
    CloseHandle(handle);
  }
  return status;
#endif
}

OpenFolder::OpenFolder(const fs::path& folder) : folder_(folder) {
#ifndef _WIN32
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

OpenFolder::~OpenFolder() {
#ifndef _WIN32
  if (fd_ >= 0) ::close(fd_);
#endif
}

FileStatus OpenFolder::status_of(const fs::path::string_type& name, bool identity) const {
#ifndef _WIN32
  if (fd_ >= 0) {
    struct stat info {};
    if (::fstatat(fd_, name.c_str(), &info, 0) != 0) {
      FileStatus status;
      status.error = errno;
      return status;
    }
    return status_from(info);
  }
#endif
  return file_status(folder_ / name, identity);
}

std::string read_file_without_blocking(const fs::path& path, std::uintmax_t size_hint,
                                       int* error_number) {
  std::string bytes;
  const std::size_t size = read_file_without_blocking(path, size_hint, bytes, error_number).size();
  bytes.resize(size);
  return bytes;
}

std::string_view read_file_without_blocking(const fs::path& path, std::uintmax_t size_hint,
                                            std::string& buffer, int* error_number) {
  if (error_number != nullptr) *error_number = 0;
  try {
    FileReader reader(path);
    // One byte more than announced, so that the read reaching the end is the
    // one that tells, not an extra round.
    if (buffer.size() < size_hint + 1) buffer.resize(static_cast<std::size_t>(size_hint) + 1);
    return std::string_view(buffer.data(), read_to_end(reader, buffer, 0, size_hint));
  } catch (const ReadFailure& failure) {
    if (error_number != nullptr) *error_number = failure.error_number;
    throw;
  }
}

ReadOnlyFile::ReadOnlyFile(const fs::path& path)
    : path_(path), reader_(std::make_unique<detail::FileReader>(path_)) {}

ReadOnlyFile::~ReadOnlyFile() = default;

std::size_t ReadOnlyFile::read_at(std::uint64_t offset, char* into, std::size_t size) const {
  std::size_t filled = 0;
  while (filled < size) {
    const std::size_t got = reader_->read_at(offset + filled, into + filled, size - filled);
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

std::size_t ReadOnlyFile::read_at(std::uint64_t offset, std::size_t size, std::string& out) const {
  const std::size_t before = out.size();
  out.resize(before + size);
  std::size_t filled = 0;
  try {
    filled = read_at(offset, out.data() + before, size);
  } catch (...) {
    out.resize(before);
    throw;
  }
  out.resize(before + filled);
  return filled;
}

namespace {

void replace_atomically(const fs::path& path, const std::function<void(const fs::path&)>& writer,
                        bool synced) {
  const fs::path target = final_target(path);
  remove_stale_temporaries(target);
  const fs::path temporary = temporary_beside(target);
  try {
    writer(temporary);
    if (!synced) sync_file(temporary);
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) fail("Datei kann nicht ersetzt werden:", target, ec);
  } catch (...) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
}

}  // namespace

void write_file_atomically_with(const fs::path& path,
                                const std::function<void(const fs::path&)>& writer) {
  replace_atomically(path, writer, false);
}

void write_file_atomically(const fs::path& path, std::string_view bytes) {
  replace_atomically(
      path, [&](const fs::path& temporary) { write_new_file(temporary, path, bytes); }, true);
}

std::string_view platform_newline() {
#ifdef _WIN32
  return "\r\n";
#else
  return "\n";
#endif
}

std::string to_platform_newlines(std::string_view text) {
  const std::string_view newline = platform_newline();
  if (newline == "\n") return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n')
      out += newline;
    else
      out += c;
  }
  return out;
}

double epoch_seconds(fs::file_time_type stamp) {
  const auto sys = std::chrono::file_clock::to_sys(stamp);
  return std::chrono::duration<double>(sys.time_since_epoch()).count();
}

std::optional<double> modification_time(const fs::path& path) {
  std::error_code ec;
  const auto stamp = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return epoch_seconds(stamp);
}

}  // namespace linkwacht
