#include <chrono>
#include <cstdio>
#include <thread>

#include "link/device_link.h"
#include "link/link_log.h"
#include "link/reply_parser.h"
#include "shell/debug_log.h"
#include "shell/process_settings.h"

namespace {

constexpr int64_t kTimeoutSeconds = 5;
// A poll that brings nothing is followed by this pause, so a waiting exchange does not keep a
// core busy; it is short against the millisecond a byte takes at 9600 baud.
constexpr std::chrono::microseconds kPollPause{200};
constexpr int64_t kWaitHookIntervalMs = 10;

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

LinkClock linkClock = SteadyMilliseconds;
LinkWaitHook waitHook = nullptr;
LinkCounts counts;

// Every pending byte of the transport lands here, so it holds the transport's whole capacity.
uint8_t receiveBuffer[kReceiveCapacity];

// Takes every byte the transport holds into receiveBuffer; returns how many there were.
int ReceivePending() {
  const int received = UsbGetPacket(receiveBuffer);
  if (received > 0) counts.bytesReceived += received;
  return received;
}

// What a wait does between polls that brought nothing: the wait hook now and then, and a pause.
class PollPacer {
 public:
  explicit PollPacer(int64_t now) : lastHook_(now) {}
  void Pause(int64_t now) {
    if (waitHook != nullptr && now - lastHook_ >= kWaitHookIntervalMs) {
      lastHook_ = now;
      waitHook();
    }
    std::this_thread::sleep_for(kPollPause);
  }

 private:
  int64_t lastHook_;
};

// Takes every byte the transport holds and drops it; returns how many there were.
int DiscardPendingBytes() {
  int discarded = 0;
  for (int received; (received = ReceivePending()) > 0;) discarded += received;
  return discarded;
}

}  // namespace

void SetLinkClock(LinkClock clock) { linkClock = clock != nullptr ? clock : SteadyMilliseconds; }

void SetLinkWaitHook(LinkWaitHook hook) { waitHook = hook; }

LinkCounts CurrentLinkCounts() { return counts; }

void ResetLinkCounts() { counts = LinkCounts{}; }

void WriteFrame(const uint8_t* frame, int count, bool awaitReply) {
  TraceLinkByte(0, kTraceFlush);
  WriteDebugLog(" OutS- ");
  for (int i = 0; i < count; ++i) TraceLinkByte(frame[i], kTraceSent);
  WriteDebugLog(" OutS1- ");
  UsbSendPacket(frame, count, 0);
  WriteDebugLog(" -OutS2 ");
  if (UsbGetOpened() != 0 && awaitReply) {
    WriteDebugLog(" -OutS3 ");
    UsbSetRequest(kReplyAwaited);
  }
  WriteDebugLog(" -OutE ");
}

bool SendRequest(SerialPortParameter&, uint8_t* reply, const uint8_t* request, int count,
                 int* replyCount, bool awaitReply) {
  if (const int stale = DiscardPendingBytes(); stale > 0) {
    WriteLinkLog("\nstale bytes dropped: %d ", stale);
  }
  WriteFrame(request, count, awaitReply);
  if (!awaitReply) return true;

  ReplyParser parser(reply);
  const int64_t start = linkClock();
  PollPacer pacer(start);
  while (!Settings().ReadUsbEvent.TestAndClear()) {
    const int64_t now = linkClock();
    if (now / 1000 - start / 1000 > kTimeoutSeconds) {
      WriteDebugLog("\nCommunication error: timeout ");
      ++counts.timeouts;
      return false;
    }
    const int received = ReceivePending();
    *replyCount = received;
    // Bytes after the end of the frame in the same poll are dropped.
    for (int i = 0; i < received && parser.Status() == ReplyStatus::kCollecting; ++i) {
      parser.Feed(receiveBuffer[i]);
    }
    if (received <= 0) pacer.Pause(now);
  }

  const int storedCount = parser.StoredCount();
  char line[40];
  std::snprintf(line, sizeof line, "received %d bytes: \n", storedCount);
  TraceLinkLine(line);
  for (int i = 0; i < storedCount; ++i) TraceLinkByte(reply[i], kTraceReceived);
  TraceLinkByte(0, kTraceFrameEnd);
  *replyCount = storedCount;
  Settings().ReadUsbEvent.Reset();

  if (parser.Status() == ReplyStatus::kBadChecksum) {
    WriteDebugLog("\nCommunication Error: bad Checksum ");
    return false;
  }
  if (parser.Status() == ReplyStatus::kNak) {
    WriteDebugLog("\nCommunication error: DSP respond with NAK ");
    return false;
  }
  return true;
}

bool ReplyReaches(int replyCount, int lastByte) {
  constexpr int kChecksumBytes = 2;
  return replyCount >= lastByte + 1 + kChecksumBytes;
}

void AwaitQuietLine() {
  const int64_t start = linkClock();
  int64_t lastByteAt = start;
  int dropped = 0;
  PollPacer pacer(start);
  for (int64_t now = start; now - lastByteAt < kQuietTimeMs && now - start < kQuietLimitMs;
       now = linkClock()) {
    const int received = ReceivePending();
    if (received > 0) {
      dropped += received;
      lastByteAt = now;
    } else {
      pacer.Pause(now);
    }
  }
  if (dropped > 0) WriteLinkLog("\nlate bytes dropped: %d ", dropped);
}
