// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary input reports of either adapter kind to the transport library through the
// simulated adapter and takes the received bytes with Get_USB_Packet, while the library's reader
// thread runs. Every take must hand over at most 99,999 bytes, and exactly the data bytes of the
// reports delivered so far, in order: a take that overlaps the reader stops at the end of a
// whole report, and of the bytes that arrive while 99,999 are pending none is kept.
//
// The library's objects are linked in directly (the same code as libtolvex-sim.so), so the
// fuzzer sees their coverage and calls the exports without loading a library.
//
// Input: one flags byte (bit 0: first kind of adapter, else second kind), then items, each a
// control byte and what it needs:
//   control & 3 == 0: one input report follows (9 bytes for the second kind, 5 for the first);
//   control & 3 == 1: one input report follows, delivered (control >> 2) + 1 times; the first
//                     control byte 0xFD of an input makes it a flood instead: 100,002 bytes
//                     made from the report come from the far side of the serial line;
//   control & 3 == 2: take once every report so far has been handled;
//   control & 3 == 3: take at once, whatever the reader is doing.
// The input ends with a take once every report has been handled.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tolvex/sim_scenario.h"
#include "tolvex/tolvex.h"

namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::steady_clock;

constexpr int kMaxPending = TOLVEX_RECEIVE_CAPACITY;
// The control byte of a flood, and its size: more than the receive buffer holds.
constexpr uint8_t kFlood = 0xFD;
constexpr size_t kFloodBytes = kMaxPending + 3;
// Longer than any input could keep the reader busy; a wait that runs out is a hang.
constexpr std::chrono::seconds kHandledWait{5};
// Between looks at the scenario's counters, which take the adapter's lock from the reader.
constexpr std::chrono::microseconds kPollPause{20};

tolvex::SimScenario& Scenario() { return *TolvexSimScenario(); }

// The data bytes an input report carries: second kind, the count byte's three low bits give the
// number after it; first kind, the bytes after the report id up to the first zero.
void AppendDataBytes(const Bytes& report, bool firstKind, Bytes& out) {
  if (firstKind) {
    for (size_t i = 1; i < report.size() && report[i] != 0; ++i) out.push_back(report[i]);
  } else {
    out.insert(out.end(), report.begin() + 2, report.begin() + 2 + (report[1] & 0x07));
  }
}

class InputReportRun {
 public:
  InputReportRun() : destination_(new uint8_t[kMaxPending]) { Scenario().UseLoopback(); }

  void Run(const uint8_t* data, size_t size) {
    if (size == 0) return;
    UseKind((data[0] & 1) != 0);
    const size_t reportLength = firstKind_ ? 5 : 9;
    size_t at = 1;
    bool flooded = false;  // one flood per input: each costs some 14,000 reports
    while (at < size) {
      const uint8_t control = data[at++];
      switch (control & 3) {
        case 0:
        case 1: {
          if (size - at < reportLength) {
            at = size;
            break;
          }
          const Bytes report(data + at, data + at + reportLength);
          at += reportLength;
          if (control == kFlood && !flooded) {
            Flood(report);
            flooded = true;
          } else {
            Deliver(report, (control & 3) == 0 ? 1 : (control >> 2) + 1);
          }
          break;
        }
        case 2: TakeWhenHandled(); break;
        case 3: TakeNow(); break;
      }
    }
    TakeWhenHandled();
  }

 private:
  void UseKind(bool firstKind) {
    if (opened_ && firstKind == firstKind_) return;
    tolvex::SimDevice device;
    if (firstKind) {
      device.vendorId = 0x0A6D;
      device.productId = 0x0005;
    }
    Scenario().SetDevices({device});
    FUZZ_CHECK(USB_COM_Init(0, 0, "") == TOLVEX_OK);
    FUZZ_CHECK(GetUSBOpened() == 1);
    opened_ = true;
    firstKind_ = firstKind;
    StartWindow();
  }

  // What is known of the bytes since the last take that followed every delivered report.
  void StartWindow() {
    handledBase_ = Scenario().Counters().inputReports;
    reportsDelivered_ = 0;
    delivered_.clear();
    reportEnds_.assign(1, 0);
    taken_ = 0;
    overlappingTake_ = false;
  }

  void Deliver(const Bytes& report, int times) {
    for (int i = 0; i < times; ++i) {
      Scenario().InjectInputReport(0, report);
      AppendDataBytes(report, firstKind_, delivered_);
      reportEnds_.push_back(delivered_.size());
    }
    reportsDelivered_ += times;
  }

  // The adapter cuts bytes from the far side into reports of 4 (first kind) or 7 bytes. Injected
  // reports would go ahead of what is left of them, so the flood is handled before anything else
  // is delivered.
  void Flood(const Bytes& report) {
    const size_t perReport = firstKind_ ? 4 : 7;
    Bytes bytes(kFloodBytes);
    // No zero byte: a first-kind report's data end at one.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = report[i % report.size()] | 1;
    Scenario().SendFromFarSide(bytes);
    for (size_t at = 0; at < bytes.size(); at += perReport) {
      const size_t end = std::min(at + perReport, bytes.size());
      delivered_.insert(delivered_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(end));
      reportEnds_.push_back(delivered_.size());
      ++reportsDelivered_;
    }
    WaitUntilHandled();
  }

  void WaitUntilHandled() {
    const steady_clock::time_point deadline = steady_clock::now() + kHandledWait;
    while (Scenario().Counters().inputReports - handledBase_ < reportsDelivered_) {
      FUZZ_CHECK(steady_clock::now() < deadline);
      std::this_thread::sleep_for(kPollPause);
    }
  }

  int Take() {
    const int count = Get_USB_Packet(destination_.get());
    FUZZ_CHECK(count >= 0 && count <= kMaxPending);
    return count;
  }

  // While no more than 99,999 bytes were delivered, none can have been dropped: the take holds
  // the next delivered bytes, up to the end of a report.
  void TakeNow() {
    const int count = Take();
    if (delivered_.size() <= static_cast<size_t>(kMaxPending)) {
      FUZZ_CHECK(std::equal(destination_.get(), destination_.get() + count,
                            delivered_.begin() + static_cast<std::ptrdiff_t>(taken_)));
      FUZZ_CHECK(std::binary_search(reportEnds_.begin(), reportEnds_.end(),
                                    taken_ + static_cast<size_t>(count)));
    }
    taken_ += static_cast<size_t>(count);
    overlappingTake_ = overlappingTake_ || count > 0;
  }

  void TakeWhenHandled() {
    // A report without data bytes marks the end: once it has been read, the reader has
    // appended everything before it.
    Deliver(firstKind_ ? Bytes(5, 0) : Bytes(9, 0), 1);
    WaitUntilHandled();
    const steady_clock::time_point deadline = steady_clock::now() + kHandledWait;
    const bool dropsKnown =
        delivered_.size() <= static_cast<size_t>(kMaxPending) || !overlappingTake_;
    if (!dropsKnown) {
      // Bytes were dropped at moments the input does not fix: only the bound holds.
      for (int i = 0; i < 100; ++i) {
        Take();
        std::this_thread::yield();
      }
      StartWindow();
      return;
    }
    // Nothing dropped, or nothing taken in between so that the first 99,999 bytes stayed.
    const size_t expected = std::min(delivered_.size() - taken_, static_cast<size_t>(kMaxPending));
    // The reader may still hold the buffer for the empty report; the take then gives 0.
    int count = Take();
    while (count == 0 && expected > 0) {
      FUZZ_CHECK(steady_clock::now() < deadline);
      std::this_thread::yield();
      count = Take();
    }
    FUZZ_CHECK(static_cast<size_t>(count) == expected);
    FUZZ_CHECK(std::equal(destination_.get(), destination_.get() + count,
                          delivered_.begin() + static_cast<std::ptrdiff_t>(taken_)));
    FUZZ_CHECK(Take() == 0);
    StartWindow();
  }

  std::unique_ptr<uint8_t[]> destination_;
  bool opened_ = false;
  bool firstKind_ = false;
  int handledBase_ = 0;             // the scenario's count of reports read when the window began
  int reportsDelivered_ = 0;        // reports handed to the adapter since then
  Bytes delivered_;                 // their data bytes, in order
  std::vector<size_t> reportEnds_;  // where each report's bytes end in delivered_
  size_t taken_ = 0;                // bytes taken by takes that overlapped the reader
  bool overlappingTake_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static InputReportRun run;
  run.Run(data, size);
  return 0;
}
