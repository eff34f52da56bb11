// Failures a caller must report to the user: a kind from one fixed list and a
// German message for the user. The kind's name is what leaves the program
// (the export dialog's error text, the update check's log), so those names
// stay as they are.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace linkwacht {

enum class ErrorKind {
  os_error,            // a file, folder or system service failed
  value_error,         // a value the caller passed is not acceptable
  is_a_directory,      // a file was expected, a folder was found
  not_a_regular_file,  // a file was expected, a device, FIFO or socket was found
  unicode_decode,      // bytes that are not the expected text encoding
  json_decode,         // text that is not JSON
  http_error,          // a server answered with an error status
  url_error,           // no connection, TLS or protocol failure
  timeout,             // a request took too long
  response_too_large,  // a server sent more than we read
  render_error,        // a figure or report could not be drawn
};

// The name a kind has outside the program, e.g. "OSError".
constexpr std::string_view kind_name(ErrorKind kind) noexcept {
  switch (kind) {
    case ErrorKind::os_error: return "OSError";
    case ErrorKind::value_error: return "ValueError";
    case ErrorKind::is_a_directory: return "IsADirectoryError";
    case ErrorKind::not_a_regular_file: return "NotARegularFileError";
    case ErrorKind::unicode_decode: return "UnicodeDecodeError";
    case ErrorKind::json_decode: return "JSONDecodeError";
    case ErrorKind::http_error: return "HTTPError";
    case ErrorKind::url_error: return "URLError";
    case ErrorKind::timeout: return "TimeoutError";
    case ErrorKind::response_too_large: return "ResponseTooLarge";
    case ErrorKind::render_error: return "RenderError";
  }
  return "Error";
}

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind kind() const noexcept { return kind_; }
  std::string_view kind_name() const noexcept { return linkwacht::kind_name(kind_); }

 private:
  ErrorKind kind_;
};

}  // namespace linkwacht
