// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tolvex {

// The operating-system side of the library: what the scan, the writer and the reader ask of the
// machine's HID devices. The library is built on exactly one implementation (hidapi, or the
// simulated adapter); which one is decided by which library file is loaded.

using DeviceHandle = void*;  // null: not open

enum class HandlePurpose {
  kTraffic,      // reports in both directions and the feature reports
  kAttachCheck,  // only asks whether the device is still attached
};

// Results of a bounded wait, as the trace reports them.
constexpr uint32_t kWaitCompleted = 0;
constexpr uint32_t kWaitTimedOut = 258;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

// The listing's normal end.
constexpr int kNoMoreInterfaces = 259;

struct DeviceAttributes {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};

struct WriteOutcome {
  uint32_t waitResult = kWaitFailed;
  int bytesWritten = -1;  // -1: the write completed but its result could not be had
};

class DeviceLayer {
 public:
  virtual ~DeviceLayer() = default;

  // Takes a snapshot of the HID interfaces present; false when the system gives no list.
  virtual bool BeginListing() = 0;
  // 0 and the interface's path for an index of the snapshot; kNoMoreInterfaces past its end, any
  // other number when the listing fails.
  virtual int InterfacePath(int index, std::string& path) = 0;
  // The identifiers the snapshot gives an interface without opening it (zero where it gives
  // none), so that an adapter the caller may not open can be told from no adapter at all.
  virtual DeviceAttributes ListedAttributes(int index) = 0;
  virtual void EndListing() = 0;

  virtual DeviceHandle Open(const std::string& path, HandlePurpose purpose) = 0;
  virtual void Close(DeviceHandle handle) noexcept = 0;

  // Through a traffic handle: the device's identifiers. Through an attach-check handle: the
  // identifiers as the system sees them now; false once the device has gone.
  virtual bool ReadAttributes(DeviceHandle handle, DeviceAttributes& attributes) = 0;

  // Feature reports, report id in byte 0.
  virtual bool GetFeatureReport(DeviceHandle handle, uint8_t* report, size_t length) = 0;
  virtual bool SetFeatureReport(DeviceHandle handle, const uint8_t* report, size_t length) = 0;

  // Writes one output report (report id in byte 0), waiting no longer than timeoutMs in all. After
  // kWaitTimedOut the write may still be under way, on a copy of report: it is given up, the next
  // write on handle waits for it within its own bound, and Close waits for it to end.
  virtual WriteOutcome WriteOutputReport(DeviceHandle handle, const uint8_t* report, size_t length,
                                         int timeoutMs) = 0;

  // Reads one input report into report, laid out with the report id at offset 0, waiting up to
  // timeoutMs. kWaitCompleted, kWaitTimedOut, or kWaitFailed (a device that fails is not read
  // again sooner than the wait would have ended, so a reader never spins).
  virtual uint32_t ReadInputReport(DeviceHandle handle, uint8_t* report, size_t length,
                                   int timeoutMs) = 0;
  virtual void CancelRead(DeviceHandle handle) = 0;
  // From any thread: every read on handle, the one under way included, ends at once with
  // kWaitTimedOut from now on, so a reader asked to stop does not wait out its read.
  virtual void InterruptReads(DeviceHandle handle) = 0;
};

// Made once when the library is loaded, by the device layer the library is built on.
std::unique_ptr<DeviceLayer> MakeDeviceLayer();

// The library's device layer.
DeviceLayer& TheDeviceLayer();

}  // namespace tolvex
