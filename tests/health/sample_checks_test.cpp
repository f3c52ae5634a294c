// SPDX-License-Identifier: GPL-3.0-or-later
// The string, grid and temperature checks at their thresholds, on a few plain days.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "health/health_checks.h"
#include "health/health_format.h"
#include "tests/health/health_test_support.h"

namespace {

using health_testing::AddPlainDay;
using health_testing::Day;
using health_testing::SetShown;

using SampleChange = std::function<void(int index, uint8_t* bytes)>;

// Plain days 1 to 3 March 2014 with the change on the 2nd; the findings of one check.
std::vector<HealthFinding> FindingsOf(HealthKind kind, const SampleChange& secondDay) {
  // The plain days around the changed one supply normal operation to compare with. Limiting the
  // options to one kind keeps findings of the other checks out of the counts.
  HealthInput input;
  AddPlainDay(input, Day(2014, 3, 1));
  AddPlainDay(input, Day(2014, 3, 2), secondDay);
  AddPlainDay(input, Day(2014, 3, 3));
  HealthOptions options;
  options.kinds = {kind};
  return RunHealthChecks(input, options);
}

// The change to the samples first .. first + count - 1 of a day.
SampleChange OnSamples(int first, int count, int offset, double value) {
  // The values are captured by copy because the returned function outlives this call. OnSamples(5,
  // 3, ...) touches the samples 5, 6 and 7.
  return [=](int index, uint8_t* bytes) {
    if (index >= first && index < first + count) SetShown(bytes, offset, value);
  };
}

// A change to the second day and the count of findings it gives.
struct Case {
  // The description is printed when a case fails, since the cases share one EXPECT.
  const char* what;
  SampleChange change;
  size_t findings;
};

// b runs after a, so b wins where both write the same value.
SampleChange Both(SampleChange a, SampleChange b) {
  return [=](int index, uint8_t* bytes) {
    a(index, bytes);
    b(index, bytes);
  };
}

TEST(StringCheck, FlagsAStringCarryingTooLittleForTwoHours) {
  // Twelve samples of ten minutes make the two hours; eleven fall short. The limit is strict: 5 %
  // of 5 A is 0.25 A, so 0.24 is flagged and 0.25 is not. Beside a weak string the limit is 0.1 A:
  // 0.09 A is 9 % of 1 A, above the 5 %, yet flagged. Below 1 A on the other string nothing is
  // judged, which keeps dusk and dark days out.
  const Case cases[] = {
      {"no current for 12 samples of 10 minutes", OnSamples(10, 12, kOffsetString2Current, 0), 1},
      {"no current for 11 samples", OnSamples(10, 11, kOffsetString2Current, 0), 0},
      {"just under 5 % of 5 A", OnSamples(10, 12, kOffsetString1Current, 0.24), 1},
      {"at 5 % of 5 A", OnSamples(10, 12, kOffsetString1Current, 0.25), 0},
      {"under 0.1 A beside 1 A",
       Both(OnSamples(10, 12, kOffsetString1Current, 1.0),
            OnSamples(10, 12, kOffsetString2Current, 0.09)),
       1},
      {"under 0.1 A beside 0.99 A",
       Both(OnSamples(10, 12, kOffsetString1Current, 0.99),
            OnSamples(10, 12, kOffsetString2Current, 0.09)),
       0},
      {"both strings dark (no production)",
       Both(OnSamples(10, 12, kOffsetString1Current, 0.09),
            OnSamples(10, 12, kOffsetString2Current, 0)),
       0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindingsOf(HealthKind::String, c.change).size(), c.findings) << c.what;
  }
  // The samples start at 08:00, so sample 10 is 09:40 and sample 21, the last changed, is 11:30.
  // 0.20 A lies under the 0.25 A limit.
  const std::vector<HealthFinding> found =
      FindingsOf(HealthKind::String, OnSamples(10, 12, kOffsetString2Current, 0.2));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].string, 2);
  EXPECT_EQ(FindingLine(found[0]),
            "2014-03-02 string: String 2 carried at most 0.20 A on 2014-03-02 from 09:40 to 11:30 "
            "while string 1 carried up to 5.0 A.");
}

TEST(StringCheck, APlantWithOneStringConnectedHasNoFinding) {
  HealthInput input;
  for (int day = 1; day <= 4; ++day) {
    // The 54 samples are the whole plain day, so string 2 is dead on all four days and counts as
    // not connected.
    AddPlainDay(input, Day(2014, 3, day), OnSamples(0, 54, kOffsetString2Current, 0));
  }
  EXPECT_TRUE(CheckStrings(input, CheckedDays(input, 30)).empty());
  // With both strings at work on most days, the dead days are found.
  for (int day = 5; day <= 9; ++day) AddPlainDay(input, Day(2014, 3, day));
  const std::vector<HealthFinding> found = CheckStrings(input, CheckedDays(input, 30));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(FindingFrom(found[0]), "2014-03-01");
  EXPECT_EQ(FindingTo(found[0]), "2014-03-04");
}

TEST(GridCheck, FlagsAPhaseOutsideTheRangeInThreeSamplesOfADay) {
  // Both limits belong to the range: 253.0 and 207.0 V pass, 253.1 and 206.9 V do not. Zero volts
  // is taken as a missing reading while no power flows, but as a fault while feeding in. A high
  // voltage counts even at zero power, because it may be the reason that the inverter stopped.
  const Case cases[] = {
      {"3 samples at 253.1 V", OnSamples(5, 3, kOffsetGrid2Voltage, 253.1), 1},
      {"2 samples at 253.1 V", OnSamples(5, 2, kOffsetGrid2Voltage, 253.1), 0},
      {"3 samples at 253.0 V", OnSamples(5, 3, kOffsetGrid2Voltage, 253.0), 0},
      {"3 samples at 207.0 V", OnSamples(5, 3, kOffsetGrid2Voltage, 207.0), 0},
      {"3 samples at 206.9 V", OnSamples(5, 3, kOffsetGrid2Voltage, 206.9), 1},
      {"no reading while nothing is fed in",
       Both(OnSamples(5, 3, kOffsetGrid2Voltage, 0), OnSamples(5, 3, kOffsetPower, 0)), 0},
      {"no voltage while feeding in", OnSamples(5, 3, kOffsetGrid2Voltage, 0), 1},
      {"over-voltage that stopped the feeding",
       Both(OnSamples(5, 3, kOffsetGrid2Voltage, 262.4), OnSamples(5, 3, kOffsetPower, 0)), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindingsOf(HealthKind::Grid, c.change).size(), c.findings) << c.what;
  }
  // Samples below and above the range add up: two at 206.0 V and one at 255.0 V reach the three
  // needed. The text names 255.0 V, which is 2 V past its limit, while 206.0 V is just 1 V past.
  const std::vector<HealthFinding> found =
      FindingsOf(HealthKind::Grid, Both(OnSamples(5, 2, kOffsetGrid2Voltage, 206.0),
                                        OnSamples(7, 1, kOffsetGrid2Voltage, 255.0)));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].phase, 2);
  EXPECT_EQ(found[0].text,
            "Grid phase L2 was outside 207–253 V in 3 samples on 2014-03-02, reaching 255.0 V.");
}

TEST(TemperatureCheck, FlagsSamplesAt70DegreesOrAbove) {
  // Ten samples just below the limit give nothing, while one at exactly 70 °C is enough.
  EXPECT_TRUE(
      FindingsOf(HealthKind::Temperature, OnSamples(20, 10, kOffsetTemperature, 69.9)).empty());
  EXPECT_EQ(FindingsOf(HealthKind::Temperature, OnSamples(20, 1, kOffsetTemperature, 70)).size(),
            1u);
  // Hot days in a row are one finding; the hottest reading is named.
  HealthInput input;
  // Two hot samples on the first day and one on the second make the three in the text. The plain
  // third day ends the run.
  AddPlainDay(input, Day(2014, 7, 1), OnSamples(20, 2, kOffsetTemperature, 71.5));
  AddPlainDay(input, Day(2014, 7, 2), OnSamples(20, 1, kOffsetTemperature, 73.2));
  AddPlainDay(input, Day(2014, 7, 3));
  // SetShown stores a negative value as 65535 plus its negative steps, a large word. Read without
  // its sign it would look like great heat, so this day must not appear in the finding.
  AddPlainDay(input, Day(2014, 7, 4), OnSamples(20, 1, kOffsetTemperature, -7.5));
  EXPECT_EQ(FindingsText(CheckTemperature(input, CheckedDays(input, 30))),
            "2014-07-01 to 2014-07-02 temperature: The inverter was at 70 °C or above in 3 "
            "samples from 2014-07-01 to 2014-07-02, reaching 73.2 °C.\n");
}

TEST(CheckedStretch, OlderDaysAreNotChecked) {
  // A dead string 40 days before the newest day shows only when 41 days are checked.
  HealthInput input;
  AddPlainDay(input, Day(2014, 3, 1), OnSamples(0, 54, kOffsetString2Current, 0));
  // Adding to the day number crosses the month's end: the plain days run from 2 March to 10 April,
  // which with 1 March makes 41 days.
  for (int day = 1; day <= 40; ++day) AddPlainDay(input, Day(2014, 3, 1) + day);
  EXPECT_TRUE(RunHealthChecks(input).empty());
  HealthOptions options;
  // Counting 41 days back from 10 April just reaches 1 March; with the default options the dead
  // day lies outside the stretch.
  options.days = 41;
  EXPECT_EQ(RunHealthChecks(input, options).size(), 1u);
}

}  // namespace
