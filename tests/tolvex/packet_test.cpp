// SPDX-License-Identifier: GPL-3.0-or-later
// Moving bytes through the simulated library: packets cut into output reports, input reports
// taken into the receive buffer, and the sender healing the link.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/tolvex/report_cases.h"
#include "tests/tolvex/tolvex_library.h"

namespace tolvex_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tolvex::SimDevice;

// Drives the simulated library through its exports and checks what reached the simulated adapter,
// what came back and what the trace says. Two parameterised suites run the shared case tables for
// cutting packets and taking input reports; the remaining tests cover loopback, the receive limit
// and the ways a send reopens the link. Tests that compare trace text first open and clear the
// trace, so it begins with the step under test. They share one loaded library, which the fixture
// closes and resets after each test.
SimDevice AsSimDevice(AdapterIds ids) { return SimDevice{ids.vendorId, ids.productId}; }

class OutputReportTest : public SimTest, public ::testing::WithParamInterface<OutputCase> {};

// Second15 shows the cutting: 15 bytes become 7 + 7 + 1, led by 0x37, 0x37 and 0x31, the last
// padded with 0x30. The first kind has no count byte: 9 bytes become 4 + 4 + 1, padded with zeros.
TEST_P(OutputReportTest, CutsThePacketIntoReportsOfTheAdaptersKind) {
  const OutputCase& c = GetParam();
  scenario.SetDevices({AsSimDevice(c.adapter)});
  ASSERT_TRUE(OpenWithFreshTrace());

  // With oneReport set only the first byte goes out: SecondOneByteForm passes 10 bytes and expects
  // a single report carrying the 1.
  Send(Sequence(c.length), c.oneReport);

  EXPECT_EQ(scenario.WrittenReports(0), c.reports);
  EXPECT_EQ(SenderTrace(), c.trace);
  // The counter stays at -1 when no write was started, as for the empty packet.
  EXPECT_EQ(scenario.Counters().lastWriteTimeoutMs, c.reports.empty() ? -1 : 3000);
}

INSTANTIATE_TEST_SUITE_P(Packets, OutputReportTest, ::testing::ValuesIn(kOutputCases),
                         [](const ::testing::TestParamInfo<OutputCase>& test) {
                           // gtest needs these names unique and made of letters, digits or
                           // underscores.
                           return test.param.name;
                         });

using PacketTest = SimTest;

TEST_F(PacketTest, NegativeLengthSendsNothing) {
  ASSERT_TRUE(OpenWithFreshTrace());
  uint8_t packet[4] = {1, 2, 3, 4};
  // A negative length is traced as [0-0], just like the zero length after it.
  library.Send_USB_Packet(packet, -5, 0);
  library.Send_USB_Packet(packet, 0, 1);
  EXPECT_TRUE(scenario.WrittenReports(0).empty());
  EXPECT_EQ(SenderTrace(),
            "\nUSB: Send_USB_Packet: WriteFile [0-0] ... Step: OK "
            "\nUSB: Send_USB_Packet: WriteFile [0-0] ... Step: OK ");
}

class InputReportTest : public SimTest, public ::testing::WithParamInterface<InputCase> {};

// The second kind's count is the low three bits of its first byte, so 0x3F gives 7 and 0x30 gives
// 0; the first kind's data ends at a zero.
TEST_P(InputReportTest, TakesTheDataBytesByTheAdaptersKind) {
  const InputCase& c = GetParam();
  scenario.SetDevices({AsSimDevice(c.adapter)});
  ASSERT_TRUE(OpenWithFreshTrace());
  for (const Bytes& report : WithMarker(c)) scenario.InjectInputReport(0, report);

  // The marker gives even CountOf0 a byte to wait for; any byte wrongly taken from its report
  // would arrive before 0x5A.
  Bytes expected = AppendedWithMarker(c);
  EXPECT_EQ(Receive(expected.size()), expected);
  EXPECT_EQ(InputTraceWithoutMarker(Trace(), c), c.inputTrace == nullptr ? "" : c.inputTrace);
}

INSTANTIATE_TEST_SUITE_P(Reports, InputReportTest, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& test) {
                           return test.param.name;
                         });

TEST_F(PacketTest, LoopbackCarriesPacketsBothWaysWithTheLibrarysWaits) {
  for (AdapterIds adapter : {kSecondKind, kFirstKind}) {
    scenario.SetDevices({AsSimDevice(adapter)});
    scenario.UseLoopback();
    ASSERT_EQ(Init(), TOLVEX_OK);
    // The bytes run from 0x41 to 0x57. None is zero, which would end a first-kind report early,
    // while the zero padding after the last 3 bytes is dropped on the way back.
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
  // Rounds up to 14288 reports of 7 data bytes; the last one carries a single byte.
  const int reports = (100010 + 6) / 7;
  // Once the reader has started the read after the last report, it has appended that report.
  ASSERT_TRUE(WaitUntil([&] {
    tolvex::SimCounters counters = scenario.Counters();
    return counters.inputReports == reports && counters.reportReads > reports;
  }));

  ASSERT_EQ(library.Get_USB_Packet(buffer.data()), 99999);
  EXPECT_TRUE(std::equal(flood.begin(), flood.begin() + 99999, buffer.begin()));
  // The 11 bytes beyond the limit are lost rather than delivered late, so these two come next.
  scenario.SendFromFarSide({0x61, 0x62});
  EXPECT_EQ(Receive(2), (Bytes{0x61, 0x62}));
}

TEST_F(PacketTest, SixTimedOutWritesInARowReopenBeforeTheNextPacket) {
  scenario.SetWaitCap(1);
  ASSERT_TRUE(OpenWithFreshTrace());
  scenario.SetHangingWrites(6);

  // 42 bytes fill six reports, one for each hanging write. The listing count stays at 1 because
  // the reopening waits for the next send.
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
  // Ten writes time out in all, but never six in a row. Without the restart, the first of these
  // would be the sixth failure and the next send would reopen.
  Send(Sequence(35));
  Send(Sequence(1));
  EXPECT_THAT(Trace(), Not(HasSubstr("try reopen")));
  EXPECT_EQ(scenario.Counters().listings, 1);
  EXPECT_EQ(scenario.WrittenReports(0).size(), 2u);
}

TEST_F(PacketTest, PendingRequestToAnAttachedAdapterIsSent) {
  ASSERT_TRUE(OpenWithFreshTrace());
  // The mark makes the next send check that the adapter is still attached before it writes.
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
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(
      trace.rfind("\nUSB: Send_USB_Packet: USB_Opened & is_usb_request is still attached? no! "
                  "\nUSB: Send_USB_Packet: try reopen USB connection "
                  "\nUSB initialize - DLL... ",
                  0),
      0u)
      << trace;
  EXPECT_THAT(trace,
              HasSubstr("\n Internal FindKnownDevice = 0\nError on EnumInterface: error 259"));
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
  // One report, not two: the packet dropped while unplugged is not sent later.
  EXPECT_EQ(scenario.WrittenReports(0).size(), 1u);
}

TEST_F(PacketTest, SendWhileClosedOpensFirst) {
  ASSERT_EQ(Init(), TOLVEX_OK);
  library.USB_COM_Close(0);
  ClearTrace();
  Send(Sequence(3));
  EXPECT_THAT(SenderTrace(),
              HasSubstr("\nUSB: Send_USB_Packet: try reopen USB connection \nUSB initialize"));
  EXPECT_EQ(library.GetUSBOpened(), 1);
  // Unlike the unplugged case, the packet that triggered the opening is itself sent.
  EXPECT_EQ(scenario.WrittenReports(0).size(), 1u);
}

}  // namespace
}  // namespace tolvex_test
