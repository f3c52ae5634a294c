// SPDX-License-Identifier: GPL-3.0-or-later
#include "tolvex/device_discovery.h"

#include <cstring>
#include <new>

#include "tolvex/trace_writer.h"

namespace tolvex {
namespace {

// Finds a supported adapter among the listed HID interfaces and keeps its handles until they are
// released. FindKnownDevice fills the caller's table, opening each interface in turn;
// SelectKnownDevice then picks the first record whose ids stand in kAdapterKinds. CheckAttached
// later refreshes that record's ids, and ReleaseDeviceTable closes the handles. The table is the
// state they share, so a selected record must not be used after the release.
const AdapterKindRow* KindRowOf(uint16_t vendorId, uint16_t productId) {
  for (const AdapterKindRow& row : kAdapterKinds) {
    if (row.vendorId == vendorId && row.productId == productId) return &row;
  }
  return nullptr;
}

void ConfigureSerialLine(DeviceLayer& layer, DeviceRecord& record) {
  Trace("\n\rSet serial HID parameters (HidD_SetFeature) ");
  std::memset(record.featureReport, 0, sizeof record.featureReport);
  if (!layer.GetFeatureReport(record.trafficHandle, record.featureReport,
                              sizeof record.featureReport)) {
    Trace("\n\rHidD_GetFeature error ! ");
  }
  // Overwrites whatever the first read returned, so a failed read does not stop the configuration.
  // The copy takes the report's full size from kSerialConfiguration, which must be at least that
  // long.
  std::memcpy(record.featureReport, kSerialConfiguration, sizeof record.featureReport);
  if (!layer.SetFeatureReport(record.trafficHandle, record.featureReport,
                              sizeof record.featureReport)) {
    Trace("\n\rHidD_SetFeature error ! ");
  }
  // Read back for the device's sake; what comes back is not compared.
  std::memset(record.featureReport, 0, sizeof record.featureReport);
  if (!layer.GetFeatureReport(record.trafficHandle, record.featureReport,
                              sizeof record.featureReport)) {
    Trace("\n\rHidD_GetFeature error ! ");
  }
}

// Each failure ends the open at once, leaving the record as far as it got. A device the layer
// could open is a HID device, and the count of queued input reports has no counterpart here, so
// neither is asked for.
void OpenDevice(DeviceLayer& layer, DeviceRecord& record) {
  record.trafficHandle = layer.Open(record.path, HandlePurpose::kTraffic);
  if (record.trafficHandle == nullptr) return;
  record.attachHandle = layer.Open(record.path, HandlePurpose::kAttachCheck);
  if (record.attachHandle == nullptr) return;
  DeviceAttributes attributes;
  if (!layer.ReadAttributes(record.trafficHandle, attributes)) return;
  // Stored before the kind is looked up, so that SelectKnownDevice can trace the vendor of an
  // unsupported device too.
  record.vendorId = attributes.vendorId;
  record.productId = attributes.productId;
  const AdapterKindRow* row = KindRowOf(record.vendorId, record.productId);
  if (row == nullptr) return;
  record.inputReportLength = row->inputReportLength;
  record.outputReportLength = row->outputReportLength;
  record.featureReportLength = row->featureReportLength;
  if (row->kind == AdapterKind::kSecond) ConfigureSerialLine(layer, record);
}

}  // namespace

AdapterKind KindOf(uint16_t vendorId, uint16_t productId) {
  const AdapterKindRow* row = KindRowOf(vendorId, productId);
  return row == nullptr ? AdapterKind::kUnknown : row->kind;
}

bool FindKnownDevice(DeviceLayer& layer, DeviceTable& table) {
  if (!layer.BeginListing()) return false;
  int room = 4;
  int index = 0;
  bool ended = false;
  bool failed = false;
  while (!ended) {
    // The first pass makes room for 8 records, the next for 16, then 32; index carries on, and
    // resizing keeps the records already opened.
    room *= 2;
    try {
      table.records.resize(static_cast<size_t>(room));
    } catch (const std::bad_alloc&) {
      // Records opened so far stay in the table with count not updated; their handles remain for
      // ReleaseDeviceTable to close.
      layer.EndListing();
      return false;
    }
    while (index < room) {
      TraceFormat("\n Internal FindKnownDevice = %i", index);
      DeviceRecord& record = table.records[static_cast<size_t>(index)];
      int error = layer.InterfacePath(index, record.path);
      if (error != 0) {
        TraceFormat("\nError on EnumInterface: error %i", error);
        ended = true;
        // Running out of interfaces is the normal end. Another error makes the result false,
        // though count still covers the records before it.
        failed = error != kNoMoreInterfaces;
        break;
      }
      Trace("\nOpen Hid Device");
      OpenDevice(layer, record);
      const DeviceAttributes listed = layer.ListedAttributes(index);
      // The listing names a supported adapter, but opening it did not yield supported ids.
      if (KindOf(record.vendorId, record.productId) == AdapterKind::kUnknown &&
          KindOf(listed.vendorId, listed.productId) != AdapterKind::kUnknown) {
        table.unopenedAdapterListed = true;
        TraceFormat("\nUSB: adapter %s cannot be opened", record.path.c_str());
      }
      ++index;
    }
  }
  table.count = index;
  layer.EndListing();
  return !failed;
}

// Leaves kind untouched when it returns null. The pointer leads into table.records, so resizing or
// clearing them invalidates it.
DeviceRecord* SelectKnownDevice(DeviceTable& table, bool listing, AdapterKind& kind) {
  if (listing) Trace("\nUSB HID devices:");
  for (int i = 0; i < table.count; ++i) {
    DeviceRecord& record = table.records[static_cast<size_t>(i)];
    if (listing) TraceFormat("\n %i. - VendorID: %u", i + 1, record.vendorId);
    AdapterKind recordKind = KindOf(record.vendorId, record.productId);
    if (recordKind != AdapterKind::kUnknown) {
      kind = recordKind;
      if (listing) Trace(" ... OK");
      return &record;
    }
  }
  return nullptr;
}

void CheckAttached(DeviceLayer& layer, DeviceRecord& record) {
  DeviceAttributes attributes;
  // A failed read puts default ids in place of the earlier ones, so they do not outlast the
  // failure.
  if (!layer.ReadAttributes(record.attachHandle, attributes)) attributes = DeviceAttributes{};
  record.vendorId = attributes.vendorId;
  record.productId = attributes.productId;
}

void ReleaseDeviceTable(DeviceLayer& layer, DeviceTable& table) noexcept {
  // Goes through records rather than count, which misses handles opened before a failed resize.
  // Either handle may be null after an open that ended early.
  for (DeviceRecord& record : table.records) {
    if (record.trafficHandle != nullptr) layer.Close(record.trafficHandle);
    if (record.attachHandle != nullptr) layer.Close(record.attachHandle);
  }
  // With the records gone, a second release closes nothing twice.
  table.records.clear();
  table.records.shrink_to_fit();
  table.count = 0;
  table.unopenedAdapterListed = false;
}

}  // namespace tolvex
