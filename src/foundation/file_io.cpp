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
