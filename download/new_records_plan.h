// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "history/remembered_memory.h"

// Which blocks a download that reads only what the archive lacks asks the controller for, from
// the history pointers just read and what the archive remembers of the download before. Pure:
// no link, no files.
//
// Per area: the check record the archive remembers is read again where it was, when that address
// still lies between the start and stop entries. When its bytes are the remembered ones, the
// memory continues the archive and the blocks after it, up to the stop entry, are the new
// records; otherwise the area is downloaded in full.

// One history area of the controller: a ring read from the start entry towards the stop entry,
// from the area's end on at its beginning.
struct HistoryRing {
  uint16_t areaStart;
  uint16_t areaEnd;  // one past the area's last byte
  int blockSize;     // bytes a block read returns
  int recordSize;    // a record is one or more whole blocks
  int startEntry;    // the history pointers that name the start and the stop
  int stopEntry;
  // Which record, counted back from the newest, is the check record: the newest sample, but the
  // energy record before the newest day, because the newest day may still grow.
  int checkRecordFromNewest;
};

constexpr HistoryRing kDataSampleRing{0x0040, 0x8000, 16, 32, 4, 5, 1};
constexpr HistoryRing kEnergyRing{0x0400, 0x1AD0, 8, 8, 2, 3, 2};

// The block addresses a download reads from start to stop through the ring, in order: from start
// while below the area's end and then, when start lies above stop, from the area's beginning
// while below stop. None when start equals stop.
std::vector<uint16_t> RingBlocks(const HistoryRing& ring, uint16_t start, uint16_t stop);

// The address of the check record of the stretch from start to stop. Nothing when the stretch
// holds too few records, or when a pointer lies outside the area or between two records: such a
// memory is never taken to continue anything.
std::optional<uint16_t> CheckRecordAddress(const HistoryRing& ring, uint16_t start, uint16_t stop);

// The first step: the blocks to read again to compare the remembered check record, in order.
// Empty when the memory cannot continue the archive: the check record lies outside the current
// stretch (the memory wrapped past it or was cleared), its bytes are not one whole record, or
// it is not the check record of the remembered pointers.
std::vector<uint16_t> CheckBlocks(const HistoryRing& ring, const uint16_t (&pointers)[8],
                                  const RememberedArea& remembered);

// The second step, once the check blocks' bytes are read (their data bytes one after the
// other): the blocks of the new records, after the check record up to the stop entry (for
// energy that is the newest day again and any after it), or nothing when the memory does not
// continue the archive and the area is to be read in full.
std::optional<std::vector<uint16_t>> NewRecordBlocks(const HistoryRing& ring,
                                                     const uint16_t (&pointers)[8],
                                                     const RememberedArea& remembered,
                                                     const std::vector<uint8_t>& checkBytesRead);
