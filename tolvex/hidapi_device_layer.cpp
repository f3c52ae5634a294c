// SPDX-License-Identifier: GPL-3.0-or-later
// The device layer on hidapi's hidraw back end.
//
// hidapi's device objects are not meant to be shared between threads, so a traffic handle holds
// two of them on the same node: one for the reader thread, one for the caller's writes and
// feature reports. hidraw gives every open node its own queue of input reports, so the two never
// take reports from each other.

#include <hidapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tolvex/device_layer.h"
#include "tolvex/hidapi_device_layer.h"

namespace tolvex {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A read waits in slices of this length, so that an interrupt ends it soon.
constexpr milliseconds kReadSlice{50};
constexpr size_t kLargestReport = 64;

std::string hidrawSysfsRoot = "/sys/class/hidraw";

// Whether a device's report descriptor declares report ids. hidraw hands over the input
// reports of a device without them with no id byte in front.
bool UsesNumberedReports(const std::string& path) {
  std::string node = path.substr(path.find_last_of('/') + 1);
  std::ifstream file(hidrawSysfsRoot + "/" + node + "/device/report_descriptor", std::ios::binary);
  std::vector<uint8_t> descriptor{std::istreambuf_iterator<char>(file), {}};
  constexpr uint8_t kLongItem = 0xFE;
  constexpr uint8_t kReportIdTag = 0x84;
  for (size_t i = 0; i < descriptor.size();) {
    uint8_t prefix = descriptor[i];
    if (prefix == kLongItem) {
      if (i + 1 >= descriptor.size()) break;
      i += 3 + size_t{descriptor[i + 1]};
      continue;
    }
    if ((prefix & 0xFC) == kReportIdTag) return true;
    size_t dataSize = prefix & 0x03;
    i += 1 + (dataSize == 3 ? 4 : dataSize);
  }
  return false;
}

// hidraw writes block until the device has taken the report (the kernel gives up after a few
// seconds), and hidapi cannot cancel one. A thread of the handle's own makes the write, so the
// caller's wait keeps the bound it asks for: a write still under way then is left to that thread,
// the next write waits for it within its own bound, and the close waits for it to end.
class ReportWriter {
 public:
  ~ReportWriter() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  WriteOutcome Write(hid_device* device, const uint8_t* report, size_t length, int timeoutMs) {
    std::unique_lock lock(mutex_);
    steady_clock::time_point deadline = steady_clock::now() + milliseconds(timeoutMs);
    if (!changed_.wait_until(lock, deadline, [this] { return Idle(); })) {
      return WriteOutcome{kWaitTimedOut, -1};
    }
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        return WriteOutcome{};
      }
    }
    device_ = device;
    length_ = std::min(length, sizeof report_);
    std::memcpy(report_, report, length_);
    requested_ = true;
    changed_.notify_all();
    if (!changed_.wait_until(lock, deadline, [this] { return Idle(); })) {
      return WriteOutcome{kWaitTimedOut, -1};
    }
    return WriteOutcome{kWaitCompleted, result_ >= 0 ? result_ : -1};
  }

  void AwaitEnd() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return Idle(); });
  }

 private:
  bool Idle() const { return !requested_ && !busy_; }

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return requested_ || stopping_; });
      if (stopping_) return;
      requested_ = false;
      busy_ = true;
      lock.unlock();
      int result = hid_write(device_, report_, length_);
      lock.lock();
      result_ = result;
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  hid_device* device_ = nullptr;
  uint8_t report_[kLargestReport] = {};
  size_t length_ = 0;
  bool requested_ = false;
  bool busy_ = false;
  bool stopping_ = false;
  int result_ = -1;
};

struct HidHandle {
  HandlePurpose purpose = HandlePurpose::kTraffic;
  std::string path;
  hid_device* device = nullptr;         // writes, feature reports, the attach check
  hid_device* readingDevice = nullptr;  // the reader's (traffic handles only)
  bool numberedReports = false;
  std::atomic<bool> readsInterrupted{false};
  ReportWriter writer;
};

HidHandle& AsHandle(DeviceHandle handle) { return *static_cast<HidHandle*>(handle); }

class HidapiDeviceLayer final : public DeviceLayer {
 public:
  ~HidapiDeviceLayer() override { hid_exit(); }

  bool BeginListing() override {
    listing_.clear();
    if (hid_init() != 0) return false;
    // hidapi may list one node once per top-level collection; the interface is the node.
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* info = list; info != nullptr; info = info->next) {
      if (std::none_of(listing_.begin(), listing_.end(), [info](const ListedInterface& listed) {
            return listed.path == info->path;
          })) {
        listing_.push_back({info->path, {info->vendor_id, info->product_id}});
      }
    }
    hid_free_enumeration(list);
    return true;
  }

  int InterfacePath(int index, std::string& path) override {
    if (index < 0 || index >= static_cast<int>(listing_.size())) return kNoMoreInterfaces;
    path = listing_[static_cast<size_t>(index)].path;
    return 0;
  }

  DeviceAttributes ListedAttributes(int index) override {
    if (index < 0 || index >= static_cast<int>(listing_.size())) return {};
    return listing_[static_cast<size_t>(index)].attributes;
  }

  void EndListing() override { listing_.clear(); }

  DeviceHandle Open(const std::string& path, HandlePurpose purpose) override {
    auto* handle = new HidHandle;
    handle->purpose = purpose;
    handle->path = path;
    handle->device = hid_open_path(path.c_str());
    if (handle->device != nullptr && purpose == HandlePurpose::kTraffic) {
      handle->readingDevice = hid_open_path(path.c_str());
      handle->numberedReports = UsesNumberedReports(path);
    }
    if (handle->device == nullptr ||
        (purpose == HandlePurpose::kTraffic && handle->readingDevice == nullptr)) {
      Close(handle);
      return nullptr;
    }
    return handle;
  }

  void Close(DeviceHandle handle) noexcept override {
    HidHandle* h = static_cast<HidHandle*>(handle);
    // A write given up earlier may still be in hid_write, which the kernel ends within seconds.
    h->writer.AwaitEnd();
    if (h->readingDevice != nullptr) hid_close(h->readingDevice);
    if (h->device != nullptr) hid_close(h->device);
    delete h;
  }

  bool ReadAttributes(DeviceHandle handle, DeviceAttributes& attributes) override {
    HidHandle& h = AsHandle(handle);
    if (h.purpose == HandlePurpose::kTraffic) {
      hid_device_info* info = hid_get_device_info(h.device);
      if (info == nullptr) return false;
      attributes = DeviceAttributes{info->vendor_id, info->product_id};
      return true;
    }
    // A device that has gone hangs up every handle on it, even once a new device has taken its
    // node; then the system is asked whether the node is still listed, and as what.
    uint8_t scratch[kLargestReport];
    if (hid_read_timeout(h.device, scratch, sizeof scratch, 0) < 0) return false;
    bool listed = false;
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* info = list; info != nullptr; info = info->next) {
      if (h.path == info->path) {
        attributes = DeviceAttributes{info->vendor_id, info->product_id};
        listed = true;
        break;
      }
    }
    hid_free_enumeration(list);
    return listed;
  }

  bool GetFeatureReport(DeviceHandle handle, uint8_t* report, size_t length) override {
    return hid_get_feature_report(AsHandle(handle).device, report, length) >= 0;
  }

  bool SetFeatureReport(DeviceHandle handle, const uint8_t* report, size_t length) override {
    return hid_send_feature_report(AsHandle(handle).device, report, length) >= 0;
  }

  WriteOutcome WriteOutputReport(DeviceHandle handle, const uint8_t* report, size_t length,
                                 int timeoutMs) override {
    HidHandle& h = AsHandle(handle);
    return h.writer.Write(h.device, report, length, timeoutMs);
  }

  uint32_t ReadInputReport(DeviceHandle handle, uint8_t* report, size_t length,
                           int timeoutMs) override {
    HidHandle& h = AsHandle(handle);
    uint8_t* destination = report;
    size_t wanted = length;
    if (!h.numberedReports && length > 0) {
      report[0] = 0;
      destination = report + 1;
      wanted = length - 1;
    }
    steady_clock::time_point deadline = steady_clock::now() + milliseconds(timeoutMs);
    bool failed = false;
    while (!h.readsInterrupted) {
      auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
      if (left.count() <= 0) return failed ? kWaitFailed : kWaitTimedOut;
      milliseconds slice = std::min(left, kReadSlice);
      if (failed) {
        std::this_thread::sleep_for(slice);
        continue;
      }
      int result =
          hid_read_timeout(h.readingDevice, destination, wanted, static_cast<int>(slice.count()));
      if (result > 0) return kWaitCompleted;
      failed = result < 0;
    }
    return kWaitTimedOut;
  }

  // A read is never left under way: each one ends within its own wait.
  void CancelRead(DeviceHandle) override {}

  void InterruptReads(DeviceHandle handle) override { AsHandle(handle).readsInterrupted = true; }

 private:
  struct ListedInterface {
    std::string path;
    DeviceAttributes attributes;
  };
  std::vector<ListedInterface> listing_;
};

}  // namespace

void SetHidrawSysfsRoot(const std::string& root) { hidrawSysfsRoot = root; }

std::unique_ptr<DeviceLayer> MakeDeviceLayer() { return std::make_unique<HidapiDeviceLayer>(); }

}  // namespace tolvex
