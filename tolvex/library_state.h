// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "tolvex/device_discovery.h"
#include "tolvex/device_layer.h"
#include "tolvex/receive_buffer.h"

namespace tolvex {

constexpr int kWriteWaitMs = 3000;
constexpr int kReadWaitMs = 2000;
constexpr int kReaderStopWaitMs = 3000;
// At this many report writes in a row that did not complete, the next send reopens first.
constexpr int kWriteFailuresBeforeReopen = 6;
constexpr int kOutputReportCapacity = 9;
constexpr int kInputReportBufferSize = 100000;

// Traced once at each opening that selects a first-kind adapter.
constexpr char kFirstKindNote[] =
    "\nUSB: first kind adapter: the data of each report end at its first zero byte, "
    "so no zero byte passes either way ";

// The reader's last act: auto-reset, unsignalled when made.
class ReaderStoppedSignal {
 public:
  void Reset();
  void Set();
  // True when the signal came within the wait; the wait consumes it.
  bool WaitFor(std::chrono::milliseconds wait);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};

// The library's one process-wide state, zero at load. The caller's thread changes the device
// table, the selected record and the reader only while no reader runs; the marks and the adapter
// kind are shared with the reader and therefore atomic.
struct LibraryState {
  LibraryState();
  // A reader still running when the library is unloaded (or the process ends without a close)
  // is stopped and joined, and the devices closed, before anything it uses goes away.
  ~LibraryState();

  std::unique_ptr<DeviceLayer> layer;  // first member: it outlives everything that uses it
  std::atomic<int32_t> activeMark{0};
  std::atomic<int32_t> openMark{0};
  std::atomic<int32_t> requestMark{0};
  uint8_t debugSwitch = 0;
  std::atomic<AdapterKind> adapterKind{AdapterKind::kFirst};
  DeviceTable deviceTable;
  DeviceRecord* selected = nullptr;
  std::thread reader;
  std::atomic<int32_t> stopRequest{0};
  ReaderStoppedSignal readerStopped;
  int writeFailures = 0;
  int writeWaitMs = kWriteWaitMs;  // tests shorten it
  ReceiveBuffer receiveBuffer;
  uint8_t outputReport[kOutputReportCapacity] = {};
  uint8_t inputReport[kInputReportBufferSize] = {};
};

LibraryState& State();

// Stops the reader and closes every device of the last scan; a close mode of 0 also clears the
// active mark.
void CloseLibrary(LibraryState& state, int32_t closeMode);

// The reader thread.
void CommProc();

// Takes the data bytes of one input report into the receive buffer, by adapter kind.
void TakeDataBytes(const uint8_t* report, AdapterKind kind, ReceiveBuffer::Appender& appender);

}  // namespace tolvex
