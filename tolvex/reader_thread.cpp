// SPDX-License-Identifier: GPL-3.0-or-later
#include <chrono>
#include <cstring>
#include <thread>

#include "tolvex/library_state.h"
#include "tolvex/trace_writer.h"

namespace tolvex {
namespace {

// How long an idle reader (open mark clear) sleeps between looks at its marks.
constexpr std::chrono::milliseconds kIdleTurn{10};

constexpr uint8_t kCountBits = 0x07;

// A report and the input trace's view of it (offsets 1 to 10) lie within these first bytes of
// the input report buffer; the rest of it is never written or read, so only these are zeroed.
constexpr size_t kInputReportSpan = 16;

}  // namespace

void TakeDataBytes(const uint8_t* report, AdapterKind kind, ReceiveBuffer::Appender& appender) {
  if (kind == AdapterKind::kSecond) {
    int count = report[1] & kCountBits;
    if (count == 0) return;
    TraceFormat("\n\r Input: %X %X %X %X %X %X %X %X %X %X - Size:%i - USB count:%i", report[1],
                report[2], report[3], report[4], report[5], report[6], report[7], report[8],
                report[9], report[10], count, appender.Pending());
    for (int i = 0; i < count; ++i) appender.Append(report[2 + i]);
    return;
  }
  // The first kind's data end at the first zero byte.
  for (int i = 1; i <= 4 && report[i] != 0; ++i) appender.Append(report[i]);
}

void CommProc() {
  LibraryState& s = State();
  Trace("\nUSB: CommProc started ");
  while (s.activeMark) {
    if (s.stopRequest) {
      s.readerStopped.Set();
      return;
    }
    std::memset(s.inputReport, 0, kInputReportSpan);
    if (!s.openMark) {
      std::this_thread::sleep_for(kIdleTurn);
      continue;
    }
    // The selected record does not change while a reader runs; the kind may (attach check).
    const DeviceRecord& record = *s.selected;
    AdapterKind kind = s.adapterKind;
    uint32_t wait = s.layer->ReadInputReport(record.trafficHandle, s.inputReport,
                                             record.inputReportLength, kReadWaitMs);
    if (wait == kWaitCompleted) {
      ReceiveBuffer::Appender appender(s.receiveBuffer);
      TakeDataBytes(s.inputReport, kind, appender);
    } else {
      Trace(wait == kWaitTimedOut ? "Cancel1" : "Cancel2");
      s.layer->CancelRead(record.trafficHandle);
    }
  }
}

}  // namespace tolvex
