// SPDX-License-Identifier: GPL-3.0-or-later
#include "health/health_input.h"

#include <gtest/gtest.h>

#include "health/health_checks.h"
#include "history/history_loader.h"
#include "tests/health/health_test_support.h"

namespace {

using health_testing::At;
using health_testing::Day;
using health_testing::SampleAt;
using health_testing::SamplePair;

// Checks how a loaded pair of history files becomes the input of the health checks, and which
// calendar days those checks then cover. The bundled pair goes through the real loader first,
// which fixes counts, ends and units. Records built by hand then show what HealthInputOfPair
// drops, sorts and merges. CheckedDays is tried last, on an input filled directly without any
// records.
TEST(HealthInputOfPair, TakesTheBundledPairsRecordsAndItsDownload) {
  testing_support::TempFolder folder;
  const LoadedHistory loaded = SamplePair().Load(folder);
  ASSERT_GT(loaded.sampleRecords.size(), 1022u);  // the loader's filler records between days
  const HealthInput input = HealthInputOfPair(loaded, SamplePair::DownloadTime(), At(2014, 4, 2));

  // The ASSERT on the size comes before front and back, which need a non-empty vector.
  ASSERT_EQ(input.samples.size(), 1022u);
  EXPECT_EQ(input.samples.front().time, At(2014, 3, 18, 17, 50));
  EXPECT_EQ(input.samples.back().time, At(2014, 4, 1, 18, 20));
  for (const HealthSample& sample : input.samples) {
    ASSERT_NE(RecordWord(sample.record.bytes, kOffsetReserved), kFillerReserved);
  }
  // The days run from 1 April 2012 to 31 March 2014 without a gap: two years of 365 days make 730.
  // The word 0x1542 is 5442 hundredths, hence 54.42 kWh.
  ASSERT_EQ(input.energyDays.size(), 730u);
  EXPECT_EQ(input.energyDays.front().day, Day(2012, 4, 1));
  EXPECT_DOUBLE_EQ(input.energyDays.front().kWh, 54.42);  // word 0x1542
  EXPECT_EQ(input.energyDays.back().day, Day(2014, 3, 31));
  ASSERT_EQ(input.downloads.size(), 1u);
  EXPECT_EQ(input.downloads[0].time, SamplePair::DownloadTime());
  // The newest sample is optional, so it must be present before it is dereferenced below.
  ASSERT_TRUE(input.downloads[0].newestSample);
  EXPECT_EQ(input.downloads[0].newestSample->time, At(2014, 4, 1, 18, 20));
  EXPECT_EQ(input.now, At(2014, 4, 2));

  // Without a download time there is no download entry, even though the pair holds samples.
  EXPECT_TRUE(HealthInputOfPair(loaded, std::nullopt, 0).downloads.empty());
}

// The date is in BCD, and the energy is in hundredths of a kWh with the high byte first: 300
// becomes 0x01 and 0x2C and reads as 3.00 kWh.
EnergyRecord EnergyOn(int month, int day, int word) {
  using testing_support::Bcd;
  return {{static_cast<uint8_t>(Bcd(14)), static_cast<uint8_t>(Bcd(month)),
           static_cast<uint8_t>(Bcd(day)), 0, static_cast<uint8_t>(word >> 8),
           static_cast<uint8_t>(word & 0xFF), 0, 0}};
}

TEST(HealthInputOfPair, LeavesOutWhatNoViewShowsAndOrdersTheRest) {
  LoadedHistory loaded;
  // No loader has run here, so the flags that mark both halves as loaded are set by hand.
  loaded.samplesLoaded = loaded.energyLoaded = true;
  const HealthSample later = SampleAt(2014, 3, 2, 9, 0);
  const HealthSample earlier = SampleAt(2014, 3, 1, 12, 0);
  HealthSample filler = SampleAt(2014, 3, 1, 13, 0);  // a filler with a valid date
  // The date stays valid, so the sample can be dropped only for its filler mark.
  filler.record.bytes[30] = filler.record.bytes[31] = 0xFF;
  HealthSample noCalendarDate = SampleAt(2014, 4, 30, 10, 0);
  noCalendarDate.record.bytes[2] = 0x31;  // 31 April
  // The later sample comes first, so the expected order shows that the result is sorted by time.
  loaded.sampleRecords = {later.record, filler.record, DataSampleRecord{}, noCalendarDate.record,
                          earlier.record};
  // 2 March occurs twice, around 1 March, and the fourth date is no date at all. Two days remain,
  // and 300 replaces 200.
  loaded.energyRecords = {EnergyOn(3, 2, 200), EnergyOn(3, 1, 100), EnergyOn(3, 2, 300),
                          EnergyRecord{{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}}};

  const HealthInput input = HealthInputOfPair(loaded, std::nullopt, 0);
  ASSERT_EQ(input.samples.size(), 2u);
  EXPECT_EQ(input.samples[0].time, earlier.time);
  EXPECT_EQ(input.samples[1].time, later.time);
  ASSERT_EQ(input.energyDays.size(), 2u);
  EXPECT_EQ(input.energyDays[0].day, Day(2014, 3, 1));
  EXPECT_EQ(input.energyDays[1].day, Day(2014, 3, 2));
  EXPECT_DOUBLE_EQ(input.energyDays[1].kWh, 3.0);  // the later record of the day
}

TEST(CheckedDays, AreTheLatestDaysThatHoldSamplesOrEnergy) {
  // Samples on 3, 5 and 6 March, energy on 1 to 4 March: days 1 to 6 hold something.
  HealthInput input;
  for (const int day : {3, 5, 6}) {
    input.samples.push_back(SampleAt(2014, 3, day, 9, 0));
    input.samples.push_back(SampleAt(2014, 3, day, 9, 10));
  }
  for (int day = 1; day <= 4; ++day) input.energyDays.push_back({Day(2014, 3, day), 1.0});
  struct Case {
    int days;
    int firstDay;  // of March
    int lastDay;
  };
  // Days are counted back from 6 March, and one with both samples and energy counts once: five
  // days are 6, 5, 4, 3 and 2. Asking for 30 stops at the oldest day that holds something.
  for (const Case& c : {Case{1, 6, 6}, Case{2, 5, 6}, Case{3, 4, 6}, Case{5, 2, 6}, Case{6, 1, 6},
                        Case{30, 1, 6}}) {
    const CheckedStretch stretch = CheckedDays(input, c.days);
    EXPECT_EQ(stretch.firstDay, Day(2014, 3, c.firstDay)) << c.days << " days";
    EXPECT_EQ(stretch.lastDay, Day(2014, 3, c.lastDay)) << c.days << " days";
  }
  // A day holding neither inside the stretch still belongs to it (no gap in the calendar).
  input.samples.erase(input.samples.begin() + 2, input.samples.begin() + 4);  // 5 March
  // The two latest days that hold something are now 6 and 4 March, so the stretch starts on the
  // 4th and spans the empty 5th.
  EXPECT_EQ(CheckedDays(input, 2).firstDay, Day(2014, 3, 4));
  EXPECT_TRUE(CheckedDays(HealthInput{}, 30).Empty());
  EXPECT_TRUE(CheckedDays(input, 0).Empty());
}

}  // namespace
