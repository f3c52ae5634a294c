// SPDX-License-Identifier: GPL-3.0-or-later
// The reader thread against the caller's thread: the receive buffer's lock, a long stream taken
// while it arrives, faults while the library is open, and unloading with the reader running.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/tolvex/tolvex_library.h"
#include "tolvex/receive_buffer.h"

namespace tolvex_test {
namespace {

using ::testing::HasSubstr;

// Drives the receiving side from two threads, first on the bare buffer and then through the loaded
// library with its simulated adapter. Bytes sent from the far side or looped back are stored by
// the reader thread until the caller takes them. Tests that depend on an order between threads use
// a condition variable, a flag or the library's trace to reach the moment they need, and bounded
// sleeps where no such signal exists.
TEST(ReceiveBufferTest, TakeFindingAnAppendUnderWayReturnsZeroAtOnce) {
  auto buffer = std::make_unique<tolvex::ReceiveBuffer>();
  Bytes destination(TOLVEX_RECEIVE_CAPACITY);
  {
    // The inner scope ends this append before the thread starts, so one byte is already stored.
    tolvex::ReceiveBuffer::Appender appender(*buffer);
    appender.Append(0x01);
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool released = false;
  std::thread reader([&] {
    // This appender lives until the thread ends, so the append stays under way during the whole
    // wait below.
    tolvex::ReceiveBuffer::Appender appender(*buffer);
    appender.Append(0x02);
    std::unique_lock lock(mutex);
    holding = true;
    changed.notify_all();
    // Bounded, so that a take that waited for the append shows as a failure, not a hang.
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
    appender.Append(0x03);
  });
  {
    std::unique_lock lock(mutex);
    // The predicate also covers a notification sent before this wait began.
    changed.wait(lock, [&] { return holding; });
  }

  // The answer is 0 although 0x01 is stored: a take that meets an append gives up instead of
  // waiting.
  EXPECT_EQ(buffer->Take(destination.data()), 0);
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  reader.join();

  // The refused take lost nothing; all three bytes come out in order.
  ASSERT_EQ(buffer->Take(destination.data()), 3);
  EXPECT_EQ(Bytes(destination.begin(), destination.begin() + 3), (Bytes{0x01, 0x02, 0x03}));
  EXPECT_EQ(buffer->Take(destination.data()), 0);
}

using ReaderTest = SimTest;

TEST_F(ReaderTest, StreamTakenWhileItArrivesComesWholeAndInOrder) {
  ASSERT_EQ(library.USB_COM_Init(0, 0, ""), TOLVEX_OK);
  Bytes stream(60000);
  // The pattern repeats after 251 bytes, which does not divide 600, so the 100 chunks all begin
  // with different values and a lost or swapped chunk shows.
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(i * 7 % 251);
  std::thread farSide([&] {
    for (size_t at = 0; at < stream.size(); at += 600) {
      scenario.SendFromFarSide(Bytes(stream.data() + at, stream.data() + at + 600));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  Bytes received = Receive(stream.size());
  farSide.join();
  // On failure this prints the length received instead of two buffers of 60000 bytes.
  EXPECT_TRUE(received == stream) << "received " << received.size() << " bytes";
}

TEST_F(ReaderTest, AdapterUnpluggedAndReplugged) {
  scenario.UseLoopback();
  ASSERT_EQ(Init(), TOLVEX_OK);
  Send({0x11, 0x22});
  EXPECT_EQ(Receive(2), (Bytes{0x11, 0x22}));

  scenario.Unplug(0);
  // The send must come after the library has noticed the loss, which the trace shows.
  ASSERT_TRUE(WaitUntil([&] { return Trace().find("Cancel2") != std::string::npos; }));
  library.SetUSBRequest(1);
  Send({0x33});
  EXPECT_THAT(Trace(), HasSubstr(" is still attached? no! "));
  EXPECT_EQ(library.GetUSBOpened(), 0);

  scenario.Replug(0);
  // No Init is called here: the send itself reopens the link. The 0x33 sent while unplugged was
  // dropped and must not come back.
  Send({0x44, 0x55});
  EXPECT_EQ(library.GetUSBOpened(), 1);
  EXPECT_EQ(Receive(2), (Bytes{0x44, 0x55}));
}

TEST_F(ReaderTest, ReopeningWhileBytesArriveKeepsTheReaderSound) {
  scenario.UseLoopback();
  ASSERT_EQ(Init(), TOLVEX_OK);
  for (int round = 0; round < 5; ++round) {
    scenario.SendFromFarSide(Sequence(500));
    ASSERT_EQ(Init(), TOLVEX_OK);
    Send({0x7E});
    // How many of the 500 bytes survive the reopen is left open; the marker sent after it must
    // arrive last.
    Bytes received = ReceiveUntil([](const Bytes& r) { return !r.empty() && r.back() == 0x7E; });
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), 0x7E);
  }
}

// Waiting for bytes: the reader wakes the wait, a closed library answers -1 at once, and a close
// from another thread ends a wait under way.
using WaitTest = SimTest;

TEST_F(WaitTest, ClosedLibraryAnswersMinusOneAtOnce) {
  EXPECT_EQ(library.Wait_USB_Packet(0), -1);
  EXPECT_EQ(library.Wait_USB_Packet(60000), -1);  // would hang the test if it waited
  scenario.UseLoopback();
  ASSERT_EQ(Init(), TOLVEX_OK);
  library.USB_COM_Close(1);
  EXPECT_EQ(library.Wait_USB_Packet(60000), -1);
}

TEST_F(WaitTest, ReaderWakesTheWaitAndTheBytesStayForTheTake) {
  scenario.UseLoopback();
  ASSERT_EQ(Init(), TOLVEX_OK);
  // An open link with nothing pending answers 0, which keeps it apart from the -1 of a closed one.
  EXPECT_EQ(library.Wait_USB_Packet(0), 0);
  EXPECT_EQ(library.Wait_USB_Packet(20), 0);  // nothing sent: the time passes

  std::thread farSide([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    scenario.SendFromFarSide({0x21, 0x22, 0x23});
  });
  int32_t pending = library.Wait_USB_Packet(60000);
  farSide.join();
  // The wait may wake before all three bytes are in, so one is enough here; the receive below
  // collects them all.
  EXPECT_GE(pending, 1);
  EXPECT_EQ(Receive(3), (Bytes{0x21, 0x22, 0x23}));
  EXPECT_EQ(library.Wait_USB_Packet(0), 0);
}

TEST_F(WaitTest, CloseFromAnotherThreadEndsTheWait) {
  scenario.UseLoopback();
  ASSERT_EQ(Init(), TOLVEX_OK);
  std::atomic<bool> waiting{false};
  std::thread closer([&] {
    WaitUntil([&] { return waiting.load(); });
    // The flag is set just before the wait is entered, so this pause gives the main thread time to
    // get into it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    library.USB_COM_Close(1);
  });
  waiting = true;
  EXPECT_EQ(library.Wait_USB_Packet(60000), -1);
  closer.join();
}

TEST_F(WaitTest, AdapterFoundGoneAnswersMinusOneUntilTheReopen) {
  scenario.UseLoopback();
  ASSERT_EQ(Init(), TOLVEX_OK);
  scenario.Unplug(0);
  ASSERT_TRUE(WaitUntil([&] { return Trace().find("Cancel2") != std::string::npos; }));
  library.SetUSBRequest(1);
  Send({0x33});
  // The send found the adapter gone and left the link closed, so even a long wait returns at once.
  EXPECT_EQ(library.Wait_USB_Packet(60000), -1);

  scenario.Replug(0);
  Send({0x44});
  EXPECT_GE(library.Wait_USB_Packet(60000), 1);
}

TEST(UnloadTest, UnloadingWithTheReaderRunningStopsItFirst) {
  // A copy of the file is a library of its own, loaded afresh, with its state zero.
  std::filesystem::path copy = std::filesystem::temp_directory_path() /
                               ("libtolvex-sim-" + std::to_string(getpid()) + ".so");
  // The process id in the name keeps test processes running side by side from sharing a copy.
  std::filesystem::copy_file(ORVANE_PROGRAM_DIR "libtolvex-sim.so", copy,
                             std::filesystem::copy_options::overwrite_existing);
  TolvexLibrary library = TolvexLibrary::Load(copy.string());
  ASSERT_NE(library.scenario, nullptr);
  Bytes buffer(TOLVEX_RECEIVE_CAPACITY);
  EXPECT_EQ(library.GetUSBOpened(), 0);
  EXPECT_EQ(library.Get_USB_Packet(buffer.data()), 0);

  library.scenario->UseLoopback();
  ASSERT_EQ(library.USB_COM_Init(0, 0, ""), TOLVEX_OK);
  uint8_t packet[3] = {1, 2, 3};
  library.Send_USB_Packet(packet, 3, 0);
  // An input report shows that the reader is at work, so the unload really meets a running thread.
  EXPECT_TRUE(WaitUntil([&] { return library.scenario->Counters().inputReports > 0; }));

  // After this the function pointers in library point to unloaded code and must not be called.
  EXPECT_EQ(dlclose(library.handle), 0);
  std::filesystem::remove(copy);
}

}  // namespace
}  // namespace tolvex_test
