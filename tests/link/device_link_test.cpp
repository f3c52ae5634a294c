// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/device_link.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <numeric>
#include <string>

#include "link_test_support.h"
#include "shell/process_settings.h"

namespace {

using namespace std::chrono_literals;

// A reply frame as the controller sends it: header bytes 1 0 0 1 byte6, command (a block read's
// unless told), length, payload, then the 16-bit sum (or a wrong one).
Bytes Reply(const Bytes& payload, uint8_t byte6 = 1, bool goodChecksum = true,
            uint8_t command = 0x06) {
  Bytes frame = {0xAA, 0xAA, 1, 0, 0, 1, byte6, command, static_cast<uint8_t>(payload.size())};
  frame.insert(frame.end(), payload.begin(), payload.end());
  unsigned sum = std::accumulate(frame.begin(), frame.end(), 0u) & 0xFFFF;
  if (!goodChecksum) sum ^= 0x0101;
  frame.push_back(static_cast<uint8_t>(sum >> 8));
  frame.push_back(static_cast<uint8_t>(sum & 0xFF));
  return frame;
}

Bytes Concat(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

std::vector<Bytes> SplitEvery(const Bytes& bytes, size_t size) {
  std::vector<Bytes> chunks;
  for (size_t at = 0; at < bytes.size(); at += size) {
    chunks.push_back(Bytes(bytes.data() + at, bytes.data() + std::min(at + size, bytes.size())));
    chunks.push_back({});  // an empty poll between the pieces
  }
  return chunks;
}

// The exchange's clock: every reading moves the time on by a few milliseconds, so waits cost
// little real time.
constexpr int64_t kClockStepMs = 7;
int64_t clockStep = kClockStepMs;
int64_t clockMilliseconds = 0;
int64_t firstReading = -1;
int64_t lastReading = -1;
int64_t SteppingClock() {
  if (firstReading < 0) firstReading = clockMilliseconds;
  lastReading = clockMilliseconds;
  clockMilliseconds += clockStep;
  return lastReading;
}

// The wait hook's calls.
int waitHookCalls = 0;
void StartSteppingClock(DeviceLink& link, int64_t atMilliseconds, int64_t step = kClockStepMs) {
  clockMilliseconds = atMilliseconds;
  clockStep = step;
  firstReading = lastReading = -1;
  link.SetClock(SteppingClock);
}

class DeviceLinkTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    InstallLibrary(FAKE_TOLVEX);
    ASSERT_TRUE(link_.Binding().OpenUsbLink());
    ClearDebugLog();
    StartSteppingClock(link_, 0);
    waitHookCalls = 0;
    link_.SetWaitHook([] {
      ++waitHookCalls;
      return false;
    });
  }

  // One awaited 0x00 exchange; the reply frame lands in reply_.
  bool Exchange() {
    uint8_t request[kMaxRequestLength];
    const int count = BuildRequest(kCommandHello, nullptr, 0, request);
    reply_.assign(kReplyCapacity, 0);
    replyCount_ = -1;
    return link_.SendRequest(reply_.data(), request, count, &replyCount_, true) ==
           ExchangeOutcome::kReply;
  }
  Bytes Received() const { return Bytes(reply_.begin(), reply_.begin() + replyCount_); }

  Bytes reply_;
  int replyCount_ = 0;
};

struct RequestCase {
  uint8_t command;
  Bytes payload;
  Bytes frame;
};

TEST_F(DeviceLinkTest, RequestsGoOutAsBuiltAndUnawaitedOnesReturnAtOnce) {
  const RequestCase cases[] = {
      {kCommandHello, {}, {0xAA, 0xAA, 0x01, 0, 0, 0, 0, 0x00, 0, 0x01, 0x55}},
      {kCommandOpening, {}, {0xAA, 0xAA, 0x00, 0, 0, 0, 0, 0x04, 0, 0x01, 0x58}},
      {kCommandSetup,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},
       {0xAA, 0xAA, 0x01, 0, 0, 0, 0, 0x01, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0x01, 0x63}},
      {kCommandPointerTable, {}, {0xAA, 0xAA, 0x01, 0, 0, 1, 1, 0x12, 0, 0x01, 0x69}},
      {kCommandReadPointer,
       {0x30, 0x40},
       {0xAA, 0xAA, 0x01, 0, 0, 1, 1, 0x08, 2, 0x30, 0x40, 0x01, 0xD1}},
      {kCommandReadBlock,
       {0xEF, 0x00, 0x7F, 0xC0},
       {0xAA, 0xAA, 0x01, 0, 0, 1, 1, 0x06, 4, 0xEF, 0x00, 0x7F, 0xC0, 0x03, 0x8F}},
  };
  for (const RequestCase& request : cases) {
    SCOPED_TRACE(static_cast<int>(request.command));
    uint8_t frame[kMaxRequestLength];
    const int count = BuildRequest(request.command, request.payload.data(),
                                   static_cast<int>(request.payload.size()), frame);
    ASSERT_EQ(Bytes(frame, frame + count), request.frame);
    FakeTolvexState* fake = Fake();
    fake->sentCount = 0;
    int replyCount = 0;
    uint8_t reply[kReplyCapacity];
    EXPECT_EQ(link_.SendRequest(reply, frame, count, &replyCount, false), ExchangeOutcome::kReply);
    EXPECT_EQ(Bytes(fake->sent, fake->sent + fake->sentCount), request.frame);
    EXPECT_EQ(fake->lastOneReport, 0);
    EXPECT_EQ(fake->requestCalls, 0);
    EXPECT_EQ(fake->chunksTaken, 0);
  }
}

struct ReplyCase {
  const char* name;
  std::vector<Bytes> chunks;
  Bytes frame;  // the reply frame the exchange must find
  bool succeeds;
  std::vector<std::string> logged;  // texts the debug log must hold
  int fullCount;
};
void PrintTo(const ReplyCase& reply, std::ostream* out) { *out << reply.name; }

const Bytes kBlock = {1, 2, 3, 4, 5, 6, 7, 8};
const Bytes kSyncInPayload = {0xAA, 0xAA, 0x05, 0xAA, 0xAA, 0xAA};
const Bytes kLongestPayload(139, 0x11);

class ReplyTest : public DeviceLinkTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTest, IsFoundInTheStream) {
  const ReplyCase& reply = GetParam();
  QueueReply(reply.chunks);
  EXPECT_EQ(Exchange(), reply.succeeds);
  EXPECT_EQ(Received(), reply.frame);
  const std::string log = DebugLog();
  for (const std::string& text : reply.logged) EXPECT_EQ(CountOf(log, text), 1) << text << log;
  EXPECT_EQ(CountOf(log, " Full "), reply.fullCount);
  EXPECT_EQ(CountOf(log, "NAK"), std::string(reply.name) == "Nak" ? 1 : 0);
  // The request mark went up after sending and down the moment the frame was complete.
  EXPECT_EQ(Fake()->requestCalls, 2);
  EXPECT_EQ(Fake()->requestMark, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Parser, ReplyTest,
    testing::Values(
        ReplyCase{"Clean", {Reply(kBlock)}, Reply(kBlock), true, {"received 19 bytes"}, 0},
        ReplyCase{"NoiseBeforeSync",
                  {Concat({0x00, 0x55, 0xAA, 0x17, 0xFF}, Reply(kBlock))},
                  Reply(kBlock),
                  true,
                  {"received 19 bytes"},
                  0},
        ReplyCase{"SyncInsidePayload",
                  {Reply(kSyncInPayload)},
                  Reply(kSyncInPayload),
                  true,
                  {"received 17 bytes"},
                  0},
        ReplyCase{"SplitOverPolls",
                  SplitEvery(Reply(kBlock), 3),
                  Reply(kBlock),
                  true,
                  {"received 19 bytes"},
                  0},
        ReplyCase{"ExactlyFullBuffer",
                  {Reply(kLongestPayload)},
                  Reply(kLongestPayload),
                  true,
                  {"received 150 bytes"},
                  1},
        ReplyCase{"Nak",
                  {Reply(kBlock, 4)},
                  Reply(kBlock, 4),
                  false,
                  {"\nCommunication error: DSP respond with NAK "},
                  0},
        ReplyCase{"ChecksumBeatsNak",
                  {Reply({}, 4, false)},
                  Reply({}, 4, false),
                  false,
                  {"\n\rBAD Checksum: Suma: 97[61H]  Checksum: 352[160H]  ",
                   "\nCommunication Error: bad Checksum "},
                  0}),
    [](const testing::TestParamInfo<ReplyCase>& test) { return test.param.name; });

TEST_F(DeviceLinkTest, BytesAfterTheFrameInTheSamePollAreDropped) {
  // Were the trailing sync byte parsed, the next reply would be read one byte early.
  QueueReply({Concat(Reply(kBlock), {0x17, 0xAA})});
  ASSERT_TRUE(Exchange());
  EXPECT_EQ(Received(), Reply(kBlock));
  QueueReply({Reply({0x42})});
  ASSERT_TRUE(Exchange());
  EXPECT_EQ(Received(), Reply({0x42}));
}

TEST_F(DeviceLinkTest, TraceShowsSentAndReceivedBytes) {
  QueueReply({Reply(kBlock)});
  ASSERT_TRUE(Exchange());
  std::string log = DebugLog();
  // The time stamp in front of the text: month\day hours:minutes:seconds.
  const std::string stampShape = "99\\99 99:99:99";
  const size_t textAt = log.find("  received");
  ASSERT_NE(textAt, std::string::npos) << log;
  ASSERT_GE(textAt, stampShape.size());
  const size_t stampAt = textAt - stampShape.size();
  for (size_t i = 0; i < stampShape.size(); ++i) {
    const char c = log[stampAt + i];
    EXPECT_TRUE(stampShape[i] == '9' ? std::isdigit(static_cast<unsigned char>(c)) != 0
                                     : c == stampShape[i])
        << log;
  }
  log.replace(stampAt, stampShape.size(), "MM\\DD hh:mm:ss");
  EXPECT_EQ(log,
            "\n\r OutS-  OutS1-  -OutS2  -OutS3  -OutE "
            "->AA->AA->01->00->00->00->00->00->00->01->55\n\r"
            " MM\\DD hh:mm:ss  received 19 bytes: \n  \n"
            "<-AA<-AA<-01<-00<-00<-01<-01<-06<-08<-01<-02<-03<-04<-05<-06<-07<-08\n\r"
            "<-01<-89 ...\n\r");
}

// The wait runs on whole seconds; meanwhile the wait hook keeps the window alive.
TEST_F(DeviceLinkTest, NoReplyTimesOutAfterMoreThanFiveWholeSeconds) {
  for (const int64_t startMilliseconds : {0, 1, 500, 999, 59999}) {
    SCOPED_TRACE(startMilliseconds);
    StartSteppingClock(link_, startMilliseconds);
    ClearDebugLog();
    waitHookCalls = 0;
    EXPECT_FALSE(Exchange());
    const int64_t waited = lastReading - firstReading;
    EXPECT_GT(waited, 5000);
    EXPECT_LE(waited, 6000 + kClockStepMs);
    // It ends at the first reading whose whole second is six on from the start's.
    const int64_t timedOutAt = (startMilliseconds / 1000 + 6) * 1000;
    EXPECT_GE(lastReading, timedOutAt);
    EXPECT_LT(lastReading - kClockStepMs, timedOutAt);
    EXPECT_EQ(DebugLog().find("received"), std::string::npos);
    EXPECT_NE(DebugLog().find("\nCommunication error: timeout "), std::string::npos);
    // About every 10 ms of the wait.
    EXPECT_GE(waitHookCalls, waited / 20);
    EXPECT_LE(waitHookCalls, waited / 10 + 1);
  }
}

TEST_F(DeviceLinkTest, ReplyAfterATimedOutPartialFrameIsFound) {
  // A noise burst whose length byte promises more than a reply can hold, and a reply cut short.
  const Bytes oversized = Concat({0xAA, 0xAA, 1, 0, 0, 1, 1, 0x06, 0xF0}, Bytes(40, 0x22));
  const Bytes block = Reply(kBlock);
  const Bytes cutShort(block.begin(), block.begin() + 12);
  const Bytes next = Reply({0x42});
  for (const Bytes& partial : {oversized, cutShort}) {
    QueueReply({partial});
    EXPECT_FALSE(Exchange());
    QueueReply({next});
    EXPECT_TRUE(Exchange());
    EXPECT_EQ(Received(), next);
  }
}

// A late reply to an earlier request, whole or in part, is still pending when the next request
// goes out: it is dropped, and only the reply that arrives after the request is taken.
TEST_F(DeviceLinkTest, BytesPendingBeforeTheRequestAreDropped) {
  const Bytes late = Reply({0x01, 0x02});
  const Bytes lateStart(late.begin(), late.begin() + 6);
  for (const std::vector<Bytes>& pending : std::vector<std::vector<Bytes>>{
           {late}, {late, late}, {lateStart}, {Concat(late, lateStart)}}) {
    QueueArrived(pending);
    QueueReply({Reply({0x42})});
    ClearDebugLog();
    ASSERT_TRUE(Exchange());
    EXPECT_EQ(Received(), Reply({0x42}));
    size_t dropped = 0;
    for (const Bytes& chunk : pending) dropped += chunk.size();
    EXPECT_NE(DebugLog().find("\nstale bytes dropped: " + std::to_string(dropped) + " "),
              std::string::npos)
        << DebugLog();
  }
}

// The quiet wait drops what arrives until the line has been quiet for its quiet time, and gives
// up on a line that never falls quiet.
TEST_F(DeviceLinkTest, QuietWaitDropsLateBytesUntilTheLineIsQuiet) {
  const Bytes late = Reply({0x01, 0x02});
  std::vector<Bytes> trickle;
  for (const uint8_t byte : late) {
    trickle.push_back({byte});
    for (int gap = 0; gap < 5; ++gap) trickle.push_back({});  // 5 polls: 35 ms
  }
  QueueArrived(trickle);
  StartSteppingClock(link_, 0);
  EXPECT_TRUE(link_.AwaitQuietLine());
  EXPECT_EQ(Fake()->chunksTaken, static_cast<int>(trickle.size()));
  const int64_t lastByteAt = (static_cast<int64_t>(trickle.size()) - 6) * kClockStepMs;
  EXPECT_GE(lastReading - lastByteAt, kQuietTimeMs);
  EXPECT_LE(lastReading - lastByteAt, kQuietTimeMs + kClockStepMs);
  EXPECT_GT(waitHookCalls, 0);
  QueueReply({Reply({0x42})});
  ASSERT_TRUE(Exchange());
  EXPECT_EQ(Received(), Reply({0x42}));

  const std::vector<Bytes> endless(static_cast<size_t>(FAKE_TOLVEX_CHUNKS - Fake()->chunkCount),
                                   Bytes{0x55});
  QueueArrived(endless);
  constexpr int64_t kStep = 20;
  ASSERT_GT(static_cast<int64_t>(endless.size()) * kStep, kQuietTimeMs + kQuietLimitMs);
  StartSteppingClock(link_, 0, kStep);
  EXPECT_TRUE(link_.AwaitQuietLine());
  EXPECT_GE(lastReading, kQuietTimeMs + kQuietLimitMs);
  EXPECT_LE(lastReading, kQuietTimeMs + kQuietLimitMs + kStep);
  EXPECT_LT(Fake()->chunksTaken, Fake()->chunkCount);
}

// The guards of an exchange with its attempts, each case one exchange for data block 0x0100 after
// one for block 0x00F0 that took reply A: what each attempt finds, what the exchange takes, and
// whether a retry waited for a quiet line.
struct GuardCase {
  const char* name;
  std::vector<Bytes> attempts;  // the reply that comes after each request
  ExchangeOutcome outcome;
  Bytes taken;
  int retries;
  bool quietWait;
};
void PrintTo(const GuardCase& guard, std::ostream* out) { *out << guard.name; }

Bytes DataBlock(uint8_t fill) { return Bytes(16, fill); }
const Bytes kReplyA = Reply(DataBlock(0x0A));
const Bytes kReplyB = Reply(DataBlock(0x0B));
Bytes OtherCommand(const Bytes& payload) { return Reply(payload, 1, true, 0x12); }

class GuardTest : public DeviceLinkTest, public testing::WithParamInterface<GuardCase> {
 protected:
  ExchangeOutcome ExchangeBlock(uint16_t address, int* retries, const ReplyCheck& check = {}) {
    const uint8_t payload[4] = {0xEF, 0, static_cast<uint8_t>(address >> 8),
                                static_cast<uint8_t>(address & 0xFF)};
    uint8_t request[kMaxRequestLength];
    const int count = BuildRequest(kCommandReadBlock, payload, 4, request);
    uint8_t reply[kReplyCapacity] = {};
    const ExchangeOutcome outcome = link_.Exchange(request, count, 24, reply, check, retries);
    reply_.assign(reply, reply + (outcome == ExchangeOutcome::kReply ? 11 + reply[8] : 0));
    return outcome;
  }
};

TEST_P(GuardTest, KeepsTheReplyToItsRequest) {
  const GuardCase& guard = GetParam();
  int retries = 0;
  QueueReply({kReplyA});
  ASSERT_EQ(ExchangeBlock(0x00F0, &retries), ExchangeOutcome::kReply);
  // Each reply arrives once its attempt has been sent.
  Fake()->chunksPerSend = 1;
  for (const Bytes& reply : guard.attempts) QueueReply({reply});
  StartSteppingClock(link_, 0);
  EXPECT_EQ(ExchangeBlock(0x0100, &retries), guard.outcome);
  EXPECT_EQ(reply_, guard.taken);
  EXPECT_EQ(retries, guard.retries);
  // Each attempt alone takes a few readings of the clock.
  EXPECT_EQ(lastReading - firstReading >= kQuietTimeMs, guard.quietWait) << lastReading;
}

// A reply its caller calls stale is a failed attempt like the others: the retry waits for a quiet
// line first, so that whatever else the earlier request drew has come and gone.
TEST_F(GuardTest, StaleReplyIsRetriedAfterAQuietLine) {
  const ReplyCheck check = [](const uint8_t* reply) {
    return reply[9] == 0x0C ? ReplyVerdict::kStale : ReplyVerdict::kTaken;
  };
  int retries = 0;
  Fake()->chunksPerSend = 1;
  QueueReply({Reply(DataBlock(0x0C))});
  QueueReply({kReplyB});
  StartSteppingClock(link_, 0);
  EXPECT_EQ(ExchangeBlock(0x0100, &retries, check), ExchangeOutcome::kReply);
  EXPECT_EQ(reply_, kReplyB);
  EXPECT_EQ(retries, 1);
  EXPECT_GE(lastReading - firstReading, kQuietTimeMs);
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, GuardTest,
    testing::Values(
        GuardCase{"Clean", {kReplyB}, ExchangeOutcome::kReply, kReplyB, 0, false},
        GuardCase{"OtherCommandIsAFailedAttempt",
                  {OtherCommand(DataBlock(0x0B)), kReplyB},
                  ExchangeOutcome::kReply,
                  kReplyB,
                  1,
                  true},
        // An energy block, or a pointer reply, for a data block read.
        GuardCase{"OtherLengthIsAFailedAttempt",
                  {Reply(Bytes(8, 0x0B)), Reply(Bytes(17, 0x0B)), kReplyB},
                  ExchangeOutcome::kReply,
                  kReplyB,
                  2,
                  true},
        GuardCase{"BadChecksumIsRetriedAfterAQuietLine",
                  {Reply(DataBlock(0x0B), 1, false), kReplyB},
                  ExchangeOutcome::kReply,
                  kReplyB,
                  1,
                  true},
        GuardCase{"NakIsRetriedAfterAQuietLine",
                  {Reply(DataBlock(0x0B), 4), kReplyB},
                  ExchangeOutcome::kReply,
                  kReplyB,
                  1,
                  true},
        GuardCase{
            "RepeatIsReadAgain", {kReplyA, kReplyB}, ExchangeOutcome::kReply, kReplyB, 1, true},
        // The first read came without a quiet wait before it: only the two after one count.
        GuardCase{"RepeatReadOnceMoreAfterAQuietLineIsNotYetTaken",
                  {kReplyA, kReplyA, kReplyB},
                  ExchangeOutcome::kReply,
                  kReplyB,
                  2,
                  true},
        GuardCase{"RepeatThatTwoReadsAfterQuietWaitsAgreeOnIsTaken",
                  {kReplyA, kReplyA, kReplyA},
                  ExchangeOutcome::kReply,
                  kReplyA,
                  2,
                  true},
        GuardCase{"ThreeFailedAttempts",
                  {OtherCommand({}), OtherCommand({}), OtherCommand({})},
                  ExchangeOutcome::kFailed,
                  {},
                  2,
                  true}),
    [](const testing::TestParamInfo<GuardCase>& test) { return test.param.name; });

// The quiet wait after a suspect reply follows the line: twice the longest latency of the last 32
// replies plus the wire time of the reply awaited, and never less than 100 ms.
TEST_F(DeviceLinkTest, QuietAfterASuspectReplyFollowsTheSlowestRecentReply) {
  constexpr int kBlockReply = 27;
  const int wireMs = (kBlockReply * 1000 + kLineBytesPerSecond - 1) / kLineBytesPerSecond;
  EXPECT_EQ(link_.SuspectQuietMs(kBlockReply), kQuietTimeMs);
  // A reply that comes 40 polls (280 ms of the clock) after its request.
  std::vector<Bytes> slow(40, Bytes{});
  slow.push_back(Reply(kBlock));
  QueueReply(slow);
  ASSERT_TRUE(Exchange());
  const int slowQuiet = link_.SuspectQuietMs(kBlockReply);
  EXPECT_GE(slowQuiet, 2 * 40 * kClockStepMs + wireMs);
  EXPECT_LE(slowQuiet, 2 * 42 * kClockStepMs + wireMs);
  EXPECT_EQ(link_.SuspectQuietMs(kBlockReply + 96), slowQuiet + 100);
  // Still the longest after 31 quick replies; forgotten after the 32nd.
  for (int quick = 1; quick <= kLatenciesKept; ++quick) {
    QueueReply({Reply(kBlock)});
    ASSERT_TRUE(Exchange());
    EXPECT_EQ(link_.SuspectQuietMs(kBlockReply), quick < kLatenciesKept ? slowQuiet : kQuietTimeMs)
        << quick;
  }
}

// After an attempt that timed out, the retry waits for a whole time-out of quiet line, so a
// reply later than its time-out is dropped rather than taken for the retry's.
TEST_F(DeviceLinkTest, RetryAfterATimeOutWaitsForAQuietLine) {
  uint8_t request[kMaxRequestLength];
  const int count = BuildRequest(kCommandHello, nullptr, 0, request);
  uint8_t reply[kReplyCapacity] = {};
  int retries = 0;
  Fake()->chunksPerSend = 1;
  const Bytes hello = Reply({0x42}, 1, true, kCommandHello);
  QueueReply({{}});  // nothing for the first attempt
  QueueReply({hello});
  StartSteppingClock(link_, 0);
  EXPECT_EQ(link_.Exchange(request, count, 8, reply, {}, &retries), ExchangeOutcome::kReply);
  EXPECT_EQ(Bytes(reply, reply + 12), hello);
  EXPECT_GT(lastReading - firstReading, 5000 + kTimedOutQuietMs);
  EXPECT_EQ(link_.Counts().timeouts, 1);
  EXPECT_EQ(retries, 1);
}

// A reply whose command leaves its length open must reach the last byte its caller takes: one
// that ends a byte short is a failed attempt, retried.
TEST_F(DeviceLinkTest, AReplyShortOfTheLastByteTakenIsRetried) {
  uint8_t request[kMaxRequestLength];
  const int count = BuildRequest(kCommandHello, nullptr, 0, request);
  uint8_t reply[kReplyCapacity] = {};
  int retries = 0;
  Fake()->chunksPerSend = 1;
  const Bytes reaching = Reply({0x41, 0x42}, 1, true, kCommandHello);
  QueueReply({Reply({0x41}, 1, true, kCommandHello)});  // payload byte 9 only
  QueueReply({reaching});
  EXPECT_EQ(link_.Exchange(request, count, 10, reply, {}, &retries), ExchangeOutcome::kReply);
  EXPECT_EQ(Bytes(reply, reply + reaching.size()), reaching);
  EXPECT_EQ(retries, 1);
}

// The wait hook can stop the exchange under way: it ends at once, without its retries.
TEST_F(DeviceLinkTest, WaitHookStopsTheExchangeAtOnce) {
  link_.SetWaitHook([] { return ++waitHookCalls >= 3; });
  uint8_t request[kMaxRequestLength];
  const int count = BuildRequest(kCommandHello, nullptr, 0, request);
  uint8_t reply[kReplyCapacity] = {};
  int retries = 0;
  EXPECT_EQ(link_.Exchange(request, count, 8, reply, {}, &retries), ExchangeOutcome::kStopped);
  EXPECT_EQ(waitHookCalls, 3);
  EXPECT_EQ(Fake()->sendCalls, 1);
  EXPECT_EQ(retries, 0);
  EXPECT_EQ(link_.Counts().timeouts, 0);
}

}  // namespace

// With Wait_USB_Packet the exchange and the quiet wait wait for bytes instead of polling, in
// slices of 1 to 10 ms, so the wait hook keeps its pace and the time-out its whole seconds.
TEST_F(DeviceLinkTest, WaitsForBytesInSlicesThatKeepTheTimeOut) {
  ASSERT_TRUE(link_.Binding().WaitsForBytes());
  EXPECT_FALSE(Exchange());
  const int64_t waited = lastReading - firstReading;
  EXPECT_GT(waited, 5000);
  EXPECT_LE(waited, 6000 + kClockStepMs);
  EXPECT_GE(Fake()->waitCalls, waited / 20);
  EXPECT_LE(Fake()->longestWaitMs, 10);
  EXPECT_GE(Fake()->shortestWaitMs, 1);
  // The last wait before the time-out ends with it, within one step of the clock.
  EXPECT_LT(Fake()->shortestWaitMs, kClockStepMs);

  Fake()->waitCalls = 0;
  QueueArrived({{0x01}, {}, {0x02}});
  StartSteppingClock(link_, 0, 1);
  EXPECT_TRUE(link_.AwaitQuietLine(kQuietTimeMs));
  EXPECT_GE(lastReading - firstReading, kQuietTimeMs);
  EXPECT_GT(Fake()->waitCalls, 0);
  EXPECT_LE(Fake()->longestWaitMs, 10);
  EXPECT_GE(Fake()->shortestWaitMs, 1);

  QueueReply(SplitEvery(Reply(kBlock), 3));
  ASSERT_TRUE(Exchange());
  EXPECT_EQ(Received(), Reply(kBlock));
}

// A library that cannot wait (no Wait_USB_Packet, or one that finds itself not open) is polled
// with a pause after every poll that brought nothing, never in a busy loop, and still gives its
// replies.
TEST_F(DeviceLinkTest, PollsWithPausesWhereTheLibraryCannotWait) {
  struct Case {
    const char* name;
    const char* library;
    int32_t waitResult;
  };
  for (const Case& c : {Case{"no Wait_USB_Packet", FAKE_TOLVEX_POLLING, 0},
                        Case{"Wait_USB_Packet finds the library closed", FAKE_TOLVEX, -1}}) {
    SCOPED_TRACE(c.name);
    link_.Binding().UnloadUsbLibrary();
    std::filesystem::remove(LibraryPath());
    InstallLibrary(c.library);
    ASSERT_TRUE(link_.Binding().OpenUsbLink());
    EXPECT_EQ(link_.Binding().WaitsForBytes(), c.library == std::string(FAKE_TOLVEX));
    Fake()->waitResultWhenEmpty = c.waitResult;

    link_.SetClock(nullptr);
    Fake()->getCalls = 0;
    const auto start = std::chrono::steady_clock::now();
    link_.SetWaitHook([&] { return std::chrono::steady_clock::now() - start > 30ms; });
    EXPECT_FALSE(Exchange());
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    // Every empty poll is followed by a pause of at least 100 µs.
    EXPECT_LE(Fake()->getCalls, waited.count() / 100 + 2);

    link_.SetWaitHook(nullptr);
    QueueReply(SplitEvery(Reply(kBlock), 5));
    ASSERT_TRUE(Exchange());
    EXPECT_EQ(Received(), Reply(kBlock));
  }
}
