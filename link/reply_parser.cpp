// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/reply_parser.h"

#include <algorithm>
#include <cstring>

#include "link/frame.h"
#include "shell/debug_log.h"

ReplyStatus ReplyParser::Feed(uint8_t byte) {
  if (status_ != ReplyStatus::kCollecting) return status_;
  std::memmove(window_, window_ + 1, kWindowSize - 1);
  window_[kWindowSize - 1] = byte;
  if (window_[kWindowSize - 2] == 0xAA && window_[kWindowSize - 1] == 0xAA && storedCount_ == 0 &&
      !frameFlag_) {
    frameFlag_ = true;
    storedCount_ = 1;
    reply_[0] = 0xAA;
  }
  if (frameFlag_ && storedCount_ < kReplyCapacity) {
    if (storedCount_ == kReplyCapacity - 1) WriteDebugLog(" Full ");
    reply_[storedCount_++] = byte;
    if (expectedLength_ == 0 && window_[0] == 0xAA && window_[1] == 0xAA) {
      // The expected length is one byte wide. A length byte of 245 or more would wrap the sum to
      // 0 (length unknown again) or to 10 or less (the frame would complete at 9 or 10 bytes);
      // such a frame is longer than a reply can be, so its length becomes 255, never reached.
      expectedLength_ =
          static_cast<uint8_t>(std::min(storedCount_ + window_[kWindowSize - 1] + 2, 255));
    }
  }
  // Completion needs the count to meet the length exactly, so every completed frame is as long
  // as its length byte says.
  if (frameFlag_ && expectedLength_ != 0 && storedCount_ == expectedLength_) {
    frameFlag_ = false;
    if (VerifyFrameChecksum(reply_, storedCount_) != 0) {
      status_ = ReplyStatus::kBadChecksum;
    } else {
      status_ = reply_[6] == 4 ? ReplyStatus::kNak : ReplyStatus::kComplete;
    }
  }
  return status_;
}
