// SPDX-License-Identifier: GPL-3.0-or-later
// The scan's device table, through the core linked with the simulated device layer.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tolvex/device_discovery.h"
#include "tolvex/sim_scenario.h"

namespace {

using tolvex::DeviceRecord;
using tolvex::DeviceTable;
using tolvex::SimDevice;

// Fills a device table from simulated USB devices and checks its growth, the contents of its
// records and the check for a device that has gone. The scenario is one object reached through a
// function, so it is reset before and after each test to keep devices from leaking into the next.
// The table is released before that last reset, while the devices its handles belong to still
// exist. Releasing an already empty table, as after the growth test, has to work too.
class DeviceTableTest : public ::testing::Test {
 protected:
  void SetUp() override { scenario.Reset(); }
  void TearDown() override {
    tolvex::ReleaseDeviceTable(tolvex::TheDeviceLayer(), table);
    scenario.Reset();
  }

  tolvex::SimScenario& scenario = *TolvexSimScenario();
  DeviceTable table;
};

// Pairs the number of interfaces listed with the room the table should end up with.
struct TableCase {
  int interfaces;
  int room;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter in place of raw
// bytes.
void PrintTo(const TableCase& c, std::ostream* out) { *out << c.interfaces << " interfaces"; }

class TableGrowthTest : public DeviceTableTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(TableGrowthTest, RoomStartsAt8AndDoublesWhileTheListingGoesOn) {
  scenario.SetDevices(std::vector<SimDevice>(static_cast<size_t>(GetParam().interfaces),
                                             SimDevice{0x1234, 0x0001}));
  // True even for an empty listing, so the result does not mean that an adapter was found.
  EXPECT_TRUE(tolvex::FindKnownDevice(tolvex::TheDeviceLayer(), table));
  EXPECT_EQ(table.count, GetParam().interfaces);
  // The room doubles as soon as the table is full, not when the next device comes: 7 devices leave
  // 8, but 8 already give 16 and 16 give 32.
  EXPECT_EQ(table.room(), GetParam().room);
  // Slots beyond the count must be blank, without a handle or a path.
  for (int i = table.count; i < table.room(); ++i) {
    const DeviceRecord& record = table.records[static_cast<size_t>(i)];
    EXPECT_EQ(record.trafficHandle, nullptr);
    EXPECT_TRUE(record.path.empty());
  }
  tolvex::ReleaseDeviceTable(tolvex::TheDeviceLayer(), table);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.room(), 0);
  // Checks on the device side that the release closed the handles, not just emptied the table.
  EXPECT_EQ(scenario.Counters().openHandles, 0);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, TableGrowthTest,
                         ::testing::Values(TableCase{0, 8}, TableCase{7, 8}, TableCase{8, 16},
                                           TableCase{9, 16}, TableCase{16, 32}),
                         [](const ::testing::TestParamInfo<TableCase>& test) {
                           return std::to_string(test.param.interfaces);
                         });

TEST_F(DeviceTableTest, RecordsCarryTheirKindsReportLengths) {
  scenario.SetDevices(
      {{0x04B4, 0x5500}, {0x0A6D, 0x0005}, {0x04B4, 0x5501}, {0x0A6D, 0x0005, false, true}});
  ASSERT_TRUE(tolvex::FindKnownDevice(tolvex::TheDeviceLayer(), table));
  ASSERT_EQ(table.count, 4);

  struct Expected {
    uint16_t vendorId, productId, input, output, feature;
    bool open;
  };
  const Expected expected[] = {{0x04B4, 0x5500, 9, 9, 6, true},
                               {0x0A6D, 0x0005, 5, 5, 5, true},
                               {0x04B4, 0x5501, 0, 0, 0, true},
                               {0, 0, 0, 0, 0, false}};
  for (size_t i = 0; i < 4; ++i) {
    const DeviceRecord& record = table.records[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(record.vendorId, expected[i].vendorId);
    EXPECT_EQ(record.productId, expected[i].productId);
    EXPECT_EQ(record.inputReportLength, expected[i].input);
    EXPECT_EQ(record.outputReportLength, expected[i].output);
    EXPECT_EQ(record.featureReportLength, expected[i].feature);
    // An opened device has two handles, one for traffic and one for the attach check, and both are
    // there or neither is.
    EXPECT_EQ(record.trafficHandle != nullptr, expected[i].open);
    EXPECT_EQ(record.attachHandle != nullptr, expected[i].open);
    EXPECT_FALSE(record.path.empty());
  }
  // The second kind's configuration, as read back from the device.
  EXPECT_EQ(
      std::vector<uint8_t>(table.records[0].featureReport, table.records[0].featureReport + 6),
      (std::vector<uint8_t>{0x00, 0x80, 0x25, 0x00, 0x00, 0x03}));

  tolvex::AdapterKind kind = tolvex::AdapterKind::kUnknown;
  // The result points into the table, so it holds only as long as the records do. Device 0 is
  // chosen although device 1 is a known adapter as well, and the kind comes back through the last
  // argument.
  EXPECT_EQ(tolvex::SelectKnownDevice(table, false, kind), &table.records[0]);
  EXPECT_EQ(kind, tolvex::AdapterKind::kSecond);
}

TEST_F(DeviceTableTest, AttachCheckReadsAGoneDeviceAsVendorAndProductZero) {
  // After a reset the scenario already offers an adapter, so no devices are set here.
  ASSERT_TRUE(tolvex::FindKnownDevice(tolvex::TheDeviceLayer(), table));
  DeviceRecord& record = table.records[0];
  // The check writes the ids into the record itself; while the device is present they stay as they
  // were.
  tolvex::CheckAttached(tolvex::TheDeviceLayer(), record);
  EXPECT_EQ(record.vendorId, 0x04B4);
  EXPECT_EQ(record.productId, 0x5500);

  scenario.Unplug(0);
  scenario.Replug(0);  // back, but as a new device: the old handles stay dead
  tolvex::CheckAttached(tolvex::TheDeviceLayer(), record);
  EXPECT_EQ(record.vendorId, 0);
  EXPECT_EQ(record.productId, 0);
}

}  // namespace
