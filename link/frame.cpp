// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/frame.h"

#include <cstring>

#include "link/link_log.h"

namespace {

// Assembles request frames and works out what a reply must look like. BuildRequest picks the
// header bytes for the command, copies the payload behind them and appends the sum from
// FrameChecksum; VerifyFrameChecksum recomputes that sum over a received frame. The functions keep
// no state and work on the caller's buffers.
constexpr uint8_t kSync = 0xAA;
constexpr int kPointerReplyPayload = 4;  // table byte, entry byte, value high and low

struct HeaderBytes {
  uint8_t byte2;
  uint8_t byte5;  // byte 6 repeats it in requests
};

HeaderBytes HeaderBytesOf(uint8_t command) {
  switch (command) {
    case kCommandOpening: return {0, 0};
    case kCommandHello:
    case kCommandSetup: return {1, 0};
    default: return {1, 1};
  }
}

}  // namespace

// The sum wraps modulo 65536, matching the two bytes a frame has for it.
uint16_t FrameChecksum(const uint8_t* bytes, int count) {
  uint16_t sum = 0;
  for (int i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
  return sum;
}

// count covers the whole frame with its checksum, so it must be at least 2.
int VerifyFrameChecksum(const uint8_t* frame, int count) {
  const uint16_t computed = FrameChecksum(frame, count - 2);
  const unsigned received = frame[count - 2] * 256u + frame[count - 1];
  if (computed == received) return 0;
  WriteLinkLog("\n\rBAD Checksum: Suma: %u[%XH]  Checksum: %u[%XH]  ", received, received,
               static_cast<unsigned>(computed), static_cast<unsigned>(computed));
  return 1;
}

int BuildRequest(uint8_t command, const uint8_t* payload, int payloadLength, uint8_t* frame) {
  // The limit is 22 - 11 = 11 payload bytes; beyond it frame stays untouched and the length
  // returned is 0.
  if (payloadLength < 0 || payloadLength > kMaxRequestLength - kFrameOverhead) return 0;
  const HeaderBytes header = HeaderBytesOf(command);
  const uint8_t start[9] = {kSync,
                            kSync,
                            header.byte2,
                            0,
                            0,
                            header.byte5,
                            header.byte5,
                            command,
                            static_cast<uint8_t>(payloadLength)};
  std::memcpy(frame, start, sizeof start);
  if (payloadLength > 0) std::memcpy(frame + 9, payload, static_cast<size_t>(payloadLength));
  const int checksumAt = 9 + payloadLength;
  // For kCommandHello without payload the sum is AA + AA + 01 = 0155 hex, stored as 01 55, and the
  // frame is 11 bytes long.
  const uint16_t checksum = FrameChecksum(frame, checksumAt);
  frame[checksumAt] = static_cast<uint8_t>(checksum >> 8);
  frame[checksumAt + 1] = static_cast<uint8_t>(checksum & 0xFF);
  return checksumAt + 2;
}

int ReplyPayloadLength(const uint8_t* request) {
  switch (request[kCommandAt]) {
    case kCommandReadPointer: return kPointerReplyPayload;
    case kCommandReadBlock:
      // Byte 9 is the area byte only when there is a payload; without one it already belongs to
      // the checksum.
      if (request[kPayloadLengthAt] < 1) return -1;
      if (request[9] == kDataSampleAreaByte) return kDataSampleBlockSize;
      if (request[9] == kEnergyAreaByte) return kEnergyBlockSize;
      return -1;
    default: return -1;
  }
}

bool ReplyReaches(int replyCount, int lastByte) {
  constexpr int kChecksumBytes = 2;
  // lastByte counts from zero: reading up to byte 12 takes 12 + 1 + 2 = 15 bytes.
  return replyCount >= lastByte + 1 + kChecksumBytes;
}
