// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// What the bytes fed so far made of the reply. A complete frame whose checksum fails is
// kBadChecksum even when it is also a NAK.
enum class ReplyStatus {
  kCollecting,   // no complete frame yet
  kComplete,     // a frame with a good checksum, not a NAK
  kBadChecksum,  // its last two bytes are not the sum of the others
  kNak,          // header byte 6 is 4
};

// Finds one reply frame in the bytes received for one request: the first two 0xAA bytes start
// it, and it is complete once it is as long as the length byte nine bytes in says (its length
// plus 11). It is collected into the caller's reply buffer (kReplyCapacity bytes); bytes past the
// buffer are dropped, so a frame longer than that never completes. A new request gets a new
// parser, so nothing of an earlier reply can be taken for this one.
class ReplyParser {
 public:
  explicit ReplyParser(uint8_t* reply) : reply_(reply) {}

  // Takes one received byte; once the frame is complete, bytes fed after it are ignored.
  ReplyStatus Feed(uint8_t byte);

  ReplyStatus Status() const { return status_; }
  // How many bytes of the frame are in the reply buffer (0 to kReplyCapacity).
  int StoredCount() const { return storedCount_; }

 private:
  static constexpr int kWindowSize = 9;

  uint8_t* reply_;
  uint8_t window_[kWindowSize] = {};  // the last nine bytes received, oldest first
  bool frameFlag_ = false;            // a frame is being collected
  uint8_t expectedLength_ = 0;        // its total length once known (one byte, 0 while unknown)
  int storedCount_ = 0;
  ReplyStatus status_ = ReplyStatus::kCollecting;
};
