#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "link/device_link.h"
#include "link/reply_parser.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct ParseResult {
  int storedCount = 0;
  bool complete = false;
  bool checksumBad = false;
};

// Feeds bytes to the parser as one exchange does, stopping at a completed frame.
ParseResult Parse(const Bytes& bytes) {
  uint8_t reply[kReplyCapacity];
  ParseResult result;
  bool nak = false;
  for (const uint8_t byte : bytes) {
    ParseReplyByte(reply, &result.storedCount, byte, &result.checksumBad, &nak, &result.complete);
    if (result.complete) break;
  }
  return result;
}

Bytes Frame(const Bytes& payload) {
  Bytes frame = {0xAA, 0xAA, 1, 0, 0, 1, 1, 0x06, static_cast<uint8_t>(payload.size())};
  frame.insert(frame.end(), payload.begin(), payload.end());
  const unsigned sum = std::accumulate(frame.begin(), frame.end(), 0u) & 0xFFFF;
  frame.push_back(static_cast<uint8_t>(sum >> 8));
  frame.push_back(static_cast<uint8_t>(sum & 0xFF));
  return frame;
}

// A length byte of 245 or more promises a frame longer than 150 bytes: the one-byte expected
// length must not wrap to a length the frame reaches (0xFE and 0xFF completed at 9 and 10 bytes,
// 0xF5 let a later 0xAA pair in the payload set a length). Such a frame never completes, and
// the next exchange still finds its reply.
class OverlongLengthByteTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { ResetReplyParser(); }
  void TearDown() override { ResetReplyParser(); }
};

TEST_P(OverlongLengthByteTest, FrameNeverCompletes) {
  Bytes stream = {0xAA, 0xAA, 1, 0, 0, 1, 1, 0x06, static_cast<uint8_t>(GetParam())};
  for (int i = 0; i < 200; ++i) stream.push_back(i % 20 < 2 ? 0xAA : 0x11);
  const ParseResult overlong = Parse(stream);
  EXPECT_FALSE(overlong.complete);
  EXPECT_EQ(overlong.storedCount, kReplyCapacity);

  ResetReplyParser();  // as the exchange does after its timeout
  const Bytes next = Frame({0x42, 0x43});
  const ParseResult found = Parse(next);
  EXPECT_TRUE(found.complete);
  EXPECT_FALSE(found.checksumBad);
  EXPECT_EQ(found.storedCount, static_cast<int>(next.size()));
}

INSTANTIATE_TEST_SUITE_P(ReplyParser, OverlongLengthByteTest,
                         testing::Values(0x8C, 0xF5, 0xFE, 0xFF),
                         [](const testing::TestParamInfo<int>& test) {
                           return "LengthByte" + std::to_string(test.param);
                         });

}  // namespace
