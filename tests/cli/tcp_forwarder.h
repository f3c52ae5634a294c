// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A loopback TCP port of its own that forwards every connection to a real server's port while
// it runs: stopped, it closes its connections and the port refuses new ones, as a server that
// is down; started again on the same port, the server is back. Its thread runs from Start() to
// Stop() (or destruction).

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/connection_relay.h"

class TcpForwarder {
 public:
  explicit TcpForwarder(int serverPort) : serverPort_(serverPort) { Start(); }
  TcpForwarder(const TcpForwarder&) = delete;
  TcpForwarder& operator=(const TcpForwarder&) = delete;

  int Port() const { return port_; }
  void Start() {
    if (relay_.Running()) return;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = Loopback(port_);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0) {
      close(listener);
      return;
    }
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    relay_.Start(
        listener,
        [this] {
          const sockaddr_in server = Loopback(serverPort_);
          return ConnectStream(reinterpret_cast<const sockaddr*>(&server), sizeof server);
        },
        [](std::string_view) { return false; });
  }
  void Stop() { relay_.Stop(); }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
  }

  int serverPort_;
  int port_ = 0;
  ConnectionRelay relay_;
};
