// SPDX-License-Identifier: GPL-3.0-or-later
// A year of the simulated inverter's history, downloaded every week, holds nothing to find.
#include <gtest/gtest.h>

#include "health/health_checks.h"
#include "health/health_format.h"
#include "tests/health/health_test_support.h"
#include "tests/health/simulated_archive.h"

namespace {

TEST(SimulatedYear, HoldsNoFinding) {
  // Weekly downloads at 18:30 from 1 April 2013 to 31 March 2014.
  const HealthInput input =
      health_testing::SimulatedArchive({2013, 4, 1, 18, 30, 0}, 7, 53).Input();
  ASSERT_GT(input.samples.size(), 365u * 50);
  ASSERT_EQ(input.energyDays.size(), 730u + 52 * 7);
  ASSERT_EQ(input.downloads.size(), 53u);
  EXPECT_EQ(input.downloads.back().newestSample->time, input.samples.back().time);

  HealthOptions year;
  year.days = 366;
  EXPECT_EQ(FindingsText(RunHealthChecks(input, year)), "");
  EXPECT_EQ(FindingsText(RunHealthChecks(input)), "");
}

}  // namespace
