// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A TCP listener on the loopback address that keeps silent, as a database server that has stopped
// answering: either it never accepts (the kernel completes a client's connection, and no greeting
// ever comes), or it accepts every connection and answers nothing that is sent.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <string_view>
#include <utility>

#include "tests/connection_relay.h"

class SilentServer {
 public:
  enum class Silence { kNeverAccepts, kAcceptsAndNeverAnswers };

  explicit SilentServer(Silence silence = Silence::kNeverAccepts) {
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
    if (silence == Silence::kNeverAccepts || port_ == 0 || pipe(idle_) != 0) return;
    // The relay's server side of each client is a pipe nobody writes to, and the first bytes a
    // client sends make the relay silent: every connection stays open, unanswered.
    relay_.Start(
        std::exchange(listener_, -1),
        [this] {
          ++accepted_;
          return dup(idle_[0]);
        },
        [](std::string_view) { return true; });
  }
  ~SilentServer() { Close(); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  // 0 when it could not listen.
  int Port() const { return port_; }
  // A PostgreSQL archive's URL at its port, whose connections give up after the time-out.
  std::string PostgresUrl(int connectTimeoutSeconds) const {
    return "postgresql://orvane@127.0.0.1:" + std::to_string(port_) +
           "/archive?connect_timeout=" + std::to_string(connectTimeoutSeconds);
  }
  // The clients waiting for an answer: the connections accepted, or those the kernel has
  // completed and holds for it (a listening socket's TCP_INFO counts its accept queue in
  // tcpi_unacked).
  int WaitingClients() const {
    if (relay_.Running()) return accepted_;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (listener_ < 0 || getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
      return 0;
    return static_cast<int>(info.tcpi_unacked);
  }
  // A client waiting for an answer fails at once.
  void Close() {
    relay_.Stop();
    for (int* descriptor : {&listener_, &idle_[0], &idle_[1]}) {
      if (*descriptor >= 0) close(*descriptor);
      *descriptor = -1;
    }
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  int idle_[2] = {-1, -1};
  std::atomic<int> accepted_{0};
  ConnectionRelay relay_;
};
