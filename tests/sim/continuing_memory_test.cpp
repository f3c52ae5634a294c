// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/history_generator.h"

namespace {

using sim::ClockTime;
using sim::ContinuingHistory;
using sim::ControllerMemory;
using sim::HistoryArea;

// Checks the simulated controller memory that goes on from one moment to a later one, as a ring in
// which new records overwrite the oldest. An AreaShape describes one of the two areas, and
// HeldRecords uses it to turn raw bytes and pointers into a list of records, oldest first. The
// expected list is built from an earlier memory and a freshly generated history of the later time,
// then compared by address and bytes. Further tests cover a cleared memory and the reading of
// clock times from text.
struct AreaShape {
  uint16_t start;
  uint16_t end;
  int recordSize;
  // Both entries are indexes into ControllerMemory::pointers: the first holds the address of the
  // oldest record, the second the address just after the newest.
  int startEntry;
  int stopEntry;
  int timeBytes;  // the date (and time) bytes that order the records
};

// Samples take 32 bytes and are ordered by six bytes of date and time; energy records take 8 bytes
// and are ordered by a three-byte date alone.
AreaShape ShapeOf(HistoryArea area) {
  return area == HistoryArea::DataSamples
             ? AreaShape{sim::kDataAreaStart, sim::kDataAreaEnd, 32, 4, 5, 6}
             : AreaShape{sim::kEnergyAreaStart, sim::kEnergyAreaEnd, 8, 2, 3, 3};
}

struct HeldRecord {
  int address;
  std::vector<uint8_t> bytes;
  bool operator==(const HeldRecord&) const = default;
};

const std::vector<uint8_t>& AreaBytes(const ControllerMemory& memory, HistoryArea area) {
  return area == HistoryArea::DataSamples ? memory.dataArea : memory.energyArea;
}

HeldRecord RecordAt(const ControllerMemory& memory, HistoryArea area, int address) {
  // The address is used as the index as it stands, so the area's bytes count from address 0 and
  // not from the area's start.
  const auto at = AreaBytes(memory, area).begin() + address;
  return {address, std::vector<uint8_t>(at, at + ShapeOf(area).recordSize)};
}

// The records a download reads, oldest first, with their addresses: from the start entry to the
// stop entry through the ring.
std::vector<HeldRecord> HeldRecords(const ControllerMemory& memory, HistoryArea area) {
  const AreaShape shape = ShapeOf(area);
  const int start = memory.pointers[shape.startEntry];
  const int stop = memory.pointers[shape.stopEntry];
  std::vector<HeldRecord> records;
  // When start lies above stop, the records wrap. With 8-byte slots from 0 to 32, start 16 and
  // stop 8, this part reads 16 and 24 and the second loop reads 0. Equal entries mean no records.
  const int firstEnd = start > stop ? shape.end : stop;
  for (int address = start; address < firstEnd; address += shape.recordSize)
    records.push_back(RecordAt(memory, area, address));
  if (start > stop) {
    for (int address = shape.start; address < stop; address += shape.recordSize)
      records.push_back(RecordAt(memory, area, address));
  }
  return records;
}

// True only when record is strictly later; an equal time is not newer, which keeps the newest
// record already held from being added twice. timeBytes must not exceed the length of either
// record.
bool Newer(const std::vector<uint8_t>& record, const std::vector<uint8_t>& than, int timeBytes) {
  // Raw BCD bytes compare like the date and time they hold.
  return std::lexicographical_compare(than.begin(), than.begin() + timeBytes, record.begin(),
                                      record.begin() + timeBytes);
}

ClockTime At(int year, int month, int day, int hour, int minute) {
  return {year, month, day, hour, minute, 0};
}

// The cases below count from it as 1 April 2014, 18:30: "a day later" is 2 April at the same time.
const ClockTime kDefaultTime{};

// The later memory holds the earlier one's records where they were, followed by every record
// written in between, in the slots after the earlier newest one through the ring; the ring
// keeps one slot free. The records written in between are those that a fresh history of the
// later time holds and that are newer than the earlier memory's newest.
void ExpectMovedOn(const ControllerMemory& before, const ControllerMemory& after,
                   const ClockTime& afterTime, int newDays) {
  const ControllerMemory fresh = sim::GenerateControllerMemory({afterTime});
  for (HistoryArea area : {HistoryArea::DataSamples, HistoryArea::Energy}) {
    SCOPED_TRACE(area == HistoryArea::DataSamples ? "data samples" : "energy");
    const AreaShape shape = ShapeOf(area);
    std::vector<HeldRecord> expected = HeldRecords(before, area);
    // The loop below calls back() on this list, which is undefined when it is empty.
    ASSERT_FALSE(expected.empty());
    int newRecords = 0;
    for (const HeldRecord& record : HeldRecords(fresh, area)) {
      if (!Newer(record.bytes, expected.back().bytes, shape.timeBytes)) continue;
      // Each new record goes one slot after the last one in the list. A slot address equal to the
      // area's end does not exist, so it becomes the area's start.
      int address = expected.back().address + shape.recordSize;
      if (address == shape.end) address = shape.start;
      expected.push_back({address, record.bytes});
      ++newRecords;
    }
    if (area == HistoryArea::Energy) {
      // There is one energy record for each day, so the number of midnights passed gives the
      // count. Sample counts are not fixed this way.
      EXPECT_EQ(newRecords, newDays);
    }
    const std::vector<HeldRecord> held = HeldRecords(after, area);
    const int capacity = (shape.end - shape.start) / shape.recordSize;
    const bool newestInLastSlot = expected.back().address == shape.end - shape.recordSize;
    // Start equal to stop would read as empty, so a wrapped ring leaves one slot free. Only when
    // the newest record fills the last slot can stop be the area's end and start its beginning,
    // with every slot in use: a ring of four slots then holds 4 records, otherwise 3.
    const size_t ringHolds = static_cast<size_t>(newestInLastSlot ? capacity : capacity - 1);
    ASSERT_EQ(held.size(), std::min(ringHolds, expected.size()));
    EXPECT_TRUE(std::equal(held.begin(), held.end(),
                           expected.end() - static_cast<std::ptrdiff_t>(ringHolds)));
  }
}

TEST(ContinuingMemory, AtTheDefaultTimeItIsTheDefaultHistory) {
  const ControllerMemory continuing = sim::GenerateContinuingMemory({});
  const ControllerMemory plain = sim::GenerateControllerMemory();
  EXPECT_EQ(continuing.dataArea, plain.dataArea);
  EXPECT_EQ(continuing.energyArea, plain.energyArea);
  // Only the first eight pointer entries are compared.
  EXPECT_TRUE(std::equal(plain.pointers, plain.pointers + 8, continuing.pointers));
}

TEST(ContinuingMemory, LaterMemoriesHoldTheEarlierRecordsAndTheNewOnes) {
  struct Case {
    const char* name;
    ClockTime before;
    ClockTime after;
    // Counts midnights, not hours: 21:00 to 9:00 gives 1, while 21:00 to 23:30 gives 0.
    int newDays;
  };
  const Case cases[] = {
      // The full ring's newest records sit in the last slots: the new ones wrap to the first.
      {"a day later", kDefaultTime, At(2014, 4, 2, 18, 30), 1},
      {"the next day again", At(2014, 4, 2, 18, 30), At(2014, 4, 3, 18, 30), 1},
      {"a week later", kDefaultTime, At(2014, 4, 8, 18, 30), 7},
      {"a quarter of an hour later", kDefaultTime, At(2014, 4, 1, 18, 45), 0},
      {"overnight", At(2014, 4, 1, 21, 0), At(2014, 4, 2, 9, 0), 1},
      {"no new record", At(2014, 4, 1, 21, 0), At(2014, 4, 1, 23, 30), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectMovedOn(sim::GenerateContinuingMemory({c.before}),
                  sim::GenerateContinuingMemory({c.after}), c.after, c.newDays);
  }
}

TEST(ContinuingMemory, DayByDayPastMoreThanTheRingHolds) {
  ControllerMemory before = sim::GenerateContinuingMemory({});
  // Copied now, because before is replaced on each pass of the loop. At the end even the oldest
  // sample held must be newer than this one, which proves that the ring has been written round
  // completely.
  const HeldRecord firstNewest = HeldRecords(before, HistoryArea::DataSamples).back();
  for (int day = 1; day <= 16; ++day) {
    SCOPED_TRACE("day " + std::to_string(day));
    const ClockTime time = sim::DaysLater(kDefaultTime, day);
    ControllerMemory after = sim::GenerateContinuingMemory({time});
    // Each step is compared with the memory of the day before, so an error is reported on the day
    // it first appears.
    ExpectMovedOn(before, after, time, 1);
    before = std::move(after);
  }
  // Every sample of the first memory has given way.
  EXPECT_TRUE(
      Newer(HeldRecords(before, HistoryArea::DataSamples).front().bytes, firstNewest.bytes, 6));
}

TEST(ContinuingMemory, AClearedMemoryIsWrittenAnewFromTheAreasBeginnings) {
  const ClockTime clearing = At(2014, 4, 3, 12, 0);
  const ClockTime until = At(2014, 4, 5, 18, 30);
  // The memory as it stood at the clearing, needed for the slots that have not been written since.
  const ControllerMemory atClearing = sim::GenerateContinuingMemory({clearing});
  const ControllerMemory cleared = sim::GenerateContinuingMemory({until, clearing});
  const ControllerMemory fresh = sim::GenerateControllerMemory({until});
  // 3 April 2014, 12:00:00 in BCD, in the byte order of a sample. A sample of exactly that time
  // has the same first six bytes but is longer, so it does not compare as less and counts as
  // written after the clearing.
  const std::vector<uint8_t> clearingKey = {0x14, 0x04, 0x03, 0x12, 0x00, 0x00};
  for (HistoryArea area : {HistoryArea::DataSamples, HistoryArea::Energy}) {
    SCOPED_TRACE(area == HistoryArea::DataSamples ? "data samples" : "energy");
    const AreaShape shape = ShapeOf(area);
    // Samples from the clearing on; days that began after it: 4 April only.
    std::vector<HeldRecord> expected;
    // Writing starts again at the first slot. After the loop this is the first slot not written
    // since the clearing, where the comparison with the old bytes begins.
    int address = shape.start;
    for (const HeldRecord& record : HeldRecords(fresh, area)) {
      // 3 April is left out although it ended after the clearing, because it began before it.
      const std::vector<uint8_t> fourthOfApril = {0x14, 0x04, 0x04};
      if (area == HistoryArea::DataSamples
              ? record.bytes < clearingKey
              : !std::equal(fourthOfApril.begin(), fourthOfApril.end(), record.bytes.begin())) {
        continue;
      }
      expected.push_back({address, record.bytes});
      address += shape.recordSize;
    }
    EXPECT_EQ(HeldRecords(cleared, area), expected);
    EXPECT_EQ(cleared.pointers[shape.startEntry], shape.start);
    // The slots not written since keep what they held at the clearing.
    const std::vector<uint8_t>& old = AreaBytes(atClearing, area);
    EXPECT_TRUE(
        std::equal(old.begin() + address, old.end(), AreaBytes(cleared, area).begin() + address));
  }
  // Makes sure that the comparison above was not between two nearly empty lists.
  EXPECT_GT(HeldRecords(cleared, HistoryArea::DataSamples).size(), 100u);
  EXPECT_EQ(HeldRecords(cleared, HistoryArea::Energy).size(), 1u);

  // Moving on after a clearing follows the same ring rule.
  const ControllerMemory later = sim::GenerateContinuingMemory({At(2014, 4, 6, 18, 30), clearing});
  EXPECT_EQ(HeldRecords(later, HistoryArea::Energy).size(), 2u);
  const std::vector<HeldRecord> before = HeldRecords(cleared, HistoryArea::DataSamples);
  const std::vector<HeldRecord> after = HeldRecords(later, HistoryArea::DataSamples);
  // The longer list makes the comparison below stay in range. Nothing has been overwritten yet, so
  // the earlier samples must be its beginning, at the same addresses.
  ASSERT_GT(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
}

TEST(ContinuingMemory, ClearedJustNowItHoldsNothing) {
  const ClockTime now = At(2014, 4, 5, 18, 30);
  // The second time is the moment of clearing. With both the same, start and stop entries meet at
  // each area's beginning, which reads as empty.
  const ControllerMemory memory = sim::GenerateContinuingMemory({now, now});
  EXPECT_EQ(memory.pointers[4], sim::kDataAreaStart);
  EXPECT_EQ(memory.pointers[5], sim::kDataAreaStart);
  EXPECT_EQ(memory.pointers[2], sim::kEnergyAreaStart);
  EXPECT_EQ(memory.pointers[3], sim::kEnergyAreaStart);
  // A clearing still to come has not happened.
  const ControllerMemory before = sim::GenerateContinuingMemory({At(2014, 4, 5, 18, 0), now});
  const ControllerMemory uncleared = sim::GenerateContinuingMemory({At(2014, 4, 5, 18, 0)});
  EXPECT_EQ(before.dataArea, uncleared.dataArea);
  EXPECT_TRUE(std::equal(before.pointers, before.pointers + 8, uncleared.pointers));
}

TEST(ContinuingMemory, ClockTimesAreReadFromText) {
  struct Case {
    const char* text;
    std::optional<ClockTime> time;
  };
  // Seconds may be left out and are then 0. The text has to be used up completely, so a colon or
  // space at the end is refused, and the date has to exist: 30 February is refused, as are hour 24
  // and the year 1999.
  const Case cases[] = {
      {"2014-04-02T18:30", ClockTime{2014, 4, 2, 18, 30, 0}},
      {"2014-04-02T18:30:15", ClockTime{2014, 4, 2, 18, 30, 15}},
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"2014-04-02", std::nullopt},
      {"2014-04-02T18:30:", std::nullopt},
      {"2014-04-02T18:30 ", std::nullopt},
      {"2014-02-30T10:00", std::nullopt},
      {"2014-04-02T24:00", std::nullopt},
      {"1999-12-31T10:00", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "null");
    const std::optional<ClockTime> parsed = sim::ParseClockTime(c.text);
    // Stops on a mismatch, so that past the next line both values are present and may be read.
    ASSERT_EQ(parsed.has_value(), c.time.has_value());
    if (!parsed) continue;
    // Compared as lists of numbers, so a failure prints all six parts of both times.
    EXPECT_EQ(std::vector<int>({parsed->year, parsed->month, parsed->day, parsed->hour,
                                parsed->minute, parsed->second}),
              std::vector<int>({c.time->year, c.time->month, c.time->day, c.time->hour,
                                c.time->minute, c.time->second}));
  }
}

}  // namespace
