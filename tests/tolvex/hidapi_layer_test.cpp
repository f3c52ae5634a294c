// SPDX-License-Identifier: GPL-3.0-or-later
// The hidapi device layer, on the stand-in for hidapi: discovery among other HID devices, the
// second kind's serial configuration, reports both ways with and without report ids, a whole
// download at 9600 baud, and the first kind's zero bytes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "sim/history_generator.h"
#include "sim/simulated_inverter.h"
#include "tests/tolvex/hidapi_layer_fixture.h"
#include "tests/tolvex/report_cases.h"
#include "tolvex/library_state.h"

namespace tolvex_test {
namespace {

using hidapi_standin::FeatureCall;
using ::testing::HasSubstr;
using ::testing::Not;

Device AsDevice(AdapterIds ids, uint8_t reportId = 0) {
  Device device{ids.vendorId, ids.productId};
  device.reportId = reportId;
  return device;
}

// One machine: the devices in the order they are listed, and what Init must return, select and
// trace for them.
struct DiscoveryCase {
  const char* name;
  std::vector<Device> devices;
  int32_t result;
  int selected;  // the device that gets the traffic, -1 for none
  std::string listing;
};

// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const DiscoveryCase& c, std::ostream* out) { *out << c.name; }

Device Keyboard() {
  Device keyboard{0x046D, 0xC31C};
  keyboard.collections = 2;  // keys and media keys: listed twice by hidapi
  return keyboard;
}

// The device is taken by value, so the shared constants passed in stay unchanged.
Device Unopenable(Device device) {
  device.opens = false;
  return device;
}

class DiscoveryTest : public HidapiLayerTest,
                      public ::testing::WithParamInterface<DiscoveryCase> {};

// The whole device list is opened even when an early one is selected, so the count of open lines
// equals the number of devices and not the number of rows in the listing.
TEST_P(DiscoveryTest, SelectsTheFirstAdapterAmongTheMachinesHidDevices) {
  const DiscoveryCase& c = GetParam();
  hidapi_standin::SetDevices(c.devices);
  ASSERT_EQ(Init(), c.result);
  EXPECT_EQ(library.GetUSBOpened(), c.result == TOLVEX_OK ? 1 : 0);
  // Each node is opened once, however many collections hidapi lists it with.
  EXPECT_EQ(Occurrences(Trace(), "\nOpen Hid Device"), c.devices.size());
  EXPECT_EQ(Listing(), c.listing);

  // The byte is sent after a failed Init as well. With selected at -1 no index matches, so each
  // device must then show zero reports.
  Send({0x55});
  for (int device = 0; device < static_cast<int>(c.devices.size()); ++device) {
    EXPECT_EQ(hidapi_standin::WrittenReports(device).size(), device == c.selected ? 1u : 0u)
        << "device " << device;
  }
}

// Vendor ids are traced in decimal: 0x046D is 1133, 0x1BCF is 7119, 0x04B4 is 1204 and 0x0A6D is
// 2669. The device 1BCF:0005 shares its product id with the first kind and 04B4:5501 shares its
// vendor id with the second, so a match on one half of the pair is caught. An expected listing
// ends at the row marked OK, and a device that cannot be opened appears there with vendor 0.
INSTANTIATE_TEST_SUITE_P(
    Devices, DiscoveryTest,
    ::testing::Values(
        DiscoveryCase{"AfterAKeyboardAndAMouse",
                      {Keyboard(), {0x1BCF, 0x0005}, kSecondKindDevice},
                      TOLVEX_OK,
                      2,
                      "\nUSB HID devices:\n 1. - VendorID: 1133\n 2. - VendorID: 7119"
                      "\n 3. - VendorID: 1204 ... OK"},
        DiscoveryCase{"FirstListedAdapterWins",
                      {kFirstKindDevice, kSecondKindDevice},
                      TOLVEX_OK,
                      0,
                      std::string("\nUSB HID devices:\n 1. - VendorID: 2669 ... OK") +
                          tolvex::kFirstKindNote},
        DiscoveryCase{"UnopenableAndUnknownProductPassedOver",
                      {Unopenable(kSecondKindDevice), {0x04B4, 0x5501}, kSecondKindDevice},
                      TOLVEX_OK,
                      2,
                      "\nUSB HID devices:\n 1. - VendorID: 0\n 2. - VendorID: 1204"
                      "\n 3. - VendorID: 1204 ... OK"},
        DiscoveryCase{"UnopenableAdapterAloneGives91",
                      {Keyboard(), Unopenable(kSecondKindDevice)},
                      TOLVEX_ADAPTER_NOT_OPENED,
                      -1,
                      "\nUSB HID devices:\n 1. - VendorID: 1133\n 2. - VendorID: 0"},
        DiscoveryCase{"NoAdapterAmongThem",
                      {Keyboard(), {0x04B4, 0x5501}},
                      TOLVEX_NO_ADAPTER,
                      -1,
                      "\nUSB HID devices:\n 1. - VendorID: 1133\n 2. - VendorID: 1204"}),
    [](const ::testing::TestParamInfo<DiscoveryCase>& test) { return test.param.name; });

struct FeatureCase {
  const char* name;
  Device adapter;
  // The expected feature report calls in order; an entry that begins with true is a write, one
  // with false a read.
  std::vector<FeatureCall> calls;
  const char* trace;  // from the serial configuration to the next interface
};

void PrintTo(const FeatureCase& c, std::ostream* out) { *out << c.name; }

Device FeatureUnwritable(Device device) {
  device.featureWritable = false;
  return device;
}

class FeatureReportTest : public HidapiLayerTest,
                          public ::testing::WithParamInterface<FeatureCase> {};

// A single device is present, so the text between its open line and the search for index 1 is
// exactly what configuring it traced.
TEST_P(FeatureReportTest, SetsTheSerialLineTo9600AndReadsItBack) {
  const FeatureCase& c = GetParam();
  hidapi_standin::SetDevices({c.adapter});
  ASSERT_EQ(Init(), TOLVEX_OK);
  EXPECT_EQ(hidapi_standin::FeatureCalls(0), c.calls);
  std::string trace = Trace();
  size_t opened = trace.find("\nOpen Hid Device") + std::string("\nOpen Hid Device").size();
  EXPECT_EQ(trace.substr(opened, trace.find("\n Internal FindKnownDevice = 1") - opened), c.trace);
}

// Parentheses are needed here: with braces this would be a vector of the two bytes 6 and 0.
const Bytes kNothingSet(6, 0x00);
// Bytes 1 and 2 hold the baud rate, low byte first: 0x2580 is 9600.
const Bytes k9600Baud8N1{0x00, 0x80, 0x25, 0x00, 0x00, 0x03};

// A working second-kind adapter is read, written and read back. One that refuses the write has no
// write among its calls, reads back the unchanged zeros and is still opened with TOLVEX_OK. The
// first kind gets no feature call and leaves no trace text.
INSTANTIATE_TEST_SUITE_P(
    Adapters, FeatureReportTest,
    ::testing::Values(
        FeatureCase{"SecondKind",
                    kSecondKindDevice,
                    {{false, kNothingSet}, {true, k9600Baud8N1}, {false, k9600Baud8N1}},
                    "\n\rSet serial HID parameters (HidD_SetFeature) "},
        FeatureCase{"SecondKindRefusingTheReport",
                    FeatureUnwritable(kSecondKindDevice),
                    {{false, kNothingSet}, {false, kNothingSet}},
                    "\n\rSet serial HID parameters (HidD_SetFeature) \n\rHidD_SetFeature error ! "},
        FeatureCase{"FirstKindIsNotConfigured", kFirstKindDevice, {}, ""}),
    [](const ::testing::TestParamInfo<FeatureCase>& test) { return test.param.name; });

class OutputReportTest : public HidapiLayerTest,
                         public ::testing::WithParamInterface<OutputCase> {};

// The trace starts afresh after opening, so the text compared at the end comes from sending the
// packet and not from the scan. The reports are checked as the device got them, next to what the
// sender traced about them.
TEST_P(OutputReportTest, CutsThePacketIntoReportsOfTheAdaptersKind) {
  const OutputCase& c = GetParam();
  hidapi_standin::SetDevices({AsDevice(c.adapter)});
  ASSERT_TRUE(OpenWithFreshTrace());

  Send(Sequence(c.length), c.oneReport);

  EXPECT_EQ(hidapi_standin::WrittenReports(0), c.reports);
  EXPECT_EQ(SenderTrace(), c.trace);
}

INSTANTIATE_TEST_SUITE_P(Packets, OutputReportTest, ::testing::ValuesIn(kOutputCases),
                         [](const ::testing::TestParamInfo<OutputCase>& test) {
                           return test.param.name;
                         });

// The report ids a descriptor gives: none, or one that every report carries.
class InputReportTest : public HidapiLayerTest,
                        public ::testing::WithParamInterface<std::tuple<InputCase, uint8_t>> {};

// The marker has to be handled alike in three places: it is added to the injected reports, added
// to the expected bytes, and taken out of the trace before comparing.
TEST_P(InputReportTest, TakesTheDataBytesWhetherOrNotTheDescriptorNumbersReports) {
  const auto& [c, reportId] = GetParam();
  hidapi_standin::SetDevices({AsDevice(c.adapter, reportId)});
  ASSERT_TRUE(OpenWithFreshTrace());
  // As hidraw hands it over: the report id first only where the descriptor numbers reports.
  auto asSent = [reportId](Bytes report) {
    // Case reports keep a first byte for the id. A report 00 41 42 would be injected as 41 42
    // without numbering and as 05 41 42 with report id 5.
    if (reportId == 0)
      report.erase(report.begin());
    else
      report[0] = reportId;
    return report;
  };
  for (const Bytes& report : WithMarker(c)) hidapi_standin::InjectInputReport(0, asSent(report));

  Bytes expected = AppendedWithMarker(c);
  EXPECT_EQ(Receive(expected.size()), expected);
  // A null inputTrace stands for no trace text; it is replaced by an empty string because a null
  // pointer must not be compared as text.
  EXPECT_EQ(InputTraceWithoutMarker(Trace(), c), c.inputTrace == nullptr ? "" : c.inputTrace);
}

// Each input case runs twice, with report id 0 and 5. The suffix keeps the two test names apart,
// as GoogleTest requires unique names.
INSTANTIATE_TEST_SUITE_P(Reports, InputReportTest,
                         ::testing::Combine(::testing::ValuesIn(kInputCases),
                                            ::testing::Values(uint8_t{0}, uint8_t{5})),
                         [](const ::testing::TestParamInfo<std::tuple<InputCase, uint8_t>>& test) {
                           return std::string(std::get<0>(test.param).name) +
                                  (std::get<1>(test.param) == 0 ? "Unnumbered" : "Numbered");
                         });

using DownloadTest = HidapiLayerTest;

TEST_F(DownloadTest, WholeDownloadAt9600BaudArrivesByteForByte) {
  sim::ControllerMemory memory = SmallHistory();
  // The test keeps its own share of the inverter so that it can ask for the received frames after
  // the download.
  auto inverter = std::make_shared<sim::SimulatedInverter>(memory);
  hidapi_standin::SetDevices({kSecondKindDevice});
  hidapi_standin::UseFarSide(inverter);
  ASSERT_EQ(Init(), TOLVEX_OK);

  DownloadRecord record = Download();

  // The comparisons below make sense only for a finished download, as Download returns a partly
  // filled record when an exchange fails.
  ASSERT_TRUE(record.complete);
  EXPECT_EQ(record.failedExchanges, 0);
  EXPECT_TRUE(std::equal(std::begin(record.pointers), std::end(record.pointers),
                         std::begin(memory.pointers)));
  EXPECT_EQ(record.dataBlocks, sim::DownloadedBytes(memory, sim::HistoryArea::DataSamples));
  EXPECT_EQ(record.energyBlocks, sim::DownloadedBytes(memory, sim::HistoryArea::Energy));
  // Every byte each way, and nothing else: the controller got every request whole, and the
  // replies are all the line brought.
  EXPECT_EQ(hidapi_standin::ToFarSide(), record.requests);
  EXPECT_EQ(hidapi_standin::ToHost(), record.replies);
  // Three frames open the session (0x04, 0x00, 0x01), one asks for the table, eight for the
  // pointers, twelve for data blocks and three for energy blocks: 27 in all. A retry would raise
  // the count.
  EXPECT_EQ(inverter->ReceivedFrames().size(), 3u + 1 + 8 + 12 + 3);
  EXPECT_THAT(Trace(), Not(HasSubstr("Write Wait result")));
}

using FirstKindTest = HidapiLayerTest;

// A first-kind adapter ends a report's data at its first zero byte, and every request holds zero
// bytes, so the controller never gets a whole frame; a reply loses its zero bytes the same way.
TEST_F(FirstKindTest, ZeroBytesDoNotPassEitherWayAndTheTraceSaysSoOnce) {
  hidapi_standin::SetDevices({kFirstKindDevice});
  hidapi_standin::SetLinePaced(false);  // the line brings whole reports of four bytes
  auto inverter = std::make_shared<sim::SimulatedInverter>(SmallHistory());
  hidapi_standin::UseFarSide(inverter);
  ASSERT_EQ(Init(), TOLVEX_OK);

  Bytes hello = Request(0x00);
  ASSERT_EQ(hello, (Bytes{0xAA, 0xAA, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x55}));
  Send(hello);
  // The zero at index 3 ends the data of the first report, and what follows, the sum bytes 01 55
  // included, sits behind a zero in its own report.
  EXPECT_EQ(hidapi_standin::ToFarSide(), (Bytes{0xAA, 0xAA, 0x01}));
  EXPECT_TRUE(inverter->ReceivedFrames().empty());

  // Cut into fours, the reply is AA AA 01 00, then 00 00 00 00, then 00 01 55. Only the first has
  // data before its first zero.
  Bytes reply = hello;
  hidapi_standin::SendFromFarSide(reply);
  // The last report of the reply has three bytes and room for one more. Without this wait 0x5A
  // could join it and be lost behind its leading zero.
  ASSERT_TRUE(WaitUntil([&] { return hidapi_standin::ToHost().size() == reply.size(); }));
  hidapi_standin::SendFromFarSide({0x5A});  // a report of its own, after the reply's
  EXPECT_EQ(ReceiveUntil(
                [](const Bytes& received) { return !received.empty() && received.back() == 0x5A; }),
            (Bytes{0xAA, 0xAA, 0x01, 0x5A}));
  // Bytes were lost in both directions, yet the note appears once, since it belongs to the
  // selection and not to the traffic.
  EXPECT_EQ(Occurrences(Trace(), tolvex::kFirstKindNote), 1u);
}

// The first-kind adapter is present but listed second, which shows that the note depends on the
// selected device and not on what the scan meets.
TEST_F(FirstKindTest, SecondKindSelectionLeavesNoNote) {
  hidapi_standin::SetDevices({kSecondKindDevice, kFirstKindDevice});
  ASSERT_EQ(Init(), TOLVEX_OK);
  EXPECT_THAT(Trace(), Not(HasSubstr(tolvex::kFirstKindNote)));
}

}  // namespace
}  // namespace tolvex_test
