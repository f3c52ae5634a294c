// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated device layer: HID devices that exist only in this process, adapters of both kinds
// with their report layouts, a far side of the serial line, and faults on demand (see
// sim_scenario.h). libtolvex-sim.so is the library built on it.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "sim/serial_peer.h"
#include "tolvex/device_discovery.h"
#include "tolvex/device_layer.h"
#include "tolvex/sim_scenario.h"

namespace tolvex {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr size_t kRecordedReports = 20000;
// 10 bits per byte at 9600 baud.
constexpr std::chrono::nanoseconds kByteTime{10 * 1000000000LL / 9600};
// Moves up to maxCount bytes from the front of bytes to out; returns how many.
size_t TakeFront(std::deque<uint8_t>& bytes, uint8_t* out, size_t maxCount) {
  size_t count = std::min(maxCount, bytes.size());
  std::copy_n(bytes.begin(), count, out);
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
  return count;
}

// For a peer whose bytes are ready as soon as it has received what they answer.
steady_clock::time_point ReadyWhileAny(const std::deque<uint8_t>& bytes) {
  // max() never brings a read's next look forward, and min() means due already; WakeUp fits both
  // between a millisecond from now and the read's deadline.
  return bytes.empty() ? steady_clock::time_point::max() : steady_clock::time_point::min();
}

// An echo: Transmit hands back what Receive appended, in the same order, in pieces as large as the
// report has room for. Ten waiting bytes reach an adapter of the second kind as 7 and then 3.
class LoopbackPeer final : public sim::SerialPeer {
 public:
  void Receive(const uint8_t* data, size_t count) override {
    bytes_.insert(bytes_.end(), data, data + count);
  }
  size_t Transmit(uint8_t* out, size_t maxCount) override {
    return TakeFront(bytes_, out, maxCount);
  }
  steady_clock::time_point NextBytesAt() const override { return ReadyWhileAny(bytes_); }

 private:
  std::deque<uint8_t> bytes_;
};

class ScriptedPeer final : public sim::SerialPeer {
 public:
  explicit ScriptedPeer(const std::vector<SimScriptStep>& steps)
      : steps_(steps.begin(), steps.end()) {
    // Steps with afterBytes 0 at the head of the script are due before anything is received, so
    // their replies are made ready here.
    Advance();
  }
  void Receive(const uint8_t*, size_t count) override {
    received_ += count;
    Advance();
  }
  size_t Transmit(uint8_t* out, size_t maxCount) override {
    return TakeFront(ready_, out, maxCount);
  }
  steady_clock::time_point NextBytesAt() const override { return ReadyWhileAny(ready_); }

 private:
  void Advance() {
    // Bytes beyond a step's need count toward the next one. With steps of 2 and 3 bytes, 4
    // received bytes release the first reply and leave 2; one more makes 3 and releases the
    // second. The loop lets a single Receive release several replies.
    while (!steps_.empty() && received_ >= steps_.front().afterBytes) {
      received_ -= steps_.front().afterBytes;
      ready_.insert(ready_.end(), steps_.front().reply.begin(), steps_.front().reply.end());
      steps_.pop_front();
    }
  }

  std::deque<SimScriptStep> steps_;
  std::deque<uint8_t> ready_;
  size_t received_ = 0;
};

// Outlives Unplug and Replug, which change only present and identity, so the logs, the feature
// report and injected reports not yet read are kept across them. SetDevices and Reset discard it.
struct SimDeviceState {
  SimDevice description;
  bool present = true;
  uint64_t identity = 0;  // new at every plug-in: handles of an earlier one stay dead
  std::vector<uint8_t> featureReport;
  std::deque<std::vector<uint8_t>> injected;
  std::vector<std::vector<uint8_t>> written;
  std::vector<std::vector<uint8_t>> writtenFeatures;
};

// Names its device by number and identity, not by pointer, because SetDevices and Reset replace
// the device list while handles may still be open. Alive checks both at each use.
struct SimHandle {
  int device = 0;
  uint64_t identity = 0;
  HandlePurpose purpose = HandlePurpose::kTraffic;
  bool readsInterrupted = false;
};

void Record(std::vector<std::vector<uint8_t>>& log, const uint8_t* bytes, size_t length) {
  if (log.size() >= kRecordedReports) log.erase(log.begin());
  log.emplace_back(bytes, bytes + length);
}

// One mutex guards the state that the scenario's calls and the library's threads share, and
// changed_ wakes waiting reads to look at it again. The private helpers take no lock, except
// UseFarSide, and expect the caller to hold it. Time spent crossing the serial line is slept
// without the mutex, so a write and a read can be under way together.
class SimulatedAdapter final : public DeviceLayer, public SimScenario {
 public:
  SimulatedAdapter() { ResetLocked(); }

  // The scenario.

  void Reset() override {
    std::lock_guard lock(mutex_);
    ResetLocked();
    changed_.notify_all();
  }

  void SetDevices(const std::vector<SimDevice>& devices) override {
    std::lock_guard lock(mutex_);
    SetDevicesLocked(devices);
    changed_.notify_all();
  }

  void Unplug(int device) override {
    std::lock_guard lock(mutex_);
    // A waiting read that this wakes finds its device dead and then waits out the rest of its time
    // before it reports failure.
    if (SimDeviceState* state = Device(device)) state->present = false;
    changed_.notify_all();
  }

  void Replug(int device) override {
    std::lock_guard lock(mutex_);
    if (SimDeviceState* state = Device(device)) {
      state->present = true;
      // The new identity cuts off earlier handles and also earlier listed paths, even if the
      // device had not been unplugged first.
      state->identity = ++identities_;
    }
    changed_.notify_all();
  }

  void UseLoopback() override { UseFarSide(std::make_shared<LoopbackPeer>()); }
  void UsePeer(std::shared_ptr<sim::SerialPeer> peer) override { UseFarSide(std::move(peer)); }
  void UseScript(const std::vector<SimScriptStep>& steps) override {
    UseFarSide(std::make_shared<ScriptedPeer>(steps));
  }

  void SendFromFarSide(const std::vector<uint8_t>& bytes) override {
    std::lock_guard lock(mutex_);
    // The queue belongs to no single adapter: whichever read looks first takes the bytes. It also
    // survives a change of peer; only Reset empties it.
    farSideQueue_.insert(farSideQueue_.end(), bytes.begin(), bytes.end());
    changed_.notify_all();
  }

  void InjectInputReport(int device, const std::vector<uint8_t>& report) override {
    std::lock_guard lock(mutex_);
    if (SimDeviceState* state = Device(device)) state->injected.push_back(report);
    changed_.notify_all();
  }

  void SetHangingWrites(int count) override {
    std::lock_guard lock(mutex_);
    // Read when a write starts, so a write already hanging is not released by setting 0.
    hangingWrites_ = count;
  }

  void SetStalledReads(bool stalled) override {
    std::lock_guard lock(mutex_);
    stalledReads_ = stalled;
    // When the stall ends, waiting reads look again at once and get what has gathered meanwhile.
    changed_.notify_all();
  }

  void SetWaitCap(int capMs) override {
    std::lock_guard lock(mutex_);
    // Applies to waits that start afterwards; one under way keeps the deadline it worked out at
    // its start.
    waitCapMs_ = capMs;
  }

  void SetSerialTiming(bool baud9600, int reportDelayMs) override {
    std::lock_guard lock(mutex_);
    byteTimed_ = baud9600;
    reportDelay_ = milliseconds(std::max(reportDelayMs, 0));
  }

  std::vector<std::vector<uint8_t>> WrittenReports(int device) override {
    std::lock_guard lock(mutex_);
    const SimDeviceState* state = Device(device);
    return state != nullptr ? state->written : std::vector<std::vector<uint8_t>>{};
  }

  std::vector<std::vector<uint8_t>> WrittenFeatureReports(int device) override {
    std::lock_guard lock(mutex_);
    const SimDeviceState* state = Device(device);
    return state != nullptr ? state->writtenFeatures : std::vector<std::vector<uint8_t>>{};
  }

  std::vector<uint8_t> FarSideReceived() override {
    std::lock_guard lock(mutex_);
    return farSideReceived_;
  }

  SimCounters Counters() override {
    std::lock_guard lock(mutex_);
    return counters_;
  }

  // The device layer.

  bool BeginListing() override {
    std::lock_guard lock(mutex_);
    ++counters_.listings;
    counters_.openHandlesAtLastListing = counters_.openHandles;
    listing_.clear();
    for (size_t i = 0; i < devices_.size(); ++i) {
      if (devices_[i].present) {
        // Listing positions can differ from device numbers: with device 0 unplugged, device 1 is
        // listed at index 0. The path carries the device number, so Open still finds the right
        // one. The list is a snapshot; a device unplugged after it is still listed, but Open
        // refuses it.
        listing_.push_back(
            {Path(i), {devices_[i].description.vendorId, devices_[i].description.productId}});
      }
    }
    return true;
  }

  int InterfacePath(int index, std::string& path) override {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(listing_.size())) return kNoMoreInterfaces;
    path = listing_[static_cast<size_t>(index)].path;
    return 0;
  }

  DeviceAttributes ListedAttributes(int index) override {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(listing_.size())) return {};
    return listing_[static_cast<size_t>(index)].attributes;
  }

  void EndListing() override {
    std::lock_guard lock(mutex_);
    listing_.clear();
  }

  DeviceHandle Open(const std::string& path, HandlePurpose purpose) override {
    std::lock_guard lock(mutex_);
    int device = -1;
    unsigned long long identity = 0;
    // The path must name the identity of the present plug-in. After a Replug, "sim-hid:0:1" no
    // longer opens device 0, whose identity is now a later number.
    if (std::sscanf(path.c_str(), "sim-hid:%d:%llu", &device, &identity) != 2) return nullptr;
    const SimDeviceState* state = Device(device);
    if (state == nullptr || !state->present || state->identity != identity ||
        !state->description.opens) {
      return nullptr;
    }
    ++counters_.handlesOpened;
    ++counters_.openHandles;
    // The caller owns the handle and gives it back through Close, which deletes it; it must not be
    // used after that.
    return new SimHandle{device, identity, purpose, false};
  }

  void Close(DeviceHandle handle) noexcept override {
    {
      std::lock_guard lock(mutex_);
      ++counters_.handlesClosed;
      --counters_.openHandles;
    }
    delete static_cast<SimHandle*>(handle);
  }

  bool ReadAttributes(DeviceHandle handle, DeviceAttributes& attributes) override {
    std::lock_guard lock(mutex_);
    SimDeviceState* device = Alive(handle);
    if (device == nullptr) return false;
    attributes = DeviceAttributes{device->description.vendorId, device->description.productId};
    return true;
  }

  bool GetFeatureReport(DeviceHandle handle, uint8_t* report, size_t length) override {
    std::lock_guard lock(mutex_);
    SimDeviceState* device = Alive(handle);
    if (device == nullptr) return false;
    // Bytes beyond the stored report read as zero, and so does the whole report as long as none
    // has been set.
    std::memset(report, 0, length);
    std::copy_n(device->featureReport.begin(), std::min(length, device->featureReport.size()),
                report);
    return true;
  }

  bool SetFeatureReport(DeviceHandle handle, const uint8_t* report, size_t length) override {
    std::lock_guard lock(mutex_);
    SimDeviceState* device = Alive(handle);
    // A refused write leaves the stored feature report and the log unchanged.
    if (device == nullptr || !device->description.featureWritable) return false;
    device->featureReport.assign(report, report + length);
    Record(device->writtenFeatures, report, length);
    return true;
  }

  WriteOutcome WriteOutputReport(DeviceHandle handle, const uint8_t* report, size_t length,
                                 int timeoutMs) override {
    std::unique_lock lock(mutex_);
    ++counters_.reportWrites;
    counters_.lastWriteTimeoutMs = timeoutMs;
    SimDeviceState* device = Alive(handle);
    // Checked before the hanging writes, so a write on a dead handle fails at once and uses up
    // none of them.
    if (device == nullptr) return WriteOutcome{kWaitCompleted, -1};
    if (hangingWrites_ != 0) {
      // A negative count is never lowered, which makes every write hang until the scenario sets
      // another value.
      if (hangingWrites_ > 0) --hangingWrites_;
      steady_clock::time_point deadline = steady_clock::now() + Capped(timeoutMs);
      // The predicate looks at the clock alone, so notifications meant for reads don't end the
      // hang early. The mutex is free during the wait. A hung write is neither logged nor passed
      // to the far side.
      changed_.wait_until(lock, deadline, [deadline] { return steady_clock::now() >= deadline; });
      return WriteOutcome{kWaitTimedOut, -1};
    }
    // Logged before the line is crossed and whatever the report holds, so a report in which the
    // adapter finds no packet bytes still appears in WrittenReports.
    Record(device->written, report, length);
    uint8_t data[8];
    size_t count = OutputReportData(device->description, report, length, data);
    // The far side has a byte once it has crossed the line, so no reply starts before the last
    // byte of its request has arrived.
    const steady_clock::time_point arrival = CrossLine(outgoingLineFreeAt_, count);
    if (arrival > steady_clock::now()) {
      // Reads and scenario calls go on while the bytes cross. They may replace the device list
      // meanwhile, so device must not be used after this; the packet bytes are already in data.
      lock.unlock();
      std::this_thread::sleep_until(arrival);
      lock.lock();
    }
    if (count > 0) {
      // The far side is looked up only now, so a peer set while the bytes were crossing is the one
      // that receives them.
      if (farSide_ == nullptr) UseDefaultFarSide();
      farSide_->Receive(data, count);
      farSideReceived_.insert(farSideReceived_.end(), data, data + count);
    }
    lock.unlock();
    // A read waiting for the answer learns here that the peer may have bytes ready; without this
    // it could sleep until its deadline.
    changed_.notify_all();
    return WriteOutcome{kWaitCompleted, static_cast<int>(length)};
  }

  uint32_t ReadInputReport(DeviceHandle handle, uint8_t* report, size_t length,
                           int timeoutMs) override {
    std::unique_lock lock(mutex_);
    ++counters_.reportReads;
    counters_.lastReadTimeoutMs = timeoutMs;
    SimHandle& h = *static_cast<SimHandle*>(handle);
    // Fixed once for the whole call, so being woken many times does not lengthen the wait.
    steady_clock::time_point deadline = steady_clock::now() + Capped(timeoutMs);
    for (;;) {
      if (h.readsInterrupted) return kWaitTimedOut;
      // Looked up again on every turn, as the device may have been unplugged or the list replaced
      // while the mutex was free.
      SimDeviceState* device = Alive(handle);
      if (device != nullptr && !stalledReads_) {
        size_t count = 0;
        if (NextInputReport(*device, report, length, count)) {
          ++counters_.inputReports;
          // The bytes have already left the far side, so the read completes with them even if the
          // crossing ends after the deadline. The report is filled under the mutex; only the
          // crossing is slept without it.
          const steady_clock::time_point arrival = CrossLine(incomingLineFreeAt_, count);
          lock.unlock();
          std::this_thread::sleep_until(arrival);
          return kWaitCompleted;
        }
      }
      // Tested after the look for a report, so a read with a wait of zero still gets one that is
      // ready. A dead device gives kWaitFailed here, a silent or stalled one kWaitTimedOut.
      if (steady_clock::now() >= deadline) return device == nullptr ? kWaitFailed : kWaitTimedOut;
      // No predicate is needed: any wake-up, even a spurious one, leads back to the top of the
      // loop, where everything is checked anew.
      changed_.wait_until(lock, WakeUp(device, deadline));
    }
  }

  // Nothing to do: a read here has ended by the time ReadInputReport returns, so none is left
  // pending.
  void CancelRead(DeviceHandle) override {}

  void InterruptReads(DeviceHandle handle) override {
    std::lock_guard lock(mutex_);
    // The mark is not cleared again: it ends the read waiting on this handle, and every later read
    // on it returns kWaitTimedOut at once.
    static_cast<SimHandle*>(handle)->readsInterrupted = true;
    changed_.notify_all();
  }

 private:
  // The device of a scenario's device number; null when there is no such device.
  SimDeviceState* Device(int device) {
    // The pointer holds only until SetDevices or Reset replaces the list, so it must not be kept
    // once the mutex has been released.
    if (device < 0 || device >= static_cast<int>(devices_.size())) return nullptr;
    return &devices_[static_cast<size_t>(device)];
  }

  std::string Path(size_t device) const {
    return "sim-hid:" + std::to_string(device) + ":" + std::to_string(devices_[device].identity);
  }

  SimDeviceState* Alive(DeviceHandle handle) {
    const SimHandle& h = *static_cast<const SimHandle*>(handle);
    SimDeviceState* device = Device(h.device);
    // Presence alone is not enough: a device plugged in again is present under the same number,
    // but its identity is newer than that of the old handle.
    return device != nullptr && device->present && device->identity == h.identity ? device
                                                                                  : nullptr;
  }

  // Called with the mutex held, or from the constructor, when no other thread can know the object.
  // identities_ is left running, so that handles from before a reset cannot match the new default
  // device.
  void ResetLocked() {
    SetDevicesLocked({SimDevice{}});
    farSide_.reset();
    farSideQueue_.clear();
    farSideReceived_.clear();
    hangingWrites_ = 0;
    stalledReads_ = false;
    waitCapMs_ = -1;
    // Whole programs may ask for the paced line, on which late and doubled replies show.
    const char* baud = std::getenv("ORVANE_SIM_BAUD");
    // Only the exact text 9600 turns the pace on. The variable is read at construction and again
    // at each Reset, which therefore undoes an earlier SetSerialTiming.
    byteTimed_ = baud != nullptr && std::string(baud) == "9600";
    reportDelay_ = milliseconds(0);
    outgoingLineFreeAt_ = incomingLineFreeAt_ = steady_clock::time_point{};
    counters_ = SimCounters{};
  }

  void SetDevicesLocked(const std::vector<SimDevice>& devices) {
    devices_.clear();
    for (const SimDevice& description : devices) {
      SimDeviceState device;
      device.description = description;
      device.identity = ++identities_;
      devices_.push_back(std::move(device));
    }
  }

  void UseFarSide(std::shared_ptr<sim::SerialPeer> peer) {
    std::lock_guard lock(mutex_);
    // The notification matters because a new peer may have bytes ready from the start, as a script
    // whose first step needs none does.
    farSide_ = peer != nullptr ? std::move(peer) : std::make_shared<LoopbackPeer>();
    changed_.notify_all();
  }

  // When a read that found no report looks again: when its far side says bytes are due, and
  // otherwise at its deadline, as whatever else could give it one (a write, a test's scenario)
  // wakes it. Bytes due already are looked for a millisecond later, never at once, so a report
  // the device cannot carry does not make the read spin.
  steady_clock::time_point WakeUp(const SimDeviceState* device,
                                  steady_clock::time_point deadline) const {
    // In these cases time alone brings no report; only a change that notifies can, so there is no
    // reason to look earlier.
    if (device == nullptr || stalledReads_ || farSide_ == nullptr) return deadline;
    return std::min(deadline,
                    std::max(farSide_->NextBytesAt(), steady_clock::now() + milliseconds(1)));
  }

  milliseconds Capped(int timeoutMs) const {
    // With a cap of 50, a 3000 ms wait becomes 50 ms and a 10 ms wait stays 10. A cap of 0 ends
    // waits at once.
    return milliseconds(waitCapMs_ >= 0 ? std::min(timeoutMs, waitCapMs_) : timeoutMs);
  }

  // When bytes that begin to cross the line now have arrived. A report that comes within a byte
  // time of the line falling free in its direction follows the bytes before it back to back:
  // only the wake-up of the thread that carries it lay between them, not the line.
  steady_clock::time_point CrossLine(steady_clock::time_point& lineFreeAt, size_t byteCount) {
    const std::chrono::nanoseconds pace =
        reportDelay_ +
        (byteTimed_ ? kByteTime * static_cast<int>(byteCount) : std::chrono::nanoseconds(0));
    const steady_clock::time_point now = steady_clock::now();
    // At 9600 baud 7 bytes take about 7.29 ms. If they start at 0, a second such report coming at
    // 7.8 ms counts from 7.29 and arrives at about 14.58; one coming at 9 ms finds the line idle
    // for longer than a byte time and counts from 9. While the line is still busy the difference
    // is negative, so the report queues behind.
    lineFreeAt = (now - lineFreeAt < kByteTime ? lineFreeAt : now) + pace;
    return lineFreeAt;
  }

  // The packet bytes an adapter takes out of an output report, by its kind.
  static size_t OutputReportData(const SimDevice& description, const uint8_t* report, size_t length,
                                 uint8_t* data) {
    size_t count = 0;
    switch (KindOf(description.vendorId, description.productId)) {
      case AdapterKind::kSecond:
        if (length >= 2 && report[1] > 0x30 && report[1] <= 0x37) {
          // The count byte decides, not the filler: 0x33 takes the three bytes at offsets 2 to 4.
          // A count byte of 0x30, or one above 0x37, gives no data. At most 7 bytes come out,
          // which fits the caller's array of 8.
          count = std::min<size_t>(report[1] - 0x30, length - 2);
          std::memcpy(data, report + 2, count);
        }
        break;
      case AdapterKind::kFirst:
        // 00 41 42 00 43 gives 41 42: the data stop at the first zero byte, whatever follows it.
        while (count + 1 < length && count < 4 && report[count + 1] != 0) {
          data[count] = report[count + 1];
          ++count;
        }
        break;
      case AdapterKind::kUnknown: break;
    }
    return count;
  }

  // The next input report of a device: an injected one, else one carrying what the far side
  // has ready, in the device's layout. False when there is none.
  bool NextInputReport(SimDeviceState& device, uint8_t* report, size_t length, size_t& count) {
    std::memset(report, 0, length);
    if (!device.injected.empty()) {
      const std::vector<uint8_t>& injected = device.injected.front();
      // Passed on unchecked, cut to the length of the read or padded with the zeros set above, so
      // a scenario can present malformed reports.
      count = std::min(length, injected.size());
      std::copy_n(injected.begin(), count, report);
      device.injected.pop_front();
      return true;
    }
    AdapterKind kind = KindOf(device.description.vendorId, device.description.productId);
    if (kind == AdapterKind::kUnknown || length < 2) return false;
    // A 9-byte read has room for 7 data bytes after the report id and the count byte, a 5-byte
    // read for 4 after the report id.
    size_t room = std::min(length - (kind == AdapterKind::kSecond ? 2 : 1),
                           size_t{kind == AdapterKind::kSecond ? 7u : 4u});
    uint8_t* data = report + (kind == AdapterKind::kSecond ? 2 : 1);
    count = TakeFront(farSideQueue_, data, room);
    if (count < room) {
      if (farSide_ == nullptr) UseDefaultFarSide();
      // The peer fills what the queue left free, so one report can carry both: 2 queued bytes and
      // a peer with 10 ready give 7 bytes, count byte 0x37, and leave 5 with the peer.
      count += farSide_->Transmit(data + count, room - count);
    }
    if (count == 0) return false;
    if (kind == AdapterKind::kSecond) report[1] = static_cast<uint8_t>(0x30 + count);
    return true;
  }

  // Runs when the first byte is to be exchanged rather than at construction, so a scenario that
  // sets its own far side beforehand never causes a default peer to be made.
  void UseDefaultFarSide() {
    std::unique_ptr<sim::SerialPeer> peer = sim::MakeDefaultPeer();
    if (peer != nullptr) {
      farSide_ = std::move(peer);
    } else {
      farSide_ = std::make_shared<LoopbackPeer>();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SimDeviceState> devices_;
  // Only ever counts up, also across Reset, so no two plug-ins share an identity.
  uint64_t identities_ = 0;
  struct ListedInterface {
    std::string path;
    DeviceAttributes attributes;
  };
  std::vector<ListedInterface> listing_;
  std::shared_ptr<sim::SerialPeer> farSide_;  // null until first needed: the default
  std::deque<uint8_t> farSideQueue_;
  std::vector<uint8_t> farSideReceived_;
  int hangingWrites_ = 0;
  bool stalledReads_ = false;
  int waitCapMs_ = -1;
  bool byteTimed_ = false;
  milliseconds reportDelay_{0};
  // When the bytes on the serial line, host to far side and back, have all crossed it.
  steady_clock::time_point outgoingLineFreeAt_;
  steady_clock::time_point incomingLineFreeAt_;
  SimCounters counters_;
};

}  // namespace

// The library reaches its devices through the DeviceLayer made here, so linking this definition is
// what puts the simulation beneath it.
std::unique_ptr<DeviceLayer> MakeDeviceLayer() { return std::make_unique<SimulatedAdapter>(); }

}  // namespace tolvex

extern "C" tolvex::SimScenario* TolvexSimScenario() {
  // The downcast holds only if TheDeviceLayer returns the object made by MakeDeviceLayer above.
  // The return then converts to the SimScenario base, which adjusts the pointer; reinterpreting
  // the DeviceLayer address would not.
  return &static_cast<tolvex::SimulatedAdapter&>(tolvex::TheDeviceLayer());
}
