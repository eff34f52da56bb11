#include "core/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "foundation/errors.h"
#include "core/late_library.h"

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

int check_abort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* abort = static_cast<const std::atomic<bool>*>(user);
  return abort->load(std::memory_order_relaxed) ? 1 : 0;
}

// libcurl is opened at the first request rather than linked: it brings some
// thirty libraries (TLS, Kerberos, LDAP, HTTP/2) that only the update check
// ever needs. On Windows it is the DLL beside the program (Schannel: the
// system's TLS and certificate store).
struct Curl {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// Null when the library or one of its functions is missing.
const Curl* load_curl() {
  static const Curl* const api = []() -> const Curl* {
#ifdef _WIN32
    LateLibrary library("libcurl.dll");
#else
    LateLibrary library("libcurl.so.4");
#endif
    static Curl loaded;
    library.bind(loaded.global_init, "curl_global_init");
    library.bind(loaded.easy_init, "curl_easy_init");
    library.bind(loaded.easy_setopt, "curl_easy_setopt");
    library.bind(loaded.easy_perform, "curl_easy_perform");
    library.bind(loaded.easy_getinfo, "curl_easy_getinfo");
    library.bind(loaded.easy_cleanup, "curl_easy_cleanup");
    library.bind(loaded.easy_strerror, "curl_easy_strerror");
    library.bind(loaded.slist_append, "curl_slist_append");
    library.bind(loaded.slist_free_all, "curl_slist_free_all");
    if (!library.complete() || loaded.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &loaded;
  }();
  return api;
}

}  // namespace

std::string http_get(const HttpRequest& request, std::chrono::milliseconds timeout) {
  const Curl* api = load_curl();
  if (!api) throw Error(ErrorKind::url_error, "Die Netzwerkbibliothek libcurl fehlt oder lässt sich nicht laden.");
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(api->easy_init(), api->easy_cleanup);
  if (!curl) throw Error(ErrorKind::url_error, "Die Netzwerkbibliothek konnte nicht gestartet werden.");
  curl_slist* raw_headers = nullptr;
  for (const auto& [name, value] : request.headers)
    raw_headers = api->slist_append(raw_headers, (name + ": " + value).c_str());
  const std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(raw_headers, api->slist_free_all);
  Body body;
  CURL* h = curl.get();
  api->easy_setopt(h, CURLOPT_URL, request.url.c_str());
  api->easy_setopt(h, CURLOPT_HTTPGET, 1L);
  api->easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Called from a worker thread: signals for DNS time-outs are not thread-safe.
  api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
  // A read time-out: give up when less than one byte arrived during `timeout`.
  api->easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api->easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max<long long>(1, (timeout.count() + 999) / 1000)));
  // A body that trickles in for ever keeps every single read within its
  // time-out: the whole request gets a bound of its own (issue 13).
  api->easy_setopt(h, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(timeout.count() * HTTP_TOTAL_TIMEOUT_FACTOR));
  api->easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(HTTP_MAX_BODY_BYTES));
  api->easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
  api->easy_setopt(h, CURLOPT_WRITEDATA, &body);
  if (request.abort) {
    api->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    api->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &check_abort);
    api->easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.abort));
  }
#ifdef _WIN32
  api->easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif

  const CURLcode result = api->easy_perform(h);
  if (result == CURLE_ABORTED_BY_CALLBACK) throw HttpAborted();
  if (body.too_large || result == CURLE_FILESIZE_EXCEEDED)
    throw Error(ErrorKind::response_too_large, "Die Antwort des Servers ist zu groß.");
  if (result == CURLE_OPERATION_TIMEDOUT)
    throw Error(ErrorKind::timeout, "Zeitüberschreitung bei der Verbindung zu " + request.url);
  if (result != CURLE_OK)
    throw Error(ErrorKind::url_error, "Verbindung zu " + request.url + " fehlgeschlagen: " +
                                api->easy_strerror(result));
  long status = 0;
  api->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299)
    throw Error(ErrorKind::http_error, "Der Server antwortete mit dem Status " + std::to_string(status) +
                                 ": " + request.url);
  return std::move(body.bytes);
}

}  // namespace linkwacht
