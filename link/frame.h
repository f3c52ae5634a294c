// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Frame: AA AA, header bytes 2..6, command (7), payload length N (8), payload, 16-bit sum of
// bytes 0..8+N high byte first. A reply is collected into at most 150 bytes.
constexpr int kReplyCapacity = 150;
constexpr int kMaxRequestLength = 22;
constexpr int kCommandAt = 7;
constexpr int kPayloadLengthAt = 8;
constexpr int kFrameOverhead = 11;  // sync, five header bytes, command, length, checksum

enum LinkCommand : uint8_t {
  kCommandOpening = 0x04,
  kCommandHello = 0x00,
  kCommandSetup = 0x01,
  kCommandPointerTable = 0x12,
  kCommandReadPointer = 0x08,
  kCommandReadBlock = 0x06,
};

// Area bytes of the block read and the block each returns.
constexpr uint8_t kDataSampleAreaByte = 0xEF;
constexpr uint8_t kEnergyAreaByte = 0x27;
constexpr int kDataSampleBlockSize = 16;
constexpr int kEnergyBlockSize = 8;

uint16_t FrameChecksum(const uint8_t* bytes, int count);
// 0 when the last two bytes hold the sum of the others; else logs "BAD Checksum" and returns 1.
int VerifyFrameChecksum(const uint8_t* frame, int count);

// Builds the request for a command with its header bytes and checksum into frame (at least
// kMaxRequestLength bytes); returns the frame's length.
int BuildRequest(uint8_t command, const uint8_t* payload, int payloadLength, uint8_t* frame);

// The payload length the reply to a request has: a block read's is its area's block (16 or 8
// bytes), a pointer read's 4. -1 where the command leaves it open.
int ReplyPayloadLength(const uint8_t* request);

// Whether a reply frame of replyCount bytes reaches frame byte lastByte with its payload, so a
// caller that reads up to there reads nothing but this reply.
bool ReplyReaches(int replyCount, int lastByte);
