// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library's core on the hidapi device layer, linked into the test with the stand-in for
// hidapi (tests/hidapi_standin) in place of the real one, and a download driven through it as the
// device link drives one.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/controller_memory.h"
#include "tests/hidapi_standin/hidapi_standin.h"
#include "tests/tolvex/tolvex_library.h"

namespace tolvex_test {

using hidapi_standin::Device;

const Device kSecondKindDevice{0x04B4, 0x5500};
const Device kFirstKindDevice{0x0A6D, 0x0005};

// The six exports of the core this test links.
TolvexLibrary& LinkedLibrary();

// What a download brought: the history pointers and both areas' blocks in download order, the
// frames sent and received (a failed exchange's bytes left out), and how many exchanges failed.
struct DownloadRecord {
  bool complete = false;
  uint16_t pointers[8] = {};
  Bytes dataBlocks;
  Bytes energyBlocks;
  Bytes requests;
  Bytes replies;
  int failedExchanges = 0;
};

// A fresh stand-in per test with no device and no far side, its descriptors in a sysfs folder of
// the test's own. Every test ends with no device left open and no misuse of hidapi.
class HidapiLayerTest : public LibraryTest {
 protected:
  HidapiLayerTest() : LibraryTest(LinkedLibrary()) {}
  void SetUp() override;
  void TearDown() override;

  // Report writes are given up after 100 ms instead of 3000 ms.
  void ShortenWriteWait();

  // One exchange as the device link makes it: the request, the request mark, then the bytes
  // taken until they hold a whole frame (or replyWait has passed); tried up to three times. The
  // reply frame, empty when every attempt failed.
  Bytes Exchange(const Bytes& request, DownloadRecord& record,
                 std::chrono::milliseconds replyWait = std::chrono::seconds(1));
  // The requests a download sends, from the opening frame to the last block of each area; the
  // areas must not wrap.
  DownloadRecord Download();
};

// A request frame: sync, header bytes by command, payload, 16-bit sum high byte first.
Bytes Request(uint8_t command, const Bytes& payload = {});

// A history small enough to download in about a second at 9600 baud.
sim::ControllerMemory SmallHistory();

}  // namespace tolvex_test
