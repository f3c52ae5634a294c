// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

// What the archive remembers of one history area of the inverter's controller from the latest
// download it imported, which the download of only the records the archive lacks starts from: a
// plain value that the download makes and the archive keeps.
struct RememberedArea {
  uint16_t start = 0;  // the start and stop entries that download read
  uint16_t stop = 0;
  uint16_t checkAddress = 0;         // where its check record began
  std::vector<uint8_t> checkRecord;  // the check record's bytes; none when it had none
};

// Both areas: the data samples and the energy records.
struct RememberedMemory {
  RememberedArea dataSamples;
  RememberedArea energy;
};
