#include <cstdio>
#include <string>

#include "app/debug_log.h"
#include "link/device_link.h"
#include "link/link_log.h"
#include "platform/local_time.h"

namespace {

constexpr int kTraceItemsPerEntry = 17;

struct TraceItem {
  uint8_t byte;
  TraceMode direction;  // kTraceReceived or kTraceSent
};

TraceItem pendingItems[kTraceItemsPerEntry];
int pendingCount = 0;

// Writes the pending items followed by ending, and empties the queue.
void WritePending(const char* ending) {
  std::string text;
  char item[8];
  for (int i = 0; i < pendingCount; ++i) {
    const bool sent = pendingItems[i].direction == kTraceSent;
    std::snprintf(item, sizeof item, sent ? "->%2.2X" : "<-%2.2X", pendingItems[i].byte);
    text += item;
  }
  text += ending;
  pendingCount = 0;
  WriteDebugLog(text.c_str());
}

}  // namespace

void TraceLinkByte(uint8_t byte, TraceMode mode) {
  switch (mode) {
    case kTraceReceived:
    case kTraceSent:
      pendingItems[pendingCount++] = {byte, mode};
      if (pendingCount == kTraceItemsPerEntry) WritePending("\n\r");
      break;
    case kTraceFlush: WritePending("\n\r"); break;
    case kTraceFrameEnd: WritePending(" ...\n\r"); break;
  }
}

void TraceLinkLine(const char* text) {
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
