// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tolvex/device_layer.h"

namespace tolvex {

enum class AdapterKind : int32_t { kUnknown = -1, kFirst = 0, kSecond = 1 };

// What identifies an adapter kind (vendor and product ID, nothing else) and its report lengths,
// each counting the leading report id byte.
struct AdapterKindRow {
  AdapterKind kind;
  uint16_t vendorId;
  uint16_t productId;
  uint16_t inputReportLength;
  uint16_t outputReportLength;
  uint16_t featureReportLength;
};

constexpr AdapterKindRow kAdapterKinds[] = {
    {AdapterKind::kFirst, 0x0A6D, 0x0005, 5, 5, 5},
    {AdapterKind::kSecond, 0x04B4, 0x5500, 9, 9, 6},
};

AdapterKind KindOf(uint16_t vendorId, uint16_t productId);

// The second kind's serial line: 9600 baud (little-endian), 8 data bits, no parity, 1 stop bit.
constexpr uint8_t kSerialConfiguration[6] = {0x00, 0x80, 0x25, 0x00, 0x00, 0x03};

// One HID interface of a scan. Records of devices that could not be opened stay zero beyond
// what the open got to, so they can never match a known kind.
struct DeviceRecord {
  DeviceHandle trafficHandle = nullptr;
  DeviceHandle attachHandle = nullptr;
  uint16_t inputReportLength = 0;
  uint16_t outputReportLength = 0;
  uint16_t featureReportLength = 0;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint8_t featureReport[6] = {};
  std::string path;
};

// The records of one scan. room grows by doubling from 8; count is the number of interfaces the
// listing found, whether or not each could be opened.
struct DeviceTable {
  std::vector<DeviceRecord> records;
  int count = 0;
  // The listing named a device of a known kind that could not be opened (most often the user
  // may not open its node).
  bool unopenedAdapterListed = false;
  int room() const { return static_cast<int>(records.size()); }
};

// Lists every HID interface into table (which must be empty), opening and configuring each.
// False when the system gives no list, the table cannot grow, or the listing ends in an error;
// the records found stay in the table, open, either way.
bool FindKnownDevice(DeviceLayer& layer, DeviceTable& table);

// The first record of a known kind, or null; with listing on, traces each record up to it.
DeviceRecord* SelectKnownDevice(DeviceTable& table, bool listing, AdapterKind& kind);

// Asks the system again for the selected record's identifiers; a device that has gone reads as
// vendor 0, product 0.
void CheckAttached(DeviceLayer& layer, DeviceRecord& record);

// Closes every handle of the table and empties it.
void ReleaseDeviceTable(DeviceLayer& layer, DeviceTable& table) noexcept;

}  // namespace tolvex
