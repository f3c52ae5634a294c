// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One hidraw node of the machine's HID devices, as the system lists it.
struct HidrawNode {
  std::string devicePath;  // /dev/hidrawN
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  bool openable = false;  // this process may open the node for reading and writing
};

// The hidraw nodes of the machine, in the order of their numbers, from
// <sysfsClassFolder>/<node>/device/uevent (HID_ID=bus:vendor:product); a node whose identifiers
// cannot be read is left out. The device paths are <deviceFolder>/<node>.
std::vector<HidrawNode> ListHidrawNodes(const std::string& sysfsClassFolder = "/sys/class/hidraw",
                                        const std::string& deviceFolder = "/dev");

}  // namespace platform
