// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/line_protocol.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "archive/record_export.h"
#include "publish/record_fields.h"
#include "tests/publish/publish_test_records.h"

namespace {

// Runs a test in one time zone and restores the one before.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    if (const char* before = std::getenv("TZ")) before_ = before;
    setenv("TZ", zone, 1);
    // The C library keeps its own reading of TZ, so it has to be told after each change, here and
    // in the destructor.
    tzset();
  }
  ~TimeZone() {
    // A variable that was not set before is removed again, so later tests get the system's own
    // zone.
    if (before_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", before_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string before_;
};

// Checks single conversions from clock time to instant and back to ISO text, with the offset in
// force at that instant. The same clock time of 10:20:30 is 7200 seconds earlier in Berlin than in
// UTC, and 19800 seconds earlier in Kolkata. In Berlin on 27 October, 02:30 and 03:00 lie 5400
// seconds apart, not 1800, because the repeated hour falls between them.
TEST(LocalInstantTest, ReadsTheClockInTheProcesssTimeZone) {
  struct Case {
    const char* zone;
    int year, month, day, hour, minute, second;
    std::time_t instant;
    const char* iso;
  };
  const Case cases[] = {
      {"UTC", 2013, 5, 17, 10, 20, 30, 1368786030, "2013-05-17T10:20:30+00:00"},
      {"Europe/Berlin", 2013, 5, 17, 10, 20, 30, 1368778830, "2013-05-17T10:20:30+02:00"},
      {"Europe/Berlin", 2013, 1, 15, 12, 0, 0, 1358247600, "2013-01-15T12:00:00+01:00"},
      // The hour the change back repeats: its first occurrence, still in summer time.
      {"Europe/Berlin", 2013, 10, 27, 2, 30, 0, 1382833800, "2013-10-27T02:30:00+02:00"},
      {"Europe/Berlin", 2013, 10, 27, 3, 0, 0, 1382839200, "2013-10-27T03:00:00+01:00"},
      // The hour the change to summer time skips moves forward.
      {"Europe/Berlin", 2013, 3, 31, 2, 30, 0, 1364693400, "2013-03-31T03:30:00+02:00"},
      {"America/New_York", 2013, 11, 3, 1, 30, 0, 1383456600, "2013-11-03T01:30:00-04:00"},
      {"America/New_York", 2013, 3, 10, 2, 30, 0, 1362900600, "2013-03-10T03:30:00-04:00"},
      {"Asia/Kolkata", 2013, 5, 17, 10, 20, 30, 1368766230, "2013-05-17T10:20:30+05:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.hour));
    // Lives for one pass of the loop, so the zone is put back before the next case sets its own.
    const TimeZone zone(c.zone);
    const std::time_t instant =
        LocalInstant(SecondsOf(c.year, c.month, c.day, c.hour, c.minute, c.second));
    EXPECT_EQ(instant, c.instant);
    EXPECT_EQ(IsoLocalTime(instant), c.iso);
  }
}

TEST(LocalInstantTest, ManyTimesConvertAsEachAlone) {
  // Every ten minutes over the changes of summer time of 2013 (Lord Howe's is half an hour),
  // forwards and back again, through one converter.
  for (const char* zoneName : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "UTC"}) {
    SCOPED_TRACE(zoneName);
    const TimeZone zone(zoneName);
    // One converter serves all times of a zone and is made anew for the next, so nothing it may
    // keep between calls crosses from one zone to another.
    LocalInstants instants;
    std::vector<ClockSeconds> times;
    for (const ClockDay change :
         {DayOfDate(2013, 3, 10), DayOfDate(2013, 3, 31), DayOfDate(2013, 4, 7),
          DayOfDate(2013, 10, 6), DayOfDate(2013, 10, 27), DayOfDate(2013, 11, 3)}) {
      // From midnight of the day before the change to the end of the day after it: 72 hours in
      // steps of 600 seconds, which is 432 times for each date.
      for (ClockSeconds time = (change - 1) * kSecondsPerDay; time < (change + 2) * kSecondsPerDay;
           time += 600)
        times.push_back(time);
    }
    times.insert(times.end(), times.rbegin(), times.rend());
    // The one-off conversion is the reference; a difference means that the converter's answer
    // depends on the times asked before.
    for (ClockSeconds time : times)
      ASSERT_EQ(instants.Of(time), LocalInstant(time)) << FormatTime(time);
  }
}

TEST(SampleColumnsTest, AreTheExportsColumnsAndValues) {
  const DataSampleRecord record = ExampleSample();
  const SampleColumns columns(record);
  std::string header;
  std::string row;
  AppendSampleRow(record, ',', row);
  for (size_t k = 0; k < columns.Count(); ++k) {
    header += "," + columns.Name(k);
    // Finds each value somewhere in the row; the comparison with the whole row below settles their
    // order.
    EXPECT_NE(row.find("," + std::string(columns.Value(k))), std::string::npos);
  }
  EXPECT_EQ("time" + header + "\r\n", SampleExportHeader(','));
  EXPECT_EQ(row,
            "2013-05-17T10:20:30,35.2,350.0,5.12,348.0,4.98,230.1,12.04,229.9,11.98,231.0,"
            "12.10,8250\r\n");
  EXPECT_EQ(EnergyValueText(EnergyOn(2013, 5, 17, 1234)), "12.34");
}

// Both functions append to the same text, one line per record. Values keep the export's decimals,
// such as 350.0 and 12.10. The power 8250 has no i suffix, and InfluxDB therefore reads it as a
// float. The sample carries its own instant, while the energy day carries local midnight,
// 1368741600.
TEST(LineProtocolTest, WritesSamplesAndEnergyDaysAsFloatFieldsInSeconds) {
  const TimeZone zone("Europe/Berlin");
  LocalInstants instants;
  std::string lines;
  ASSERT_TRUE(AppendSampleLine("roof", ExampleSample(), instants, lines));
  ASSERT_TRUE(AppendEnergyLine("roof", EnergyOn(2013, 5, 17, 1234), instants, lines));
  EXPECT_EQ(lines,
            "samples,inverter=roof temperature_C=35.2,string1_V=350.0,string1_A=5.12,"
            "string2_V=348.0,string2_A=4.98,grid_L1_V=230.1,grid_L1_A=12.04,grid_L2_V=229.9,"
            "grid_L2_A=11.98,grid_L3_V=231.0,grid_L3_A=12.10,power_W=8250 1368778830\n"
            "energy_days,inverter=roof energy_kWh=12.34 1368741600\n");
  // A negative shown value stays negative; a record the window does not show is no line.
  DataSampleRecord cold = ExampleSample();
  cold.bytes[kOffsetTemperature] = 0xFF;
  cold.bytes[kOffsetTemperature + 1] = 0x9C;
  lines.clear();
  ASSERT_TRUE(AppendSampleLine("roof", cold, instants, lines));
  EXPECT_NE(lines.find(" temperature_C=-9.9,"), std::string::npos) << lines;
  lines.clear();
  // 30 February and 31 April are no dates. The functions return false and must leave the text
  // untouched, so that no half line gets into a batch.
  EXPECT_FALSE(AppendSampleLine("roof", SampleAt(2013, 2, 30, 10, 0, 0, 1), instants, lines));
  EXPECT_FALSE(AppendEnergyLine("roof", EnergyOn(2013, 4, 31, 1), instants, lines));
  EXPECT_EQ(lines, "");
}

TEST(LineProtocolTest, EscapesEveryInverterName) {
  struct Case {
    const char* name;
    const char* tag;
    const char* stored;
  };
  const Case cases[] = {
      {"roof", "roof", "roof"},
      {"south roof, east=2", "south\\ roof\\,\\ east\\=2", "south roof, east=2"},
      {"\"quoted\" 'single'", "\"quoted\"\\ 'single'", "\"quoted\" 'single'"},
      {"C:\\plant\\one", "C:\\plant\\one", "C:\\plant\\one"},
      {"Dach S\xc3\xbc"
       "d \xe2\x98\x80",
       "Dach\\ S\xc3\xbc"
       "d\\ \xe2\x98\x80",
       "Dach S\xc3\xbc"
       "d \xe2\x98\x80"},
      {"two\nlines\ttab\x7f", "two_lines_tab_", "two_lines_tab_"},
      // A backslash that would escape what follows cannot be told from an escape: doubled.
      {"end\\", "end\\\\", "end\\\\"},
      {"a\\ b", "a\\\\\\ b", "a\\\\ b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LineProtocolTag(c.name), c.tag);
    EXPECT_EQ(StoredTagValue(c.name), c.stored);
  }
  // A quoted InfluxQL string has rules of its own: here the quote and every backslash are escaped,
  // unlike in a tag.
  EXPECT_EQ(InfluxQlString("it's C:\\x"), "'it\\'s C:\\\\x'");
}

TEST(LineProtocolTest, BatchesHoldAtMostTheirLinesAndCountTheirRecords) {
  InverterUpdate update;
  update.inverter = "roof";
  for (int minute = 0; minute < 7; ++minute)
    update.samples.push_back(SampleAt(2014, 4, 1, 12, minute, 0, 100));
  update.samples.push_back(SampleAt(2014, 4, 31, 12, 0, 0, 100));  // not shown: no line
  for (int day = 1; day <= 3; ++day) update.energyDays.push_back(EnergyOn(2014, 4, day, 500));

  // Seven samples and three days make ten lines in batches of three. The third batch holds the
  // seventh sample and two days, the fourth the last day alone.
  const std::vector<RecordBatch> batches = WriteBatches(update, 3);
  ASSERT_EQ(batches.size(), 4u);
  const int expected[] = {3, 3, 3, 1};  // energy days fill the last batch of samples
  for (size_t k = 0; k < batches.size(); ++k) {
    EXPECT_EQ(batches[k].records, expected[k]);
    // Every line ends with a line break, so counting them shows that the record count leaves out
    // the impossible date.
    EXPECT_EQ(std::count(batches[k].text.begin(), batches[k].text.end(), '\n'), expected[k]);
  }
  EXPECT_EQ(batches[3].text.rfind("energy_days,", 0), 0u);
  EXPECT_TRUE(WriteBatches(InverterUpdate{}).empty());
}

TEST(LineProtocolTest, DeletesEachInstantOfTheInverterInItsOwnStatement) {
  const TimeZone zone("UTC");
  InverterUpdate update;
  update.inverter = "it's";
  update.removedSamples = {SecondsOf(2014, 4, 1, 12, 0, 0), SecondsOf(2014, 4, 1, 12, 5, 0)};
  update.removedDays = {DayOfDate(2014, 4, 1)};
  // With two statements to a query, the samples fill the first and the day goes into the second.
  // Statements are joined by "; " with nothing after the last one.
  const std::vector<RecordBatch> queries = DeleteQueries(update, 2);
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(queries[0].text,
            "DELETE FROM samples WHERE inverter = 'it\\'s' AND time = 1396353600s; "
            "DELETE FROM samples WHERE inverter = 'it\\'s' AND time = 1396353900s");
  // The day is deleted at its local midnight, the instant it is written with: 43200 seconds before
  // the sample at 12:00.
  EXPECT_EQ(queries[1].text,
            "DELETE FROM energy_days WHERE inverter = 'it\\'s' AND time = 1396310400s");
  EXPECT_EQ(queries[0].records, 2);
  EXPECT_EQ(queries[1].records, 1);
}

}  // namespace
