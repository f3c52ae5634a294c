// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scenario of libtolvex-sim.so: which simulated HID devices are present, what sits at the far
// end of the adapter's serial line, which faults happen, and what the library did. Reached through
// the simulated library's one extra export:
//
//   auto scenarioOf = reinterpret_cast<TolvexSimScenarioFunction>(dlsym(library, "TolvexSimScenario"));
//   tolvex::SimScenario& scenario = *scenarioOf();
//
// Set it up before USB_COM_Init; every call is also safe while the library is open (faults such
// as Unplug are meant for that). Without any set-up there is one adapter of the second kind, and
// its far side is sim::MakeDefaultPeer() (a loopback where that gives none).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/serial_peer.h"
#include "tolvex/tolvex.h"

namespace tolvex {

struct SimDevice {
  uint16_t vendorId = 0x04B4;
  uint16_t productId = 0x5500;
  bool opens = true;            // false: the device cannot be opened
  bool featureWritable = true;  // false: writing its feature report fails
};

// Once the far side has received afterBytes more bytes (counted from the previous step), it sends
// reply.
struct SimScriptStep {
  size_t afterBytes = 0;
  std::vector<uint8_t> reply;
};

struct SimCounters {
  int listings = 0;                  // scans of the HID interfaces
  int openHandlesAtLastListing = 0;  // handles still open when the last scan began
  int openHandles = 0;
  int handlesOpened = 0;
  int handlesClosed = 0;
  int reportWrites = 0;         // output report writes started
  int reportReads = 0;          // input report reads started
  int inputReports = 0;         // reads that brought a report
  int lastWriteTimeoutMs = -1;  // the waits the library asked for
  int lastReadTimeoutMs = -1;
};

class SimScenario {
 public:
  // Back to the start: the default device and far side, no faults, nothing recorded. Handles
  // open at the time stop working.
  virtual void Reset() = 0;

  // The HID interfaces present, in listing order; devices of other identifiers stand for the
  // machine's other HID devices.
  virtual void SetDevices(const std::vector<SimDevice>& devices) = 0;
  // Unplugged: no longer listed; every handle on it fails from now on.
  virtual void Unplug(int device) = 0;
  // Plugged in again: listed as a new device; handles from before stay dead.
  virtual void Replug(int device) = 0;

  // The far side of the serial line, shared by every adapter. A peer is called with the
  // scenario's lock held and must not call back into the scenario.
  virtual void UseLoopback() = 0;
  virtual void UsePeer(std::shared_ptr<sim::SerialPeer> peer) = 0;
  virtual void UseScript(const std::vector<SimScriptStep>& steps) = 0;
  // The far side sends these bytes now, ahead of whatever its peer sends.
  virtual void SendFromFarSide(const std::vector<uint8_t>& bytes) = 0;
  // This input report arrives from the device as it is (report id at offset 0), ahead of the
  // far side's bytes.
  virtual void InjectInputReport(int device, const std::vector<uint8_t>& report) = 0;

  // The next count output report writes never complete (-1: every one from now on, 0: none);
  // the library's wait for each runs out.
  virtual void SetHangingWrites(int count) = 0;
  // While set, no read completes: each runs out its wait.
  virtual void SetStalledReads(bool stalled) = 0;
  // No wait of the device lasts longer than this (a timed-out write or read ends early);
  // negative: the waits the library asks for (3000 ms per write, 2000 ms per read).
  virtual void SetWaitCap(int milliseconds) = 0;
  // The serial line's pace: with baud9600 every byte takes 10 bits at 9600 baud on its way in
  // or out, back to back with the bytes before it; every report also takes reportDelayMs. A byte
  // reaches the far side, or the host, once it has crossed.
  virtual void SetSerialTiming(bool baud9600, int reportDelayMs) = 0;

  // The output reports written to a device, whole, in order (the last 20,000 at most).
  virtual std::vector<std::vector<uint8_t>> WrittenReports(int device) = 0;
  virtual std::vector<std::vector<uint8_t>> WrittenFeatureReports(int device) = 0;
  // Every byte the far side has received, in order.
  virtual std::vector<uint8_t> FarSideReceived() = 0;
  virtual SimCounters Counters() = 0;

 protected:
  ~SimScenario() = default;
};

}  // namespace tolvex

using TolvexSimScenarioFunction = tolvex::SimScenario* (*)();

// The simulated library's scenario; only libtolvex-sim.so has this export.
extern "C" TOLVEX_API tolvex::SimScenario* TolvexSimScenario();
