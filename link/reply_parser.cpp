#include "link/reply_parser.h"

#include <cstring>

#include "app/process_settings.h"
#include "app/debug_log.h"
#include "link/device_link.h"

namespace {

constexpr int kWindowSize = 9;

// Kept between calls and between exchanges: the last nine bytes received (oldest first), whether
// a frame is being collected, and its total length once known (one byte, 0 while unknown).
uint8_t window[kWindowSize] = {};
bool frameFlag = false;
uint8_t expectedLength = 0;

}  // namespace

void ResetReplyParser() {
  std::memset(window, 0, sizeof window);
  frameFlag = false;
  expectedLength = 0;
}

void ParseReplyByte(uint8_t* reply, int* storedCount, uint8_t byte, bool* checksumBad, bool* nak,
                    bool* complete) {
  std::memmove(window, window + 1, kWindowSize - 1);
  window[kWindowSize - 1] = byte;
  if (window[kWindowSize - 2] == 0xAA && window[kWindowSize - 1] == 0xAA && *storedCount == 0 &&
      !frameFlag) {
    frameFlag = true;
    *storedCount = 1;
    reply[0] = 0xAA;
  }
  if (frameFlag && *storedCount < kReplyCapacity) {
    if (*storedCount == kReplyCapacity - 1) WriteDebugLog(" Full ");
    reply[(*storedCount)++] = byte;
    if (expectedLength == 0 && window[0] == 0xAA && window[1] == 0xAA) {
      // One byte wide on purpose: a length byte near 255 wraps the sum.
      expectedLength = static_cast<uint8_t>(*storedCount + window[kWindowSize - 1] + 2);
    }
  }
  // Completion needs the count to meet the length exactly: a wrapped length below the count
  // never completes, so every completed frame is as long as its length byte says.
  if (frameFlag && expectedLength != 0 && *storedCount == expectedLength) {
    UsbSetRequest(0);
    ResetReplyParser();
    Settings().ReadUsbEvent.Set();
    *checksumBad = VerifyFrameChecksum(reply, *storedCount) != 0;
    *nak = reply[6] == 4;
    *complete = true;
  }
}
