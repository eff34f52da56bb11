// Reading whole files and replacing files without ever leaving half of one.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace linkwacht {

// German text for an operating-system error number.
std::string os_error_text(int error_number);

// The kind of Error read_file_bytes throws for a FIFO, device or socket.
inline constexpr std::string_view NOT_REGULAR_FILE_KIND = "NotARegularFileError";

// Reads all bytes; throws Error("OSError", German message) when that fails,
// Error("IsADirectoryError") for a folder and Error(NOT_REGULAR_FILE_KIND) for
// anything else that is not a regular file (never waits on a FIFO).
std::string read_file_bytes(const std::filesystem::path& path);

// Writes `bytes` to a temporary file beside `path`, flushes it and renames it
// over `path`. On any failure the temporary file is removed, `path` keeps its
// previous content, and Error("OSError", German message) is thrown.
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
