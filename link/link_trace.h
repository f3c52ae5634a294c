// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

enum TraceMode {
  kTraceReceived = 0,  // queues a received byte
  kTraceSent = 1,      // queues a sent byte
  kTraceFlush = 2,     // writes the queue
  kTraceFrameEnd = 3,  // writes the queue as the end of a received frame
};

// The trace of a link's traffic in the debug log: items "->AA" (sent) and "<-AA" (received) side
// by side, 17 to an entry, and time-stamped lines.
class LinkTrace {
 public:
  void TraceLinkByte(uint8_t byte, TraceMode mode);
  void TraceLinkLine(const char* text);

 private:
  static constexpr int kItemsPerEntry = 17;
  struct Item {
    uint8_t byte;
    TraceMode direction;  // kTraceReceived or kTraceSent
  };

  // Writes the pending items followed by ending, and empties the queue.
  void WritePending(const char* ending);

  Item pending_[kItemsPerEntry] = {};
  int pendingCount_ = 0;
};
