#include <cstdio>

#include "app/debug_log.h"
#include "app/process_settings.h"
#include "link/device_link.h"
#include "link/reply_parser.h"
#include "platform/local_time.h"

namespace {

LinkClock linkClock = platform::WallClockSeconds;

// Every pending byte of the transport lands here, so it holds the transport's whole capacity.
uint8_t receiveBuffer[kReceiveCapacity];

}  // namespace

void SetLinkClock(LinkClock clock) {
  linkClock = clock != nullptr ? clock : platform::WallClockSeconds;
}

void WriteFrame(const uint8_t* frame, int count, bool awaitReply) {
  TraceLinkByte(0, 2);
  WriteDebugLog(" OutS- ");
  for (int i = 0; i < count; ++i) TraceLinkByte(frame[i], 1);
  WriteDebugLog(" OutS1- ");
  UsbSendPacket(frame, count, 0);
  WriteDebugLog(" -OutS2 ");
  if (UsbGetOpened() != 0 && awaitReply) {
    WriteDebugLog(" -OutS3 ");
    UsbSetRequest(1);
  }
  WriteDebugLog(" -OutE ");
}

bool SendRequest(SerialPortParameter&, uint8_t* reply, const uint8_t* request, int count,
                 int* replyCount, bool awaitReply) {
  bool checksumBad = false;
  bool nak = false;
  bool complete = false;
  WriteFrame(request, count, awaitReply);
  if (!awaitReply) return true;

  int storedCount = 0;
  const int64_t start = linkClock();
  // Polls without pausing: a reply is taken the moment its last byte has arrived.
  while (!Settings().ReadUsbEvent.TestAndClear()) {
    if (linkClock() - start > 5) {
      WriteDebugLog("\nCommunication error: timeout ");
      // A half-collected frame must not swallow the replies of later exchanges.
      ResetReplyParser();
      return false;
    }
    const int received = UsbGetPacket(receiveBuffer);
    *replyCount = received;
    for (int i = 0; i < received && !complete; ++i) {
      ParseReplyByte(reply, &storedCount, receiveBuffer[i], &checksumBad, &nak, &complete);
    }
  }

  char line[40];
  std::snprintf(line, sizeof line, "received %d bytes: \n", storedCount);
  TraceLinkLine(line);
  for (int i = 0; i < storedCount; ++i) TraceLinkByte(reply[i], 0);
  TraceLinkByte(0, 3);
  *replyCount = storedCount;
  Settings().ReadUsbEvent.Reset();

  if (checksumBad) {
    WriteDebugLog("\nCommunication Error: bad Checksum ");
    return false;
  }
  if (nak) {
    WriteDebugLog("\nCommunication error: DSP respond with NAK ");
    return false;
  }
  return true;
}
