// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/link_trace.h"

#include <cstdio>
#include <string>

#include "link/link_log.h"
#include "platform/local_time.h"
#include "shell/debug_log.h"

// Gathers traced bytes in a queue and writes them to the debug log as joined entries instead of
// one call per byte. TraceLinkByte triggers the write when the queue fills or the mode asks for
// it, and TraceLinkLine flushes first so that earlier bytes stay ahead of its line.
void LinkTrace::WritePending(const char* ending) {
  std::string text;
  char item[8];
  for (int i = 0; i < pendingCount_; ++i) {
    const bool sent = pending_[i].direction == kTraceSent;
    std::snprintf(item, sizeof item, sent ? "->%2.2X" : "<-%2.2X", pending_[i].byte);
    text += item;
  }
  text += ending;
  pendingCount_ = 0;
  WriteDebugLog(text.c_str());
}

void LinkTrace::TraceLinkByte(uint8_t byte, TraceMode mode) {
  switch (mode) {
    case kTraceReceived:
    case kTraceSent:
      pending_[pendingCount_++] = {byte, mode};
      // Emptying at 17 items keeps the next index inside pending_; 20 bytes give an entry of 17
      // and leave 3 queued.
      if (pendingCount_ == kItemsPerEntry) WritePending("\n\r");
      break;
    case kTraceFlush: WritePending("\n\r"); break;
    case kTraceFrameEnd: WritePending(" ...\n\r"); break;
  }
}

void LinkTrace::TraceLinkLine(const char* text) {
  TraceLinkByte(0, kTraceFlush);
  const platform::LocalDateTime now = platform::CurrentLocalTime();
  char date[16];
  char time[16];
  std::snprintf(date, sizeof date, "%02d\\%02d", now.month, now.day);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour, now.minute, now.second);
  char line[400];
  std::snprintf(line, sizeof line, "%s %s  %s ", date, time, text);
  WriteLinkLog(" %s \n", line);
}
