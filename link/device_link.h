// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "link/frame.h"
#include "link/link_trace.h"
#include "link/transport_binding.h"

constexpr int kReceiveCapacity = 99999;  // the transport's whole receive capacity

// The least quiet a request waits for after a suspect reply (out of place, of the wrong length,
// stale, a copy of the one before, a bad checksum, a NAK); a slow controller makes it longer (see
// DeviceLink::SuspectQuietMs). kQuietLimitMs longer than its quiet time, a wait on a line that
// never falls quiet gives up.
constexpr int kQuietTimeMs = 100;
constexpr int kQuietLimitMs = 2000;
// How many replies back the longest latency is kept.
constexpr int kLatenciesKept = 32;
// The serial line behind the adapter: 9600 baud, ten bits a byte.
constexpr int kLineBytesPerSecond = 960;
// An exchange times out once the whole-second clock shows more than this since its start. After
// an attempt that timed out, the next request waits until the line has been quiet this long: a
// reply that comes later than its time-out cannot then be taken for a later request's.
constexpr int64_t kTimeoutSeconds = 5;
constexpr int kTimedOutQuietMs = static_cast<int>(kTimeoutSeconds * 1000);

// What the exchanges have gone through since the last ResetCounts: the attempts whose reply did
// not come in time, and every byte taken from the adapter (replies, late and stray bytes).
struct LinkCounts {
  int timeouts = 0;
  int64_t bytesReceived = 0;
};

// How one attempt or one exchange ended.
enum class ExchangeOutcome {
  kReply,     // a complete, checksummed, non-NAK reply
  kFailed,    // bad checksum or NAK (one attempt), or every attempt failed (an exchange)
  kTimedOut,  // no complete reply in time (one attempt)
  kStopped,   // the wait hook asked to stop
};

// What a caller makes of a reply to its request: kStale for a reply that belongs to another of its
// requests (a pointer reply naming another entry); the request is then sent again once the line
// has been quiet.
enum class ReplyVerdict { kTaken, kStale };
using ReplyCheck = std::function<ReplyVerdict(const uint8_t* reply)>;

// One link to the inverter's controller: the binding to the transport library it holds, the exchange's
// clock, wait hook and counts, the receive buffer, the trace, and the guards that keep every reply
// to the request that drew it. Replies carry no address, so the guards go by time and content:
// - bytes pending when a request goes out are dropped;
// - after an attempt that timed out, the next request waits for a whole time-out of quiet line;
// - a reply to another command, or of another length than its command returns, a bad checksum
//   and a NAK are failed attempts, retried once the line has been quiet;
// - a reply that repeats the previous exchange's reply byte for byte, for another request, may be
//   a copy of it (the controller or adapter sent one twice): the request is sent again after a
//   quiet line, and the reply is taken when it differs from the one before or when two reads
//   taken after quiet waits agree (memory that holds two equal blocks).
class DeviceLink {
 public:
  DeviceLink();
  ~DeviceLink();
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  // The clock the time-out and quiet waits read, in milliseconds of a steady clock; the time-out
  // counts whole seconds of it. Tests may replace it (null restores the real clock).
  using Clock = int64_t (*)();
  void SetClock(Clock clock);
  // Called about every 10 ms while an exchange or a quiet wait waits for bytes, so the caller's
  // window stays alive; it must not start another exchange. True asks the link to stop: the wait
  // under way ends at once with kStopped. Empty: nothing is called.
  using WaitHook = std::function<bool()>;
  void SetWaitHook(WaitHook hook);

  LinkCounts Counts() const { return counts_; }
  // Also forgets the reply before and any quiet still owed, as a new download begins: its first
  // reply is never taken for a copy of the last download's.
  void ResetCounts();

  // Sends one frame; with awaitReply, the transport's request mark goes to 1.
  void WriteFrame(const uint8_t* frame, int count, bool awaitReply);
  // One attempt: drops what is pending, sends the request and, with awaitReply, collects the
  // reply into reply (kReplyCapacity bytes) and its length into replyCount. Without awaitReply,
  // sends and returns kReply.
  ExchangeOutcome SendRequest(uint8_t* reply, const uint8_t* request, int count, int* replyCount,
                              bool awaitReply);
  // The quiet a request waits for after a suspect reply, when its reply is replyLength bytes long:
  // the larger of kQuietTimeMs and twice the longest latency (request sent to first reply byte)
  // of the last kLatenciesKept replies plus the reply's time on the wire. A reply still owed to
  // the request before has then come and gone.
  int SuspectQuietMs(int replyLength) const;
  // The next request waits for a quiet line as after a suspect reply, so that what it reads was
  // not sent for an earlier request.
  void RequireQuietLine();
  // Waits until no byte has arrived for quietMs (at most kQuietLimitMs longer), dropping every
  // byte that came. False when the wait hook asked to stop.
  bool AwaitQuietLine(int quietMs = kQuietTimeMs);
  // One awaited request with up to three attempts behind the guards; lastByteTaken is the last
  // frame byte the caller reads (a reply whose length its command does not fix must reach it),
  // check (may be empty) its verdict on a reply. *retries grows by the attempts after the first.
  ExchangeOutcome Exchange(const uint8_t* request, int count, int lastByteTaken,
                           uint8_t (&reply)[kReplyCapacity], const ReplyCheck& check, int* retries);

  LinkTrace& Trace() { return trace_; }
  // The binding to the transport library the exchanges go through.
  TransportBinding& Binding() { return binding_; }

 private:
  // Takes every byte the transport holds into the receive buffer; returns how many there were.
  int ReceivePending();
  int DiscardPendingBytes();
  // What a wait that ends at deadline does between polls that brought nothing: the wait hook now
  // and then (false when it asks to stop), then a wait for bytes of at most 10 ms, or a brief
  // pause where the library cannot wait.
  bool WaitBetweenPolls(int64_t now, int64_t deadline, int64_t* lastHook);
  void KeepLatency(int64_t milliseconds);

  TransportBinding binding_;
  Clock clock_;
  WaitHook waitHook_;
  LinkCounts counts_;
  // Every pending byte of the transport lands here, so it holds the transport's whole capacity.
  std::unique_ptr<uint8_t[]> receiveBuffer_;
  LinkTrace trace_;
  // The quiet the next request waits for.
  enum class OwedQuiet { kNone, kAfterSuspect, kAfterTimeOut };
  OwedQuiet quietBeforeNext_ = OwedQuiet::kNone;
  // The latencies of the last kLatenciesKept replies, the oldest overwritten first.
  std::array<int64_t, kLatenciesKept> latencies_{};
  size_t nextLatency_ = 0;
  // The previous exchange's request and reply frames.
  std::vector<uint8_t> previousRequest_;
  std::vector<uint8_t> previousReply_;
};
