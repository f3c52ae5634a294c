// SPDX-License-Identifier: GPL-3.0-or-later
// The checks that need the archive's years and downloads (output, gap, collector, clock) at their
// thresholds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "health/health_checks.h"
#include "health/health_format.h"
#include "tests/health/health_test_support.h"

namespace {

using health_testing::AddPlainDay;
using health_testing::At;
using health_testing::Day;
using health_testing::SampleAt;
using health_testing::SetShown;

// March of 2013 at 10 kWh every day, and `days` days of March 2014 at kWh.
HealthInput TwoMarches(int days, double kWh) {
  HealthInput input;
  for (int day = 1; day <= 31; ++day) input.energyDays.push_back({Day(2013, 3, day), 10});
  for (int day = 1; day <= days; ++day) input.energyDays.push_back({Day(2014, 3, day), kWh});
  return input;
}

std::string OutputLines(const HealthInput& input) {
  return FindingsText(CheckOutput(input, CheckedDays(input, 30)));
}

TEST(OutputCheck, FlagsAMonthUnderHalfTheSameMonthOfOtherYears) {
  struct Case {
    int days;
    double kWh;
    bool found;
  };
  for (const Case& c :
       {Case{31, 4.9, true}, Case{31, 5.0, false}, Case{20, 1.0, true}, Case{19, 1.0, false}}) {
    EXPECT_EQ(OutputLines(TwoMarches(c.days, c.kWh)).empty(), !c.found)
        << c.days << " days at " << c.kWh << " kWh";
  }
  EXPECT_EQ(OutputLines(TwoMarches(20, 1.0)),
            "2014-03 output: The energy of 2014-03 was 20.0 kWh, 1.0 kWh a day over 20 recorded "
            "days: 10 % of the median March of other years (10.0 kWh a day).\n");
  // Without another year of at least 20 recorded days there is nothing to compare with.
  HealthInput alone = TwoMarches(31, 1.0);
  alone.energyDays.erase(alone.energyDays.begin(), alone.energyDays.begin() + 12);
  EXPECT_EQ(OutputLines(alone), "");
  // The median of other years, not their mean: one bad year does not lower the bar.
  HealthInput years = TwoMarches(31, 4.0);
  for (int day = 1; day <= 31; ++day) {
    years.energyDays.insert(years.energyDays.begin(), {Day(2012, 3, day), 2});
    years.energyDays.insert(years.energyDays.begin(), {Day(2011, 3, day), 10});
  }
  std::sort(years.energyDays.begin(), years.energyDays.end(),
            [](const HealthEnergyDay& a, const HealthEnergyDay& b) { return a.day < b.day; });
  EXPECT_NE(OutputLines(years), "");
}

TEST(OutputCheck, FlagsDaysOfNothingBetweenTwoGoodDays) {
  struct Case {
    const char* what;
    std::vector<int> zeroDays;  // of March 2014, the others at 10 kWh
    double before;              // the energy of the day before the first zero day
    const char* lines;
  };
  const Case cases[] = {
      {"one day",
       {12},
       10,
       "2014-03-12 output: No energy on 2014-03-12 while 2014-03-11 and 2014-03-13 gave 10.0 "
       "and 10.0 kWh: the inverter was off or tripped.\n"},
      {"two days in a row",
       {12, 13},
       10,
       "2014-03-12 to 2014-03-13 output: No energy from 2014-03-12 to 2014-03-13 while "
       "2014-03-11 and 2014-03-14 gave 10.0 and 10.0 kWh: the inverter was off or tripped.\n"},
      {"a dull day before", {12}, 4.9, ""},
      {"half the median day before",
       {12},
       5.0,
       "2014-03-12 output: No energy on 2014-03-12 while 2014-03-11 and 2014-03-13 gave 5.0 "
       "and 10.0 kWh: the inverter was off or tripped.\n"},
      {"the newest day, its next not yet recorded", {31}, 10, ""},
  };
  for (const Case& c : cases) {
    HealthInput input = TwoMarches(31, 10);
    for (HealthEnergyDay& day : input.energyDays) {
      for (const int zero : c.zeroDays) {
        if (day.day == Day(2014, 3, zero)) day.kWh = 0;
      }
      if (day.day == Day(2014, 3, c.zeroDays.front() - 1)) day.kWh = c.before;
    }
    EXPECT_EQ(OutputLines(input), c.lines) << c.what;
  }
}

TEST(GapCheck, FlagsDaysWithEnergyButNoSamplesBetweenTheSampleDays) {
  HealthInput input;
  for (int day = 1; day <= 10; ++day) input.energyDays.push_back({Day(2014, 3, day), 10});
  for (const int day : {3, 4, 7, 10}) AddPlainDay(input, Day(2014, 3, day));
  // 1 and 2 March lie before the first sample day; 5, 6, 8 and 9 March lost their samples.
  EXPECT_EQ(FindingsText(CheckGaps(input, CheckedDays(input, 30))),
            "2014-03-05 to 2014-03-06 gap: No samples from 2014-03-05 to 2014-03-06 though their "
            "energy was recorded: the controller overwrote them before a download.\n"
            "2014-03-08 to 2014-03-09 gap: No samples from 2014-03-08 to 2014-03-09 though their "
            "energy was recorded: the controller overwrote them before a download.\n");
  // A day without energy either tells nothing lost: the controller recorded nothing then.
  std::erase_if(input.energyDays,
                [](const HealthEnergyDay& day) { return day.day == Day(2014, 3, 8); });
  EXPECT_EQ(CheckGaps(input, CheckedDays(input, 30)).size(), 2u);
  // Only the checked days count.
  EXPECT_EQ(CheckGaps(input, CheckedDays(input, 2)).size(), 1u);
  // Samples handed over from 5 March on, of an archive whose samples begin on 3 March.
  input.samples.erase(input.samples.begin(), input.samples.begin() + 2 * 54);
  EXPECT_EQ(CheckGaps(input, CheckedDays(input, 30)).size(), 1u);
  input.firstSampleDay = Day(2014, 3, 3);
  EXPECT_EQ(CheckGaps(input, CheckedDays(input, 30)).size(), 2u);
}

// Fourteen plain days up to 31 March 2014 (54 samples a day, the last at 16:50) and a download
// at 31 March 16:55.
HealthInput DownloadedPlant() {
  HealthInput input;
  for (int day = 18; day <= 31; ++day) AddPlainDay(input, Day(2014, 3, day));
  input.downloads.push_back({At(2014, 3, 31, 16, 55), input.samples.back()});
  return input;
}

TEST(CollectorCheck, FlagsNoDownloadForMoreThanThreeDays) {
  HealthInput input = DownloadedPlant();
  input.now = At(2014, 4, 3, 16, 55);
  EXPECT_TRUE(CheckCollector(input).empty());
  // 1022 samples at 54 a day last 18.9 days after the download.
  input.now = At(2014, 4, 3, 16, 56);
  EXPECT_EQ(FindingsText(CheckCollector(input)),
            "2014-03-31 to 2014-04-03 collector: No download since 2014-03-31 16:55: download "
            "before 2014-04-19 or samples are lost.\n");
  input.now = At(2014, 4, 19, 8, 0);
  EXPECT_EQ(CheckCollector(input)[0].text,
            "No download since 2014-03-31 16:55: samples are being lost since 2014-04-19; "
            "download now.");
  // The newest download counts, whatever the order given.
  input.downloads.insert(input.downloads.begin(), {At(2014, 4, 18, 12, 0), std::nullopt});
  EXPECT_TRUE(CheckCollector(input).empty());
  // Without samples no rate is known.
  HealthInput empty;
  empty.downloads.push_back({At(2014, 3, 31, 18, 0), std::nullopt});
  empty.now = At(2014, 4, 10);
  EXPECT_EQ(CheckCollector(empty)[0].text, "No download since 2014-03-31 18:00.");
  EXPECT_TRUE(CheckCollector(HealthInput{}).empty());
}

TEST(ClockCheck, FlagsAClockOffByMoreThanFifteenMinutes) {
  struct Case {
    const char* what;
    int downloadHour;
    int downloadMinute;
    int newestIndex;  // the download's newest sample, of 54 on 31 March (index 53 at 16:50)
    double newestWatts;
    size_t findings;
  };
  const Case cases[] = {
      {"newest sample 15 minutes after the download", 16, 35, 53, 3000, 0},
      {"newest sample 16 minutes after the download", 16, 34, 53, 3000, 1},
      // The next sample was due at 12:10: 15 minutes overdue is within the tolerance.
      {"next sample 15 minutes overdue while producing", 12, 25, 24, 3000, 0},
      {"next sample 16 minutes overdue while producing", 12, 26, 24, 3000, 1},
      {"newest sample at dusk, long before the download", 21, 0, 53, 250, 0},
  };
  for (const Case& c : cases) {
    HealthInput input = DownloadedPlant();
    HealthSample newest =
        input.samples[input.samples.size() - 54 + static_cast<size_t>(c.newestIndex)];
    SetShown(newest.record.bytes, kOffsetPower, c.newestWatts);
    input.downloads = {{At(2014, 3, 31, c.downloadHour, c.downloadMinute), newest}};
    EXPECT_EQ(CheckClock(input, CheckedDays(input, 30)).size(), c.findings) << c.what;
  }
}

TEST(ClockCheck, DownloadsInARowThatFindItOffAreOneFinding) {
  HealthInput input = DownloadedPlant();
  input.downloads.clear();
  for (const int day : {28, 29, 30}) {
    const HealthSample noon = SampleAt(2014, 3, day, 12, 0);
    input.downloads.push_back({At(2014, 3, day, 11, 0) + day / 1440.0, noon});
  }
  input.downloads.push_back({At(2014, 3, 31, 12, 5), SampleAt(2014, 3, 31, 12, 0)});
  EXPECT_EQ(FindingsText(CheckClock(input, CheckedDays(input, 30))),
            "2014-03-28 to 2014-03-30 clock: The controller's clock was off at 3 downloads; it was "
            "at least 30 minutes ahead at the download of 2014-03-30 11:30 (its newest sample "
            "dated 2014-03-30 12:00).\n");
}

TEST(HealthChecks, FindingsComeOldestFirst) {
  HealthInput input = DownloadedPlant();
  for (int day = 18; day <= 31; ++day) input.energyDays.push_back({Day(2014, 3, day), 10});
  input.energyDays[5].kWh = 0;                                                          // 23 March
  input.samples.erase(input.samples.begin() + 54 * 2, input.samples.begin() + 54 * 3);  // 20 March
  input.now = At(2014, 4, 10);
  const std::vector<HealthFinding> findings = RunHealthChecks(input);
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].kind, HealthKind::Gap);
  EXPECT_EQ(findings[1].kind, HealthKind::Output);
  EXPECT_EQ(findings[2].kind, HealthKind::Collector);
}

}  // namespace
