// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/tolvex/hidapi_layer_fixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <numeric>

#include "sim/history_generator.h"
#include "tolvex/hidapi_device_layer.h"
#include "tolvex/library_state.h"
#include "tolvex/tolvex.h"

namespace tolvex_test {
namespace {

constexpr uint8_t kSync = 0xAA;
constexpr size_t kFrameOverhead = 11;
constexpr uint8_t kNakMark = 4;

// The sum wraps at 16 bits: 264 bytes of 0xFF add up to 67320 and give 1784.
uint16_t Sum(const uint8_t* bytes, size_t count) {
  return static_cast<uint16_t>(std::accumulate(bytes, bytes + count, 0u));
}

// The size test comes first because byte 8, the payload length, is read after it. A length of 4
// needs exactly 15 bytes, so surplus bytes fail as well as missing ones. A frame with a good sum
// is still refused when byte 6 is 4.
bool IsWholeReply(const Bytes& frame) {
  if (frame.size() < kFrameOverhead || frame[0] != kSync || frame[1] != kSync ||
      frame.size() != frame[8] + kFrameOverhead) {
    return false;
  }
  uint16_t sum = Sum(frame.data(), frame.size() - 2);
  return frame[frame.size() - 2] == sum >> 8 && frame[frame.size() - 1] == (sum & 0xFF) &&
         frame[6] != kNakMark;
}

}  // namespace

// The initialisers go by position and must follow the field order of TolvexLibrary.
TolvexLibrary& LinkedLibrary() {
  static TolvexLibrary library{nullptr,         USB_COM_Init,   USB_COM_Close,
                               Send_USB_Packet, Get_USB_Packet, Wait_USB_Packet,
                               SetUSBRequest,   GetUSBOpened,   nullptr};
  return library;
}

// The sum covers the sync bytes too: command 0x12 without payload gives AA AA 01 00 00 01 01 12
// 00, then 01 69. The length is one byte, so a payload may hold at most 255.
Bytes Request(uint8_t command, const Bytes& payload) {
  // The opening frame (0x04) has header byte 2 clear; reads of the history set bytes 5 and 6.
  bool historyRead = command == 0x12 || command == 0x08 || command == 0x06;
  uint8_t marks = historyRead ? 1 : 0;
  Bytes frame{kSync, kSync,   command == 0x04 ? uint8_t{0} : uint8_t{1}, 0, 0, marks,
              marks, command, static_cast<uint8_t>(payload.size())};
  frame.insert(frame.end(), payload.begin(), payload.end());
  uint16_t sum = Sum(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(sum >> 8));
  frame.push_back(static_cast<uint8_t>(sum & 0xFF));
  return frame;
}

sim::ControllerMemory SmallHistory() {
  sim::HistoryOptions options;
  options.samples = 6;
  options.energyDays = 3;
  return sim::GenerateControllerMemory(options);
}

void HidapiLayerTest::SetUp() {
  LibraryTest::SetUp();
  hidapi_standin::Reset();
  std::filesystem::path sysfs = folder / "sysfs";
  std::filesystem::create_directories(sysfs);
  hidapi_standin::SetSysfsRoot(sysfs.string());
  tolvex::SetHidrawSysfsRoot(sysfs.string());
  tolvex::State().writeWaitMs = tolvex::kWriteWaitMs;
}

void HidapiLayerTest::TearDown() {
  LibraryTest::TearDown();
  EXPECT_THAT(hidapi_standin::Misuses(), ::testing::IsEmpty());
  EXPECT_EQ(hidapi_standin::GetCounters().openHandles, 0);
  hidapi_standin::Reset();
  tolvex::State().writeWaitMs = tolvex::kWriteWaitMs;
}

void HidapiLayerTest::ShortenWriteWait() { tolvex::State().writeWaitMs = 100; }

Bytes HidapiLayerTest::Exchange(const Bytes& request, DownloadRecord& record,
                                std::chrono::milliseconds replyWait) {
  // Requests are recorded on each attempt and failures are counted per attempt, so a request that
  // fails three times adds 3 to failedExchanges and appears three times in requests.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Send(request);
    record.requests.insert(record.requests.end(), request.begin(), request.end());
    if (library.GetUSBOpened() != 0) library.SetUSBRequest(1);
    Bytes reply = ReceiveUntil(
        [](const Bytes& received) {
          // Byte 8 may be read only once nine bytes are in.
          return received.size() >= 9 && received.size() >= received[8] + kFrameOverhead;
        },
        replyWait);
    if (IsWholeReply(reply)) {
      library.SetUSBRequest(0);
      record.replies.insert(record.replies.end(), reply.begin(), reply.end());
      return reply;
    }
    ++record.failedExchanges;
  }
  return {};
}

DownloadRecord HidapiLayerTest::Download() {
  DownloadRecord record;
  Bytes opening = Request(0x04);
  Send(opening);
  record.requests = opening;
  if (Exchange(Request(0x00), record).empty()) return record;
  if (Exchange(Request(0x01, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}), record).empty()) return record;
  Bytes table = Exchange(Request(0x12), record);
  // Bytes 54 and 55, read below, must lie inside the frame.
  if (table.size() < 56) return record;
  // Pointers 0 to 5 sit at the table's first six entries, 6 and 7 two entries further on.
  for (int i = 0; i < 8; ++i) {
    // With table[55] at 0x10, pointers 0 to 5 use entries 0x10 to 0x15 and pointers 6 and 7 use
    // 0x18 and 0x19.
    uint8_t entry = static_cast<uint8_t>(table[55] + (i < 6 ? i : i + 2));
    Bytes reply = Exchange(Request(0x08, {table[54], entry}), record);
    if (reply.size() < 13) return record;
    record.pointers[i] = static_cast<uint16_t>(reply[11] << 8 | reply[12]);
  }
  struct Area {
    uint8_t areaByte;
    uint16_t start, stop;
    size_t blockSize;
    Bytes& blocks;
  };
  for (const Area& area :
       {Area{0xEF, record.pointers[4], record.pointers[5], 16, record.dataBlocks},
        Area{0x27, record.pointers[2], record.pointers[3], 8, record.energyBlocks}}) {
    EXPECT_LE(area.start, area.stop) << "a ring that wraps";
    // The stop address is exclusive. The counter is wider than the 16-bit pointers, so a step past
    // 0xFFFF ends the loop instead of wrapping to 0.
    for (size_t address = area.start; address < area.stop; address += area.blockSize) {
      Bytes reply = Exchange(Request(0x06, {area.areaByte, 0, static_cast<uint8_t>(address >> 8),
                                            static_cast<uint8_t>(address & 0xFF)}),
                             record);
      if (reply.size() < 9 + area.blockSize) return record;
      area.blocks.insert(area.blocks.end(), reply.data() + 9, reply.data() + 9 + area.blockSize);
    }
  }
  record.complete = true;
  return record;
}

}  // namespace tolvex_test
