// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds an arbitrary byte stream to the reply parser in arbitrary chunks, exchange after exchange,
// the way the exchange feeds it, and checks every step against the frame rules: a frame starts at
// the first two 0xAA bytes of an exchange, holds at most 150 bytes, and completes exactly when it
// is as long as its length byte says (and never when that is more than 150).
//
// Input: the stream comes from the front; the chunk controls come from the back, one byte per
// chunk: the low seven bits give the chunk's length, the top bit ends the exchange by a timeout
// after the chunk.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "link/device_link.h"
#include "link/reply_parser.h"

namespace {

// What the parser must have made of the bytes fed in one exchange so far.
class ExpectedReply {
 public:
  void Feed(uint8_t byte) {
    if (frame_.empty()) {
      // Each exchange starts with a cleared window, so the first pair of 0xAA bytes is the sync.
      if (previous_ == 0xAA && byte == 0xAA) frame_ = {0xAA, 0xAA};
      previous_ = byte;
      return;
    }
    if (frame_.size() < kReplyCapacity) frame_.push_back(byte);
  }

  const std::vector<uint8_t>& Frame() const { return frame_; }
  bool Complete() const {
    return frame_.size() > 8 && static_cast<int>(frame_.size()) == frame_[8] + 11;
  }

 private:
  std::vector<uint8_t> frame_;
  uint8_t previous_ = 0;
};

bool ChecksumBad(const uint8_t* frame, int count) {
  unsigned sum = 0;
  for (int i = 0; i < count - 2; ++i) sum += frame[i];
  return (sum & 0xFFFF) != static_cast<unsigned>(frame[count - 2] * 256 + frame[count - 1]);
}

// One exchange, with a parser of its own: chunks until a frame completes (the rest of that chunk
// is dropped) or a timeout ends it.
void RunExchange(FuzzedDataProvider& input) {
  uint8_t reply[kReplyCapacity];
  ReplyParser parser(reply);
  bool complete = false;
  ExpectedReply expected;
  while (input.remaining_bytes() > 0) {
    const uint8_t control = input.ConsumeIntegral<uint8_t>();
    const std::vector<uint8_t> chunk = input.ConsumeBytes<uint8_t>(control & 0x7F);
    for (size_t i = 0; i < chunk.size() && !complete; ++i) {
      const ReplyStatus status = parser.Feed(chunk[i]);
      const int storedCount = parser.StoredCount();
      complete = status != ReplyStatus::kCollecting;
      expected.Feed(chunk[i]);
      const std::vector<uint8_t>& frame = expected.Frame();
      FUZZ_CHECK(storedCount >= 0 && storedCount <= kReplyCapacity);
      FUZZ_CHECK(storedCount == static_cast<int>(frame.size()));
      if (!frame.empty()) FUZZ_CHECK(reply[storedCount - 1] == frame.back());
      FUZZ_CHECK(complete == expected.Complete());
      if (complete) {
        FUZZ_CHECK(storedCount == reply[8] + 11);
        const bool checksumBad = ChecksumBad(reply, storedCount);
        FUZZ_CHECK((status == ReplyStatus::kBadChecksum) == checksumBad);
        FUZZ_CHECK((status == ReplyStatus::kNak) == (!checksumBad && reply[6] == 4));
      }
    }
    const bool timedOut = (control & 0x80) != 0;
    if (complete || timedOut) {
      const std::vector<uint8_t>& frame = expected.Frame();
      FUZZ_CHECK(frame.empty() || std::memcmp(reply, frame.data(), frame.size()) == 0);
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  while (input.remaining_bytes() > 0) RunExchange(input);
  return 0;
}
