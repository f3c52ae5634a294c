// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

// The two history areas of the inverter's controller, addressed as the controller addresses
// them. Each is a ring read from a start entry towards a stop entry.
constexpr uint16_t kDataAreaStart = 0x0040;
constexpr uint16_t kDataAreaEnd = 0x8000;  // 1022 samples of 32 bytes
constexpr uint16_t kEnergyAreaStart = 0x0400;
constexpr uint16_t kEnergyAreaEnd = 0x1AD0;  // 730 days of 8 bytes

struct ControllerMemory {
  std::vector<uint8_t> dataArea = std::vector<uint8_t>(kDataAreaEnd);      // index = address
  std::vector<uint8_t> energyArea = std::vector<uint8_t>(kEnergyAreaEnd);  // index = address
  // History-pointer entries 0..7: 2/3 energy start/stop, 4/5 data start/stop; 0, 1, 6, 7 kept.
  uint16_t pointers[8] = {0x1B00,         0x3B00,       kEnergyAreaStart, kEnergyAreaEnd,
                          kDataAreaStart, kDataAreaEnd, 0x02C0,           0x0300};
};

}  // namespace sim
