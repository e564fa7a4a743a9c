// Loopback peers for the network tests: a raw TCP server whose replies are
// written by hand (so HTTP can be broken on purpose), and a cpp-httplib
// server on a free port, each serving on a thread of its own.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvane::test {

// A listening TCP socket on 127.0.0.1 and a free port; -1 on failure.
inline int ListenOnLoopback(int backlog, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// A port on which nothing listens (bound once, then closed).
inline int UnusedPort() {
  int port = 0;
  const int fd = ListenOnLoopback(1, port);
  if (fd >= 0) ::close(fd);
  return port;
}

// Serves one connection at a time: reads the request up to its blank line,
// then lets the handler write whatever it likes, then closes.
class RawServer {
 public:
  // `connection` is the accepted socket, `request` the bytes read of it.
  using Handler = std::function<void(RawServer& server, int connection, const std::string& request)>;

  explicit RawServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ListenOnLoopback(16, port_);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    thread_ = std::thread([this] { Run(); });
  }
  ~RawServer() {
    stopping_ = true;
    if (stopPipe_[1] >= 0) (void)!::write(stopPipe_[1], "x", 1);
    thread_.join();
    for (const int fd : {listener_, stopPipe_[0], stopPipe_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int Port() const { return port_; }
  std::string Url(std::string_view target = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
  }
  int Connections() const { return connections_; }
  std::vector<std::string> Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

  // Writes all of `bytes`; false once the peer has gone.
  static bool Send(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Waits until the peer closes the connection, the server stops or `limit`
  // passes; true when the peer closed.
  bool WaitForPeerToClose(int connection, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[512];
    while (!stopping_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fds[2] = {{connection, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, static_cast<int>(left.count())) < 0) return false;
      if (fds[1].revents != 0) return false;
      if (fds[0].revents != 0 && ::recv(connection, buffer, sizeof buffer, 0) <= 0) return true;
    }
    return false;
  }

  // Sleeps for `time` unless the server stops first.
  void Pause(std::chrono::milliseconds time) {
    pollfd stop{stopPipe_[0], POLLIN, 0};
    ::poll(&stop, 1, static_cast<int>(time.count()));
  }

 private:
  void Run() {
    while (!stopping_) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      ++connections_;
      const std::string request = ReadRequest(connection);
      {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      handler_(*this, connection, request);
      ::close(connection);
    }
  }

  std::string ReadRequest(int connection) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      pollfd fds[2] = {{connection, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, 5000) <= 0 || fds[1].revents != 0) break;
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    return request;
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  int stopPipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A cpp-httplib server on 127.0.0.1 and a free port; routes are added before
// Start().
class HttplibServer {
 public:
  HttplibServer() = default;
  ~HttplibServer() {
    server.stop();
    if (thread_.joinable()) thread_.join();
  }
  HttplibServer(const HttplibServer&) = delete;
  HttplibServer& operator=(const HttplibServer&) = delete;

  bool Start() {
    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  int Port() const { return port_; }
  std::string Url(std::string_view target = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
  }

  httplib::Server server;

 private:
  int port_ = 0;
  std::thread thread_;
};

}  // namespace quorvane::test
