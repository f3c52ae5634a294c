#pragma once

#include <cstdint>

#include "link/transport_binding.h"

// Frame: AA AA, header bytes 2..6, command (7), payload length N (8), payload, 16-bit sum of
// bytes 0..8+N high byte first. A reply is collected into at most 150 bytes.
constexpr int kReplyCapacity = 150;
constexpr int kReceiveCapacity = 99999;  // the transport's whole receive capacity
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
// 5 whole seconds), bad checksum or NAK. Without awaitReply, sends and returns true. Bytes still
// pending from before are dropped first, so no reply to an earlier request is taken for this one.
bool SendRequest(SerialPortParameter& port, uint8_t* reply, const uint8_t* request, int count,
                 int* replyCount, bool awaitReply);
// Whether a reply frame of replyCount bytes reaches frame byte lastByte with its payload, so a
// caller that reads up to there reads nothing but this reply.
bool ReplyReaches(int replyCount, int lastByte);
// After an exchange that needed more than one attempt, replies to the earlier attempts may still
// be on their way. Waits until no byte has arrived for kQuietTimeMs (at most kQuietLimitMs in
// all), dropping every byte that came.
constexpr int kQuietTimeMs = 100;
constexpr int kQuietLimitMs = 2000;
void AwaitQuietLine();

enum TraceMode {
  kTraceReceived = 0,  // queues a received byte
  kTraceSent = 1,      // queues a sent byte
  kTraceFlush = 2,     // writes the queue
  kTraceFrameEnd = 3,  // writes the queue as the end of a received frame
};
void TraceLinkByte(uint8_t byte, TraceMode mode);
void TraceLinkLine(const char* text);

// The clock the exchange's timeout and quiet wait read, in milliseconds of a steady clock; the
// timeout counts whole seconds of it. Tests may replace it (null restores the real clock).
using LinkClock = int64_t (*)();
void SetLinkClock(LinkClock clock);

// What the exchanges have gone through since the last ResetLinkCounts: the attempts whose reply
// did not come in time, and every byte taken from the adapter (replies, late and stray bytes).
struct LinkCounts {
  int timeouts = 0;
  int64_t bytesReceived = 0;
};
LinkCounts CurrentLinkCounts();
void ResetLinkCounts();

// Called about every 10 ms while an exchange or a quiet wait waits for bytes, so the caller's
// window stays alive; it must not start another exchange. Null: nothing is called.
using LinkWaitHook = void (*)();
void SetLinkWaitHook(LinkWaitHook hook);
