// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/hidapi_standin/hidapi_standin.h"

#include <hidapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

// What a hid_device points at: one open handle on one plug-in of a device.
struct hid_device_ {
  int device = 0;
  // The node number at opening. Alive compares it with the device's present one, so a handle from
  // before a replug never comes back to life.
  int node = 0;
  // Also the storage that hid_get_device_info points info.path at, so it must not change while the
  // handle exists.
  std::string path;
  std::deque<hidapi_standin::Bytes> reports;
  hid_device_info info{};
  bool closed = false;
  int callsUnderWay = 0;
};

namespace hidapi_standin {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// hidraw keeps this many input reports per open node and drops newer ones while they wait.
constexpr size_t kQueuedReports = 64;
// 10 bits a byte at 9600 baud.
constexpr microseconds kByteTime{10 * 1000000 / 9600};
// A waiting read looks at the line this often.
constexpr milliseconds kLinePoll{1};
constexpr int kUsbWriteTimeoutMs = 5000;
// Counts the report id byte too: the second kind's feature report is 5 bytes without it.
constexpr size_t kFeatureReportLength = 6;
constexpr uint8_t kCountBase = 0x30;

enum class Bridge { kNone, kFirstKind, kSecondKind };

// A device with any other pair of identifiers is still listed and can be opened, but has no serial
// line behind it.
Bridge BridgeOf(const Device& device) {
  if (device.vendorId == 0x04B4 && device.productId == 0x5500) return Bridge::kSecondKind;
  if (device.vendorId == 0x0A6D && device.productId == 0x0005) return Bridge::kFirstKind;
  return Bridge::kNone;
}

// Report sizes without the report id.
struct ReportSizes {
  // One byte each, because ReportDescriptor puts them into one-byte count fields.
  uint8_t input, output, feature;
};

ReportSizes SizesOf(Bridge bridge) {
  switch (bridge) {
    case Bridge::kSecondKind: return {8, 8, 5};
    case Bridge::kFirstKind: return {4, 4, 4};
    case Bridge::kNone: break;
  }
  return {8, 1, 0};
}

// A vendor-defined descriptor; the data byte 0x85 of its usage page is no report id item.
Bytes ReportDescriptor(const Device& device) {
  Bytes descriptor{0x06, 0x85, 0xFF, 0x09, 0x01, 0xA1, 0x01};
  if (device.reportId != 0) descriptor.insert(descriptor.end(), {0x85, device.reportId});
  ReportSizes sizes = SizesOf(BridgeOf(device));
  // A size of 0 adds no item at all, so a device that is no adapter (8, 1, 0) describes no feature
  // report.
  auto mainItem = [&](uint8_t usage, uint8_t count, uint8_t tag) {
    if (count == 0) return;
    descriptor.insert(descriptor.end(), {0x09, usage, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                                         0x95, count, tag, 0x02});
  };
  mainItem(0x02, sizes.input, 0x81);
  mainItem(0x03, sizes.output, 0x91);
  mainItem(0x04, sizes.feature, 0xB1);
  descriptor.push_back(0xC0);
  return descriptor;
}

std::string NodeName(int node) { return "hidraw" + std::to_string(node); }
std::string NodePath(int node) { return "/dev/" + NodeName(node); }

// A device keeps its index in devices_ across unplugging, so the reports and calls recorded here
// outlive a replug; SetDevices and Reset drop them.
struct DeviceState {
  Device description;
  bool present = true;
  int node = 0;
  // Parentheses, not braces: this makes six zero bytes, where braces would make one byte of value
  // 6. The feature report calls copy up to six bytes and rely on that size.
  Bytes feature = Bytes(kFeatureReportLength);
  std::vector<Bytes> written;
  std::vector<FeatureCall> featureCalls;
  Clock::time_point outboundFree{};  // the line towards the far side is busy until then
  Clock::time_point inboundClock{};  // the line towards the host is played up to then
  size_t bytesBeforeUnplug = 0;      // 0: no unplug is due
  bool replugAfterUnplug = false;
};

// The methods take no lock themselves: the caller holds mutex throughout. PassHold gives it up
// while it waits, so what was looked up before it has to be looked up again after.
class StandIn {
 public:
  std::mutex mutex;
  std::condition_variable changed;
  Counters counters;

  void Reset() {
    // With no devices left, Valid fails for the index in each old handle. The handles themselves
    // stay in handles_, and nextNode_ goes on counting, so they do not match devices set later
    // either.
    devices_.clear();
    farSide_.reset();
    farSideQueue_.clear();
    farSideDevice_ = -1;
    toFarSide_.clear();
    toHost_.clear();
    paced_ = true;
    heldWrites_ = 0;
    // Counted up rather than zeroed: a held write waits for a value other than the one it
    // remembered.
    ++releases_;
    kernelWriteTimeoutMs_ = kUsbWriteTimeoutMs;
    sysfsRoot_.clear();
    misuses_.clear();
    counters = Counters{};
    changed.notify_all();
  }

  // Used by the next Plug and Unplug; descriptors already written are not moved. Set it before
  // SetDevices so that the devices find their folder and later remove the same one.
  void SetSysfsRoot(const std::string& root) { sysfsRoot_ = root; }

  void SetDevices(const std::vector<Device>& devices) {
    // Must come before farSideDevice_ is cleared: Unplug throws away the far side's waiting bytes
    // only for that device. It also removes the old descriptor folders.
    for (int i = 0; i < static_cast<int>(devices_.size()); ++i) Unplug(i);
    devices_.clear();
    farSideDevice_ = -1;
    for (const Device& description : devices) {
      // The entry has to exist first, since Plug finds it by index.
      devices_.emplace_back();
      devices_.back().description = description;
      Plug(static_cast<int>(devices_.size()) - 1);
      // Until a write picks another adapter, the first one in the list receives what the far side
      // sends.
      if (farSideDevice_ < 0 && BridgeOf(description) != Bridge::kNone) {
        farSideDevice_ = static_cast<int>(devices_.size()) - 1;
      }
    }
    changed.notify_all();
  }

  bool Valid(int device) const { return device >= 0 && device < static_cast<int>(devices_.size()); }
  // Does no range check, so an index from outside goes through Valid first. The reference lasts
  // only until SetDevices or Reset changes the list.
  DeviceState& At(int device) { return devices_[static_cast<size_t>(device)]; }

  void Plug(int device) {
    DeviceState& d = At(device);
    d.present = true;
    // A fresh number at each plug-in: a device that was hidraw0 comes back as hidraw1 if nothing
    // else was plugged in between. This is what makes old paths and handles fail.
    d.node = nextNode_++;
    // Both directions start from now. With an old inboundClock, Advance would play waiting bytes
    // as if they had been travelling all that time.
    d.inboundClock = d.outboundFree = Clock::now();
    if (sysfsRoot_.empty()) return;
    std::filesystem::path folder = std::filesystem::path(sysfsRoot_) / NodeName(d.node) / "device";
    std::filesystem::create_directories(folder);
    Bytes descriptor = ReportDescriptor(d.description);
    std::ofstream(folder / "report_descriptor", std::ios::binary)
        .write(reinterpret_cast<const char*>(descriptor.data()),
               static_cast<std::streamsize>(descriptor.size()));
  }

  void Unplug(int device) {
    DeviceState& d = At(device);
    if (!d.present) return;
    d.present = false;
    // A countdown still running ends here, so it cannot take the device away again after a replug.
    d.bytesBeforeUnplug = 0;
    if (!sysfsRoot_.empty())
      std::filesystem::remove_all(std::filesystem::path(sysfsRoot_) / NodeName(d.node));
    if (device == farSideDevice_) {
      farSideQueue_.clear();
      uint8_t lost[64];
      // Takes what the peer has ready, block by block, until it gives nothing more; these bytes
      // reach neither the host nor toHost_.
      while (farSide_ != nullptr && farSide_->Transmit(lost, sizeof lost) > 0) {
      }
    }
    // Wakes held writes and waiting reads, which then find their handle dead and return -1.
    changed.notify_all();
  }

  // The peer's Receive and Transmit are called with mutex held, and the mutex is not recursive, so
  // a peer must not call this namespace's functions from them.
  void UseFarSide(std::shared_ptr<sim::SerialPeer> peer) { farSide_ = std::move(peer); }
  void SendFromFarSide(const Bytes& bytes) {
    farSideQueue_.insert(farSideQueue_.end(), bytes.begin(), bytes.end());
    changed.notify_all();
  }
  void SetLinePaced(bool paced) { paced_ = paced; }

  void HoldWrites(int count) { heldWrites_ = count; }
  void ReleaseWrites() {
    heldWrites_ = 0;
    // Frees the writes already waiting, while the zero above lets later ones pass without waiting.
    ++releases_;
    changed.notify_all();
  }
  void SetKernelWriteTimeout(int timeoutMs) { kernelWriteTimeoutMs_ = timeoutMs; }

  const Bytes& ToFarSide() const { return toFarSide_; }
  const Bytes& ToHost() const { return toHost_; }
  const std::vector<std::string>& Misuses() const { return misuses_; }
  // Gives texts such as "closed twice /dev/hidraw0".
  void Misuse(const std::string& what, const hid_device* handle) {
    misuses_.push_back(what + " " + handle->path);
  }

  // The device a handle was opened on, while it is still that plug-in of it.
  DeviceState* Alive(const hid_device* handle) {
    // The index can be out of range once the device list was replaced by a shorter one. Whether
    // the handle is closed is not looked at here; Call does that.
    if (!Valid(handle->device)) return nullptr;
    DeviceState& d = At(handle->device);
    return d.present && d.node == handle->node ? &d : nullptr;
  }

  int FindPresent(const std::string& path) const {
    for (size_t i = 0; i < devices_.size(); ++i) {
      if (devices_[i].present && NodePath(devices_[i].node) == path) return static_cast<int>(i);
    }
    return -1;
  }

  hid_device* NewHandle(int device) {
    // Each handle has its own allocation, so the pointer given to the caller stays valid when the
    // vector grows.
    handles_.push_back(std::make_unique<hid_device>());
    hid_device* handle = handles_.back().get();
    handle->device = device;
    handle->node = At(device).node;
    handle->path = NodePath(handle->node);
    return handle;
  }

  const std::vector<DeviceState>& Devices() const { return devices_; }

  // An input report to every open handle of the device whose queue has room.
  void Deliver(int device, const Bytes& report) {
    for (const std::unique_ptr<hid_device>& handle : handles_) {
      // handles_ also holds closed handles and those of earlier plug-ins, so both are passed over
      // here.
      if (handle->device == device && handle->node == At(device).node && !handle->closed &&
          handle->reports.size() < kQueuedReports) {
        handle->reports.push_back(report);
      }
    }
    changed.notify_all();
  }

  // Plays the line from the far side up to now: the adapter packs the bytes that have arrived
  // into input reports.
  void Advance(int device, Clock::time_point now) {
    DeviceState& d = At(device);
    Bridge bridge = BridgeOf(d.description);
    if (bridge == Bridge::kNone || !d.present || device != farSideDevice_) return;
    // The second kind's count byte takes one of its 8 report bytes, leaving 7 for data; the first
    // kind fills all 4.
    size_t room = bridge == Bridge::kSecondKind ? 7 : 4;
    Bytes data;
    auto send = [&] {
      if (!data.empty()) Deliver(device, InputReport(d.description, data));
      data.clear();
    };
    // Paced, a byte is due each 1041 microseconds. If the clock is 5000 behind now and bytes are
    // waiting, four are played (4164) and the remaining 836 count towards the fifth in the next
    // call. Unpaced, the loop runs until the far side has nothing left.
    while (!paced_ || d.inboundClock + kByteTime <= now) {
      uint8_t byte = 0;
      if (!NextFarSideByte(byte)) {
        // Idle time is not saved up: a byte sent later still takes its full time on the line.
        d.inboundClock = now;
        break;
      }
      d.inboundClock = paced_ ? d.inboundClock + kByteTime : now;
      data.push_back(byte);
      toHost_.push_back(byte);
      if (data.size() == room) send();
      // The first test keeps 0, which means no unplug is due, from wrapping round. With 3 set, the
      // third byte from now brings the count to 0; it is still packed and delivered before the
      // device goes.
      if (d.bytesBeforeUnplug > 0 && --d.bytesBeforeUnplug == 0) {
        send();
        bool replug = d.replugAfterUnplug;
        Unplug(device);
        if (replug) Plug(device);
        // Stops even after a replug: the remaining bytes belong to a new plug-in, whose clock has
        // just been restarted.
        return;
      }
    }
    // A part-filled report goes out at the end of each call instead of waiting for more bytes.
    send();
  }

  // The line towards the far side: the bytes leave at the line's pace; returns when they have.
  Clock::time_point Schedule(DeviceState& d, size_t count) {
    // Writes queue up behind each other. Seven bytes take 7287 microseconds; a second such write,
    // begun 2000 after the first, ends 14574 after the first began.
    Clock::time_point start = std::max(Clock::now(), d.outboundFree);
    d.outboundFree = start + (paced_ ? kByteTime * static_cast<int>(count) : microseconds(0));
    return d.outboundFree;
  }

  void CarryToFarSide(int device, const Bytes& data) {
    if (data.empty()) return;
    // The answer comes back through the adapter that was written to last.
    farSideDevice_ = device;
    toFarSide_.insert(toFarSide_.end(), data.begin(), data.end());
    // Whatever the peer answers stays with it until a later Advance fetches it byte by byte.
    if (farSide_ != nullptr) farSide_->Receive(data.data(), data.size());
    changed.notify_all();
  }

  // Holds a write while holding is asked for; true when it may go on.
  bool PassHold(std::unique_lock<std::mutex>& lock, const hid_device* handle) {
    if (heldWrites_ == 0) return true;
    // A positive count is used up by the writes it holds: with 2, two writes wait and the third
    // passes. A negative count is left alone and so holds each write until it is set anew.
    if (heldWrites_ > 0) --heldWrites_;
    ++counters.writesHeld;
    // Remembering the count, not testing heldWrites_, lets this write go even if a new hold is set
    // before its thread wakes.
    uint64_t release = releases_;
    Clock::time_point deadline = Clock::now() + milliseconds(kernelWriteTimeoutMs_);
    // Gives up the lock while waiting. At the deadline it returns the condition's value, so a
    // time-out gives false, and hid_write then fails with -1.
    bool released = changed.wait_until(
        lock, deadline, [&] { return releases_ != release || Alive(handle) == nullptr; });
    --counters.writesHeld;
    // The wait also ends when the device goes, which must not count as permission to write.
    return released && Alive(handle) != nullptr;
  }

 private:
  static Bytes InputReport(const Device& description, const Bytes& data) {
    Bytes report;
    if (description.reportId != 0) report.push_back(description.reportId);
    Bridge bridge = BridgeOf(description);
    if (bridge == Bridge::kSecondKind)
      report.push_back(static_cast<uint8_t>(kCountBase + data.size()));
    report.insert(report.end(), data.begin(), data.end());
    // SizesOf leaves out the report id, so a numbered report is one byte longer.
    const size_t idBytes = description.reportId != 0 ? 1 : 0;
    report.resize(idBytes + SizesOf(bridge).input, 0x00);
    return report;
  }

  bool NextFarSideByte(uint8_t& byte) {
    if (!farSideQueue_.empty()) {
      byte = farSideQueue_.front();
      farSideQueue_.pop_front();
      return true;
    }
    return farSide_ != nullptr && farSide_->Transmit(&byte, 1) == 1;
  }

  std::vector<DeviceState> devices_;
  // Every handle since the start, never freed, so that a call on a closed one is caught.
  std::vector<std::unique_ptr<hid_device>> handles_;
  // Neither Reset nor SetDevices sets this back, so no node number is given twice in a process.
  int nextNode_ = 0;
  std::shared_ptr<sim::SerialPeer> farSide_;
  std::deque<uint8_t> farSideQueue_;
  int farSideDevice_ = -1;  // the adapter the far side last heard from, else the first one
  Bytes toFarSide_;
  Bytes toHost_;
  bool paced_ = true;
  int heldWrites_ = 0;
  uint64_t releases_ = 0;
  int kernelWriteTimeoutMs_ = kUsbWriteTimeoutMs;
  std::string sysfsRoot_;
  std::vector<std::string> misuses_;
};

// Never destroyed: tolvex closes its devices while the process ends.
StandIn& TheStandIn() {
  static StandIn* standIn = new StandIn;
  return *standIn;
}

// One call on a handle: hidapi allows one at a time on a device, and none once it is closed.
class Call {
 public:
  Call(StandIn& standIn, hid_device* handle) : standIn_(standIn), handle_(handle) {
    // Reading a closed handle is possible only because handles_ keeps it. The call is not
    // admitted, and the hidapi functions then return their error value.
    if (handle_->closed) {
      standIn_.Misuse("call on a closed device", handle_);
      return;
    }
    // Noted but still admitted, so both calls run on and a test sees the misuse in Misuses.
    if (handle_->callsUnderWay > 0) standIn_.Misuse("two calls at once on", handle_);
    ++handle_->callsUnderWay;
    admitted_ = true;
  }
  // Changes the handle's count, so it needs the lock: in each function the Call is declared after
  // the lock and is therefore destroyed before it.
  ~Call() {
    if (admitted_) --handle_->callsUnderWay;
  }
  explicit operator bool() const { return admitted_; }

 private:
  StandIn& standIn_;
  hid_device* handle_;
  bool admitted_ = false;
};

// The data bytes an adapter takes out of an output report (report id first).
Bytes OutputData(Bridge bridge, const unsigned char* report, size_t length) {
  Bytes data;
  // Only count bytes 0x31 to 0x37 carry data; with any other the report is accepted but nothing
  // goes on the line.
  if (bridge == Bridge::kSecondKind && length >= 2 && report[1] > kCountBase &&
      report[1] <= kCountBase + 7) {
    // Count byte 0x33 takes report[2] to report[4]. If the report is shorter than its count says,
    // only the bytes present are taken.
    data.assign(report + 2, report + std::min<size_t>(length, 2 + report[1] - kCountBase));
  }
  if (bridge == Bridge::kFirstKind) {
    // After the report id, 0x41 0x42 0x00 0x43 gives two bytes: the zero ends the data, so this
    // kind cannot carry a zero byte.
    for (size_t i = 1; i < length && i <= 4 && report[i] != 0; ++i) data.push_back(report[i]);
  }
  return data;
}

// Runs use on the stand-in under its lock.
template <typename Use>
auto Locked(Use use) {
  // The result is returned by value, so lists and byte strings are copied while the lock is still
  // held.
  StandIn& s = TheStandIn();
  std::lock_guard lock(s.mutex);
  return use(s);
}

}  // namespace

void Reset() {
  Locked([](StandIn& s) { s.Reset(); });
}

void SetSysfsRoot(const std::string& root) {
  Locked([&](StandIn& s) { s.SetSysfsRoot(root); });
}

void SetDevices(const std::vector<Device>& devices) {
  Locked([&](StandIn& s) { s.SetDevices(devices); });
}

// An unplugged device still gives its last path, which hid_open_path no longer finds; an unknown
// index gives an empty string.
std::string PathOf(int device) {
  return Locked(
      [&](StandIn& s) { return s.Valid(device) ? NodePath(s.At(device).node) : std::string(); });
}

void Unplug(int device) {
  Locked([&](StandIn& s) {
    if (s.Valid(device)) s.Unplug(device);
  });
}

void Replug(int device) {
  Locked([&](StandIn& s) {
    // Only an absent device is plugged in: Plug alone would give a present one a new node and
    // leave its old descriptor folder behind.
    if (s.Valid(device) && !s.At(device).present) s.Plug(device);
  });
}

void UnplugAfterBytesToHost(int device, size_t bytes, bool replug) {
  Locked([&](StandIn& s) {
    if (!s.Valid(device)) return;
    // Zero calls off an unplug that was set before.
    s.At(device).bytesBeforeUnplug = bytes;
    s.At(device).replugAfterUnplug = replug;
  });
}

void UseFarSide(std::shared_ptr<sim::SerialPeer> peer) {
  Locked([&](StandIn& s) { s.UseFarSide(std::move(peer)); });
}

void SendFromFarSide(const Bytes& bytes) {
  Locked([&](StandIn& s) { s.SendFromFarSide(bytes); });
}

void SetLinePaced(bool paced) {
  Locked([&](StandIn& s) { s.SetLinePaced(paced); });
}

void InjectInputReport(int device, const Bytes& report) {
  Locked([&](StandIn& s) {
    // Goes straight into the queues: no padding or line time, no entry in ToHost, and no effect on
    // a pending unplug countdown.
    if (s.Valid(device) && s.At(device).present) s.Deliver(device, report);
  });
}

void HoldWrites(int count) {
  Locked([&](StandIn& s) { s.HoldWrites(count); });
}

void ReleaseWrites() {
  Locked([](StandIn& s) { s.ReleaseWrites(); });
}

void SetKernelWriteTimeout(int milliseconds) {
  // Writes already held keep the deadline they worked out when their wait began.
  Locked([&](StandIn& s) { s.SetKernelWriteTimeout(milliseconds); });
}

std::vector<Bytes> WrittenReports(int device) {
  return Locked(
      [&](StandIn& s) { return s.Valid(device) ? s.At(device).written : std::vector<Bytes>{}; });
}

std::vector<FeatureCall> FeatureCalls(int device) {
  return Locked([&](StandIn& s) {
    return s.Valid(device) ? s.At(device).featureCalls : std::vector<FeatureCall>{};
  });
}

Bytes ToFarSide() {
  return Locked([](StandIn& s) { return s.ToFarSide(); });
}

Bytes ToHost() {
  return Locked([](StandIn& s) { return s.ToHost(); });
}

Counters GetCounters() {
  return Locked([](StandIn& s) { return s.counters; });
}

std::vector<std::string> Misuses() {
  return Locked([](StandIn& s) { return s.Misuses(); });
}

}  // namespace hidapi_standin

// The functions hidapi gives, over the stand-in.
using namespace hidapi_standin;

extern "C" {

int hid_init(void) { return 0; }
int hid_exit(void) { return 0; }

hid_device_info* hid_enumerate(unsigned short vendorId, unsigned short productId) {
  StandIn& s = TheStandIn();
  std::lock_guard lock(s.mutex);
  ++s.counters.enumerations;
  hid_device_info* first = nullptr;
  // Points at the link to fill next, first the list head and then each entry's next, which keeps
  // the devices in their set order.
  hid_device_info** next = &first;
  for (const DeviceState& d : s.Devices()) {
    // An identifier of 0 matches any device, as in hidapi.
    if (!d.present || (vendorId != 0 && vendorId != d.description.vendorId) ||
        (productId != 0 && productId != d.description.productId)) {
      continue;
    }
    for (int collection = 0; collection < d.description.collections; ++collection) {
      auto* info = new hid_device_info{};
      // Allocated with strdup and the entry with new; hid_free_enumeration releases them with free
      // and delete to match.
      info->path = strdup(NodePath(d.node).c_str());
      info->vendor_id = d.description.vendorId;
      info->product_id = d.description.productId;
      *next = info;
      next = &info->next;
    }
  }
  return first;
}

void hid_free_enumeration(hid_device_info* devices) {
  while (devices != nullptr) {
    // Read before the entry is deleted.
    hid_device_info* next = devices->next;
    std::free(devices->path);
    delete devices;
    devices = next;
  }
}

hid_device* hid_open_path(const char* path) {
  StandIn& s = TheStandIn();
  std::lock_guard lock(s.mutex);
  int device = s.FindPresent(path);
  // A refused opening leaves the counters untouched.
  if (device < 0 || !s.At(device).description.opens) return nullptr;
  ++s.counters.opened;
  ++s.counters.openHandles;
  return s.NewHandle(device);
}

void hid_close(hid_device* device) {
  if (device == nullptr) return;
  StandIn& s = TheStandIn();
  std::lock_guard lock(s.mutex);
  if (device->closed) {
    s.Misuse("closed twice", device);
    return;
  }
  if (device->callsUnderWay > 0) s.Misuse("closed during a call on", device);
  device->closed = true;
  // Only the waiting reports are dropped; the handle object stays, so that a later call on it can
  // be recognised.
  device->reports.clear();
  ++s.counters.closed;
  --s.counters.openHandles;
}

int hid_write(hid_device* device, const unsigned char* data, size_t length) {
  StandIn& s = TheStandIn();
  std::unique_lock lock(s.mutex);
  Call call(s, device);
  if (!call) return -1;
  // Counted before the hold, so a test can see that a write has begun while it is still blocked.
  ++s.counters.writesStarted;
  if (s.Alive(device) == nullptr || !s.PassHold(lock, device)) return -1;
  // Looked up after PassHold, because the device list may have changed while the lock was given
  // up.
  DeviceState& d = *s.Alive(device);
  // Recorded before the line takes its time, so a write that fails further down still appears in
  // WrittenReports.
  d.written.emplace_back(data, data + length);
  Bytes bytes = OutputData(BridgeOf(d.description), data, length);
  // Playing the incoming bytes can set off a due unplug, hence the check that follows.
  s.Advance(device->device, Clock::now());
  if (s.Alive(device) == nullptr) return -1;
  Clock::time_point sent = s.Schedule(d, bytes.size());
  // The lock is free during the sleep, so that reads and test controls on other threads go on
  // while the bytes leave.
  lock.unlock();
  std::this_thread::sleep_until(sent);
  lock.lock();
  if (s.Alive(device) == nullptr) return -1;
  // The line from the far side is idle until now, so an answer starts after the request.
  s.Advance(device->device, Clock::now());
  // The far side gets the request only once its last byte has left, and in one piece.
  s.CarryToFarSide(device->device, bytes);
  // The whole report length, id and padding included, even if the adapter took no data from it.
  return static_cast<int>(length);
}

int hid_read_timeout(hid_device* device, unsigned char* data, size_t length, int milliseconds) {
  StandIn& s = TheStandIn();
  std::unique_lock lock(s.mutex);
  Call call(s, device);
  if (!call) return -1;
  ++s.counters.readsUnderWay;
  // Lowers the counter on each way out, while the lock is still held.
  struct ReadEnds {
    StandIn& s;
    ~ReadEnds() { --s.counters.readsUnderWay; }
  } readEnds{s};
  Clock::time_point deadline = milliseconds < 0
                                   ? Clock::time_point::max()
                                   : Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (s.Alive(device) == nullptr) return -1;
    Clock::time_point now = Clock::now();
    // No thread drives the line: it moves only when a read or write calls Advance, which may also
    // unplug the device, so Alive is checked on both sides.
    s.Advance(device->device, now);
    if (s.Alive(device) == nullptr) return -1;
    if (!device->reports.empty()) {
      const Bytes& report = device->reports.front();
      // A buffer shorter than the report gets its beginning; the rest is lost with the pop below.
      size_t count = std::min(length, report.size());
      std::memcpy(data, report.data(), count);
      device->reports.pop_front();
      return static_cast<int>(count);
    }
    // Tested after the queue, so a time-out of 0 still returns a report that is ready.
    if (now >= deadline) return 0;
    // Bytes fall due by the clock without any notification, so the wait is cut to 1 ms at most and
    // the line looked at again.
    s.changed.wait_until(lock, std::min(deadline, now + kLinePoll));
  }
}

int hid_send_feature_report(hid_device* device, const unsigned char* data, size_t length) {
  StandIn& s = TheStandIn();
  std::lock_guard lock(s.mutex);
  Call call(s, device);
  DeviceState* d = call ? s.Alive(device) : nullptr;
  if (d == nullptr || !d->description.featureWritable) return -1;
  // The device keeps at most six bytes, while the record and the return value cover all that was
  // passed.
  size_t count = std::min(length, kFeatureReportLength);
  std::copy_n(data, count, d->feature.begin());
  d->featureCalls.push_back({true, Bytes(data, data + length)});
  return static_cast<int>(length);
}

int hid_get_feature_report(hid_device* device, unsigned char* data, size_t length) {
  StandIn& s = TheStandIn();
  std::lock_guard lock(s.mutex);
  Call call(s, device);
  DeviceState* d = call ? s.Alive(device) : nullptr;
  if (d == nullptr) return -1;
  size_t count = std::min(length, kFeatureReportLength);
  std::copy_n(d->feature.begin(), count, data);
  // Records only what was handed back, at most six bytes however large the buffer.
  d->featureCalls.push_back({false, Bytes(data, data + count)});
  return static_cast<int>(count);
}

hid_device_info* hid_get_device_info(hid_device* device) {
  StandIn& s = TheStandIn();
  std::lock_guard lock(s.mutex);
  Call call(s, device);
  DeviceState* d = call ? s.Alive(device) : nullptr;
  if (d == nullptr) return nullptr;
  // The path and the struct belong to the handle, so the result must not go to
  // hid_free_enumeration; the next call on this handle overwrites it.
  device->info = hid_device_info{device->path.data(), d->description.vendorId,
                                 d->description.productId, nullptr};
  return &device->info;
}

}  // extern "C"
