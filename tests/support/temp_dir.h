// A temporary folder per test, removed afterwards, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <cmath>
#include <cstdint>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace linkwacht::testing {

// Ties the folder's life to the object: the constructor creates it, the destructor deletes it with
// all it holds. Copying is ruled out because two objects would then delete the same folder.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    // Two random draws are joined as decimal digits, so tests running at the same time get
    // different folders; create_directories would not report one that exists already.
    path_ = std::filesystem::temp_directory_path() /
            ("linkwacht-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overloads keep a failed clean-up from throwing out of the destructor. The
    // owner's rights are added back first, as a test may have taken them from the folder.
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Creates missing parent folders and replaces earlier content. Binary mode keeps "\n" from
// becoming "\r\n" on Windows.
inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets a file's modification time in seconds since the epoch, with its
// sub-second part (on Windows through the system itself: the C runtime's
// utime behind std::filesystem keeps whole seconds only).
inline void set_mtime(const std::filesystem::path& path, double seconds_since_epoch) {
  using namespace std::chrono;
#ifdef _WIN32
  // The right to write attributes is enough to set times, and FILE_FLAG_BACKUP_SEMANTICS lets a
  // folder be opened too.
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path.string();
  // 100 ns steps since 1601.
  const auto ticks = static_cast<std::uint64_t>(std::llround(seconds_since_epoch * 1e7)) + 116'444'736'000'000'000ull;
  const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // The result is kept and checked after CloseHandle, since a failing ASSERT returns at once.
  const BOOL set = ::SetFileTime(file, nullptr, nullptr, &time);
  ::CloseHandle(file);
  ASSERT_TRUE(set) << path.string();
#else
  const auto sys = system_clock::time_point(
      duration_cast<system_clock::duration>(duration<double>(seconds_since_epoch)));
  std::filesystem::last_write_time(path, file_clock::from_sys(sys));
#endif
}

}  // namespace linkwacht::testing
