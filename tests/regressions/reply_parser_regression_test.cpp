// SPDX-License-Identifier: GPL-3.0-or-later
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
  ReplyStatus status = ReplyStatus::kCollecting;
};

// Feeds bytes to a new parser as one exchange does.
ParseResult Parse(const Bytes& bytes) {
  uint8_t reply[kReplyCapacity];
  ReplyParser parser(reply);
  for (const uint8_t byte : bytes) parser.Feed(byte);
  return {parser.StoredCount(), parser.Status()};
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
using OverlongLengthByteTest = testing::TestWithParam<int>;

TEST_P(OverlongLengthByteTest, FrameNeverCompletes) {
  Bytes stream = {0xAA, 0xAA, 1, 0, 0, 1, 1, 0x06, static_cast<uint8_t>(GetParam())};
  for (int i = 0; i < 200; ++i) stream.push_back(i % 20 < 2 ? 0xAA : 0x11);
  const ParseResult overlong = Parse(stream);
  EXPECT_EQ(overlong.status, ReplyStatus::kCollecting);
  EXPECT_EQ(overlong.storedCount, kReplyCapacity);

  const Bytes next = Frame({0x42, 0x43});
  const ParseResult found = Parse(next);
  EXPECT_EQ(found.status, ReplyStatus::kComplete);
  EXPECT_EQ(found.storedCount, static_cast<int>(next.size()));
}

INSTANTIATE_TEST_SUITE_P(ReplyParser, OverlongLengthByteTest,
                         testing::Values(0x8C, 0xF5, 0xFE, 0xFF),
                         [](const testing::TestParamInfo<int>& test) {
                           return "LengthByte" + std::to_string(test.param);
                         });

}  // namespace
