/*
 * Empties the buffer in one copy under a try-lock, so the caller gets 0 instead of waiting for an
 * append.
 */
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

}  // namespace tolvex
