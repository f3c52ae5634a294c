// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(ChartEnvelope, IsNeededOnlyWhereTheSamplesInViewOutnumberTheColumns) {
  const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    double lower, upper;
    int columns;
    bool needed;
  } const cases[] = {
      {0, 9, 9, true},                        // ten samples over nine columns
      {0, 9, 10, false},                      // one column each: the plain line
      {2, 5, 3, true},                        // four in view
      {2, 5, 4, false},   {-5, 20, 9, true},  // a range beyond the samples counts only those in it
      {20, 30, 1, false},                     // none in view
      {0, 9, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NeedsEnvelope(x, c.lower, c.upper, c.columns), c.needed)
        << c.lower << ".." << c.upper << " over " << c.columns;
}

TEST(ChartEnvelope, EachColumnHoldsTheLeastTheGreatestAndTheMeanOfItsSamples) {
  // Two columns of width 2 over 0..4: 0, 1 | 2, 3 and the 4 at the upper end in the last.
  const std::vector<double> x = {0, 0.5, 1.5, 2, 3, 4};
  const std::vector<double> y = {5, 1, 3, 10, 20, 0};
  const std::vector<EnvelopePoint> points = LineEnvelope(x, y, 0, 4, 2, 0);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_DOUBLE_EQ(points[0].x, 1);
  EXPECT_DOUBLE_EQ(points[0].least, 1);
  EXPECT_DOUBLE_EQ(points[0].greatest, 5);
  EXPECT_DOUBLE_EQ(points[0].mean, 3);
  EXPECT_DOUBLE_EQ(points[1].x, 3);
  EXPECT_DOUBLE_EQ(points[1].least, 0);
  EXPECT_DOUBLE_EQ(points[1].greatest, 20);
  EXPECT_DOUBLE_EQ(points[1].mean, 10);
  // Samples outside the range are not drawn; a column without samples has no point.
  // Over 1..4 in columns of 0.5: 1.5, 2 and 3 in columns 1, 2 and 4, and the upper end in 5.
  const std::vector<EnvelopePoint> part = LineEnvelope(x, y, 1, 4, 6, 0);
  ASSERT_EQ(part.size(), 4u);
  EXPECT_DOUBLE_EQ(part[0].x, 1.75);
  EXPECT_DOUBLE_EQ(part[0].mean, 3);
  EXPECT_DOUBLE_EQ(part[1].mean, 10);
  EXPECT_DOUBLE_EQ(part[2].x, 3.25);
  EXPECT_DOUBLE_EQ(part[3].x, 3.75);
  EXPECT_TRUE(LineEnvelope(x, y, 4, 4, 2, 0).empty());
}

TEST(ChartEnvelope, AGapOfTheBreakLengthBreaksTheBandAndTheMean) {
  // Days 0 and 0.1, nothing for two days, then 2.2 and 2.3, all in one wide column.
  const std::vector<double> x = {0, 0.1, 2.2, 2.3};
  const std::vector<double> y = {1, 2, 3, 4};
  const std::vector<EnvelopePoint> points = LineEnvelope(x, y, 0, 3, 1, 1);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_DOUBLE_EQ(points[0].mean, 1.5);
  EXPECT_TRUE(std::isnan(points[1].mean));
  EXPECT_TRUE(std::isnan(points[1].least));
  EXPECT_DOUBLE_EQ(points[1].x, 1.15);
  EXPECT_DOUBLE_EQ(points[2].mean, 3.5);
  // Without a break length the column holds all four.
  ASSERT_EQ(LineEnvelope(x, y, 0, 3, 1, 0).size(), 1u);
}

}  // namespace
