// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/simulated_inverter.h"

#include "sim/history_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Requests are built here independently of the host's link code, as the oracle for the
// controller's side.
Bytes Request(uint8_t command, Bytes payload = {}) {
  // Commands 0x12, 0x08 and 0x06 carry 1 in both marker bytes, the others 0. The reply is expected
  // to repeat the second marker at index 6, where a NAK shows 4 instead.
  const bool addressed = command == 0x12 || command == 0x08 || command == 0x06;
  const uint8_t marker = addressed ? 1 : 0;
  // Nine header bytes come first, so the payload starts at index 9, its length sits at index 8 and
  // the command at index 7. With two checksum bytes a frame is 11 bytes plus payload, the sum the
  // tests below use for replies too. The length is one byte, so a payload must not exceed 255.
  Bytes frame = {0xAA,   0xAA,    static_cast<uint8_t>(command == 0x04 ? 0 : 1), 0, 0, marker,
                 marker, command, static_cast<uint8_t>(payload.size())};
  frame.insert(frame.end(), payload.begin(), payload.end());
  // The sum covers the two leading 0xAA bytes as well and goes out high byte first. Request(0x00)
  // adds up to 0xAA + 0xAA + 1 = 0x0155 and so ends in 0x01, 0x55.
  const unsigned sum = std::accumulate(frame.begin(), frame.end(), 0u) & 0xFFFF;
  frame.push_back(static_cast<uint8_t>(sum >> 8));
  frame.push_back(static_cast<uint8_t>(sum & 0xFF));
  return frame;
}

// The address goes high byte first: area 0xEF at 0x0040 gives the payload EF 00 00 40. The request
// names no size; the area decides it, 16 bytes for 0xEF and 8 for 0x27.
Bytes BlockRequest(uint8_t area, uint16_t address) {
  return Request(
      0x06, {area, 0, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF)});
}

// Adds up everything but the last two bytes and compares the result with them. A frame without
// payload has 11 bytes, so anything shorter fails at once, which also keeps end() - 2 inside the
// vector. The length byte is not compared with the real size; tests that care check it themselves.
bool ChecksumHolds(const Bytes& frame) {
  if (frame.size() < 11) return false;
  const unsigned sum = std::accumulate(frame.begin(), frame.end() - 2, 0u) & 0xFFFF;
  return frame[frame.size() - 2] == (sum >> 8) && frame.back() == (sum & 0xFF);
}

// Everything the controller has ready, and how many Transmit calls it took.
Bytes Drain(sim::SimulatedInverter& inverter, int* calls = nullptr, size_t chunk = 64) {
  Bytes out;
  uint8_t buffer[256];
  int count = 0;
  // The first Transmit that returns 0 ends the loop, so a reply that is withheld or not yet due
  // gives an empty result instead of a wait. The chunk must not exceed the 256 bytes of the
  // buffer. Only calls that brought bytes are counted.
  while (size_t n = inverter.Transmit(buffer, chunk)) {
    out.insert(out.end(), buffer, buffer + n);
    ++count;
  }
  if (calls != nullptr) *calls = count;
  return out;
}

// Sends one request and collects at once, so it suits only an inverter without a reply delay. The
// result holds whatever is ready by then, which can include replies to earlier requests.
Bytes Ask(sim::SimulatedInverter& inverter, const Bytes& request) {
  inverter.Receive(request.data(), request.size());
  return Drain(inverter);
}

// Fills both areas with values that change from byte to byte, so a block read from a neighbouring
// address shows up as different. Both patterns repeat after 256 bytes: a test that must tell two
// blocks apart needs addresses that do not differ by a multiple of 0x100.
sim::ControllerMemory PatternMemory() {
  sim::ControllerMemory memory;
  for (size_t i = 0; i < memory.dataArea.size(); ++i)
    memory.dataArea[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < memory.energyArea.size(); ++i)
    memory.energyArea[i] = static_cast<uint8_t>(i * 3 + 1);
  return memory;
}

TEST(SimulatedInverter, AnswersTheHandshakeAndIgnoresTheOpeningFrame) {
  sim::SimulatedInverter inverter;
  EXPECT_TRUE(Ask(inverter, Request(0x04)).empty());
  // An ignored frame is not a withheld reply: the flag stays false although nothing came back.
  EXPECT_FALSE(inverter.ReplyWithheld());

  for (const Bytes& request : {Request(0x00), Request(0x01, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1})}) {
    const Bytes reply = Ask(inverter, request);
    ASSERT_EQ(reply.size(), 11u + reply[8]);
    EXPECT_EQ(reply[7], request[7]);
    EXPECT_EQ(reply[6], request[6]);
    EXPECT_TRUE(ChecksumHolds(reply));
  }
  // The opening frame got no answer but is still recorded, and as the first one.
  EXPECT_EQ(inverter.ReceivedFrames().size(), 3u);
  EXPECT_EQ(inverter.ReceivedFrames()[0], Request(0x04));
}

TEST(SimulatedInverter, PointerTableAndEntriesFollowTheBaseEntryByte) {
  sim::SimulatedInverter inverter;
  inverter.SetPointerTable(0x33, 0xF8);  // B + 8 and B + 9 wrap to 0x00 and 0x01
  // All values differ, and some have a zero low byte or a high byte of zero, so swapped bytes or a
  // wrong entry cannot pass.
  const uint16_t values[8] = {0x1111, 0x2222, 0x0100, 0x1AD0, 0x7FC0, 0x0080, 0x6666, 0x7777};
  for (int i = 0; i < 8; ++i) inverter.SetPointer(i, values[i]);

  const Bytes table = Ask(inverter, Request(0x12));
  // Makes the two reads below valid: the table names its base at indices 54 and 55, high byte
  // first.
  ASSERT_GT(table.size(), 56u);
  EXPECT_EQ(table[54], 0x33);
  EXPECT_EQ(table[55], 0xF8);
  EXPECT_TRUE(ChecksumHolds(table));

  // Entries 0 to 5 lie at base + 0 to base + 5, 0xF8 to 0xFD. Entries 6 and 7 skip two places to
  // base + 8 and base + 9, which are 0x100 and 0x101 and keep only their low bytes, 0x00 and 0x01.
  const uint8_t entryBytes[8] = {0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0x00, 0x01};
  for (int i = 0; i < 8; ++i) {
    const Bytes reply = Ask(inverter, Request(0x08, {0x33, entryBytes[i]}));
    ASSERT_GE(reply.size(), 13u) << i;
    EXPECT_EQ(reply[9], 0x33);
    EXPECT_EQ(reply[10], entryBytes[i]);
    // The payload repeats the two entry bytes at 9 and 10, then gives the pointer high byte first.
    EXPECT_EQ(reply[11] * 256 + reply[12], values[i]) << i;
  }
}

TEST(SimulatedInverter, BlocksComeFromTheMemoryImage) {
  const sim::ControllerMemory memory = PatternMemory();
  sim::SimulatedInverter inverter(memory);
  struct Case {
    uint8_t area;
    uint16_t address;
    size_t size;
    const std::vector<uint8_t>* bytes;
  };
  // The cases include the last block of each area: 0x7FF0 + 16 = 0x8000 and 0x1AC8 + 8 = 0x1AD0,
  // just the addresses that are refused further down.
  for (const Case& c :
       {Case{0xEF, 0x0040, 16, &memory.dataArea}, Case{0xEF, 0x7FF0, 16, &memory.dataArea},
        Case{0x27, 0x0400, 8, &memory.energyArea}, Case{0xEF, 0x0010, 16, &memory.dataArea},
        Case{0x27, 0x1AC8, 8, &memory.energyArea}}) {
    const Bytes reply = Ask(inverter, BlockRequest(c.area, c.address));
    ASSERT_EQ(reply.size(), 11 + c.size);
    EXPECT_EQ(reply[6], 1);
    EXPECT_TRUE(ChecksumHolds(reply));
    EXPECT_EQ(Bytes(reply.begin() + 9, reply.begin() + 9 + static_cast<long>(c.size)),
              Bytes(c.bytes->begin() + c.address,
                    c.bytes->begin() + c.address + static_cast<long>(c.size)));
  }
  // Outside an area, an unknown area byte or an unknown command: a NAK.
  for (const Bytes& request : {BlockRequest(0xEF, 0x8000), BlockRequest(0x27, 0x1AD0),
                               BlockRequest(0x11, 0x0400), Request(0x33)}) {
    const Bytes reply = Ask(inverter, request);
    ASSERT_GE(reply.size(), 11u);
    // A NAK is a well-formed frame with a valid checksum; only the 4 at index 6 tells it from an
    // answer.
    EXPECT_EQ(reply[6], 4);
    EXPECT_TRUE(ChecksumHolds(reply));
  }
}

TEST(SimulatedInverter, FindsRequestsInAnyCutOfTheByteStream) {
  sim::SimulatedInverter inverter;
  // The noise holds a single 0xAA, which must not be taken for the pair that opens a frame.
  Bytes stream = {0x00, 0xAA, 0x17};  // line noise
  Bytes corrupt = Request(0x00);
  // One flipped bit in the last checksum byte is enough to make the frame invalid while its length
  // stays right.
  corrupt.back() ^= 1;
  stream.insert(stream.end(), corrupt.begin(), corrupt.end());
  const Bytes good = BlockRequest(0xEF, 0x0040);
  stream.insert(stream.end(), good.begin(), good.end());
  // Single bytes are the hardest cut: each frame has to be put together over many Receive calls,
  // and the good one found right behind the corrupt one.
  for (uint8_t byte : stream) inverter.Receive(&byte, 1);
  ASSERT_EQ(inverter.ReceivedFrames().size(), 1u);
  EXPECT_EQ(inverter.ReceivedFrames()[0], good);
  // The byte count includes noise and the corrupt frame, 3 + 11 + 15 = 29, while the frame list
  // above holds only the valid request.
  EXPECT_EQ(inverter.BytesReceived(), stream.size());
  const Bytes reply = Drain(inverter);
  EXPECT_EQ(reply.size(), 27u);
  EXPECT_EQ(inverter.BytesSent(), 27u);
}

TEST(SimulatedInverter, FaultsShapeTheReply) {
  using sim::ReplyFault;
  const Bytes request = BlockRequest(0xEF, 0x0100);
  sim::SimulatedInverter healthy(PatternMemory());
  const Bytes clean = Ask(healthy, request);

  for (ReplyFault fault :
       {ReplyFault::kNoReply, ReplyFault::kNak, ReplyFault::kBadChecksum,
        ReplyFault::kNoiseBeforeSync, ReplyFault::kSplitReply, ReplyFault::kTrailingBytes,
        ReplyFault::kOversizedLength, ReplyFault::kShortReply}) {
    SCOPED_TRACE(static_cast<int>(fault));
    // A new inverter for each fault keeps faults and their attempt counts from reaching the next
    // round.
    sim::SimulatedInverter inverter(PatternMemory());
    inverter.AddFault(sim::BlockFault(fault, 0xEF, 0x0100));
    inverter.Receive(request.data(), request.size());
    EXPECT_EQ(inverter.ReplyWithheld(), fault == ReplyFault::kNoReply);
    int calls = 0;
    const Bytes reply = Drain(inverter, &calls);
    // The oversized reply counts as withheld only after its bytes went out: the same check before
    // Drain expects false for it.
    EXPECT_EQ(inverter.ReplyWithheld(),
              fault == ReplyFault::kNoReply || fault == ReplyFault::kOversizedLength);
    switch (fault) {
      case ReplyFault::kNoReply: EXPECT_TRUE(reply.empty()); break;
      case ReplyFault::kNak:
        ASSERT_EQ(reply.size(), clean.size());
        EXPECT_EQ(reply[6], 4);
        EXPECT_TRUE(ChecksumHolds(reply));
        break;
      case ReplyFault::kBadChecksum:
        ASSERT_EQ(reply.size(), clean.size());
        EXPECT_FALSE(ChecksumHolds(reply));
        break;
      case ReplyFault::kNoiseBeforeSync: {
        ASSERT_GT(reply.size(), clean.size());
        const Bytes noise(reply.begin(), reply.end() - static_cast<long>(clean.size()));
        // Without any 0xAA in the noise, no receiver can see the start of a frame before the real
        // one.
        EXPECT_EQ(std::count(noise.begin(), noise.end(), 0xAA), 0);
        EXPECT_EQ(Bytes(reply.end() - static_cast<long>(clean.size()), reply.end()), clean);
        // Noise and reply fit one 64-byte chunk and must come in a single call, so the receiver
        // finds the frame in the middle of a read.
        EXPECT_EQ(calls, 1);
        break;
      }
      case ReplyFault::kSplitReply:
        EXPECT_EQ(reply, clean);
        // 27 bytes in at least 27 / 3 = 9 calls means three bytes a call or fewer on average.
        EXPECT_GE(calls, static_cast<int>(clean.size() / 3));
        break;
      case ReplyFault::kTrailingBytes:
        ASSERT_GT(reply.size(), clean.size());
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + static_cast<long>(clean.size())), clean);
        EXPECT_EQ(std::count(reply.begin() + static_cast<long>(clean.size()), reply.end(), 0xAA),
                  0);
        EXPECT_EQ(calls, 1);
        break;
      case ReplyFault::kOversizedLength:
        // A payload above 139 bytes makes a whole frame above 139 + 11 = 150, and that many bytes
        // really are sent.
        EXPECT_GT(reply[8], 139);
        EXPECT_GT(reply.size(), 150u);
        break;
      case ReplyFault::kShortReply:
        // One payload byte is gone, and length and checksum are made to match: 26 bytes that
        // announce 15. Only a comparison with the block size asked for can tell.
        ASSERT_EQ(reply.size(), clean.size() - 1);
        EXPECT_EQ(reply[8], clean[8] - 1);
        EXPECT_TRUE(ChecksumHolds(reply));
        break;
      default: break;
    }
  }
}

TEST(SimulatedInverter, FaultsHitTheChosenAttemptsOnly) {
  sim::SimulatedInverter inverter(PatternMemory());
  // The last two arguments are the first attempt hit and how many are hit: here attempts 1 and 2
  // stay silent and the third is answered.
  inverter.AddFault(sim::BlockFault(sim::ReplyFault::kNoReply, 0xEF, 0x0100, 1, 2));
  const Bytes other = BlockRequest(0xEF, 0x0110);
  EXPECT_FALSE(Ask(inverter, other).empty());  // another block is not counted
  const Bytes request = BlockRequest(0xEF, 0x0100);
  EXPECT_TRUE(Ask(inverter, request).empty());
  EXPECT_TRUE(inverter.ReplyWithheld());
  EXPECT_TRUE(Ask(inverter, request).empty());
  EXPECT_EQ(Ask(inverter, request).size(), 27u);
  EXPECT_FALSE(inverter.ReplyWithheld());
  EXPECT_EQ(Ask(inverter, request).size(), 27u);

  inverter.AddFault(sim::RequestFault(sim::ReplyFault::kNoEcho, 0x08));
  const Bytes reply = Ask(inverter, Request(0x08, {0x21, 0x44}));
  ASSERT_GE(reply.size(), 13u);
  EXPECT_EQ(reply[9], 0x21);
  // The second entry byte comes back changed under a valid checksum, so only a comparison with the
  // request reveals it.
  EXPECT_NE(reply[10], 0x44);
  EXPECT_TRUE(ChecksumHolds(reply));

  inverter.ClearFaults();
  EXPECT_EQ(Ask(inverter, Request(0x08, {0x21, 0x44}))[10], 0x44);
}

// A late reply waits for lateBy more requests; the replies to those follow it in order.
TEST(SimulatedInverter, LateReplyComesAfterLaterRequestsAndKeepsTheOrder) {
  sim::SimulatedInverter inverter(PatternMemory());
  inverter.AddFault(sim::LateBlockReply(0xEF, 0x0100, 2));
  const Bytes late = BlockRequest(0xEF, 0x0100);
  const Bytes next = BlockRequest(0xEF, 0x0110);
  sim::SimulatedInverter healthy(PatternMemory());
  const Bytes lateReply = Ask(healthy, late);
  const Bytes nextReply = Ask(healthy, next);

  // With lateBy 2 the first request brings nothing and neither does the second; the third releases
  // all three replies, 81 bytes, in the order asked.
  EXPECT_TRUE(Ask(inverter, late).empty());
  EXPECT_TRUE(inverter.ReplyWithheld());
  EXPECT_TRUE(Ask(inverter, late).empty());  // the retry waits behind it
  EXPECT_TRUE(inverter.ReplyWithheld());
  Bytes expected = lateReply;
  expected.insert(expected.end(), lateReply.begin(), lateReply.end());
  expected.insert(expected.end(), nextReply.begin(), nextReply.end());
  EXPECT_EQ(Ask(inverter, next), expected);
  EXPECT_FALSE(inverter.ReplyWithheld());
  EXPECT_EQ(Ask(inverter, late), lateReply);  // only the first reply was late
}

// The adapter sleeps until NextBytesAt: it names when a delayed reply is due, says "now" while
// bytes wait, and "never" once all went out or a reply is withheld, so no read waits past a reply
// or spins on none.
TEST(SimulatedInverter, NextBytesAtNamesWhenTheNextReplyIsDue) {
  using std::chrono::steady_clock;
  constexpr auto kNever = steady_clock::time_point::max();
  sim::SimulatedInverter inverter(PatternMemory());
  EXPECT_EQ(inverter.NextBytesAt(), kNever);

  inverter.SetReplyDelay(std::chrono::milliseconds(200));
  const Bytes request = BlockRequest(0xEF, 0x0100);
  // Taken before Receive, this bounds the due time from below; the clock read after NextBytesAt
  // bounds it from above. The test thus needs no exact time.
  const auto asked = steady_clock::now();
  inverter.Receive(request.data(), request.size());
  const auto due = inverter.NextBytesAt();
  EXPECT_GE(due, asked + std::chrono::milliseconds(200));
  EXPECT_LE(due, steady_clock::now() + std::chrono::milliseconds(200));
  // Asked well within the 200 ms, so nothing may come out yet.
  EXPECT_TRUE(Drain(inverter).empty());

  sim::SimulatedInverter prompt(PatternMemory());
  prompt.Receive(request.data(), request.size());
  EXPECT_LE(prompt.NextBytesAt(), steady_clock::now());
  uint8_t first[4];
  EXPECT_EQ(prompt.Transmit(first, sizeof first), sizeof first);
  EXPECT_LE(prompt.NextBytesAt(), steady_clock::now());  // the rest of the reply waits
  Drain(prompt);
  EXPECT_EQ(prompt.NextBytesAt(), kNever);

  sim::SimulatedInverter withholding(PatternMemory());
  withholding.AddFault(sim::LateBlockReply(0xEF, 0x0100, 1));
  withholding.Receive(request.data(), request.size());
  EXPECT_TRUE(withholding.ReplyWithheld());
  // This reply waits for another request and not for the clock, so no time can be named for it.
  EXPECT_EQ(withholding.NextBytesAt(), kNever);
}

// The faults of a hostile line: a reply sent twice, a reply of another command, a pointer reply
// that names another entry, and a late reply whose retry is late too.
TEST(SimulatedInverter, HostileLineFaults) {
  using sim::ReplyFault;
  const Bytes block = BlockRequest(0xEF, 0x0100);
  sim::SimulatedInverter healthy(PatternMemory());
  const Bytes clean = Ask(healthy, block);
  const Bytes table = Ask(healthy, Request(0x12));
  const Bytes secondEntry = Ask(healthy, Request(0x08, {0x21, 0x41}));

  sim::SimulatedInverter inverter(PatternMemory());
  inverter.AddFault(sim::BlockFault(ReplyFault::kDuplicateReply, 0xEF, 0x0100, 1, 1));
  int calls = 0;
  inverter.Receive(block.data(), block.size());
  Bytes twice = clean;
  twice.insert(twice.end(), clean.begin(), clean.end());
  // The 256-byte chunk could hold both copies, 54 bytes, so two calls show that they are kept
  // apart on purpose.
  EXPECT_EQ(Drain(inverter, &calls, 256), twice);
  EXPECT_EQ(calls, 2);  // no report carries bytes of both copies

  // A fault counts attempts from when it is added: this block was already asked for once here, yet
  // attempt 1 is the next request.
  inverter.AddFault(sim::BlockFault(ReplyFault::kOtherCommand, 0xEF, 0x0100, 1, 1));
  const Bytes other = Ask(inverter, block);
  EXPECT_EQ(other, table);

  inverter.AddFault(sim::RequestFault(ReplyFault::kOtherEntryEcho, 0x08));
  EXPECT_EQ(Ask(inverter, Request(0x08, {0x21, 0x40})), secondEntry);

  inverter.AddFault(sim::LateBlockReply(0xEF, 0x0110, 1, std::chrono::milliseconds(0), 2));
  const Bytes late = BlockRequest(0xEF, 0x0110);
  const Bytes lateReply = Ask(healthy, late);
  EXPECT_TRUE(Ask(inverter, late).empty());
  EXPECT_EQ(Ask(inverter, late), lateReply);  // the first reply comes as the retry is sent
  Bytes behind = lateReply;                   // and the retry's as the next request is
  behind.insert(behind.end(), clean.begin(), clean.end());
  EXPECT_EQ(Ask(inverter, BlockRequest(0xEF, 0x0100)), behind);

  // The block before the one asked for, in both areas; the garbage leads with a bad frame.
  inverter.AddFault(sim::RequestFault(ReplyFault::kNeighbourBlock, 0x06, {}, 1, 2));
  // The step back is one block of the area: 0x0110 - 16 = 0x0100 here, 0x0408 - 8 = 0x0400 in the
  // line below.
  EXPECT_EQ(Ask(inverter, BlockRequest(0xEF, 0x0110)), clean);
  EXPECT_EQ(Ask(inverter, BlockRequest(0x27, 0x0408)), Ask(healthy, BlockRequest(0x27, 0x0400)));
  inverter.AddFault(sim::BlockFault(ReplyFault::kGarbageBeforeReply, 0xEF, 0x0100, 1, 1));
  const Bytes garbled = Ask(inverter, block);
  ASSERT_GT(garbled.size(), clean.size());
  EXPECT_EQ(Bytes(garbled.end() - static_cast<std::ptrdiff_t>(clean.size()), garbled.end()), clean);
  EXPECT_EQ(Bytes(garbled.begin(), garbled.begin() + 2), (Bytes{0xAA, 0xAA}));
}

// Whole programs reach the faults through ORVANE_SIM_FAULT.
TEST(SimulatedInverter, DefaultPeerTakesFaultsFromTheVariable) {
  // Ask does not wait, so the default peer's delay has to be switched off.
  setenv("ORVANE_SIM_REPLY_MS", "0", 1);
  setenv("ORVANE_SIM_FAULT",
         "duplicate:2,other-command:3,bogus:1,silent:x,neighbour:4,garbage:5,silent:7", 1);
  const std::unique_ptr<sim::SerialPeer> peer = sim::MakeDefaultPeer();
  // The peer has taken its settings when it was made, so the variables can go now; left set, they
  // would change the default peers of later tests.
  unsetenv("ORVANE_SIM_FAULT");
  unsetenv("ORVANE_SIM_REPLY_MS");
  auto& inverter = static_cast<sim::SimulatedInverter&>(*peer);
  std::vector<size_t> replies;
  // This is request 1, so the six requests of the loop are numbers 2 to 7, matching the numbers in
  // the variable.
  const Bytes before = Ask(inverter, BlockRequest(0xEF, 0x0FF0));
  for (uint16_t address = 0x1000; address < 0x1060; address += 0x10) {
    replies.push_back(Ask(inverter, BlockRequest(0xEF, address)).size());
  }
  // By request: 2 is doubled, 3 gets an 11 + 48 byte reply of another command, 4 a neighbour of
  // normal size, 5 has 22 bytes of garbage in front, 6 is plain and 7 silent. The entry "silent:x"
  // silences none of them.
  EXPECT_EQ(replies, (std::vector<size_t>{2 * 27, 11 + 48, 27, 22 + 27, 27, 0}));
  // Request 8 is silent too: unlike the other faults, silence lasts beyond the request it names.
  EXPECT_EQ(Ask(inverter, BlockRequest(0xEF, 0x1000)).size(), 0u);
}

// With no test scenario, the simulated library talks to this one: the generated history, at a
// pace that keeps the progress dialog in view.
TEST(SimulatedInverter, DefaultPeerAnswersFromTheGeneratedHistoryAfterAWhile) {
  const std::unique_ptr<sim::SerialPeer> peer = sim::MakeDefaultPeer();
  ASSERT_NE(peer, nullptr);
  const sim::ControllerMemory memory = sim::GenerateControllerMemory();
  const Bytes request = BlockRequest(0xEF, 0x1000);
  const auto start = std::chrono::steady_clock::now();
  peer->Receive(request.data(), request.size());
  Bytes reply(64);
  size_t count = 0;
  // Polls because the reply is not due at once and Ask would give up on the first empty Transmit.
  // The five seconds end the loop if no reply ever comes.
  while (count == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    count = peer->Transmit(reply.data(), reply.size());
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4));
  ASSERT_EQ(count, 27u);
  // The payload lies at 9 to 24. The comparison needs the generator to give the same memory on
  // each call, as the peer made its own.
  EXPECT_EQ(Bytes(reply.begin() + 9, reply.begin() + 25),
            Bytes(memory.dataArea.begin() + 0x1000, memory.dataArea.begin() + 0x1010));
}

// Whole programs reach a memory that goes on from run to run through ORVANE_SIM_WRITTEN_UNTIL
// and ORVANE_SIM_CLEARED_AT; text that names no time leaves the default history.
TEST(SimulatedInverter, DefaultPeerTakesItsMemorysTimesFromTheVariables) {
  // A null text means the variable is not set for that case; an empty history is the default one,
  // which unreadable text must also lead to.
  struct Case {
    const char* writtenUntil;
    const char* clearedAt;
    sim::ContinuingHistory history;
  };
  const sim::ClockTime dayLater{2014, 4, 2, 18, 30, 0};
  const Case cases[] = {
      {"2014-04-02T18:30", nullptr, {dayLater}},
      {nullptr, "2014-04-01T12:00", {{}, sim::ClockTime{2014, 4, 1, 12, 0, 0}}},
      {"2014-04-02T18:30", "2014-04-02T18:30", {dayLater, dayLater}},
      {"tomorrow", nullptr, {}},
  };
  setenv("ORVANE_SIM_REPLY_MS", "0", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.writtenUntil ? c.writtenUntil : "-") + " " +
                 (c.clearedAt ? c.clearedAt : "-"));
    for (const auto& [name, value] : {std::pair{"ORVANE_SIM_WRITTEN_UNTIL", c.writtenUntil},
                                      std::pair{"ORVANE_SIM_CLEARED_AT", c.clearedAt}}) {
      if (value != nullptr) {
        setenv(name, value, 1);
      } else {
        // Removes what an earlier case has set, since the environment outlives each round.
        unsetenv(name);
      }
    }
    const std::unique_ptr<sim::SerialPeer> peer = sim::MakeDefaultPeer();
    auto& inverter = static_cast<sim::SimulatedInverter&>(*peer);
    const sim::ControllerMemory memory = sim::GenerateContinuingMemory(c.history);
    // Compares the pointers with a memory generated directly from the same times, so a variable
    // that was ignored or misread shows here.
    for (uint8_t entry = 2; entry <= 5; ++entry) {
      const Bytes reply = Ask(inverter, Request(0x08, {0x21, static_cast<uint8_t>(0x40 + entry)}));
      ASSERT_EQ(reply.size(), 15u);
      EXPECT_EQ(reply[11] * 256 + reply[12], memory.pointers[entry]) << int{entry};
    }
    // Takes the 16-byte block that ends at pointer 5, which must therefore be at least 16. Its
    // contents show that the samples, and not just the pointers, follow the times.
    const uint16_t newest = static_cast<uint16_t>(memory.pointers[5] - 16);
    const Bytes block = Ask(inverter, BlockRequest(0xEF, newest));
    ASSERT_EQ(block.size(), 27u);
    EXPECT_EQ(Bytes(block.begin() + 9, block.begin() + 25),
              Bytes(memory.dataArea.begin() + newest, memory.dataArea.begin() + newest + 16));
  }
  unsetenv("ORVANE_SIM_WRITTEN_UNTIL");
  unsetenv("ORVANE_SIM_CLEARED_AT");
  unsetenv("ORVANE_SIM_REPLY_MS");
}

}  // namespace
