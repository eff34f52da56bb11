// A one-thread HTTP server on 127.0.0.1 for tests of the real HTTP client:
// it answers every request with fixed bytes, or never answers at all. On
// POSIX sockets or Winsock: the Windows program's client (libcurl on
// Winsock) is tested against the same server.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace linkwacht::testing {

// The few socket calls the server makes, on Winsock or POSIX sockets.
namespace detail {
#ifdef _WIN32
using Socket = SOCKET;
inline const Socket kNoSocket = INVALID_SOCKET;
inline bool start_sockets() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}
inline void close_socket(Socket s) { ::closesocket(s); }
inline int poll_sockets(pollfd* entries, unsigned long count, int ms) { return ::WSAPoll(entries, count, ms); }
inline int send_bytes(Socket s, const char* data, std::size_t size) {
  return ::send(s, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
}
inline constexpr int kShutdownSend = SD_SEND;
inline void set_env(const char* name, const char* value) { ::_putenv_s(name, value); }
#else
using Socket = int;
inline const Socket kNoSocket = -1;
inline bool start_sockets() { return true; }
inline void close_socket(Socket s) { ::close(s); }
inline int poll_sockets(pollfd* entries, nfds_t count, int ms) { return ::poll(entries, count, ms); }
inline ssize_t send_bytes(Socket s, const char* data, std::size_t size) {
  return ::send(s, data, size, MSG_NOSIGNAL);
}
inline constexpr int kShutdownSend = SHUT_WR;
inline void set_env(const char* name, const char* value) { ::setenv(name, value, 1); }
#endif
}  // namespace detail

inline std::string http_response(int status, std::string_view reason, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// Keeps every request on loopback: no proxy from the environment may take it.
inline void bypass_proxies() {
  detail::set_env("no_proxy", "*");
  detail::set_env("NO_PROXY", "*");
}

class LoopbackHttpServer {
 public:
  // `response` is sent as it is; without one the server reads the request and
  // keeps the connection open without a word until it is destroyed.
  explicit LoopbackHttpServer(std::optional<std::string> response)
      : response_(std::move(response)) {
    if (!detail::start_sockets()) throw std::runtime_error("loopback server: no sockets");
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (listener_ == detail::kNoSocket || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0)
      throw std::runtime_error("loopback server cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackHttpServer() {
    stop_ = true;
    thread_.join();
    detail::close_socket(listener_);
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Request heads received so far (request line and headers).
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  bool wait_readable(detail::Socket fd) {
    while (!stop_) {
      pollfd entry{fd, POLLIN, 0};
      if (detail::poll_sockets(&entry, 1, 50) > 0) return true;
    }
    return false;
  }

  void serve() {
    while (wait_readable(listener_)) {
      const detail::Socket connection = ::accept(listener_, nullptr, nullptr);
      if (connection == detail::kNoSocket) continue;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos && wait_readable(connection)) {
        const auto got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(head.substr(0, head.find("\r\n\r\n")));
      }
      if (response_) {
        std::size_t sent = 0;
        while (sent < response_->size()) {
          const auto n = detail::send_bytes(connection, response_->data() + sent, response_->size() - sent);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
      } else {
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // The answer ends with the connection: a graceful end, so that no
      // system drops what the client has not read yet.
      ::shutdown(connection, detail::kShutdownSend);
      detail::close_socket(connection);
    }
  }

  std::optional<std::string> response_;
  detail::Socket listener_ = detail::kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace linkwacht::testing
