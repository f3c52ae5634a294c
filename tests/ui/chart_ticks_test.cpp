// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_ticks.h"

#include <gtest/gtest.h>

#include "history/date_time.h"

namespace {

// Checks the arithmetic that places ticks along an axis, with no chart or window involved. An
// increment and the label type give a tick kind, the kind gives a multiple of the increment that
// fits the room, and month-based kinds turn into dates. A second set of functions picks a calendar
// unit and count directly from a span and lists the ticks inside it. Expected dates come from
// Date, which encodes midnight as a number of days, so a whole day adds 1 and an hour 1/24.
DateTime Date(int year, int month, int day) {
  DateTime x = 0;
  EXPECT_TRUE(EncodeDateTime(year, month, day, 0, 0, 0, &x));
  return x;
}

TEST(ChartTicks, TheIncrementAndTheLabelsGiveTheKind) {
  EXPECT_EQ(TickKindOf(100, false), TickKind::Numbers);
  // 500 is above the 365 that gives Years below, yet it stays Numbers: without date labels the
  // increment is not a span of days.
  EXPECT_EQ(TickKindOf(500, false), TickKind::Numbers);
  EXPECT_EQ(TickKindOf(1.0 / 24, true), TickKind::Clock);
  // The change to Months comes at 28 days, the length of the shortest month, so 27.9 is still
  // Clock.
  EXPECT_EQ(TickKindOf(27.9, true), TickKind::Clock);
  EXPECT_EQ(TickKindOf(28, true), TickKind::Months);
  EXPECT_EQ(TickKindOf(30, true), TickKind::Months);
  EXPECT_EQ(TickKindOf(365, true), TickKind::Years);
}

TEST(ChartTicks, TheStepGrowsThroughTheKindsProgressionUntilTheLabelsFit) {
  struct Case {
    TickKind kind;
    double increment;
    double range;
    int maxTicks;
    double multiple;
  };
  // A multiple fits once range / (multiple x increment) is at most maxTicks. For 9250 at increment
  // 2 and 25 ticks, 100 would need 46.25 ticks and 250 needs 18.5. An exact fit is enough: with
  // the increment taken as 1, a range of 10 at multiple 2 needs just the 5 allowed.
  const Case cases[] = {
      {TickKind::Numbers, 100, 1027, 20, 1},      // fits at once
      {TickKind::Numbers, 2, 9250, 25, 250},      // 1, 2, 5, 10, 25, 50, 100, 250
      {TickKind::Numbers, 2, 9250, 10, 500},      // 500 x 2 = 1000 per tick
      {TickKind::Clock, 1.0 / 24, 1, 10, 3},      // 1, 2, 3 hours
      {TickKind::Clock, 1.0 / 24, 1, 1, 24},      // a whole day
      {TickKind::Clock, 1, 100, 1, 192},          // past 24 the step doubles
      {TickKind::Months, 30, 365, 5, 3},          // quarters
      {TickKind::Months, 30, 3650, 5, 48},        // past 12 months the step doubles
      {TickKind::Years, 365, 20 * 365.25, 5, 5},  // 1, 2, 5 years
      {TickKind::Numbers, 0, 10, 5, 2},           // no increment counts as 1
      {TickKind::Numbers, 1, 10, 0, 10},          // room for one tick at least
  };
  for (const Case& c : cases)
    EXPECT_EQ(TickMultiple(c.kind, c.increment, c.range, c.maxTicks), c.multiple)
        << static_cast<int>(c.kind) << " " << c.increment << " " << c.range << " " << c.maxTicks;
}

TEST(ChartTicks, LabelsThatFitAlongAnAxis) {
  EXPECT_EQ(MaxTicks(600, 60), 10);
  // 50 / 60 holds no whole label, but the result never drops below one tick here.
  EXPECT_EQ(MaxTicks(50, 60), 1);
  // A label size of 0 counts as one pixel, which avoids a division by zero.
  EXPECT_EQ(MaxTicks(600, 0), 600);
}

TEST(ChartTicks, CalendarTicksFallOnMonthStartsAlignedToTheirStep) {
  EXPECT_EQ(MonthsPerTick(TickKind::Months, 3), 3);
  EXPECT_EQ(MonthsPerTick(TickKind::Years, 2), 24);
  // 0 marks a kind that has no calendar step; CalendarTicks answers a step of 0 with an empty
  // list.
  EXPECT_EQ(MonthsPerTick(TickKind::Clock, 2), 0);
  EXPECT_EQ(MonthsPerTick(TickKind::Numbers, 2), 0);

  // Quarters: one tick before the range and one past it.
  EXPECT_EQ(CalendarTicks(Date(2014, 2, 15), Date(2014, 5, 20), 3),
            std::vector<double>(
                {Date(2013, 10, 1), Date(2014, 1, 1), Date(2014, 4, 1), Date(2014, 7, 1)}));
  // The start is first rounded down to 1 January and then one more step is put before it. An end
  // that falls on a tick, here 1 March, still gets another tick after it.
  EXPECT_EQ(CalendarTicks(Date(2014, 1, 1) + 0.5, Date(2014, 3, 1), 1),
            std::vector<double>({Date(2013, 12, 1), Date(2014, 1, 1), Date(2014, 2, 1),
                                 Date(2014, 3, 1), Date(2014, 4, 1)}));
  EXPECT_EQ(CalendarTicks(Date(2013, 6, 1), Date(2014, 6, 1), 12),
            std::vector<double>(
                {Date(2012, 1, 1), Date(2013, 1, 1), Date(2014, 1, 1), Date(2015, 1, 1)}));
  EXPECT_TRUE(CalendarTicks(Date(2014, 1, 1), Date(2015, 1, 1), 0).empty());
}

TEST(ChartTicks, MarginsAreKeptInPixels) {
  // The margins take 10 of the 110 pixels, leaving 100 pixels for 100 units, so 5 pixels are 5
  // units on either side.
  const AxisRange range = RangeWithMargins(0, 100, 10, 110, 5, 5);
  EXPECT_DOUBLE_EQ(range.lower, -5);
  EXPECT_DOUBLE_EQ(range.upper, 105);
  // 37 pixels before the first sample and 23 after the last, on a 632-pixel axis of 2 days.
  const AxisRange time = RangeWithMargins(10, 12, 1, 632, 37, 23);
  // Converts the widened range back to pixels: 632 - 37 - 23 leaves 572 pixels for the 2 days
  // between the samples.
  EXPECT_NEAR((10 - time.lower) / (time.upper - time.lower) * 632, 37, 1e-9);
  EXPECT_NEAR((time.upper - 12) / (time.upper - time.lower) * 632, 23, 1e-9);
  // A range of no size grows by the increment; a length smaller than its margins counts as 1.
  const AxisRange flat = RangeWithMargins(0, 0, 2, 100, 0, 0);
  EXPECT_DOUBLE_EQ(flat.upper, 2);
  const AxisRange cramped = RangeWithMargins(0, 1, 1, 10, 20, 0);
  // The 20-pixel margin exceeds the 10-pixel length, so one pixel is left for the span of 1, and
  // 20 pixels of margin become 20 units.
  EXPECT_DOUBLE_EQ(cramped.lower, -20);
}

TEST(CalendarTicks, TheStepIsTheShortestWhoseTicksFit) {
  struct Case {
    double span;
    int maxTicks;
    CalendarUnit unit;
    int count;
  } const cases[] = {
      {0.5, 12, CalendarUnit::Hour, 1}, {1, 10, CalendarUnit::Hour, 3},
      {1, 2, CalendarUnit::Hour, 12},   {7, 8, CalendarUnit::Day, 1},
      {7, 4, CalendarUnit::Day, 2},     {31, 5, CalendarUnit::Week, 1},
      {31, 2, CalendarUnit::Month, 1},  {365, 12, CalendarUnit::Month, 1},
      {365, 5, CalendarUnit::Month, 3}, {365, 1, CalendarUnit::Year, 1},
      {3650, 3, CalendarUnit::Year, 5}, {36500, 2, CalendarUnit::Year, 80},
  };
  for (const Case& c : cases) {
    // One day with room for 10 ticks takes 3 hours, which gives 8 ticks, because 2 hours would
    // give 12. A century with room for 2 takes 80 years, because 40 would still need 2.5.
    const CalendarStep step = CalendarStepFor(c.span, c.maxTicks);
    EXPECT_EQ(step.unit, c.unit) << c.span << " in " << c.maxTicks;
    EXPECT_EQ(step.count, c.count) << c.span << " in " << c.maxTicks;
  }
}

TEST(CalendarTicks, FallOnWholeHoursDaysMondaysMonthsAndYears) {
  // Six-hourly from 16 May 2013 05:00 to the 17th 07:00: 06:00, 12:00, 18:00, 00:00 (the 17th),
  // 06:00.
  const DateTime may16 = Date(2013, 5, 16);
  const std::vector<double> hours =
      CalendarStepTicks(may16 + 5 / 24.0, may16 + 1 + 7 / 24.0, {CalendarUnit::Hour, 6});
  EXPECT_EQ(hours, (std::vector<double>{may16 + 0.25, may16 + 0.5, may16 + 0.75, may16 + 1,
                                        may16 + 1.25}));
  // The first tick is marked, then each one that begins a new day; for weeks the mark follows the
  // month, and for months the year.
  EXPECT_EQ(CalendarContextChanges(hours, CalendarUnit::Hour),
            (std::vector<bool>{true, false, false, true, false}));
  // Weeks: the Mondays 20 and 27 May and 3 June 2013 (another month).
  const std::vector<double> weeks =
      CalendarStepTicks(may16, Date(2013, 6, 5), {CalendarUnit::Week, 1});
  EXPECT_EQ(weeks, (std::vector<double>{Date(2013, 5, 20), Date(2013, 5, 27), Date(2013, 6, 3)}));
  EXPECT_EQ(CalendarContextChanges(weeks, CalendarUnit::Week),
            (std::vector<bool>{true, false, true}));
  // Days from the midnight after the start.
  EXPECT_EQ(CalendarStepTicks(may16 + 0.5, may16 + 3, {CalendarUnit::Day, 1}),
            (std::vector<double>{may16 + 1, may16 + 2, may16 + 3}));
  // Quarters of a year from 1 January, the next year's first naming its year.
  const std::vector<double> quarters =
      CalendarStepTicks(Date(2013, 1, 1), Date(2014, 4, 1), {CalendarUnit::Month, 3});
  // Both ends of the range count as inside it, and unlike CalendarTicks no tick is added beyond
  // them.
  EXPECT_EQ(quarters, (std::vector<double>{Date(2013, 1, 1), Date(2013, 4, 1), Date(2013, 7, 1),
                                           Date(2013, 10, 1), Date(2014, 1, 1), Date(2014, 4, 1)}));
  EXPECT_EQ(CalendarContextChanges(quarters, CalendarUnit::Month),
            (std::vector<bool>{true, false, false, false, true, false}));
  EXPECT_EQ(CalendarStepTicks(Date(2009, 6, 1), Date(2014, 6, 1), {CalendarUnit::Year, 2}),
            (std::vector<double>{Date(2010, 1, 1), Date(2012, 1, 1), Date(2014, 1, 1)}));
}

}  // namespace
