// Moving bytes through the simulated library: packets cut into output reports, input reports
// taken into the receive buffer, and the sender healing the link.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/tolvex/tolvex_library.h"

namespace tolvex_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tolvex::SimDevice;

const SimDevice kSecondKind {0x04B4, 0x5500};
const SimDevice kFirstKind {0x0A6D, 0x0005};

struct OutputCase {
  const char* name;
  SimDevice adapter;
  size_t length;
  int32_t oneReport;
  std::vector<Bytes> reports;
  std::string trace;
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class OutputReportTest : public SimTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputReportTest, CutsThePacketIntoReportsOfTheAdaptersKind) {
  const OutputCase& c = GetParam();
  scenario.SetDevices({c.adapter});
  ASSERT_TRUE(OpenWithFreshTrace());

  Send(Sequence(c.length), c.oneReport);

  EXPECT_EQ(scenario.WrittenReports(0), c.reports);
  EXPECT_EQ(SenderTrace(), c.trace);
  EXPECT_EQ(scenario.Counters().lastWriteTimeoutMs, c.reports.empty() ? -1 : 3000);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, OutputReportTest,
    ::testing::Values(
        OutputCase {"Second14", kSecondKind, 14, 0,
                    {{0x00, 0x37, 1, 2, 3, 4, 5, 6, 7}, {0x00, 0x37, 8, 9, 10, 11, 12, 13, 14}},
                    "\nUSB: Send_USB_Packet: WriteFile [2-14] ... Step:"
                    "\nUSB: 0 Write: 1 2 3 4 5 6 7 - result:0" "0 Writed:9 "
                    "\nUSB: 1 Write: 8 9 A B C D E - result:0" "1 Writed:9 " " OK "},
        OutputCase {"Second15", kSecondKind, 15, 0,
                    {{0x00, 0x37, 1, 2, 3, 4, 5, 6, 7},
                     {0x00, 0x37, 8, 9, 10, 11, 12, 13, 14},
                     {0x00, 0x31, 15, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30}},
                    "\nUSB: Send_USB_Packet: WriteFile [2-15] ... Step:"
                    "\nUSB: 0 Write: 1 2 3 4 5 6 7 - result:0" "0 Writed:9 "
                    "\nUSB: 1 Write: 8 9 A B C D E - result:0" "1 Writed:9 "
                    " USB incomplete packet " "2 Writed:9 " " OK "},
        OutputCase {"Second5", kSecondKind, 5, 0, {{0x00, 0x35, 1, 2, 3, 4, 5, 0x30, 0x30}},
                    "\nUSB: Send_USB_Packet: WriteFile [0-5] ... Step:"
                    " USB incomplete packet " "0 Writed:9 " " OK "},
        OutputCase {"Second0", kSecondKind, 0, 0, {},
                    "\nUSB: Send_USB_Packet: WriteFile [0-0] ... Step:" " OK "},
        OutputCase {"SecondOneByteForm", kSecondKind, 10, 1, {{0x00, 0x31, 1, 0, 0, 0, 0, 0, 0}},
                    "\nUSB: Send_USB_Packet: WriteFile [1-10] ... Step:" "0 Writed:9 " " OK "},
        OutputCase {"First9", kFirstKind, 9, 0,
                    {{0x00, 1, 2, 3, 4}, {0x00, 5, 6, 7, 8}, {0x00, 9, 0, 0, 0}},
                    "\nUSB: Send_USB_Packet: WriteFile [1-9] ... Step:" "0 Writed:5 " "1 Writed:5 "
                    " USB incomplete packet " "2 Writed:5 " " OK "},
        OutputCase {"First8", kFirstKind, 8, 0, {{0x00, 1, 2, 3, 4}, {0x00, 5, 6, 7, 8}},
                    "\nUSB: Send_USB_Packet: WriteFile [1-8] ... Step:" "0 Writed:5 " "1 Writed:5 "
                    " OK "},
        OutputCase {"FirstOneByteForm", kFirstKind, 3, 1, {{0x00, 1, 0, 0, 0}},
                    "\nUSB: Send_USB_Packet: WriteFile [0-3] ... Step:" "0 Writed:5 " " OK "}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

using PacketTest = SimTest;

TEST_F(PacketTest, NegativeLengthSendsNothing) {
  ASSERT_TRUE(OpenWithFreshTrace());
  uint8_t packet[4] = {1, 2, 3, 4};
  library.Send_USB_Packet(packet, -5, 0);
  library.Send_USB_Packet(packet, 0, 1);
  EXPECT_TRUE(scenario.WrittenReports(0).empty());
  EXPECT_EQ(SenderTrace(), "\nUSB: Send_USB_Packet: WriteFile [0-0] ... Step: OK "
                                         "\nUSB: Send_USB_Packet: WriteFile [0-0] ... Step: OK ");
}

struct InputCase {
  const char* name;
  SimDevice adapter;
  Bytes report;
  Bytes appended;
  const char* inputTrace;  // null: no input trace line
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class InputReportTest : public SimTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputReportTest, TakesTheDataBytesByTheAdaptersKind) {
  const InputCase& c = GetParam();
  scenario.SetDevices({c.adapter});
  ASSERT_TRUE(OpenWithFreshTrace());
  // A report after it shows when the reader is done with the one under test.
  bool second = c.adapter.productId == kSecondProduct;
  Bytes marker = second ? Bytes {0x00, 0x31, 0x5A, 0, 0, 0, 0, 0, 0} : Bytes {0x00, 0x5A, 0, 0, 0};
  scenario.InjectInputReport(0, c.report);
  scenario.InjectInputReport(0, marker);

  Bytes expected = c.appended;
  expected.push_back(0x5A);
  EXPECT_EQ(Receive(expected.size()), expected);
  std::string inputs = Without(Without(Trace(), "Cancel1"),
                               "\n\r Input: 31 5A 0 0 0 0 0 0 0 0 - Size:1 - USB count:" +
                                   std::to_string(c.appended.size()));
  EXPECT_EQ(inputs, c.inputTrace == nullptr ? "" : c.inputTrace);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, InputReportTest,
    ::testing::Values(
        InputCase {"CountOf3", kSecondKind, {0x00, 0x33, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
                   {0x41, 0x42, 0x43},
                   "\n\r Input: 33 41 42 43 44 45 46 47 0 0 - Size:3 - USB count:0"},
        InputCase {"CountOf0", kSecondKind, {0x00, 0x30, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
                   {}, nullptr},
        InputCase {"HighBitsIgnored", kSecondKind,
                   {0x00, 0x3F, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
                   {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
                   "\n\r Input: 3F 41 42 43 44 45 46 47 0 0 - Size:7 - USB count:0"},
        InputCase {"FirstKindEndsAtZero", kFirstKind, {0x00, 0x41, 0x00, 0x42, 0x43}, {0x41},
                   nullptr},
        InputCase {"FirstKindFull", kFirstKind, {0x00, 0x41, 0x42, 0x43, 0x44},
                   {0x41, 0x42, 0x43, 0x44}, nullptr}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.name; });

TEST_F(PacketTest, LoopbackCarriesPacketsBothWaysWithTheLibrarysWaits) {
  for (const SimDevice& adapter : {kSecondKind, kFirstKind}) {
    scenario.SetDevices({adapter});
    scenario.UseLoopback();
    ASSERT_EQ(Init(), TOLVEX_OK);
    Bytes packet = Sequence(23, 0x41);
    Send(packet);
    EXPECT_EQ(Receive(packet.size()), packet);
    EXPECT_EQ(library.Get_USB_Packet(buffer.data()), 0);
    tolvex::SimCounters counters = scenario.Counters();
    EXPECT_EQ(counters.lastWriteTimeoutMs, 3000);
    EXPECT_EQ(counters.lastReadTimeoutMs, 2000);
    library.USB_COM_Close(0);
  }
}

TEST_F(PacketTest, AtMost99999BytesArePendingUntilTaken) {
  Bytes flood = Sequence(100010);
  scenario.SendFromFarSide(flood);
  ASSERT_EQ(Init(), TOLVEX_OK);
  const int reports = (100010 + 6) / 7;
  // Once the reader has started the read after the last report, it has appended that report.
  ASSERT_TRUE(WaitUntil([&] {
    tolvex::SimCounters counters = scenario.Counters();
    return counters.inputReports == reports && counters.reportReads > reports;
  }));

  ASSERT_EQ(library.Get_USB_Packet(buffer.data()), 99999);
  EXPECT_TRUE(std::equal(flood.begin(), flood.begin() + 99999, buffer.begin()));
  scenario.SendFromFarSide({0x61, 0x62});
  EXPECT_EQ(Receive(2), (Bytes {0x61, 0x62}));
}

TEST_F(PacketTest, SixTimedOutWritesInARowReopenBeforeTheNextPacket) {
  scenario.SetWaitCap(1);
  ASSERT_TRUE(OpenWithFreshTrace());
  scenario.SetHangingWrites(6);

  Send(Sequence(42));
  std::string trace = SenderTrace();
  EXPECT_EQ(Occurrences(trace, "- result:258\nUSB Write Wait result: [258]"), 6u);
  EXPECT_THAT(trace, Not(HasSubstr("Writed")));
  EXPECT_EQ(scenario.Counters().listings, 1);

  ClearTrace();
  Send(Sequence(5));
  EXPECT_THAT(SenderTrace(), HasSubstr("\nUSB: Send_USB_Packet: try reopen USB connection "
                                       "\nUSB initialize - DLL... "));
  EXPECT_THAT(SenderTrace(), HasSubstr(" USB incomplete packet 0 Writed:9  OK "));
  EXPECT_EQ(scenario.Counters().listings, 2);
  EXPECT_EQ(scenario.WrittenReports(0).size(), 1u);
  EXPECT_EQ(library.GetUSBOpened(), 1);
}

TEST_F(PacketTest, ACompletedWriteStartsTheFailureCountAgain) {
  scenario.SetWaitCap(1);
  ASSERT_EQ(Init(), TOLVEX_OK);
  scenario.SetHangingWrites(5);
  Send(Sequence(35));
  Send(Sequence(1));
  scenario.SetHangingWrites(5);
  Send(Sequence(35));
  Send(Sequence(1));
  EXPECT_THAT(Trace(), Not(HasSubstr("try reopen")));
  EXPECT_EQ(scenario.Counters().listings, 1);
  EXPECT_EQ(scenario.WrittenReports(0).size(), 2u);
}

TEST_F(PacketTest, PendingRequestToAnAttachedAdapterIsSent) {
  ASSERT_TRUE(OpenWithFreshTrace());
  library.SetUSBRequest(1);
  Send(Sequence(5));
  EXPECT_THAT(SenderTrace(), HasSubstr("\nUSB: Send_USB_Packet: USB_Opened & is_usb_request"
                                 " is still attached? yes! "
                                 "\nUSB: Send_USB_Packet: WriteFile [0-5] ... Step:"));
  EXPECT_EQ(scenario.WrittenReports(0).size(), 1u);
}

TEST_F(PacketTest, UnpluggedAdapterWithARequestPendingIsReopenedAndThePacketDropped) {
  ASSERT_TRUE(OpenWithFreshTrace());
  library.SetUSBRequest(1);
  scenario.Unplug(0);

  Send(Sequence(5));
  std::string trace = SenderTrace();
  EXPECT_EQ(trace.rfind("\nUSB: Send_USB_Packet: USB_Opened & is_usb_request is still attached? no! "
                        "\nUSB: Send_USB_Packet: try reopen USB connection "
                        "\nUSB initialize - DLL... ", 0), 0u) << trace;
  EXPECT_THAT(trace, HasSubstr("\n Internal FindKnownDevice = 0\nError on EnumInterface: error 259"));
  EXPECT_THAT(trace, Not(HasSubstr("WriteFile")));
  EXPECT_EQ(library.GetUSBOpened(), 0);
  EXPECT_TRUE(scenario.WrittenReports(0).empty());

  // The request mark went with the adapter: once it is back, the next packet reopens and goes out.
  scenario.Replug(0);
  ClearTrace();
  Send(Sequence(5));
  EXPECT_THAT(Trace(), Not(HasSubstr("is_usb_request")));
  EXPECT_THAT(Trace(), HasSubstr("try reopen USB connection "));
  EXPECT_EQ(library.GetUSBOpened(), 1);
  EXPECT_EQ(scenario.WrittenReports(0).size(), 1u);
}

TEST_F(PacketTest, SendWhileClosedOpensFirst) {
  ASSERT_EQ(Init(), TOLVEX_OK);
  library.USB_COM_Close(0);
  ClearTrace();
  Send(Sequence(3));
  EXPECT_THAT(SenderTrace(), HasSubstr("\nUSB: Send_USB_Packet: try reopen USB connection \nUSB initialize"));
  EXPECT_EQ(library.GetUSBOpened(), 1);
  EXPECT_EQ(scenario.WrittenReports(0).size(), 1u);
}

}  // namespace
}  // namespace tolvex_test
