// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A loopback TCP port of its own that forwards every connection to a real server's port while
// it runs: stopped, it closes its connections and the port refuses new ones, as a server that
// is down; started again on the same port, the server is back. Its thread runs from Start() to
// Stop() (or destruction).

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "tests/connection_relay.h"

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
    RelayConnections(
        listener_, stop_[0], [this] { return ConnectToServer(); },
        [](std::string_view) { return false; });
  }

  int serverPort_;
  int port_ = 0;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};
