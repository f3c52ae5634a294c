// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in for hidapi, for tests: the hidapi functions that tolvex's hidapi device layer calls
// (include/hidapi.h), over HID devices that exist only in this process and behave as hidraw's do:
//
// - each device has a node path (/dev/hidrawN), identifiers and a report descriptor, written
//   where sysfs keeps it (<sysfs root>/hidrawN/device/report_descriptor), with or without report
//   ids; hidapi lists a node once per top-level collection;
// - every open handle has its own queue of input reports (at most 64; newer ones are dropped
//   while it is full), filled whether or not anybody reads;
// - writes take the serial line's time, and can be held (they block until released, the device
//   goes, or the kernel gives up after its write time-out);
// - a device that is unplugged fails every call on its handles and is no longer listed; plugged
//   in again, it comes back under a new path, and its old handles stay dead.
//
// Behind every adapter (04B4:5500 second kind, 0A6D:0005 first kind) sits a serial line at 9600
// baud to one far side, a sim::SerialPeer such as the simulated inverter. The adapter packs what
// the line brings into input reports: second kind 0x30 + n, then n bytes (up to 7); first kind up
// to 4 bytes, filled with 0x00. It takes the data bytes of output reports the same way (the first
// kind's end at their first zero byte).
//
// The stand-in also notes misuse that hidapi does not forgive: two calls at once on one device,
// a device closed while a call on it is under way, a call on a closed device.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/serial_peer.h"

namespace hidapi_standin {

using Bytes = std::vector<uint8_t>;

struct Device {
  uint16_t vendorId = 0x04B4;
  uint16_t productId = 0x5500;
  uint8_t reportId = 0;         // non-zero: the descriptor numbers the reports, all with this id
  int collections = 1;          // top-level collections: entries in hidapi's listing
  bool opens = true;            // false: opening fails, as without permission
  bool featureWritable = true;  // false: writing its feature report fails
};

// One feature report call on a device, with the bytes written or read.
struct FeatureCall {
  bool set = false;
  Bytes report;
  bool operator==(const FeatureCall&) const = default;
};

struct Counters {
  int enumerations = 0;
  int opened = 0;
  int closed = 0;
  int openHandles = 0;
  int writesStarted = 0;
  int writesHeld = 0;     // now
  int readsUnderWay = 0;  // now
};

// No devices, no far side, no faults, nothing recorded; handles still open stop working.
void Reset();

// Where report descriptors are written, as sysfs keeps them; empty (the start): nowhere.
void SetSysfsRoot(const std::string& root);

// The devices present, in listing order, at new node paths.
void SetDevices(const std::vector<Device>& devices);
std::string PathOf(int device);
void Unplug(int device);
// Back under a new path.
void Replug(int device);
// The device goes once its line has carried this many more bytes to the host; with replug it
// comes back at once under a new path.
void UnplugAfterBytesToHost(int device, size_t bytes, bool replug);

// The far side of every adapter's serial line; null: nothing answers. What it has sent while its
// adapter is gone is lost.
void UseFarSide(std::shared_ptr<sim::SerialPeer> peer);
// The far side sends these bytes now, ahead of whatever its peer sends.
void SendFromFarSide(const Bytes& bytes);
// false: the line takes no time, so bytes move as fast as the calls go.
void SetLinePaced(bool paced);
// An input report exactly as the device sends it, ahead of what its line brings.
void InjectInputReport(int device, const Bytes& report);

// The next count writes (-1: every one) are held until ReleaseWrites, the device goes (-1) or the
// kernel's write time-out passes (-1; 5000 ms at the start).
void HoldWrites(int count);
// Every held write goes on and completes; holding ends.
void ReleaseWrites();
void SetKernelWriteTimeout(int milliseconds);

// Every output report written to the device, as hid_write got it.
std::vector<Bytes> WrittenReports(int device);
std::vector<FeatureCall> FeatureCalls(int device);
// What the lines carried to the far side and to the host, in order.
Bytes ToFarSide();
Bytes ToHost();
Counters GetCounters();
std::vector<std::string> Misuses();

}  // namespace hidapi_standin
