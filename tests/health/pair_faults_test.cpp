// SPDX-License-Identifier: GPL-3.0-or-later
// The bundled pair with one fault put in at a time gives exactly the finding of that fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "health/health_checks.h"
#include "health/health_format.h"
#include "tests/health/health_test_support.h"

namespace {

using health_testing::At;
using health_testing::SamplePair;
using health_testing::SetShown;

// Puts faults into the bundled pair in memory and runs them through the same path as real files.
// Findings writes the changed pair into the temporary folder, loads it, turns it into a
// HealthInput and runs the checks; Lines gives the result as text. Changes to the pair must
// therefore come before either call. GoogleTest builds a new fixture for each test, so no fault
// carries over. The two clock tests change the HealthInput instead, because the pair's download
// time is fixed.
class PairFaults : public ::testing::Test {
 protected:
  // Every check over the pair, checked at that time, and its findings as text lines.
  std::vector<HealthFinding> Findings(DateTime now = At(2014, 4, 2)) {
    return RunHealthChecks(pair.Input(folder, now));
  }
  std::string Lines(DateTime now = At(2014, 4, 2)) { return FindingsText(Findings(now)); }

  testing_support::TempFolder folder;
  SamplePair pair;
};

// This is the baseline for the tests below: without it, a finding there might come from the pair
// itself and not from the fault.
TEST_F(PairFaults, TheCleanPairTheDayAfterItsDownloadHasNone) { EXPECT_EQ(Lines(), ""); }

TEST_F(PairFaults, AStringWithoutCurrentForADay) {
  pair.ChangeSamplesOn(2014, 3, 25,
                       [](uint8_t* bytes) { SetShown(bytes, kOffsetString2Current, 0); });
  const std::vector<HealthFinding> findings = Findings();
  // Exactly one finding also shows that a dead string does not set off another check.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].string, 2);
  EXPECT_EQ(FindingLine(findings[0]),
            "2014-03-25 string: String 2 carried no current on 2014-03-25 from 06:40 to 18:10 "
            "while string 1 carried up to 6.7 A.");
}

TEST_F(PairFaults, AStringWithoutCurrentOnConsecutiveDaysIsOneFinding) {
  // The three days merge into one finding, and the 7.5 A is the peak of the other string over all
  // of them. A small current is worded as "at most", not as "no current".
  for (const int day : {24, 25, 26}) {
    pair.ChangeSamplesOn(2014, 3, day,
                         [](uint8_t* bytes) { SetShown(bytes, kOffsetString1Current, 0.02); });
  }
  EXPECT_EQ(Lines(),
            "2014-03-24 to 2014-03-26 string: String 1 carried at most 0.02 A from 2014-03-24 to "
            "2014-03-26 while string 2 carried up to 7.5 A.\n");
}

TEST_F(PairFaults, AMonthAtAThirdOfItself) {
  // Day 0 selects the whole of March 2014; the Marches of other years stay as they are and supply
  // the median. 250.5 kWh over 31 days is 8.1 a day, and 8.1 of 26.6 is 30 %.
  pair.ChangeEnergy(2014, 3, 0, [](double kWh) { return kWh / 3; });
  EXPECT_EQ(Lines(),
            "2014-03 output: The energy of 2014-03 was 250.5 kWh, 8.1 kWh a day over 31 recorded "
            "days: 30 % of the median March of other years (26.6 kWh a day).\n");
}

TEST_F(PairFaults, AZeroDayBetweenGoodOnes) {
  // The record keeps its date and holds zero, so the day counts as recorded without energy, not as
  // missing. The good days on both sides are named as the evidence.
  pair.ChangeEnergy(2014, 3, 18, [](double) { return 0; });
  EXPECT_EQ(Lines(),
            "2014-03-18 output: No energy on 2014-03-18 while 2014-03-17 and 2014-03-19 gave 49.8 "
            "and 50.6 kWh: the inverter was off or tripped.\n");
}

TEST_F(PairFaults, AGridPhaseAt260Volts) {
  // The counter lives outside the lambda and is captured by reference, since the lambda runs once
  // per sample. Samples 0, 10, 20 and so on get 260 V, so a day of 71 to 80 samples has eight of
  // them.
  int changed = 0;
  pair.ChangeSamplesOn(2014, 3, 25, [&](uint8_t* bytes) {
    if (changed++ % 10 == 0) SetShown(bytes, kOffsetGrid3Voltage, 260);
  });
  const std::vector<HealthFinding> findings = Findings();
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].phase, 3);
  EXPECT_EQ(FindingLine(findings[0]),
            "2014-03-25 grid: Grid phase L3 was outside 207–253 V in 8 samples on 2014-03-25, "
            "reaching 260.0 V.");
}

TEST_F(PairFaults, AnOldDownload) {
  // The checks take the time as an argument, so age is simulated by asking on 10 April. The
  // deadline of 15 April lies 14 days after the download.
  EXPECT_EQ(Lines(At(2014, 4, 10)),
            "2014-04-01 to 2014-04-10 collector: No download since 2014-04-01 18:30: download "
            "before 2014-04-15 or samples are lost.\n");
  // A pair opened in the window is checked without the archive's downloads.
  HealthOptions window;
  // The same pair at the same time gives nothing once the kinds are limited to those meant for a
  // single pair.
  window.kinds = PairHealthKinds();
  EXPECT_TRUE(RunHealthChecks(pair.Input(folder, At(2014, 4, 10)), window).empty());
}

TEST_F(PairFaults, ADayOfLostSamples) {
  // The energy of 24 March stays in the other file, and that is what proves the plant ran while
  // the samples are missing.
  pair.RemoveSamplesOn(2014, 3, 24);
  EXPECT_EQ(Lines(),
            "2014-03-24 gap: No samples on 2014-03-24 though its energy was recorded: the "
            "controller overwrote them before a download.\n");
}

TEST_F(PairFaults, AHotInverter) {
  int changed = 0;
  pair.ChangeSamplesOn(2014, 3, 26, [&](uint8_t* bytes) {
    // Just one sample, the 41st of the day, is changed, to exactly the limit: a single reading of
    // 70 °C is enough.
    if (changed++ == 40) SetShown(bytes, kOffsetTemperature, 70);
  });
  EXPECT_EQ(Lines(),
            "2014-03-26 temperature: The inverter was at 70 °C or above in 1 sample on "
            "2014-03-26, reaching 70.0 °C.\n");
}

TEST_F(PairFaults, AControllerClockAhead) {
  // The download started at 17:30 by the computer's clock found a sample of 18:20.
  HealthInput input = pair.Input(folder, At(2014, 4, 2));
  // From 17:30 to the newest sample at 18:20 is 50 minutes. It is "at least" that much because the
  // clock may have run on since that sample.
  input.downloads[0].time = At(2014, 4, 1, 17, 30);
  EXPECT_EQ(FindingsText(RunHealthChecks(input)),
            "2014-04-01 clock: The controller's clock was at least 50 minutes ahead at the "
            "download of 2014-04-01 17:30 (its newest sample dated 2014-04-01 18:20).\n");
}

TEST_F(PairFaults, AControllerClockBehind) {
  // At 18:30 the newest sample was one of 11:50, taken while the plant produced.
  HealthInput input = pair.Input(folder, At(2014, 4, 2));
  // From 11:50 to 18:30 is 400 minutes. The finding says 390, as the controller's clock may have
  // been up to ten minutes past its last sample.
  std::erase_if(input.samples,
                [](const HealthSample& sample) { return sample.time > At(2014, 4, 1, 11, 50); });
  // The download keeps its own copy of the newest sample, which erasing from the list does not
  // change, so it is set again from the sorted list's end.
  input.downloads[0].newestSample = input.samples.back();
  EXPECT_EQ(FindingsText(RunHealthChecks(input)),
            "2014-04-01 clock: The controller's clock was at least 390 minutes behind at the "
            "download of 2014-04-01 18:30 (its newest sample dated 2014-04-01 11:50, taken at "
            "1225 W).\n");
}

}  // namespace
