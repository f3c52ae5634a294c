// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hidraw_nodes.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

// "HID_ID=0003:000004B4:00005500": bus, vendor and product in hexadecimal.
bool ReadIdentifiers(const std::string& ueventPath, HidrawNode& node) {
  std::ifstream uevent(ueventPath);
  std::string line;
  while (std::getline(uevent, line)) {
    unsigned bus = 0, vendor = 0, product = 0;
    // The result is 3 only when the line starts with HID_ID= and all three numbers parse, so other
    // uevent lines are passed over. The casts below keep the low 16 bits: 000004B4 becomes 0x04B4.
    if (std::sscanf(line.c_str(), "HID_ID=%x:%x:%x", &bus, &vendor, &product) == 3) {
      node.vendorId = static_cast<uint16_t>(vendor);
      node.productId = static_cast<uint16_t>(product);
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<HidrawNode> ListHidrawNodes(const std::string& sysfsClassFolder,
                                        const std::string& deviceFolder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code passed in, a class folder that cannot be opened yields no entries instead
  // of an exception, and the list comes back empty.
  for (const auto& entry : std::filesystem::directory_iterator(sysfsClassFolder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("hidraw")) names.push_back(name);
  }
  // hidraw10 after hidraw9.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Shorter names go first: hidraw9 has 8 - 1 = 7 characters and hidraw10 has 8, while plain
    // text order would put hidraw10 first.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  std::vector<HidrawNode> nodes;
  for (const std::string& name : names) {
    HidrawNode node;
    if (!ReadIdentifiers(sysfsClassFolder + "/" + name + "/device/uevent", node)) continue;
    node.devicePath = deviceFolder + "/" + name;
    // access() judges by the real user id and only for this moment; a later open can still fail.
    node.openable = ::access(node.devicePath.c_str(), R_OK | W_OK) == 0;
    nodes.push_back(node);
  }
  return nodes;
}

}  // namespace platform
