// SPDX-License-Identifier: GPL-3.0-or-later
// The hidapi device layer's threads (the reader, each traffic handle's writer) against the
// caller's, on the stand-in for hidapi: an unplug in the middle of a download, writes that hang,
// and a close while a read is outstanding. The stand-in notes every call that hidapi would not
// forgive (two at once on one device, a close during a call); the fixture fails a test on them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/history_generator.h"
#include "sim/simulated_inverter.h"
#include "tests/tolvex/hidapi_layer_fixture.h"

namespace tolvex_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using HidapiThreadsTest = HidapiLayerTest;

TEST_F(HidapiThreadsTest, UnplugInTheMiddleOfADownloadIsHealedByTheReopen) {
  sim::ControllerMemory memory = SmallHistory();
  hidapi_standin::SetDevices({kSecondKindDevice});
  hidapi_standin::UseFarSide(std::make_shared<sim::SimulatedInverter>(memory));
  // Past the pointer replies, within the reply to a block read: the adapter goes and comes back
  // at once under a new node.
  hidapi_standin::UnplugAfterBytesToHost(0, 250, true);
  std::string firstPath = hidapi_standin::PathOf(0);
  ASSERT_EQ(Init(), TOLVEX_OK);

  DownloadRecord record = Download();

  ASSERT_TRUE(record.complete);
  EXPECT_EQ(record.failedExchanges, 1);
  EXPECT_EQ(record.dataBlocks, sim::DownloadedBytes(memory, sim::HistoryArea::DataSamples));
  EXPECT_EQ(record.energyBlocks, sim::DownloadedBytes(memory, sim::HistoryArea::Energy));
  EXPECT_THAT(
      Trace(),
      HasSubstr("\nUSB: Send_USB_Packet: USB_Opened & is_usb_request is still attached? no! "
                "\nUSB: Send_USB_Packet: try reopen USB connection "));
  EXPECT_NE(hidapi_standin::PathOf(0), firstPath);
  EXPECT_EQ(hidapi_standin::GetCounters().enumerations, 2);  // the old node's handle is hung up
  EXPECT_EQ(hidapi_standin::GetCounters().openHandles, 3);   // only the new node's
}

TEST_F(HidapiThreadsTest, WriteThatHangsIsGivenUpWithinTheWaitAndTheCloseWaitsForIt) {
  hidapi_standin::SetDevices({kSecondKindDevice});
  ASSERT_TRUE(OpenWithFreshTrace());
  ShortenWriteWait();
  hidapi_standin::SetKernelWriteTimeout(2000);
  hidapi_standin::HoldWrites(-1);

  Send(Sequence(14));

  // Back while the first report's write is still held; the second report did not wait past its
  // own bound for it, and so was never started.
  hidapi_standin::Counters counters = hidapi_standin::GetCounters();
  EXPECT_EQ(counters.writesHeld, 1);
  EXPECT_EQ(counters.writesStarted, 1);
  EXPECT_EQ(Occurrences(SenderTrace(), "- result:258\nUSB Write Wait result: [258]"), 2u);

  library.USB_COM_Close(0);
  EXPECT_EQ(hidapi_standin::GetCounters().writesHeld, 0);
  EXPECT_EQ(hidapi_standin::GetCounters().openHandles, 0);
}

TEST_F(HidapiThreadsTest, SixWritesThatHangReopenOnceTheHeldOneHasEnded) {
  hidapi_standin::SetDevices({kSecondKindDevice});
  ASSERT_TRUE(OpenWithFreshTrace());
  ShortenWriteWait();
  hidapi_standin::SetKernelWriteTimeout(2000);
  hidapi_standin::HoldWrites(1);

  Send(Sequence(42));
  std::string trace = SenderTrace();
  EXPECT_EQ(Occurrences(trace, "- result:258\nUSB Write Wait result: [258]"), 6u);
  EXPECT_THAT(trace, Not(HasSubstr("Writed")));
  ASSERT_EQ(hidapi_standin::GetCounters().writesHeld, 1);

  // The reopen's close waits for the held write (the kernel gives it up) before the device goes.
  ClearTrace();
  Send(Sequence(5));
  EXPECT_THAT(SenderTrace(), HasSubstr("\nUSB: Send_USB_Packet: try reopen USB connection "
                                       "\nUSB initialize - DLL... "));
  EXPECT_THAT(SenderTrace(), HasSubstr(" USB incomplete packet 0 Writed:9  OK "));
  hidapi_standin::Counters counters = hidapi_standin::GetCounters();
  EXPECT_EQ(counters.writesHeld, 0);
  EXPECT_EQ(counters.enumerations, 2);
  EXPECT_EQ(hidapi_standin::WrittenReports(0),
            (std::vector<Bytes>{{0x00, 0x35, 1, 2, 3, 4, 5, 0x30, 0x30}}));
  EXPECT_EQ(library.GetUSBOpened(), 1);
}

TEST_F(HidapiThreadsTest, CloseWhileAReadIsOutstandingEndsTheReadBeforeTheDeviceCloses) {
  hidapi_standin::SetDevices({kSecondKindDevice});
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(Init(), TOLVEX_OK);
    ASSERT_TRUE(WaitUntil([] { return hidapi_standin::GetCounters().readsUnderWay == 1; }));
    library.USB_COM_Close(0);
    EXPECT_EQ(hidapi_standin::GetCounters().readsUnderWay, 0);
    EXPECT_EQ(hidapi_standin::GetCounters().openHandles, 0);
  }
}

}  // namespace
}  // namespace tolvex_test
