/*
 * Streams an export into a temporary file, with `write_chunked` owning the stream and lending a
 * `ChunkedWriter` to the producer. Text gathers in the buffer until a flush hands it to the
 * stream; the final flush and close must both succeed before the callback returns. Errors name the
 * chosen target, not the temporary file.
 */
#include <cerrno>

#include "core/exports/export_writers.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht::detail {

namespace {

[[noreturn]] void _write_failed(const std::filesystem::path& target, int error_number) {
  throw Error(ErrorKind::os_error,
              "Datei konnte nicht vollständig geschrieben werden: " + path_text(target) +
                  (error_number != 0 ? " (" + os_error_text(error_number) + ")" : std::string()));
}

}  // namespace

ChunkedWriter::ChunkedWriter(std::ofstream& out, const std::filesystem::path& target,
                             bool text_mode)
    : out_(out), target_(target), text_mode_(text_mode) {
  // The extra quarter leaves room for appends that overshoot the threshold before `maybe_flush()`
  // runs: 1,048,576 + 262,144 = 1,310,720 bytes without reallocating.
  buffer_.reserve(kChunkSize + kChunkSize / 4);
}

void ChunkedWriter::flush() {
  if (buffer_.empty()) return;
  // Cleared so that a failure which sets no errno is not reported with a stale reason; 0 omits the
  // parenthesis.
  errno = 0;
  if (text_mode_ && platform_newline() != "\n") {
    const std::string translated = to_platform_newlines(buffer_);
    out_.write(translated.data(), static_cast<std::streamsize>(translated.size()));
  } else {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  }
  if (!out_) _write_failed(target_, errno);
  buffer_.clear();
}

void write_chunked(const std::filesystem::path& path, bool text_mode,
                   const std::function<void(ChunkedWriter&)>& produce) {
  write_file_atomically_with(path, [&](const std::filesystem::path& temporary) {
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out)
      throw Error(ErrorKind::os_error, "Datei kann nicht geschrieben werden: " + path_text(path) + " (" +
                                 os_error_text(errno) + ")");
    ChunkedWriter writer(out, path, text_mode);
    produce(writer);
    // Writes the remainder below the chunk threshold, which `maybe_flush()` leaves behind.
    writer.flush();
    errno = 0;
    // Closing pushes out the stream's own buffered bytes, so a full disk may only show here.
    out.close();
    if (!out) _write_failed(path, errno);
  });
}

}  // namespace linkwacht::detail
