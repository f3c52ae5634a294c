// SPDX-License-Identifier: GPL-3.0-or-later
#include "tolvex/packet_writer.h"

#include <cstring>

#include "tolvex/library_state.h"
#include "tolvex/tolvex.h"
#include "tolvex/trace_writer.h"

namespace tolvex {
namespace {

constexpr uint8_t kCountBase = 0x30;
constexpr uint8_t kSecondKindFiller = 0x30;

// How one adapter kind carries a packet.
struct ReportLayout {
  int bytesPerReport;
  void (*build)(const uint8_t* bytes, int count, uint8_t* report);
  void (*buildOneByte)(const uint8_t* bytes, int count, uint8_t* report);
  bool traceFullReports;  // the trace lists the bytes of each full report of the second kind
};

constexpr ReportLayout kFirstKindLayout{kFirstKindReportBytes, BuildFirstKindReport,
                                        BuildFirstKindReport, false};
constexpr ReportLayout kSecondKindLayout{kSecondKindReportBytes, BuildSecondKindReport,
                                         BuildSecondKindOneByteReport, true};

WriteOutcome WriteAndWait(LibraryState& s) {
  return s.layer->WriteOutputReport(s.selected->trafficHandle, s.outputReport,
                                    s.selected->outputReportLength, s.writeWaitMs);
}

// A report that did not complete in time is counted and given up (the layer wrote from a copy,
// so the report buffer serves again at once); a completed one, whatever its result, starts the
// count again.
void HandleOutcome(LibraryState& s, int index, const WriteOutcome& outcome) {
  if (outcome.waitResult == kWaitCompleted) {
    if (outcome.bytesWritten >= 0) TraceFormat("%i Writed:%i ", index, outcome.bytesWritten);
    s.writeFailures = 0;
    return;
  }
  TraceFormat("\nUSB Write Wait result: [%u]", outcome.waitResult);
  ++s.writeFailures;
}

// A failed report does not stop the packet: every report gets its own write and wait.
void WritePacket(LibraryState& s, const uint8_t* packet, int length, bool oneReport,
                 const ReportLayout& layout) {
  if (oneReport) {
    if (length > 0) {
      layout.buildOneByte(packet, 1, s.outputReport);
      HandleOutcome(s, 0, WriteAndWait(s));
    }
    return;
  }
  int fullReports = length / layout.bytesPerReport;
  for (int i = 0; i < fullReports; ++i) {
    const uint8_t* bytes = packet + i * layout.bytesPerReport;
    layout.build(bytes, layout.bytesPerReport, s.outputReport);
    WriteOutcome outcome = WriteAndWait(s);
    if (layout.traceFullReports) {
      TraceFormat("\nUSB: %i Write: %X %X %X %X %X %X %X - result:%i", i, bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[4], bytes[5], bytes[6],
                  static_cast<int>(outcome.waitResult));
    }
    HandleOutcome(s, i, outcome);
  }
  int rest = length % layout.bytesPerReport;
  if (rest != 0) {
    Trace(" USB incomplete packet ");
    layout.build(packet + fullReports * layout.bytesPerReport, rest, s.outputReport);
    HandleOutcome(s, fullReports, WriteAndWait(s));
  }
}

// While a request is unanswered, the adapter must still be there: a known pair keeps the link
// (and may change the kind), anything else clears the open and the request mark.
void CheckAdapterStillAttached(LibraryState& s) {
  Trace("\nUSB: Send_USB_Packet: USB_Opened & is_usb_request");
  CheckAttached(*s.layer, *s.selected);
  Trace(" is still attached?");
  AdapterKind kind = KindOf(s.selected->vendorId, s.selected->productId);
  if (kind != AdapterKind::kUnknown) {
    s.adapterKind = kind;
    Trace(" yes! ");
  } else {
    Trace(" no! ");
    s.openMark = 0;
    s.requestMark = 0;
    s.receiveBuffer.WakeWaiters();
  }
}

void Reopen(LibraryState& s) {
  Trace("\nUSB: Send_USB_Packet: try reopen USB connection ");
  uint8_t level = 0;
  char path[kTracePathLength + 1];
  CopyTraceTarget(level, path);
  USB_COM_Init(s.debugSwitch, level, path);
  s.writeFailures = 0;
}

}  // namespace

void BuildSecondKindReport(const uint8_t* bytes, int count, uint8_t* report) {
  std::memset(report, kSecondKindFiller, kSecondKindReportLength);
  report[0] = 0;
  report[1] = static_cast<uint8_t>(kCountBase + count);
  std::memcpy(report + 2, bytes, static_cast<size_t>(count));
}

void BuildSecondKindOneByteReport(const uint8_t* bytes, int, uint8_t* report) {
  std::memset(report, 0, kSecondKindReportLength);
  report[1] = kCountBase + 1;
  report[2] = bytes[0];
}

void BuildFirstKindReport(const uint8_t* bytes, int count, uint8_t* report) {
  std::memset(report, 0, kFirstKindReportLength);
  std::memcpy(report + 1, bytes, static_cast<size_t>(count));
}

}  // namespace tolvex

extern "C" int32_t Send_USB_Packet(const uint8_t* packet, int32_t length, int32_t oneReport) {
  tolvex::LibraryState& s = tolvex::State();
  if (length < 0) length = 0;
  if (s.openMark && s.requestMark) tolvex::CheckAdapterStillAttached(s);
  if (!s.openMark || s.writeFailures >= tolvex::kWriteFailuresBeforeReopen) tolvex::Reopen(s);
  if (!s.openMark) return 0;

  tolvex::TraceFormat("\nUSB: Send_USB_Packet: WriteFile [%i-%i] ... Step:",
                      length / tolvex::kSecondKindReportBytes, length);
  const tolvex::ReportLayout& layout = s.adapterKind == tolvex::AdapterKind::kSecond
                                           ? tolvex::kSecondKindLayout
                                           : tolvex::kFirstKindLayout;
  tolvex::WritePacket(s, packet, length, oneReport != 0, layout);
  tolvex::Trace(" OK ");
  return 0;
}
