// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_records.h"

#include <gtest/gtest.h>

#include "history/date_time.h"

namespace {

// Checks how the bytes of a history record turn into dates and values, and how dates turn into day
// numbers and back. Sample dates are built byte by byte by SampleWithDate, which takes them as
// they stand in a record, so 2013 is passed as 0x13. The range and emptiness tests look at such
// raw bytes, SampleValue applies sign and scale to a word, and the DateTime test covers the
// calendar below the tables.
DataSampleRecord SampleWithDate(uint8_t year, uint8_t month, uint8_t day, uint8_t hour,
                                uint8_t minute, uint8_t second) {
  DataSampleRecord record{};
  const uint8_t date[6] = {year, month, day, hour, minute, second};
  for (int k = 0; k < 6; ++k) record.bytes[k] = date[k];
  return record;
}

// The hex digits are read as decimal text that stops at the first letter: 0x1A gives 1, and 0xA1
// gives 0 because no digit comes before the letter.
TEST(BcdDecoding, ReadsHexDigitsAsDecimalUpToTheFirstNonDigit) {
  const std::pair<uint8_t, int> cases[] = {{0x23, 23}, {0x00, 0}, {0x99, 99}, {0x1A, 1},
                                           {0xA1, 0},  {0xFF, 0}, {0x09, 9}};
  for (const auto& [byte, decoded] : cases) EXPECT_EQ(DecodeBcd(byte), decoded) << int(byte);
}

TEST(DataSampleRecord, ValidityAndEmptiness) {
  EXPECT_TRUE(IsSampleInRange(SampleWithDate(0x13, 0x05, 0x17, 0x10, 0x20, 0x30)));
  // The lowest year that passes is 0x04; 0x03 is refused although the rest of its date is fine.
  EXPECT_TRUE(IsSampleInRange(SampleWithDate(0x04, 0x01, 0x01, 0x00, 0x00, 0x00)));
  EXPECT_FALSE(IsSampleInRange(SampleWithDate(0x03, 0x01, 0x01, 0x00, 0x00, 0x00)));
  EXPECT_FALSE(IsSampleInRange(SampleWithDate(0x13, 0x13, 0x01, 0x00, 0x00, 0x00)));
  EXPECT_FALSE(IsSampleInRange(SampleWithDate(0x13, 0x05, 0x32, 0x00, 0x00, 0x00)));
  EXPECT_FALSE(IsSampleInRange(SampleWithDate(0x13, 0x05, 0x17, 0x24, 0x00, 0x00)));
  EXPECT_FALSE(IsSampleInRange(SampleWithDate(0x13, 0x05, 0x17, 0x95, 0x00, 0x00)));
  EXPECT_FALSE(IsSampleInRange(SampleWithDate(0x13, 0x05, 0x17, 0x10, 0x60, 0x00)));
  EXPECT_FALSE(IsSampleInRange(SampleWithDate(0x13, 0x05, 0x17, 0x10, 0x00, 0x60)));
  // 0x1A decodes as 1, so it passes the range test like the controller's tools let it.
  EXPECT_TRUE(IsSampleInRange(SampleWithDate(0x13, 0x1A, 0x17, 0x10, 0x00, 0x00)));

  // Emptiness depends on year, month and day alone: a time and a power word do not make this
  // record count as filled, while a day of 1 with no month or year does.
  DataSampleRecord empty = SampleWithDate(0, 0, 0, 0x10, 0x20, 0x30);
  empty.bytes[28] = 0x20;
  EXPECT_TRUE(IsSampleEmpty(empty));
  EXPECT_FALSE(IsSampleEmpty(SampleWithDate(0, 0, 1, 0, 0, 0)));
}

// A single 0xFF in the date makes the record empty, while zeros do so only when all three date
// bytes are 0: 0x13 0x00 0x00 still counts as filled.
TEST(EnergyRecord, EmptyWhenDateIsZeroOrHoldsFF) {
  const std::pair<EnergyRecord, bool> cases[] = {
      {{{0, 0, 0, 0, 4, 210, 0, 0}}, true},          {{{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}}, true},
      {{{0x13, 0xFF, 0x17, 0, 4, 210, 0, 0}}, true}, {{{0x13, 0x05, 0x17, 0, 4, 210, 0, 0}}, false},
      {{{0x13, 0x00, 0x00, 0, 0, 0, 0, 0}}, false},
  };
  for (const auto& [record, empty] : cases) {
    EXPECT_EQ(IsEnergyEmpty(record), empty) << int(record.bytes[0]) << " " << int(record.bytes[1]);
  }
  const EnergyRecord example{{0x13, 0x05, 0x17, 0, 4, 210, 0, 0}};
  EXPECT_EQ(RecordWord(example.bytes, 4), 1234);  // 12.34 kWh
}

// A word with its top bit set is minus its distance from 0xFFFF, not two's complement: 0xFF9C is
// 99 below and shows as -9.9, 0x8000 gives -32767, and 0xFFFF gives 0. The offset picks the scale:
// tenths for temperature and voltage, hundredths for current, whole units for power.
TEST(SampleValue, SignRuleAndScaleByOffset) {
  struct Case {
    uint16_t raw;
    int offset;
    double shown;
  };
  const Case cases[] = {
      {0xFF9C, kOffsetTemperature, -9.9},
      {0x0160, kOffsetTemperature, 35.2},
      {0x0DAC, kOffsetString1Voltage, 350.0},
      {0x0200, kOffsetString1Current, 5.12},
      {0x04BA, kOffsetGrid3Current, 12.10},
      {0x203A, kOffsetPower, 8250},
      {0xFFFF, kOffsetPower, 0},
      {0x8000, kOffsetPower, -32767},
      {0x7FFF, kOffsetPower, 32767},
      {0xFFFF, kOffsetReserved, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(SampleValue(c.raw, c.offset), c.shown, 1e-9) << c.raw << " at " << c.offset;
  }
}

TEST(SampleValue, ReadsTheBigEndianWordOfTheRecord) {
  // The example line: 17 May 2013 10:20:30, 35.2 C, 350.0 V / 5.12 A, 348.0 V / 4.98 A,
  // 230.1 V / 12.04 A, 229.9 V / 11.98 A, 231.0 V / 12.10 A, 8250 W.
  const DataSampleRecord record{{19, 5,   23,  16, 32,  48,  1,   96, 13,  172, 2,
                                 0,  13,  152, 1,  242, 8,   253, 4,  180, 8,   251,
                                 4,  174, 9,   6,  4,   186, 32,  58, 0,   0}};
  const double expected[] = {35.2,  350.0, 5.12,  348.0, 4.98, 230.1, 12.04,
                             229.9, 11.98, 231.0, 12.10, 8250, 0};
  // The 13 words follow the six date bytes, so word k starts at byte 6 + 2 * k, and the last one
  // at 30.
  for (int k = 0; k < 13; ++k) {
    EXPECT_NEAR(SampleValue(record, 6 + 2 * k), expected[k], 1e-9) << "offset " << 6 + 2 * k;
  }
}

TEST(DateTime, DaysSince30December1899WithTimeAsFraction) {
  DateTime value = 0;
  ASSERT_TRUE(EncodeDateTime(1899, 12, 30, 0, 0, 0, &value));
  EXPECT_EQ(value, 0.0);
  ASSERT_TRUE(EncodeDateTime(2000, 1, 1, 0, 0, 0, &value));
  EXPECT_EQ(value, 36526.0);
  ASSERT_TRUE(EncodeDateTime(2013, 5, 17, 10, 20, 30, &value));
  EXPECT_NEAR(value - 41411.0, (10 * 3600 + 20 * 60 + 30) / 86400.0, 1e-9);
  const CalendarDate date = DecodeDate(value);
  EXPECT_EQ(date.year, 2013);
  EXPECT_EQ(date.month, 5);
  EXPECT_EQ(date.day, 17);
  int hour, minute, second;
  DecodeTime(value, &hour, &minute, &second);
  EXPECT_EQ(hour * 10000 + minute * 100 + second, 102030);

  EXPECT_TRUE(EncodeDateTime(2012, 2, 29, 23, 59, 59, &value));
  // The fraction 86399 / 86400 has no exact double, so the last second of a day shows whether
  // decoding rounds; cutting off could give 23:59:58.
  DecodeTime(value, &hour, &minute, &second);
  EXPECT_EQ(hour * 10000 + minute * 100 + second, 235959);
  // 29 February fails in 2013 but passed above in the leap year 2012. A zero month or day and hour
  // 24 are refused too.
  EXPECT_FALSE(EncodeDateTime(2013, 2, 29, 0, 0, 0, &value));
  EXPECT_FALSE(EncodeDateTime(2013, 4, 31, 0, 0, 0, &value));
  EXPECT_FALSE(EncodeDateTime(2013, 0, 1, 0, 0, 0, &value));
  EXPECT_FALSE(EncodeDateTime(2013, 1, 0, 0, 0, 0, &value));
  EXPECT_FALSE(EncodeDateTime(2013, 1, 1, 24, 0, 0, &value));
}

}  // namespace
