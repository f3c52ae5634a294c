// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/new_records_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "sim/history_generator.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Blocks = std::vector<uint16_t>;
using sim::ClockTime;
using sim::ControllerMemory;
using sim::HistoryArea;

const Bytes& AreaBytes(const ControllerMemory& memory, const HistoryRing& ring) {
  return ring.recordSize == kDataSampleRing.recordSize ? memory.dataArea : memory.energyArea;
}

// The data bytes of the blocks one after the other, as the controller answers them.
Bytes Read(const ControllerMemory& memory, const HistoryRing& ring, const Blocks& blocks) {
  Bytes bytes;
  for (uint16_t address : blocks) {
    const auto at = AreaBytes(memory, ring).begin() + address;
    bytes.insert(bytes.end(), at, at + ring.blockSize);
  }
  return bytes;
}

// What the archive keeps of a download of that memory.
RememberedArea Remember(const ControllerMemory& memory, const HistoryRing& ring) {
  RememberedArea area;
  area.start = memory.pointers[ring.startEntry];
  area.stop = memory.pointers[ring.stopEntry];
  const std::optional<uint16_t> check = CheckRecordAddress(ring, area.start, area.stop);
  EXPECT_TRUE(check.has_value());
  area.checkAddress = check.value_or(0);
  const auto at = AreaBytes(memory, ring).begin() + area.checkAddress;
  area.checkRecord.assign(at, at + ring.recordSize);
  return area;
}

ClockTime At(int year, int month, int day, int hour, int minute) {
  return {year, month, day, hour, minute, 0};
}

// The tail of a full download of the memory: the records from the one of oldestKept's time on
// (its first keyBytes bytes).
Bytes RecordsFrom(const ControllerMemory& later, HistoryArea area, const Bytes& oldestKept,
                  size_t keyBytes) {
  const Bytes all = sim::DownloadedBytes(later, area);
  const size_t recordSize = oldestKept.size();
  const auto key = static_cast<std::ptrdiff_t>(keyBytes);
  auto olderThanKept = [&](size_t at) {
    // Raw BCD bytes compare like the date and time they hold.
    const auto record = all.begin() + static_cast<std::ptrdiff_t>(at);
    return std::lexicographical_compare(record, record + key, oldestKept.begin(),
                                        oldestKept.begin() + key);
  };
  size_t from = all.size();
  while (from >= recordSize && !olderThanKept(from - recordSize)) from -= recordSize;
  return Bytes(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}

// Per area: what the plan finds.
enum class Verdict {
  kContinues,       // the check record is where it was: only what follows it is read
  kOtherBytes,      // the check record's address holds another record: full download
  kOutsideStretch,  // the address lies outside the current stretch: full download, nothing checked
};

struct Case {
  const char* name;
  ControllerMemory remembered;  // what the latest download the archive imported read
  ControllerMemory current;
  Verdict data;
  Verdict energy;
  int newSamples;  // when the data continue and the count is known here; else -1
  size_t newDays;  // energy blocks after the check record when the energy continues
};

TEST(NewRecordsPlan, ReadsTheCheckRecordsAndWhatFollowsThem) {
  using enum Verdict;
  const ControllerMemory atDefault = sim::GenerateContinuingMemory({});
  auto writtenUntil = [](int year, int month, int day, int hour = 18, int minute = 30) {
    return sim::GenerateContinuingMemory({At(year, month, day, hour, minute)});
  };
  auto cleared = [](const ClockTime& until, const ClockTime& clearing) {
    return sim::GenerateContinuingMemory({until, clearing});
  };
  const Case cases[] = {
      {"no new record", writtenUntil(2014, 4, 1, 21, 0), writtenUntil(2014, 4, 1, 23, 30),
       kContinues, kContinues, 0, 1},
      // Both newest records sit in their last slots: the new ones wrap to the first.
      {"a day of new records", atDefault, writtenUntil(2014, 4, 2), kContinues, kContinues, 75, 2},
      {"a week", atDefault, writtenUntil(2014, 4, 8), kContinues, kContinues, -1, 8},
      // The data samples' stop entry lies a few records before the area's end.
      {"a wrap inside the new stretch", writtenUntil(2014, 4, 14), writtenUntil(2014, 4, 15),
       kContinues, kContinues, -1, 2},
      // Sixteen days wrap the data area past its check record, not the energy area.
      {"the check record overwritten", atDefault, writtenUntil(2014, 4, 17), kOtherBytes,
       kContinues, -1, 17},
      {"two years on", atDefault, writtenUntil(2016, 4, 1), kOtherBytes, kOtherBytes, -1, 0},
      {"cleared memory", atDefault, cleared(At(2014, 4, 2, 18, 30), At(2014, 4, 2, 18, 30)),
       kOutsideStretch, kOutsideStretch, -1, 0},
      {"cleared memory written anew", atDefault,
       cleared(At(2014, 4, 4, 18, 30), At(2014, 4, 2, 0, 0)), kOutsideStretch, kOutsideStretch, -1,
       0},
      // Another inverter, whose memory was cleared at another time.
      {"another inverter's pointers", cleared(At(2014, 3, 30, 12, 0), At(2014, 3, 10, 0, 0)),
       writtenUntil(2014, 4, 2), kOtherBytes, kOtherBytes, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const HistoryRing& ring : {kDataSampleRing, kEnergyRing}) {
      const bool data = ring.recordSize == kDataSampleRing.recordSize;
      SCOPED_TRACE(data ? "data samples" : "energy");
      const Verdict expected = data ? c.data : c.energy;
      const RememberedArea remembered = Remember(c.remembered, ring);
      const Blocks check = CheckBlocks(ring, c.current.pointers, remembered);
      const std::optional<Blocks> fresh =
          NewRecordBlocks(ring, c.current.pointers, remembered, Read(c.current, ring, check));
      ASSERT_EQ(check.empty(), expected == kOutsideStretch);
      ASSERT_EQ(fresh.has_value(), expected == kContinues);
      if (!check.empty()) {
        // The check record is read where it was.
        Blocks whole = {remembered.checkAddress};
        if (data) whole.push_back(static_cast<uint16_t>(remembered.checkAddress + 16));
        EXPECT_EQ(check, whole);
      }
      if (!fresh) continue;
      // The check record and the new blocks are the tail of a full download: the records from
      // the check record on.
      Blocks checkAndNew = check;
      checkAndNew.insert(checkAndNew.end(), fresh->begin(), fresh->end());
      EXPECT_EQ(Read(c.current, ring, checkAndNew),
                RecordsFrom(c.current, data ? HistoryArea::DataSamples : HistoryArea::Energy,
                            remembered.checkRecord, data ? 6 : 3));
      if (data && c.newSamples >= 0) {
        EXPECT_EQ(fresh->size(), 2 * static_cast<size_t>(c.newSamples));
      }
      if (!data) {
        EXPECT_EQ(fresh->size(), c.newDays);
      }
    }
  }
}

TEST(NewRecordsPlan, StretchesAndTheirCheckRecords) {
  EXPECT_EQ(RingBlocks(kDataSampleRing, 0x7FC0, 0x0080),
            (Blocks{0x7FC0, 0x7FD0, 0x7FE0, 0x7FF0, 0x0040, 0x0050, 0x0060, 0x0070}));
  EXPECT_EQ(RingBlocks(kDataSampleRing, 0x0040, 0x8000).size(), 2044u);
  EXPECT_EQ(RingBlocks(kEnergyRing, 0x0400, 0x1AD0).size(), 730u);
  EXPECT_TRUE(RingBlocks(kEnergyRing, 0x0800, 0x0800).empty());

  struct Stretch {
    const HistoryRing& ring;
    uint16_t start;
    uint16_t stop;
    std::optional<uint16_t> check;
  };
  const Stretch stretches[] = {
      {kDataSampleRing, 0x7FC0, 0x0080, 0x0060},  // the newest sample, after the wrap
      {kDataSampleRing, 0x0040, 0x8000, 0x7FE0},
      {kDataSampleRing, 0x0040, 0x0060, 0x0040},        // one sample
      {kDataSampleRing, 0x7FD0, 0x0060, std::nullopt},  // between two records
      {kDataSampleRing, 0x0040, 0x0070, std::nullopt},  // a stop between two records
      {kDataSampleRing, 0x0010, 0x0060, std::nullopt},  // outside the area
      {kDataSampleRing, 0x8000, 0x0060, std::nullopt},
      {kDataSampleRing, 0x1000, 0x1000, std::nullopt},  // empty
      {kEnergyRing, 0x1AC8, 0x0408, 0x1AC8},  // the day before the newest, before the wrap
      {kEnergyRing, 0x0400, 0x0410, 0x0400},
      {kEnergyRing, 0x0400, 0x0408, std::nullopt},  // the newest day only
  };
  for (const Stretch& c : stretches) {
    EXPECT_EQ(CheckRecordAddress(c.ring, c.start, c.stop), c.check)
        << std::hex << c.start << "-" << c.stop;
  }
}

TEST(NewRecordsPlan, ARememberedCheckRecordThatDoesNotFitIsNotUsed) {
  const ControllerMemory before = sim::GenerateContinuingMemory({});
  const ControllerMemory after = sim::GenerateContinuingMemory({At(2014, 4, 2, 18, 30)});
  const RememberedArea good = Remember(before, kDataSampleRing);
  ASSERT_FALSE(CheckBlocks(kDataSampleRing, after.pointers, good).empty());

  RememberedArea otherAddress = good;  // not the newest record of its own pointers
  otherAddress.checkAddress = static_cast<uint16_t>(good.checkAddress - 32);
  RememberedArea shortRecord = good;
  shortRecord.checkRecord.pop_back();
  RememberedArea noStretch = good;
  noStretch.start = noStretch.stop;
  for (const RememberedArea& remembered : {otherAddress, shortRecord, noStretch}) {
    EXPECT_TRUE(CheckBlocks(kDataSampleRing, after.pointers, remembered).empty());
    EXPECT_FALSE(
        NewRecordBlocks(kDataSampleRing, after.pointers, remembered,
                        Read(after, kDataSampleRing,
                             {good.checkAddress, static_cast<uint16_t>(good.checkAddress + 16)}))
            .has_value());
  }
}

}  // namespace
