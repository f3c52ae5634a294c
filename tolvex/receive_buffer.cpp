// SPDX-License-Identifier: GPL-3.0-or-later
#include "tolvex/receive_buffer.h"

#include <cstring>

namespace tolvex {

int ReceiveBuffer::Take(uint8_t* destination) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || pending_ == 0) return 0;
  int count = pending_;
  std::memcpy(destination, bytes_, static_cast<size_t>(count));
  pending_ = 0;
  std::memset(bytes_, 0, sizeof bytes_);
  return count;
}

int ReceiveBuffer::WaitForBytes(std::chrono::milliseconds timeout,
                                const std::atomic<int32_t>& open) {
  std::unique_lock lock(mutex_);
  const uint64_t wakeUpsAtStart = wakeUps_;
  // The count is compared with its value at entry, so a WakeWaiters call made during the wait
  // still ends it if open has been set again by the time this thread runs.
  auto done = [&] { return pending_ > 0 || open == 0 || wakeUps_ != wakeUpsAtStart; };
  if (timeout.count() > 0) arrived_.wait_for(lock, timeout, done);
  if (open == 0 || wakeUps_ != wakeUpsAtStart) return -1;
  return pending_;
}

void ReceiveBuffer::WakeWaiters() {
  {
    // Counting under the mutex keeps a wake-up from falling between a waiter's check and its
    // sleep, where it would be lost.
    std::lock_guard lock(mutex_);
    ++wakeUps_;
  }
  arrived_.notify_all();
}

}  // namespace tolvex
