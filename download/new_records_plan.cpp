// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/new_records_plan.h"

#include <algorithm>
#include <cstddef>

namespace {

size_t BlocksPerRecord(const HistoryRing& ring) {
  return static_cast<size_t>(ring.recordSize / ring.blockSize);
}

bool OnRecordGrid(const HistoryRing& ring, uint16_t address) {
  return address >= ring.areaStart && address <= ring.areaEnd &&
         (address - ring.areaStart) % ring.recordSize == 0;
}

// Both pointers inside the area and at record boundaries. Both areas are whole records long, so
// a record of such a stretch never parts at the wrap.
bool RecordPointers(const HistoryRing& ring, uint16_t start, uint16_t stop) {
  return OnRecordGrid(ring, start) && start < ring.areaEnd && OnRecordGrid(ring, stop);
}

// Where the remembered check record begins among the current stretch's blocks, when it lies
// wholly inside the stretch and is a whole record of the check record the remembered pointers
// give.
std::optional<size_t> RememberedCheckIndex(const HistoryRing& ring, uint16_t start, uint16_t stop,
                                           const std::vector<uint16_t>& blocks,
                                           const RememberedArea& remembered) {
  if (!RecordPointers(ring, start, stop)) return std::nullopt;
  if (remembered.checkRecord.size() != static_cast<size_t>(ring.recordSize)) return std::nullopt;
  if (CheckRecordAddress(ring, remembered.start, remembered.stop) != remembered.checkAddress) {
    return std::nullopt;
  }
  // The remembered address is a record's, so a stretch of whole records holds all of it or none.
  const auto found = std::find(blocks.begin(), blocks.end(), remembered.checkAddress);
  if (found == blocks.end()) return std::nullopt;
  return static_cast<size_t>(found - blocks.begin());
}

}  // namespace

std::vector<uint16_t> RingBlocks(const HistoryRing& ring, uint16_t start, uint16_t stop) {
  std::vector<uint16_t> blocks;
  auto run = [&](int from, int to) {
    for (int address = from; address < to; address += ring.blockSize) {
      blocks.push_back(static_cast<uint16_t>(address));
    }
  };
  if (start > stop) {
    run(start, ring.areaEnd);
    run(ring.areaStart, stop);
  } else {
    run(start, stop);
  }
  return blocks;
}

std::optional<uint16_t> CheckRecordAddress(const HistoryRing& ring, uint16_t start, uint16_t stop) {
  if (!RecordPointers(ring, start, stop)) return std::nullopt;
  const std::vector<uint16_t> blocks = RingBlocks(ring, start, stop);
  const size_t fromEnd = static_cast<size_t>(ring.checkRecordFromNewest) * BlocksPerRecord(ring);
  if (blocks.size() < fromEnd) return std::nullopt;
  return blocks[blocks.size() - fromEnd];
}

std::vector<uint16_t> CheckBlocks(const HistoryRing& ring, const uint16_t (&pointers)[8],
                                  const RememberedArea& remembered) {
  const uint16_t start = pointers[ring.startEntry];
  const uint16_t stop = pointers[ring.stopEntry];
  const std::vector<uint16_t> blocks = RingBlocks(ring, start, stop);
  const std::optional<size_t> index = RememberedCheckIndex(ring, start, stop, blocks, remembered);
  if (!index) return {};
  const auto first = blocks.begin() + static_cast<std::ptrdiff_t>(*index);
  return {first, first + static_cast<std::ptrdiff_t>(BlocksPerRecord(ring))};
}

std::optional<std::vector<uint16_t>> NewRecordBlocks(const HistoryRing& ring,
                                                     const uint16_t (&pointers)[8],
                                                     const RememberedArea& remembered,
                                                     const std::vector<uint8_t>& checkBytesRead) {
  const uint16_t start = pointers[ring.startEntry];
  const uint16_t stop = pointers[ring.stopEntry];
  const std::vector<uint16_t> blocks = RingBlocks(ring, start, stop);
  const std::optional<size_t> index = RememberedCheckIndex(ring, start, stop, blocks, remembered);
  if (!index || checkBytesRead != remembered.checkRecord) return std::nullopt;
  return std::vector<uint16_t>(
      blocks.begin() + static_cast<std::ptrdiff_t>(*index + BlocksPerRecord(ring)), blocks.end());
}
