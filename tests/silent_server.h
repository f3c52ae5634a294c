// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A TCP listener on the loopback address that never accepts: the kernel completes a client's
// connection, and no greeting ever comes, as from a database server that has stopped answering.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

class SilentServer {
 public:
  SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        listen(listener_, 4) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { Close(); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  // 0 when it could not listen.
  int Port() const { return port_; }
  // The connections the kernel has completed and holds for it: the clients waiting for a
  // greeting (a listening socket's TCP_INFO counts its accept queue in tcpi_unacked).
  int WaitingClients() const {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (listener_ < 0 || getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
      return 0;
    return static_cast<int>(info.tcpi_unacked);
  }
  // A client waiting for the greeting fails at once.
  void Close() {
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
};
