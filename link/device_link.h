#pragma once

#include <cstdint>

#include "link/transport_binding.h"

// Frame: AA AA, header bytes 2..6, command (7), payload length N (8), payload, 16-bit sum of
// bytes 0..8+N high byte first. A reply is collected into at most 150 bytes.
constexpr int kReplyCapacity = 150;
constexpr int kReceiveCapacity = 99999;   // the transport's whole receive capacity
constexpr int kMaxRequestLength = 22;

enum LinkCommand : uint8_t {
  kCommandOpening = 0x04,
  kCommandHello = 0x00,
  kCommandSetup = 0x01,
  kCommandPointerTable = 0x12,
  kCommandReadPointer = 0x08,
  kCommandReadBlock = 0x06,
};

uint16_t FrameChecksum(const uint8_t* bytes, int count);
// 0 when the last two bytes hold the sum of the others; else logs "BAD Checksum" and returns 1.
int VerifyFrameChecksum(const uint8_t* frame, int count);

// Builds the request for a command with its header bytes and checksum into frame (at least
// kMaxRequestLength bytes); returns the frame's length.
int BuildRequest(uint8_t command, const uint8_t* payload, int payloadLength, uint8_t* frame);

void WriteFrame(const uint8_t* frame, int count, bool awaitReply);
// One exchange: true on a complete, checksummed, non-NAK reply; false on timeout (more than
// 5 whole seconds), bad checksum or NAK. Without awaitReply, sends and returns true.
bool SendRequest(SerialPortParameter& port, uint8_t* reply, const uint8_t* request, int count,
                 int* replyCount, bool awaitReply);
void ParseReplyByte(uint8_t* reply, int* storedCount, uint8_t byte, bool* checksumBad, bool* nak,
                    bool* complete);

// mode 0 queues a received byte, 1 a sent byte, 2 flushes, 3 flushes as a frame's end.
void TraceLinkByte(uint8_t byte, int mode);
void TraceLinkLine(const char* text);

// The wall clock the exchange's timeout reads, in whole seconds; tests may replace it
// (null restores the real clock).
using LinkClock = int64_t (*)();
void SetLinkClock(LinkClock clock);
