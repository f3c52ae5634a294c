// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/simulated_inverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "sim/history_generator.h"
#include "sim/serial_peer.h"

namespace sim {
namespace {

constexpr uint8_t kSync = 0xAA;
constexpr int kHeaderLength = 9;  // sync, five header bytes, command, payload length
// This value replaces the request's own header byte 6 in a reply that refuses the request.
constexpr uint8_t kNakMark = 4;
constexpr size_t kSplitPieceSize = 3;
constexpr uint8_t kOversizedLength = 200;

constexpr uint8_t kCommandOpening = 0x04;
constexpr uint8_t kCommandPointerTable = 0x12;
constexpr uint8_t kCommandReadPointer = 0x08;
constexpr uint8_t kCommandReadBlock = 0x06;
constexpr uint8_t kCommandHello = 0x00;
constexpr uint8_t kCommandSetup = 0x01;

// The pointer-table reply's payload: frame bytes 54 and 55 are payload bytes 45 and 46.
constexpr size_t kPointerTablePayload = 48;
// 54 - 9 = 45, so the table byte and the base entry byte after it are the third and second bytes
// from the end of the 48-byte payload.
constexpr size_t kTableByteAt = 54 - kHeaderLength;

// Entry-byte offsets from the base entry byte of pointers 0..7.
constexpr uint8_t kEntryOffsets[8] = {0, 1, 2, 3, 4, 5, 8, 9};

// Noise chosen without 0xAA, so it can never be taken for the start of a frame.
const std::vector<uint8_t> kNoise = {0x00, 0x55, 0x13, 0xFE, 0x00};
const std::vector<uint8_t> kTrailing = {0x00, 0x55, 0x01};
// A short frame with a wrong checksum, then the header of a block reply that breaks off: a host
// that sends its retry at once finds the cut header and the rest of the reply behind it.
const std::vector<uint8_t> kGarbage = {0xAA, 0xAA, 0x01, 0x00, 0x00, 0x01, 0x01, 0x06,
                                       0x02, 0x13, 0x37, 0x00, 0x00, 0xAA, 0xAA, 0x01,
                                       0x00, 0x00, 0x01, 0x01, 0x06, 0x10};

// The sum wraps modulo 65536. Both directions of the line use it over everything from the first
// sync byte to the end of the payload, with the high byte sent first.
uint16_t Sum(const uint8_t* bytes, size_t count) {
  uint16_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
  return sum;
}

// The reply repeats the request's header byte 5 and command byte, so the request must hold at
// least a full header. The length byte is passed separately and has to equal payload.size() for
// the receiver to find the checksum: a 48-byte payload goes out as 9 + 48 + 2 = 59 bytes.
std::vector<uint8_t> BuildReply(const std::vector<uint8_t>& request, uint8_t headerByte6,
                                const std::vector<uint8_t>& payload, uint8_t lengthByte) {
  const uint8_t header[kHeaderLength] = {kSync,      kSync,       0x01,       0x00,      0x00,
                                         request[5], headerByte6, request[7], lengthByte};
  std::vector<uint8_t> frame(kHeaderLength + payload.size() + 2);
  std::copy(header, header + kHeaderLength, frame.begin());
  std::copy(payload.begin(), payload.end(), frame.begin() + kHeaderLength);
  const uint16_t sum = Sum(frame.data(), kHeaderLength + payload.size());
  frame[frame.size() - 2] = static_cast<uint8_t>(sum >> 8);
  frame[frame.size() - 1] = static_cast<uint8_t>(sum & 0xFF);
  return frame;
}

// A negative command matches every command, and the rule's payload needs to be only a prefix of
// the request's, so an empty one matches every payload. The request must be a complete frame of at
// least 11 bytes, or the subtraction below would wrap around.
bool Matches(const FaultRule& rule, const std::vector<uint8_t>& request) {
  if (rule.command >= 0 && rule.command != request[7]) return false;
  const size_t payloadLength = request.size() - kHeaderLength - 2;
  if (rule.payload.size() > payloadLength) return false;
  return std::equal(rule.payload.begin(), rule.payload.end(), request.begin() + kHeaderLength);
}

}  // namespace

FaultRule RequestFault(ReplyFault fault, uint8_t command, std::vector<uint8_t> payload,
                       int firstAttempt, int attemptCount) {
  FaultRule rule;
  rule.fault = fault;
  rule.command = command;
  rule.payload = std::move(payload);
  rule.firstAttempt = firstAttempt;
  rule.attemptCount = attemptCount;
  return rule;
}

// The payload has the layout ReplyPayload reads for a block: area byte, a zero byte, then the
// address with its high byte first, so 0x1234 becomes 0x12, 0x34. The rule hits only requests
// whose second byte is zero too, though ReplyPayload itself does not look at that byte.
FaultRule BlockFault(ReplyFault fault, uint8_t areaByte, uint16_t address, int firstAttempt,
                     int attemptCount) {
  return RequestFault(
      fault, kCommandReadBlock,
      {areaByte, 0x00, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF)},
      firstAttempt, attemptCount);
}

// lateBy counts the requests that follow the late one, and lateDelay starts to run when the last
// of them arrives.
FaultRule LateBlockReply(uint8_t areaByte, uint16_t address, int lateBy,
                         std::chrono::milliseconds lateDelay, int attempts) {
  FaultRule rule = BlockFault(ReplyFault::kLateReply, areaByte, address, 1, attempts);
  rule.lateBy = lateBy;
  rule.lateDelay = lateDelay;
  return rule;
}

SimulatedInverter::SimulatedInverter(ControllerMemory memory) : memory_(std::move(memory)) {}

// Both bytes change under one lock, so no request is answered with a new table byte and an old
// base entry byte.
void SimulatedInverter::SetPointerTable(uint8_t tableByte, uint8_t baseEntryByte) {
  std::lock_guard lock(mutex_);
  tableByte_ = tableByte;
  baseEntryByte_ = baseEntryByte;
}

void SimulatedInverter::SetPointer(int index, uint16_t value) {
  std::lock_guard lock(mutex_);
  if (index >= 0 && index < 8) memory_.pointers[index] = value;
}

// Replies already in the queue keep the time they were given; the new delay applies to those
// queued afterwards.
void SimulatedInverter::SetReplyDelay(std::chrono::microseconds delay) {
  std::lock_guard lock(mutex_);
  replyDelay_ = delay;
}

// The stored copy does the counting, so the caller's rule stays unchanged. Order matters: when
// several rules hit the same request, the one added first decides.
void SimulatedInverter::AddFault(const FaultRule& rule) {
  std::lock_guard lock(mutex_);
  faults_.push_back(rule);
}

// The rules go together with their counts, but replies already held back stay held until later
// requests release them.
void SimulatedInverter::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::vector<std::vector<uint8_t>> SimulatedInverter::ReceivedFrames() const {
  std::lock_guard lock(mutex_);
  return receivedFrames_;
}

uint64_t SimulatedInverter::BytesReceived() const {
  std::lock_guard lock(mutex_);
  return bytesReceived_;
}

uint64_t SimulatedInverter::BytesSent() const {
  std::lock_guard lock(mutex_);
  return bytesSent_;
}

// True once nothing is left to send and the latest request got no usable reply: silence, a reply
// held back, or an oversized one whose bytes have all been taken.
bool SimulatedInverter::ReplyWithheld() const {
  std::lock_guard lock(mutex_);
  return replyWithheld_ && outgoing_.empty();
}

void SimulatedInverter::Receive(const uint8_t* data, size_t count) {
  std::lock_guard lock(mutex_);
  bytesReceived_ += count;
  incoming_.insert(incoming_.end(), data, data + count);
  // Frames are found the way the host finds replies: a sync pair, then the length byte; a frame
  // whose checksum fails is skipped, as a controller skips line noise.
  for (;;) {
    size_t start = 0;
    // The scan stops at the last byte even when no pair was found, so a lone 0xAA at the end
    // survives until the next call brings its partner.
    while (start + 1 < incoming_.size() &&
           !(incoming_[start] == kSync && incoming_[start + 1] == kSync)) {
      ++start;
    }
    incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<std::ptrdiff_t>(start));
    if (incoming_.size() < kHeaderLength) return;
    // The length byte allows 0 to 255 payload bytes, so a frame is 11 to 266 bytes long. An
    // incomplete one stays in incoming_ for the next call.
    const size_t frameLength = kHeaderLength + incoming_[8] + 2;
    if (incoming_.size() < frameLength) return;
    std::vector<uint8_t> frame(incoming_.begin(),
                               incoming_.begin() + static_cast<std::ptrdiff_t>(frameLength));
    const uint16_t sum = Sum(frame.data(), frameLength - 2);
    const bool valid =
        frame[frameLength - 2] == (sum >> 8) && frame[frameLength - 1] == (sum & 0xFF);
    // A failed checksum drops only one byte, because a real frame may begin inside the bytes the
    // false one claimed. Each pass either removes at least one byte or returns, so the loop ends.
    incoming_.erase(incoming_.begin(),
                    incoming_.begin() + static_cast<std::ptrdiff_t>(valid ? frameLength : 1));
    // Answer and the helpers it calls use the shared members without locking; they rely on the
    // lock taken at the top of this method.
    if (valid) Answer(frame);
  }
}

// One call hands out bytes of a single piece at most, even when out has room for more. That is
// what lets a split reply reach the host in several reads.
size_t SimulatedInverter::Transmit(uint8_t* out, size_t maxCount) {
  std::lock_guard lock(mutex_);
  if (outgoing_.empty() || maxCount == 0) return 0;
  if (std::chrono::steady_clock::now() < outgoing_.front().readyAt) return 0;
  std::vector<uint8_t>& piece = outgoing_.front().bytes;
  const size_t count = std::min(maxCount, piece.size());
  std::memcpy(out, piece.data(), count);
  piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
  // No empty piece may stay at the front: it would make NextBytesAt report bytes as due while
  // Transmit returned 0. The reference piece is dangling after the pop.
  if (piece.empty()) outgoing_.pop_front();
  bytesSent_ += count;
  return count;
}

// Replies in held_ do not count here, since they have no due time until a further request releases
// them.
std::chrono::steady_clock::time_point SimulatedInverter::NextBytesAt() const {
  std::lock_guard lock(mutex_);
  return outgoing_.empty() ? std::chrono::steady_clock::time_point::max()
                           : outgoing_.front().readyAt;
}

// The loop goes on after a hit so that every matching rule counts this request; otherwise the
// attempt numbers of later rules would fall behind. The returned pointer goes into faults_ and is
// good only while the list is unchanged.
const FaultRule* SimulatedInverter::FaultFor(const std::vector<uint8_t>& request) {
  const FaultRule* hitRule = nullptr;
  for (FaultRule& rule : faults_) {
    if (!Matches(rule, request)) continue;
    const int attempt = ++rule.seen;
    // With firstAttempt 3 and attemptCount 2, attempts 3 and 4 hit. Subtracting instead of adding
    // the two keeps an attemptCount of the largest int from overflowing.
    const bool hit =
        attempt >= rule.firstAttempt && attempt - rule.firstAttempt < rule.attemptCount;
    if (hit && hitRule == nullptr) hitRule = &rule;
  }
  return hitRule;
}

// Fills reply with the payload alone. False means the request is refused, and reply is then left
// empty; Answer turns that into a frame with kNakMark.
bool SimulatedInverter::ReplyPayload(const std::vector<uint8_t>& request, ReplyFault fault,
                                     std::vector<uint8_t>* reply) const {
  const uint8_t* payload = request.data() + kHeaderLength;
  const size_t payloadLength = request[8];
  switch (request[7]) {
    case kCommandHello:
    case kCommandSetup: return true;
    case kCommandPointerTable:
      reply->resize(kPointerTablePayload);
      for (size_t i = 0; i < reply->size(); ++i) (*reply)[i] = static_cast<uint8_t>(0x30 + i % 10);
      (*reply)[kTableByteAt] = tableByte_;
      (*reply)[kTableByteAt + 1] = baseEntryByte_;
      // Cuts the payload to 46 bytes, so the table byte is still there and the base entry byte is
      // missing. Length byte and checksum are made afterwards and fit the shortened payload.
      if (fault == ReplyFault::kShortReply) reply->resize(kTableByteAt + 1);
      return true;
    case kCommandReadPointer: {
      if (payloadLength < 2) return false;
      // An entry that matches none of the eight pointers is not refused: the index stays -1 and
      // the reply carries the value 0.
      int index = -1;
      for (int i = 0; i < 8; ++i) {
        if (payload[0] == tableByte_ &&
            payload[1] == static_cast<uint8_t>(baseEntryByte_ + kEntryOffsets[i])) {
          index = i;
        }
      }
      uint8_t echoedTable = payload[0];
      uint8_t echoedEntry = payload[1];
      if (fault == ReplyFault::kNoEcho) echoedEntry = static_cast<uint8_t>(payload[1] + 0x80);
      if (fault == ReplyFault::kOtherTableEcho) echoedTable = static_cast<uint8_t>(payload[0] + 1);
      if ((fault == ReplyFault::kOtherEntryEcho || fault == ReplyFault::kOtherTableEcho) &&
          index >= 0) {
        // What a stale reply to the read before looks like (the first entry's names the second).
        index = index > 0 ? index - 1 : 1;
        // The value sent is the other pointer's as well. With base 0x40, a read of 0x48 (index 6)
        // is answered as 0x45 (index 5).
        echoedEntry = static_cast<uint8_t>(baseEntryByte_ + kEntryOffsets[index]);
      }
      const uint16_t value = index >= 0 ? memory_.pointers[index] : 0;
      *reply = {echoedTable, echoedEntry, static_cast<uint8_t>(value >> 8),
                static_cast<uint8_t>(value & 0xFF)};
      if (fault == ReplyFault::kShortReply) reply->pop_back();
      return true;
    }
    case kCommandReadBlock: {
      if (payloadLength < 4) return false;
      const bool data = payload[0] == kDataAreaByte;
      if (!data && payload[0] != kEnergyAreaByte) return false;
      const int size = data ? kDataBlockSize : kEnergyBlockSize;
      int address = payload[2] * 256 + payload[3];
      // The reply carries no address, so the host cannot tell from its form that the block before
      // was sent. At address 0 there is none before, and the right block goes out.
      if (fault == ReplyFault::kNeighbourBlock) address = std::max(address - size, 0);
      const std::vector<uint8_t>& memory = data ? memory_.dataArea : memory_.energyArea;
      // The memory is addressed from 0, so a start entry below the area start still reads.
      const int areaEnd =
          std::min<int>(data ? kDataAreaEnd : kEnergyAreaEnd, static_cast<int>(memory.size()));
      // A block that ends exactly at the area's end is still served; one that reaches a byte past
      // it is refused.
      if (address + size > areaEnd) return false;
      reply->assign(memory.begin() + address, memory.begin() + address + size);
      if (fault == ReplyFault::kShortReply) reply->pop_back();
      return true;
    }
    default: return false;
  }
}

// All pieces of a reply share one due time. With a 4 ms delay, two requests arriving together are
// answered after 4 and 8 ms. pieceSize must not be 0, or the loop would not advance; SIZE_MAX
// gives one piece, and 3 cuts an 11-byte reply into 3, 3, 3 and 2.
void SimulatedInverter::Queue(std::vector<uint8_t> bytes, size_t pieceSize,
                              std::chrono::steady_clock::time_point readyAt) {
  // The controller answers one request after the other: a reply behind another one is ready
  // one response time after it.
  if (!outgoing_.empty()) readyAt = std::max(readyAt, outgoing_.back().readyAt + replyDelay_);
  for (size_t at = 0; at < bytes.size(); at += pieceSize) {
    const size_t end = std::min(bytes.size(), at + pieceSize);
    outgoing_.push_back({std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                              bytes.begin() + static_cast<std::ptrdiff_t>(end)),
                         readyAt});
  }
}

void SimulatedInverter::Answer(const std::vector<uint8_t>& request) {
  receivedFrames_.push_back(request);
  const auto now = std::chrono::steady_clock::now();
  // Held replies are released before this request is handled, so they go out ahead of its own
  // reply. With lateBy 2, the reply to request 1 is held, that to request 2 joins it, and request
  // 3 sends both and then its own.
  if (!held_.empty() && --releaseAfter_ == 0) {
    for (std::vector<uint8_t>& frame : held_) {
      Queue(std::move(frame), SIZE_MAX, now + releaseDelay_);
    }
    held_.clear();
  }
  const uint8_t command = request[7];
  // The opening command gets no reply and is not counted by any fault rule, though it does count
  // towards releasing held replies.
  if (command == kCommandOpening) {
    replyWithheld_ = false;
    return;
  }
  const FaultRule* rule = FaultFor(request);
  const ReplyFault fault = rule != nullptr ? rule->fault : ReplyFault::kNone;
  replyWithheld_ = fault == ReplyFault::kNoReply || fault == ReplyFault::kOversizedLength;
  if (fault == ReplyFault::kNoReply) return;

  std::vector<uint8_t> payload;
  std::vector<uint8_t> answered = request;
  // Only the copy is changed, so the host gets a well-formed pointer-table reply to whatever it
  // asked, while receivedFrames_ keeps the real request.
  if (fault == ReplyFault::kOtherCommand) {
    answered[7] = kCommandPointerTable;
    answered[5] = answered[6] = 1;
  }
  const bool known = ReplyPayload(answered, fault, &payload);
  // A kNak fault on a request that could be answered changes only this byte; the payload is still
  // sent.
  const uint8_t headerByte6 = (!known || fault == ReplyFault::kNak) ? kNakMark : answered[6];
  std::vector<uint8_t> frame;
  if (fault == ReplyFault::kOversizedLength) {
    frame =
        BuildReply(answered, headerByte6, std::vector<uint8_t>(kOversizedLength), kOversizedLength);
  } else {
    frame = BuildReply(answered, headerByte6, payload, static_cast<uint8_t>(payload.size()));
  }
  if (fault == ReplyFault::kBadChecksum) frame.back() = static_cast<uint8_t>(frame.back() + 1);
  if (fault == ReplyFault::kNoiseBeforeSync)
    frame.insert(frame.begin(), kNoise.begin(), kNoise.end());
  if (fault == ReplyFault::kTrailingBytes)
    frame.insert(frame.end(), kTrailing.begin(), kTrailing.end());
  if (fault == ReplyFault::kGarbageBeforeReply)
    frame.insert(frame.begin(), kGarbage.begin(), kGarbage.end());
  // Only the reply that starts a hold sets the countdown; a second late one joins the hold. The
  // minimum of 1 is needed because the countdown is decremented before it is compared with 0, and
  // from 0 it would pass it.
  if (fault == ReplyFault::kLateReply && held_.empty()) {
    releaseAfter_ = std::max(rule->lateBy, 1);
    releaseDelay_ = rule->lateDelay;
  }
  // While anything is held, ordinary replies wait behind it too, which keeps replies in the order
  // of their requests.
  if (fault == ReplyFault::kLateReply || !held_.empty()) {
    held_.push_back(std::move(frame));
    replyWithheld_ = true;
    return;
  }
  const std::vector<uint8_t> copy = frame;
  Queue(std::move(frame), fault == ReplyFault::kSplitReply ? kSplitPieceSize : SIZE_MAX,
        now + replyDelay_);
  // The copy follows on the line at once, in pieces of its own, as a second reply does.
  if (fault == ReplyFault::kDuplicateReply) outgoing_.push_back({copy, outgoing_.back().readyAt});
}

namespace {

// The value of a variable of whole numbers, or fallback when it is not set or no such number.
int EnvironmentNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // Text such as "12x" or a negative number gives the fallback, while 0 is accepted.
  if (*end != '\0' || value < 0 || value > std::numeric_limits<int>::max()) return fallback;
  return static_cast<int>(value);
}

// The faults that ORVANE_SIM_FAULT names: "KIND:N" items, separated by commas, N counting the
// requests of its kind from 1 (block reads over both areas; pointer reads for late-pointer).
// Unknown items are ignored.
void AddNamedFaults(const char* text, SimulatedInverter& inverter) {
  struct NamedFault {
    const char* name;
    ReplyFault fault;
    uint8_t command;
    int attempts;  // how many requests from the N-th on it hits
  };
  constexpr int kAll = std::numeric_limits<int>::max();
  static constexpr NamedFault kNamed[] = {
      {"silent", ReplyFault::kNoReply, kCommandReadBlock, kAll},
      {"duplicate", ReplyFault::kDuplicateReply, kCommandReadBlock, 1},
      {"late-twice", ReplyFault::kLateReply, kCommandReadBlock, 2},
      {"other-command", ReplyFault::kOtherCommand, kCommandReadBlock, 1},
      {"late-pointer", ReplyFault::kLateReply, kCommandReadPointer, 2},
      {"neighbour", ReplyFault::kNeighbourBlock, kCommandReadBlock, 1},
      {"garbage", ReplyFault::kGarbageBeforeReply, kCommandReadBlock, 1},
  };
  const std::string all = text;
  for (size_t at = 0; at < all.size();) {
    // For the last item find returns npos, which min turns into the text's length; at then lies
    // past the end and the loop stops. "silent:3,garbage:5" is cut at 8 and at 18.
    const size_t end = std::min(all.find(',', at), all.size());
    const std::string item = all.substr(at, end - at);
    at = end + 1;
    const size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    char* numberEnd = nullptr;
    const long first = std::strtol(item.c_str() + colon + 1, &numberEnd, 10);
    // An item without a number, such as "garbage:", parses as 0 and is dropped by the lower bound.
    if (*numberEnd != '\0' || first < 1 || first > kAll) continue;
    for (const NamedFault& named : kNamed) {
      // The text before the colon must equal the whole name, so "late:2" does not select
      // "late-twice".
      if (item.compare(0, colon, named.name) != 0) continue;
      inverter.AddFault(
          RequestFault(named.fault, named.command, {}, static_cast<int>(first), named.attempts));
    }
  }
}

}  // namespace

// A controller that takes a few milliseconds per reply, so that a download from it runs for some
// seconds and its progress can be watched.
std::unique_ptr<SerialPeer> MakeDefaultPeer() {
  HistoryOptions options;
  // The minimum caps the number at what the area holds; EnvironmentNumber has already ruled out
  // negative ones.
  options.samples = std::min(EnvironmentNumber("ORVANE_SIM_SAMPLES", kDataCapacity), kDataCapacity);
  options.energyDays =
      std::min(EnvironmentNumber("ORVANE_SIM_ENERGY_DAYS", kEnergyCapacity), kEnergyCapacity);
  // A memory that goes on from run to run, when one of its times is given.
  const std::optional<ClockTime> writtenUntil =
      ParseClockTime(std::getenv("ORVANE_SIM_WRITTEN_UNTIL"));
  const std::optional<ClockTime> clearedAt = ParseClockTime(std::getenv("ORVANE_SIM_CLEARED_AT"));
  // One given time is enough to choose the continuing memory, and options is then ignored. With
  // only the clearing time set, writing ends at ClockTime's default, 2014-04-01 18:30.
  auto inverter = std::make_unique<SimulatedInverter>(
      writtenUntil || clearedAt
          ? GenerateContinuingMemory({writtenUntil.value_or(ClockTime{}), clearedAt})
          : GenerateControllerMemory(options));
  inverter->SetReplyDelay(std::chrono::milliseconds(EnvironmentNumber("ORVANE_SIM_REPLY_MS", 4)));
  if (const int refused = EnvironmentNumber("ORVANE_SIM_NAK_FROM_BLOCK", 0); refused > 0) {
    inverter->AddFault(RequestFault(ReplyFault::kNak, kCommandReadBlock, {}, refused));
  }
  // These rules come after the refusal rule, so a block read that both would hit is refused.
  if (const char* faults = std::getenv("ORVANE_SIM_FAULT")) AddNamedFaults(faults, *inverter);
  return inverter;
}

}  // namespace sim
