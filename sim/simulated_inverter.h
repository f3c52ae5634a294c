// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

#include "sim/controller_memory.h"
#include "sim/serial_peer.h"

namespace sim {

// Area bytes of the block-read command and the block each returns.
constexpr uint8_t kDataAreaByte = 0xEF;
constexpr uint8_t kEnergyAreaByte = 0x27;
constexpr int kDataBlockSize = 16;
constexpr int kEnergyBlockSize = 8;

// What happens to one reply of the controller.
enum class ReplyFault {
  kNone,
  kNoReply,          // the request is swallowed
  kNak,              // header byte 6 is 4
  kBadChecksum,      // the last byte is off by one
  kNoiseBeforeSync,  // stray bytes ahead of the sync
  kSplitReply,       // the frame leaves a few bytes per report
  kTrailingBytes,    // stray bytes right after the frame, in the same report
  kOversizedLength,  // a length byte above 139: the frame never ends within 150 bytes
  kNoEcho,           // a pointer reply that names another entry than the one asked for
  kShortReply,       // the payload ends one byte before the last byte the host takes from it
  kLateReply,        // the reply, and every reply after it, waits for later requests (lateBy)
  kDuplicateReply,   // the reply goes out twice, one copy right after the other
  kOtherCommand,     // a well-formed 0x12 reply with its 48-byte payload stands in for the reply
  kOtherEntryEcho,   // a pointer reply that echoes, and answers for, another of the table's entries
  kOtherTableEcho,   // as kOtherEntryEcho, but naming another table
  kNeighbourBlock,   // a block read answered with the block before the one asked for
  kGarbageBeforeReply,  // a garbled frame and the start of a cut one ahead of the reply
};

// A fault applied to the requests it matches: command -1 matches every command; a non-empty
// payload must equal the start of the request's payload. Matching requests are counted from 1;
// the fault hits attemptCount of them from firstAttempt on.
struct FaultRule {
  ReplyFault fault = ReplyFault::kNone;
  int command = -1;
  std::vector<uint8_t> payload;
  int firstAttempt = 1;
  int attemptCount = std::numeric_limits<int>::max();
  // kLateReply: the reply goes out once lateBy more requests have come, lateDelay after the last
  // of them; the replies to those requests follow it, in order.
  int lateBy = 1;
  std::chrono::milliseconds lateDelay{0};
  int seen = 0;  // matching requests so far
};

// A fault on the requests of one command whose payload starts with payload.
FaultRule RequestFault(ReplyFault fault, uint8_t command, std::vector<uint8_t> payload = {},
                       int firstAttempt = 1, int attemptCount = std::numeric_limits<int>::max());
// A fault on the block read of one address of one area.
FaultRule BlockFault(ReplyFault fault, uint8_t areaByte, uint16_t address, int firstAttempt = 1,
                     int attemptCount = std::numeric_limits<int>::max());
// The first attempts replies to the block read of one address go out late (kLateReply): with
// attempts 2, the retry's reply is late too.
FaultRule LateBlockReply(uint8_t areaByte, uint16_t address, int lateBy,
                         std::chrono::milliseconds lateDelay = std::chrono::milliseconds(0),
                         int attempts = 1);

// The inverter's controller as the host sees it through the serial line: it collects request
// frames from the bytes it receives and answers each one from its memory image, in order. Replies
// are ready at once unless a reply delay is set (the controller's own response time, also between
// two replies it sends one after the other); the simulated adapter models the wire's pace. Safe
// to use from the host's thread and the adapter's reader thread at once.
class SimulatedInverter : public SerialPeer {
 public:
  explicit SimulatedInverter(ControllerMemory memory = {});

  void Receive(const uint8_t* data, size_t count) override;
  size_t Transmit(uint8_t* out, size_t maxCount) override;
  std::chrono::steady_clock::time_point NextBytesAt() const override;

  // The two bytes the pointer-table reply carries at frame bytes 54 and 55: the table byte and
  // the entry byte of pointer 0. Pointers 0..5 sit at entry bytes B..B+5, 6 and 7 at B+8, B+9.
  void SetPointerTable(uint8_t tableByte, uint8_t baseEntryByte);
  void SetPointer(int index, uint16_t value);
  void SetReplyDelay(std::chrono::microseconds delay);
  void AddFault(const FaultRule& rule);
  void ClearFaults();

  // Every well-formed request frame received, in order.
  std::vector<std::vector<uint8_t>> ReceivedFrames() const;
  // Bytes that crossed the line each way, stray bytes included.
  uint64_t BytesReceived() const;
  uint64_t BytesSent() const;
  // True once the latest request is known to get no complete reply for now and everything sent
  // before has left, so a waiting host can only time out.
  bool ReplyWithheld() const;

 private:
  void Answer(const std::vector<uint8_t>& request);
  // The rule whose fault hits this request, or null.
  const FaultRule* FaultFor(const std::vector<uint8_t>& request);
  // False for a request the controller does not know: it answers with a NAK.
  bool ReplyPayload(const std::vector<uint8_t>& request, ReplyFault fault,
                    std::vector<uint8_t>* reply) const;
  void Queue(std::vector<uint8_t> bytes, size_t pieceSize,
             std::chrono::steady_clock::time_point readyAt);

  mutable std::mutex mutex_;
  ControllerMemory memory_;
  uint8_t tableByte_ = 0x21;
  uint8_t baseEntryByte_ = 0x40;
  std::vector<FaultRule> faults_;
  std::vector<uint8_t> incoming_;
  std::vector<std::vector<uint8_t>> receivedFrames_;
  struct Piece {
    std::vector<uint8_t> bytes;  // handed over by one Transmit at most
    std::chrono::steady_clock::time_point readyAt;
  };
  std::deque<Piece> outgoing_;
  // Replies held back behind a late one, the late one first; they go out once releaseAfter_
  // more requests have come.
  std::vector<std::vector<uint8_t>> held_;
  int releaseAfter_ = 0;
  std::chrono::milliseconds releaseDelay_{0};
  std::chrono::microseconds replyDelay_{0};
  uint64_t bytesReceived_ = 0;
  uint64_t bytesSent_ = 0;
  bool replyWithheld_ = false;
};

}  // namespace sim
