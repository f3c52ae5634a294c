// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/server_deadline.h"

#include <sys/socket.h>

// One watcher thread sleeps until a wait begins, then until its deadline, and shuts the socket
// down if that same wait still runs. Waiting objects and the watcher share the start time and wait
// count under the mutex.
ServerDeadline::~ServerDeadline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  if (watcher_.joinable()) watcher_.join();
}

void ServerDeadline::Watch(int socket, std::chrono::milliseconds deadline) {
  if (socket < 0 || deadline.count() <= 0 || watcher_.joinable()) return;
  // Set before the thread starts, because Run reads both without further writes to them.
  socket_ = socket;
  deadline_ = deadline;
  watcher_ = std::thread(&ServerDeadline::Run, this);
}

bool ServerDeadline::Expired() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return expired_;
}

ServerDeadline::Waiting::Waiting(ServerDeadline& deadline) : deadline_(deadline) {
  if (!deadline_.watcher_.joinable()) return;
  bool idle;
  {
    std::lock_guard<std::mutex> lock(deadline_.mutex_);
    idle = !deadline_.waitingSince_.has_value();
    deadline_.waitingSince_ = std::chrono::steady_clock::now();
    ++deadline_.wait_;
  }
  if (idle) deadline_.changed_.notify_one();
}

ServerDeadline::Waiting::~Waiting() {
  if (!deadline_.watcher_.joinable()) return;
  // The watcher finds out at the deadline it was waiting for: no wake-up for every answer.
  std::lock_guard<std::mutex> lock(deadline_.mutex_);
  deadline_.waitingSince_.reset();
}

void ServerDeadline::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_ && !expired_) {
    if (!waitingSince_) {
      changed_.wait(lock, [this] { return stopping_ || waitingSince_.has_value(); });
      continue;
    }
    // With a 30 s deadline, wait 1 starting at 0 s and wait 2 at 20 s, the watcher wakes at 30 s,
    // sees the count changed and sleeps on until 50 s.
    const unsigned long long wait = wait_;
    const auto end = *waitingSince_ + deadline_;
    changed_.wait_until(lock, end, [this] { return stopping_; });
    if (!stopping_ && waitingSince_ && wait_ == wait && std::chrono::steady_clock::now() >= end) {
      expired_ = true;
      // This leaves the descriptor open, so its number must stay this connection's while the
      // watcher runs.
      shutdown(socket_, SHUT_RDWR);
    }
  }
}
