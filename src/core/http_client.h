// One HTTP(S) GET through libcurl: verified TLS, time-outs, the system's proxy
// settings, no redirects followed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "foundation/errors.h"

namespace linkwacht {

struct HttpRequest {
  std::string url;
  // Extra request headers as (name, value).
  std::vector<std::pair<std::string, std::string>> headers;
  // When set and it turns true, the request gives up within about a second
  // (libcurl looks at it between its steps and at least once a second) and
  // throws HttpAborted: the window's end must not wait for a time-out.
  const std::atomic<bool>* abort = nullptr;
};

// Thrown by http_get when the request's abort flag ended it.
class HttpAborted : public Error {
 public:
  HttpAborted() : Error(ErrorKind::url_error, "Die Anfrage wurde abgebrochen.") {}
};

// Bodies above this size are refused; the program only fetches a few bytes
// of version information.
inline constexpr std::size_t HTTP_MAX_BODY_BYTES = 1024 * 1024;

// The whole request, however steadily the bytes arrive, ends after this many
// times the time-out (32 s for the update check's 4 s).
inline constexpr long HTTP_TOTAL_TIMEOUT_FACTOR = 8;

// Sends a GET and returns the whole response body. `timeout` limits the
// connection set-up and every pause in which no data arrives;
// HTTP_TOTAL_TIMEOUT_FACTOR × `timeout` limits the whole request. Throws
// Error(kind, German message): "TimeoutError", "HTTPError" (status outside
// 200..299), "ResponseTooLarge", or "URLError" for every other failure.
std::string http_get(const HttpRequest& request, std::chrono::milliseconds timeout);

}  // namespace linkwacht
