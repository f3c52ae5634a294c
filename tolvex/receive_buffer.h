#pragma once

#include <cstdint>
#include <mutex>

namespace tolvex {

// Bytes received and not yet taken. Appending one report's bytes and taking all pending bytes
// exclude each other; a take that finds the buffer held by an append returns 0 at once.
class ReceiveBuffer {
 public:
  static constexpr int kSize = 100000;
  static constexpr int kMaxPending = kSize - 1;

  // Holds the buffer for the bytes of one report.
  class Appender {
   public:
    explicit Appender(ReceiveBuffer& buffer) : buffer_(buffer), lock_(buffer.mutex_) {}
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

 private:
  std::mutex mutex_;
  int pending_ = 0;
  uint8_t bytes_[kSize] = {};
};

}  // namespace tolvex
