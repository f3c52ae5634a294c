// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tolvex {

// Bytes received and not yet taken. Appending one report's bytes and taking all pending bytes
// exclude each other; a take that finds the buffer held by an append returns 0 at once. A caller
// may wait for bytes; whoever closes the link wakes it.
class ReceiveBuffer {
 public:
  static constexpr int kSize = 100000;
  static constexpr int kMaxPending = kSize - 1;

  // Holds the buffer for the bytes of one report.
  class Appender {
   public:
    explicit Appender(ReceiveBuffer& buffer) : buffer_(buffer), lock_(buffer.mutex_) {}
    ~Appender() {
      if (buffer_.pending_ > 0) buffer_.arrived_.notify_all();
    }
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;
    int Pending() const { return buffer_.pending_; }
    // A byte that arrives while kMaxPending bytes are pending is dropped.
    void Append(uint8_t byte) {
      if (buffer_.pending_ < kMaxPending) buffer_.bytes_[buffer_.pending_++] = byte;
    }

   private:
    ReceiveBuffer& buffer_;
    std::lock_guard<std::mutex> lock_;
  };

  // Copies every pending byte to destination (room for kMaxPending), empties the buffer and
  // returns the number copied; 0 when none is pending or an append holds the buffer.
  int Take(uint8_t* destination);

  // Waits until a byte is pending or timeout has passed (no wait when it is zero or less) and
  // returns the number pending; -1 at once while open is 0, and -1 when WakeWaiters is called
  // during the wait.
  int WaitForBytes(std::chrono::milliseconds timeout, const std::atomic<int32_t>& open);

  // Ends every wait under way; called after the link's open mark has been cleared, so that a wait
  // that starts afterwards sees the mark.
  void WakeWaiters();

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  uint64_t wakeUps_ = 0;
  int pending_ = 0;
  uint8_t bytes_[kSize] = {};
};

}  // namespace tolvex
