// SPDX-License-Identifier: GPL-3.0-or-later
// The shipped libraries as orvane meets them: the real one on a machine without adapters, and
// the exports both files make visible.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hidapi.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "tests/tolvex/tolvex_library.h"

namespace tolvex_test {
namespace {

// Loads the real library from the program folder and calls it directly, then lists the dynamic
// symbols of both library files with nm and compares them as sets. The first test needs a machine
// without either adapter, so this check of the USB bus comes before it and skips the test
// otherwise.
bool KnownAdapterPresent() {
  constexpr std::pair<uint16_t, uint16_t> kKnownAdapters[] = {{0x04B4, 0x5500}, {0x0A6D, 0x0005}};
  for (auto [vendorId, productId] : kKnownAdapters) {
    hid_device_info* list = hid_enumerate(vendorId, productId);
    hid_free_enumeration(list);
    // The list is already freed; its pointer serves only to tell whether something was found.
    if (list != nullptr) return true;
  }
  return false;
}

TEST(RealLibraryTest, WithoutAnAdapterInitGives98AndTheLinkStaysClosed) {
  if (KnownAdapterPresent()) GTEST_SKIP() << "an adapter is plugged in";
  TolvexLibrary library = TolvexLibrary::Load(ORVANE_PROGRAM_DIR "libtolvex.so");
  ASSERT_NE(library.USB_COM_Init, nullptr);
  // The real library does not export the scenario function, so the loader leaves this null.
  EXPECT_EQ(library.scenario, nullptr);

  EXPECT_EQ(library.USB_COM_Init(0, 0, ""), TOLVEX_NO_ADAPTER);
  EXPECT_EQ(library.GetUSBOpened(), 0);
  uint8_t packet[2] = {0xAA, 0xAA};
  EXPECT_EQ(library.Send_USB_Packet(packet, 2, 0), 0);  // reopens, finds nothing, drops it
  EXPECT_EQ(library.GetUSBOpened(), 0);
  EXPECT_EQ(library.USB_COM_Close(0), 0);
}

std::set<std::string> DefinedExports(const std::string& file) {
  std::set<std::string> names;
  std::FILE* listing = popen((std::string(TOLVEX_NM) + " -D --defined-only " + file).c_str(), "r");
  // Without a listing the set stays empty, and the comparison fails instead of passing unnoticed.
  if (listing == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, listing) != nullptr) {
    char address[64], type[8], name[400];
    // Each width is one less than its buffer, leaving room for the terminating zero.
    if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) names.insert(name);
  }
  pclose(listing);
  return names;
}

TEST(ExportsTest, OnlyTheAbiIsVisible) {
  const std::set<std::string> abi{"USB_COM_Init",   "USB_COM_Close",   "Send_USB_Packet",
                                  "Get_USB_Packet", "Wait_USB_Packet", "SetUSBRequest",
                                  "GetUSBOpened"};
  // Sets must be equal, so a missing export fails as well as an extra one.
  EXPECT_EQ(DefinedExports(ORVANE_PROGRAM_DIR "libtolvex.so"), abi);
  std::set<std::string> simulated = abi;
  simulated.insert("TolvexSimScenario");
  EXPECT_EQ(DefinedExports(ORVANE_PROGRAM_DIR "libtolvex-sim.so"), simulated);
}

}  // namespace
}  // namespace tolvex_test
