// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Ends a wait for a database server's answer that lasts longer than its deadline, from a thread
// of its own, by shutting down the connection's socket: the statement then fails at once, as
// when the server closed the connection. Keepalives cannot see a server behind a proxy that
// stops forwarding (the proxy's host keeps acknowledging), so the client keeps this deadline.
class ServerDeadline {
 public:
  ServerDeadline() = default;
  ServerDeadline(const ServerDeadline&) = delete;
  ServerDeadline& operator=(const ServerDeadline&) = delete;
  ~ServerDeadline();

  // Watches the socket from now on; a deadline of 0 or less watches nothing.
  void Watch(int socket, std::chrono::milliseconds deadline);
  // Whether a wait was ended; a connection whose wait was ended is lost.
  bool Expired() const;
  std::chrono::milliseconds Deadline() const { return deadline_; }

  // While it lives, the connection waits for the server.
  class Waiting {
   public:
    explicit Waiting(ServerDeadline& deadline);
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

   private:
    ServerDeadline& deadline_;
  };

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread watcher_;
  int socket_ = -1;
  std::chrono::milliseconds deadline_{0};
  std::optional<std::chrono::steady_clock::time_point> waitingSince_;
  unsigned long long wait_ = 0;  // counts the waits, so that a new one is told from an old one
  bool expired_ = false;
  bool stopping_ = false;
};
