#include "http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "errors.h"

namespace linkwacht {

namespace {

struct Body {
  std::string bytes;
  bool too_large = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t bytes = size * count;
  if (body->bytes.size() + bytes > HTTP_MAX_BODY_BYTES) {
    body->too_large = true;
    return 0;  // makes libcurl stop with a write error
  }
  body->bytes.append(data, bytes);
  return bytes;
}

void ensure_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string http_get(const HttpRequest& request, std::chrono::milliseconds timeout) {
  ensure_global_init();
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 &curl_easy_cleanup);
  if (!curl) throw Error("URLError", "Die Netzwerkbibliothek konnte nicht gestartet werden.");
  curl_slist* raw_headers = nullptr;
  for (const auto& [name, value] : request.headers)
    raw_headers = curl_slist_append(raw_headers, (name + ": " + value).c_str());
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(raw_headers,
                                                                            &curl_slist_free_all);
  Body body;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Called from a worker thread: signals for DNS time-outs are not thread-safe.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
  // A read time-out: give up when less than one byte arrived during `timeout`.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max<long long>(1, (timeout.count() + 999) / 1000)));
  // A body that trickles in for ever keeps every single read within its
  // time-out: the whole request gets a bound of its own (issue 13).
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(timeout.count() * HTTP_TOTAL_TIMEOUT_FACTOR));
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(HTTP_MAX_BODY_BYTES));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
#ifdef _WIN32
  curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif

  const CURLcode result = curl_easy_perform(h);
  if (body.too_large || result == CURLE_FILESIZE_EXCEEDED)
    throw Error("ResponseTooLarge", "Die Antwort des Servers ist zu groß.");
  if (result == CURLE_OPERATION_TIMEDOUT)
    throw Error("TimeoutError", "Zeitüberschreitung bei der Verbindung zu " + request.url);
  if (result != CURLE_OK)
    throw Error("URLError", "Verbindung zu " + request.url + " fehlgeschlagen: " +
                                curl_easy_strerror(result));
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299)
    throw Error("HTTPError", "Der Server antwortete mit dem Status " + std::to_string(status) +
                                 ": " + request.url);
  return std::move(body.bytes);
}

}  // namespace linkwacht
