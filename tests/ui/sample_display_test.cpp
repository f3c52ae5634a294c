// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sample_display.h"

#include <gtest/gtest.h>

#include "history/date_time.h"
#include "history/history_loader.h"

namespace {

// Builds a raw record stamped 17 May 2013 10:20:30. Bytes 0 to 5 hold the date as BCD, so 0x13
// reads as 13, and each word goes high byte first at its byte offset. Words not listed stay 0.
// Offsets are not range-checked, and one below 6 would overwrite the date.
DataSampleRecord Record(std::initializer_list<std::pair<int, uint16_t>> words) {
  DataSampleRecord record{};
  const uint8_t date[] = {0x13, 0x05, 0x17, 0x10, 0x20, 0x30};
  std::copy(std::begin(date), std::end(date), record.bytes);
  for (const auto& [offset, word] : words) {
    record.bytes[offset] = static_cast<uint8_t>(word >> 8);
    record.bytes[offset + 1] = static_cast<uint8_t>(word & 0xFF);
  }
  return record;
}

TEST(SampleDisplay, QuantitiesMapToTheirWordsAndScales) {
  EXPECT_EQ(QuantityOffset(0), 8);
  EXPECT_EQ(QuantityOffset(2), 10);
  EXPECT_EQ(QuantityOffset(9), 26);
  EXPECT_EQ(QuantityOffset(kQuantityPower), 28);
  EXPECT_EQ(QuantityOffset(kQuantitySystemTemperature), 6);
  // Indexes -1 and 12 name no quantity and give 0, which cannot be mistaken for a word's offset
  // because the date starts there.
  EXPECT_EQ(QuantityOffset(-1), 0);
  EXPECT_EQ(QuantityOffset(12), 0);
  EXPECT_EQ(Quantities()[3].scale, ChartAxis::Right);
  EXPECT_EQ(Quantities()[6].scale, ChartAxis::Left);
  EXPECT_EQ(Quantities()[kQuantityPower].scale, ChartAxis::PowerScale);
  EXPECT_EQ(Quantities()[kQuantitySystemTemperature].scale, ChartAxis::TemperatureScale);
}

TEST(SampleDisplay, ReadoutTextsOfOneRecord) {
  // Voltages and the temperature count tenths, currents hundredths, power whole units. A word with
  // its top bit set shows as the word minus 65535, not 65536: 0xFF9C is 65436, so -99 and "-9.9";
  // 32768 gives -32767, so "-327.7"; 65535 gives 0.
  const ReadoutTexts texts = FormatReadout(Record({{8, 0x1234},
                                                   {10, 1234},
                                                   {12, 65535},
                                                   {14, 32768},
                                                   {16, 2301},
                                                   {26, 5},
                                                   {28, 0xFFFF},
                                                   {6, 0xFF9C}}));
  EXPECT_EQ(texts.date, "17/05/13");
  EXPECT_EQ(texts.hour, "10:20:30");
  EXPECT_EQ(texts.string1Volt, "466.0");
  EXPECT_EQ(texts.string1Curr, "12.3");
  EXPECT_EQ(texts.string2Volt, "0.0");
  EXPECT_EQ(texts.string2Curr, "-327.7");
  EXPECT_EQ(texts.volt1Out, "230.1");
  EXPECT_EQ(texts.curr3Out, "0.1");
  EXPECT_EQ(texts.power, "0");
  EXPECT_EQ(texts.tempSys, "-9.9");
  EXPECT_EQ(FormatReadout(Record({{28, 2500}})).power, "2500");
  EXPECT_EQ(FormatReadout(Record({{28, 65534}})).power, "-1");
}

TEST(SampleDisplay, DayListHasOneEntryPerCalendarDay) {
  HistoryTables tables;
  DefineTables(tables);
  DataTable& table = tables.sampleTable;
  // A failed ASSERT here leaves only the lambda, so the test would go on with a row short.
  auto append = [&](int year, int month, int day, int hour) {
    DateTime when = 0;
    ASSERT_TRUE(EncodeDateTime(year, month, day, hour, 0, 0, &when));
    table.AppendRecord(
        {static_cast<double>(table.RecordCount()), when, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  };
  append(2014, 3, 5, 9);
  append(2014, 3, 5, 10);
  append(2014, 4, 5, 9);
  append(2014, 4, 6, 9);
  append(2014, 4, 6, 10);
  append(2014, 4, 5, 11);
  const std::vector<DayRun> runs = BuildDayList(table);
  ASSERT_EQ(runs.size(), 4u);
  // First and last row of each run, both inclusive. Only neighbouring rows of one date join: 5
  // March and 5 April stay apart though both read "5", and the return to 5 April in row 5 starts a
  // new run.
  const std::pair<int, int> rows[] = {{0, 1}, {2, 2}, {3, 4}, {5, 5}};
  const char* const texts[] = {"5", "5", "6", "5"};
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].text, texts[i]);
    EXPECT_EQ(runs[i].firstRow, rows[i].first);
    EXPECT_EQ(runs[i].lastRow, rows[i].second);
  }
  table.EmptyDataSet();
  EXPECT_TRUE(BuildDayList(table).empty());
}

TEST(SampleDisplay, TheNearestSampleIsTheOneClosestInTime) {
  const std::vector<double> x = {1.0, 2.0, 4.0};
  // A tie goes to the earlier sample (1.5 gives 0, 3.0 gives 1), and times beyond either end give
  // the end sample.
  const std::pair<double, int> cases[] = {{0.0, 0}, {1.4, 0}, {1.5, 0}, {1.6, 1},
                                          {3.0, 1}, {3.1, 2}, {9.0, 2}, {4.0, 2}};
  for (const auto& [t, nearest] : cases) EXPECT_EQ(NearestSample(x, t), nearest) << t;
  EXPECT_EQ(NearestSample({}, 1.0), -1);
}

TEST(SampleDisplay, TheHoverTextNamesTheTimeAndEachValueWithItsUnit) {
  DateTime when = 0;
  ASSERT_TRUE(EncodeDateTime(2013, 5, 16, 10, 20, 5, &when));
  // Lines follow the order of the values given, and the unknown quantity 99 is left out. The exact
  // tie -3.25 comes out as -3.2.
  EXPECT_EQ(SampleHoverText(when, {{kQuantityPower, 1240},
                                   {kQuantityStringVoltage1, 231.04},
                                   {2, 4.56},
                                   {kQuantitySystemTemperature, -3.25},
                                   {99, 1}}),
            "16/05/13 10:20:05\nPower: 1240 W\nString Voltage 1: 231.0 V\n"
            "String Current 1: 4.6 A\nSystem Temperature: -3.2 \u00B0C");
  EXPECT_EQ(SampleHoverText(when, {}), "16/05/13 10:20:05");
}

}  // namespace
