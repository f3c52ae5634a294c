// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/device_link.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "link/link_log.h"
#include "link/reply_parser.h"
#include "shell/debug_log.h"

namespace {

// A poll that brings nothing is followed by a wait for bytes (Wait_USB_Packet) of at most
// kWaitSliceMs, so the wait hook keeps its pace and the time-out its timing. Where the library
// cannot wait (no such export, or not open) this pause follows instead, so a waiting exchange
// does not keep a core busy; it is short against the millisecond a byte takes at 9600 baud.
constexpr int64_t kWaitSliceMs = 10;
// A poll that brings nothing is followed by this pause, so a waiting exchange does not keep a
// core busy; it is short against the millisecond a byte takes at 9600 baud.
constexpr std::chrono::microseconds kPollPause{100};
constexpr int64_t kWaitHookIntervalMs = 10;
constexpr int kAttempts = 3;

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

DeviceLink::DeviceLink()
    : clock_(SteadyMilliseconds), receiveBuffer_(std::make_unique<uint8_t[]>(kReceiveCapacity)) {}

DeviceLink::~DeviceLink() = default;

void DeviceLink::SetClock(Clock clock) { clock_ = clock != nullptr ? clock : SteadyMilliseconds; }

void DeviceLink::SetWaitHook(WaitHook hook) { waitHook_ = std::move(hook); }

void DeviceLink::ResetCounts() {
  counts_ = LinkCounts{};
  quietBeforeNext_ = OwedQuiet::kNone;
  previousRequest_.clear();
  previousReply_.clear();
}

int DeviceLink::ReceivePending() {
  const int received = binding_.UsbGetPacket(receiveBuffer_.get());
  if (received > 0) counts_.bytesReceived += received;
  return received;
}

int DeviceLink::DiscardPendingBytes() {
  int discarded = 0;
  for (int received; (received = ReceivePending()) > 0;) discarded += received;
  return discarded;
}

bool DeviceLink::WaitBetweenPolls(int64_t now, int64_t deadline, int64_t* lastHook) {
  if (waitHook_ && now - *lastHook >= kWaitHookIntervalMs) {
    *lastHook = now;
    if (waitHook_()) return false;
  }
  const int64_t slice = std::clamp<int64_t>(deadline - now, 1, kWaitSliceMs);
  if (binding_.UsbWaitPacket(static_cast<int32_t>(slice)) < 0)
    std::this_thread::sleep_for(kPollPause);
  return true;
}

void DeviceLink::WriteFrame(const uint8_t* frame, int count, bool awaitReply) {
  trace_.TraceLinkByte(0, kTraceFlush);
  WriteDebugLog(" OutS- ");
  for (int i = 0; i < count; ++i) trace_.TraceLinkByte(frame[i], kTraceSent);
  WriteDebugLog(" OutS1- ");
  binding_.UsbSendPacket(frame, count, 0);
  WriteDebugLog(" -OutS2 ");
  if (binding_.UsbGetOpened() != 0 && awaitReply) {
    WriteDebugLog(" -OutS3 ");
    binding_.UsbSetRequest(kReplyAwaited);
  }
  WriteDebugLog(" -OutE ");
}

ExchangeOutcome DeviceLink::SendRequest(uint8_t* reply, const uint8_t* request, int count,
                                        int* replyCount, bool awaitReply) {
  if (const int stale = DiscardPendingBytes(); stale > 0) {
    WriteLinkLog("\nstale bytes dropped: %d ", stale);
  }
  WriteFrame(request, count, awaitReply);
  if (!awaitReply) return ExchangeOutcome::kReply;

  ReplyParser parser(reply);
  const int64_t start = clock_();
  // The first reading of the clock at which the attempt has timed out.
  const int64_t timedOutAt = (start / 1000 + kTimeoutSeconds + 1) * 1000;
  int64_t lastHook = start;
  int64_t firstByteAt = -1;
  while (parser.Status() == ReplyStatus::kCollecting) {
    const int64_t now = clock_();
    if (now >= timedOutAt) {
      WriteDebugLog("\nCommunication error: timeout ");
      ++counts_.timeouts;
      return ExchangeOutcome::kTimedOut;
    }
    const int received = ReceivePending();
    *replyCount = received;
    if (received > 0 && firstByteAt < 0) firstByteAt = now;
    // Bytes after the end of the frame in the same poll are dropped.
    for (int i = 0; i < received && parser.Status() == ReplyStatus::kCollecting; ++i) {
      parser.Feed(receiveBuffer_[static_cast<size_t>(i)]);
    }
    if (received <= 0 && !WaitBetweenPolls(now, timedOutAt, &lastHook)) {
      return ExchangeOutcome::kStopped;
    }
  }
  // The transport learns at once that the reply is complete, before its checksum is looked at.
  binding_.UsbSetRequest(kReplyComplete);
  KeepLatency(firstByteAt - start);

  const int storedCount = parser.StoredCount();
  char line[40];
  std::snprintf(line, sizeof line, "received %d bytes: \n", storedCount);
  trace_.TraceLinkLine(line);
  for (int i = 0; i < storedCount; ++i) trace_.TraceLinkByte(reply[i], kTraceReceived);
  trace_.TraceLinkByte(0, kTraceFrameEnd);
  *replyCount = storedCount;

  if (parser.Status() == ReplyStatus::kBadChecksum) {
    WriteDebugLog("\nCommunication Error: bad Checksum ");
    return ExchangeOutcome::kFailed;
  }
  if (parser.Status() == ReplyStatus::kNak) {
    WriteDebugLog("\nCommunication error: DSP respond with NAK ");
    return ExchangeOutcome::kFailed;
  }
  return ExchangeOutcome::kReply;
}

void DeviceLink::KeepLatency(int64_t milliseconds) {
  latencies_[nextLatency_] = milliseconds;
  nextLatency_ = (nextLatency_ + 1) % latencies_.size();
}

int DeviceLink::SuspectQuietMs(int replyLength) const {
  const int64_t longest = *std::max_element(latencies_.begin(), latencies_.end());
  const int64_t onTheWire =
      (static_cast<int64_t>(replyLength) * 1000 + kLineBytesPerSecond - 1) / kLineBytesPerSecond;
  return static_cast<int>(std::max<int64_t>(kQuietTimeMs, 2 * longest + onTheWire));
}

void DeviceLink::RequireQuietLine() {
  if (quietBeforeNext_ == OwedQuiet::kNone) quietBeforeNext_ = OwedQuiet::kAfterSuspect;
}

bool DeviceLink::AwaitQuietLine(int quietMs) {
  const int64_t start = clock_();
  int64_t lastByteAt = start;
  int64_t lastHook = start;
  int dropped = 0;
  bool stopped = false;
  for (int64_t now = start;
       !stopped && now - lastByteAt < quietMs && now - start < quietMs + kQuietLimitMs;
       now = clock_()) {
    const int received = ReceivePending();
    if (received > 0) {
      dropped += received;
      lastByteAt = now;
    } else {
      stopped = !WaitBetweenPolls(
          now, std::min(lastByteAt + quietMs, start + quietMs + kQuietLimitMs), &lastHook);
    }
  }
  if (dropped > 0) WriteLinkLog("\nlate bytes dropped: %d ", dropped);
  return !stopped;
}

ExchangeOutcome DeviceLink::Exchange(const uint8_t* request, int count, int lastByteTaken,
                                     uint8_t (&reply)[kReplyCapacity], const ReplyCheck& check,
                                     int* retries) {
  const std::vector<uint8_t> thisRequest(request, request + count);
  const bool anotherRequest = thisRequest != previousRequest_;
  const int payloadLength = ReplyPayloadLength(request);
  const int replyLength =
      payloadLength >= 0 ? payloadLength + kFrameOverhead : lastByteTaken + 1 + 2;
  // A reply that repeated the one before, read after a quiet wait, kept until the next read after
  // a quiet wait agrees with it.
  std::vector<uint8_t> repeated;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const bool afterQuiet = quietBeforeNext_ != OwedQuiet::kNone;
    if (afterQuiet) {
      const int quiet = quietBeforeNext_ == OwedQuiet::kAfterTimeOut ? kTimedOutQuietMs
                                                                     : SuspectQuietMs(replyLength);
      quietBeforeNext_ = OwedQuiet::kNone;
      if (!AwaitQuietLine(quiet)) return ExchangeOutcome::kStopped;
    }
    if (attempt > 1) ++*retries;
    int replyCount = 0;
    const ExchangeOutcome outcome = SendRequest(reply, request, count, &replyCount, true);
    if (outcome == ExchangeOutcome::kStopped) return outcome;
    if (outcome != ExchangeOutcome::kReply) {
      // What is left of a garbled reply, or a late one, must not reach the retry.
      quietBeforeNext_ = outcome == ExchangeOutcome::kTimedOut ? OwedQuiet::kAfterTimeOut
                                                               : OwedQuiet::kAfterSuspect;
      continue;
    }
    quietBeforeNext_ = OwedQuiet::kAfterSuspect;
    if (reply[kCommandAt] != request[kCommandAt]) {
      // Out of place, as a late reply to an earlier request is: the right one may be on its way.
      WriteLinkLog("\nCommunication error: reply to command %02X ",
                   static_cast<unsigned>(reply[kCommandAt]));
      continue;
    }
    if (payloadLength >= 0 && reply[kPayloadLengthAt] != payloadLength) {
      // Another request's reply (a data block for an energy read) or a cut one.
      WriteLinkLog("\nCommunication error: reply payload of %u bytes ",
                   static_cast<unsigned>(reply[kPayloadLengthAt]));
      continue;
    }
    if (!ReplyReaches(replyCount, lastByteTaken)) {
      WriteDebugLog("\nCommunication error: reply too short ");
      continue;
    }
    const std::vector<uint8_t> thisReply(reply, reply + replyCount);
    if (check && check(reply) == ReplyVerdict::kStale) {
      WriteDebugLog("\nCommunication error: stale reply ");
      continue;
    }
    if (anotherRequest && thisReply == previousReply_ && !(afterQuiet && thisReply == repeated)) {
      WriteDebugLog("\nCommunication error: reply repeats the one before ");
      repeated = afterQuiet ? thisReply : std::vector<uint8_t>{};
      continue;
    }
    quietBeforeNext_ = OwedQuiet::kNone;
    previousRequest_ = thisRequest;
    previousReply_ = thisReply;
    return ExchangeOutcome::kReply;
  }
  return ExchangeOutcome::kFailed;
}
