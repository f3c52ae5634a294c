#pragma once

// A loopback TCP port of its own that forwards every connection to a real server's port while
// it runs: stopped, it closes its connections and the port refuses new ones, as a server that
// is down; started again on the same port, the server is back. Its thread runs from Start() to
// Stop() (or destruction).

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <utility>
#include <vector>

class TcpForwarder {
 public:
  explicit TcpForwarder(int serverPort) : serverPort_(serverPort) { Start(); }
  ~TcpForwarder() { Stop(); }
  TcpForwarder(const TcpForwarder&) = delete;
  TcpForwarder& operator=(const TcpForwarder&) = delete;

  int Port() const { return port_; }
  void Start() {
    if (thread_.joinable()) return;
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = Loopback(port_);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || pipe(stop_) != 0) {
      close(listener_);
      return;
    }
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&TcpForwarder::Run, this);
  }
  void Stop() {
    if (!thread_.joinable()) return;
    (void)!write(stop_[1], "x", 1);
    thread_.join();
    for (const int descriptor : {listener_, stop_[0], stop_[1]}) close(descriptor);
  }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
  }
  int ConnectToServer() const {
    const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(serverPort_);
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      close(descriptor);
      return -1;
    }
    return descriptor;
  }
  void Run() {
    std::vector<std::pair<int, int>> pairs;  // client, server
    for (;;) {
      std::vector<pollfd> watched = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      for (const auto& [client, server] : pairs) {
        watched.push_back({client, POLLIN, 0});
        watched.push_back({server, POLLIN, 0});
      }
      if (poll(watched.data(), watched.size(), -1) < 0) break;
      if (watched[0].revents != 0) break;
      if (watched[1].revents & POLLIN) {
        const int client = accept(listener_, nullptr, nullptr);
        const int server = client >= 0 ? ConnectToServer() : -1;
        if (server >= 0) {
          pairs.emplace_back(client, server);
        } else if (client >= 0) {
          close(client);
        }
      }
      std::vector<std::pair<int, int>> open;
      for (size_t k = 0; k < pairs.size(); ++k) {
        bool closed = false;
        for (size_t side = 0; side < 2 && !closed; ++side) {
          if (watched[2 + 2 * k + side].revents == 0) continue;
          const int from = side == 0 ? pairs[k].first : pairs[k].second;
          const int to = side == 0 ? pairs[k].second : pairs[k].first;
          char buffer[65536];
          const ssize_t got = read(from, buffer, sizeof buffer);
          closed = got <= 0;
          for (ssize_t sent = 0; !closed && sent < got;) {
            const ssize_t wrote = write(to, buffer + sent, static_cast<size_t>(got - sent));
            closed = wrote <= 0;
            sent += wrote;
          }
        }
        if (closed) {
          close(pairs[k].first);
          close(pairs[k].second);
        } else {
          open.push_back(pairs[k]);
        }
      }
      pairs = open;
    }
    for (const auto& [client, server] : pairs) {
      close(client);
      close(server);
    }
  }

  int serverPort_;
  int port_ = 0;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};
