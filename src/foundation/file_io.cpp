#include "file_io.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "errors.h"
#include "text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace linkwacht {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, const std::error_code& ec) {
  throw Error("OSError", what + " " + path_text(path) + " (" + os_error_text(ec.value()) + ")");
}

fs::path temporary_beside(const fs::path& path) {
  std::random_device rd;
  const std::string name =
      "." + path_text(path.filename()) + ".tmp-" + std::to_string(rd()) + std::to_string(rd());
  return path.parent_path() / name;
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
    default: break;
  }
  return std::strerror(error_number);
}

std::string read_file_bytes(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec))
    throw Error("IsADirectoryError", "Ist ein Ordner, keine Datei: " + path_text(path));
#ifndef _WIN32
  // Plain descriptors: a stream would throw on a read error whatever its mask.
  // O_NONBLOCK keeps a FIFO from waiting for a writer for ever; what the
  // descriptor really is decides before any byte is read.
  const auto cannot_read = [&](int err) {
    return Error("OSError", "Datei kann nicht gelesen werden: " + path_text(path) + " (" +
                                os_error_text(err) + ")");
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw cannot_read(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw cannot_read(errno);
  if (S_ISDIR(info.st_mode))
    throw Error("IsADirectoryError", "Ist ein Ordner, keine Datei: " + path_text(path));
  if (!S_ISREG(info.st_mode))
    throw Error(std::string(NOT_REGULAR_FILE_KIND),
                "Ist keine reguläre Datei: " + path_text(path));
  std::string bytes;
  // The size at opening is a hint only: a file that shrinks or grows while it
  // is read gives what was there when the end was reached.
  std::size_t capacity = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096;
  bytes.resize(capacity);
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw cannot_read(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
#else
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int err = errno;
    throw Error("OSError", "Datei kann nicht gelesen werden: " + path_text(path) + " (" +
                               os_error_text(err) + ")");
  }
  std::string bytes;
  try {
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size > 0) {
      bytes.resize(static_cast<std::size_t>(size));
      in.seekg(0);
      in.read(bytes.data(), size);
      bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
  } catch (const std::ios_base::failure&) {
    throw Error("OSError", "Datei kann nicht gelesen werden: " + path_text(path));
  }
  if (in.bad())
    throw Error("OSError", "Datei kann nicht gelesen werden: " + path_text(path));
  return bytes;
#endif
}

FileStatus file_status(const fs::path& path) {
  FileStatus status;
#ifndef _WIN32
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    status.error = errno;
    return status;
  }
  status.kind = S_ISREG(info.st_mode)   ? FileStatus::Kind::regular
                : S_ISDIR(info.st_mode) ? FileStatus::Kind::directory
                                        : FileStatus::Kind::other;
  status.size = static_cast<std::uintmax_t>(info.st_size);
  status.device = static_cast<std::uint64_t>(info.st_dev);
  status.inode = static_cast<std::uint64_t>(info.st_ino);
  status.modified_ns = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
  status.changed_ns = std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec;
  status.modified = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
#else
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
#endif
  return status;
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
#ifndef _WIN32
  const auto failure = [&](int err) {
    if (error_number != nullptr) *error_number = err;
    return Error("OSError", "Datei kann nicht gelesen werden: " + path_text(path) + " (" +
                                os_error_text(err) + ")");
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw failure(errno);
  std::string& bytes = buffer;
  // One byte more than announced, so that the read reaching the end is the
  // one that tells, not an extra round.
  if (bytes.size() < size_hint + 1) bytes.resize(static_cast<std::size_t>(size_hint) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + bytes.size() / 2 + 4096);
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0) break;
    if (errno == EINTR) continue;
    const int err = errno == EAGAIN ? EBUSY : errno;
    ::close(fd);
    throw failure(err);
  }
  ::close(fd);
  return std::string_view(bytes.data(), filled);
#else
  (void)size_hint;
  if (error_number != nullptr) *error_number = 0;
  buffer = read_file_bytes(path);
  return buffer;
#endif
}

ReadOnlyFile::ReadOnlyFile(const fs::path& path) : path_(path) {
#ifndef _WIN32
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    throw Error("OSError", "Datei kann nicht gelesen werden: " + path_text(path) + " (" +
                               os_error_text(err) + ")");
  }
#else
  if (!std::ifstream(path, std::ios::binary))
    throw Error("OSError", "Datei kann nicht gelesen werden: " + path_text(path));
#endif
}

ReadOnlyFile::~ReadOnlyFile() {
#ifndef _WIN32
  if (fd_ >= 0) ::close(fd_);
#endif
}

std::size_t ReadOnlyFile::read_at(std::uint64_t offset, std::size_t size, std::string& out) const {
  const std::size_t before = out.size();
  out.resize(before + size);
  std::size_t filled = 0;
#ifndef _WIN32
  while (filled < size) {
    const ssize_t got = ::pread(fd_, out.data() + before + filled, size - filled,
                                static_cast<off_t>(offset + filled));
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      const int err = errno;
      out.resize(before);
      throw Error("OSError", "Datei kann nicht gelesen werden: " + path_text(path_) + " (" +
                                 os_error_text(err) + ")");
    }
  }
#else
  std::ifstream in(path_, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(out.data() + before, static_cast<std::streamsize>(size));
  filled = static_cast<std::size_t>(in.gcount());
  if (in.bad()) {
    out.resize(before);
    throw Error("OSError", "Datei kann nicht gelesen werden: " + path_text(path_));
  }
#endif
  out.resize(before + filled);
  return filled;
}

void write_file_atomically_with(const fs::path& path,
                                const std::function<void(const fs::path&)>& writer) {
  const fs::path target = path.has_parent_path() ? path : fs::path(".") / path;
  const fs::path temporary = temporary_beside(target);
  try {
    writer(temporary);
    sync_file(temporary);
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) fail("Datei kann nicht ersetzt werden:", target, ec);
  } catch (...) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
}

void write_file_atomically(const fs::path& path, std::string_view bytes) {
  write_file_atomically_with(path, [&](const fs::path& temporary) {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      const int err = errno;
      throw Error("OSError", "Datei kann nicht geschrieben werden: " + path_text(path) + " (" +
                                 os_error_text(err) + ")");
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw Error("OSError", "Datei konnte nicht vollständig geschrieben werden: " +
                                         path_text(path));
  });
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
