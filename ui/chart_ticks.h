// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

// Where an axis's ticks lie, worked out free of any window. Values are numbers or date-times in
// days (history/date_time.h).

// How the ticks of an axis step: numbers and years go 1, 2, 5, 10, 25, 50, ... times the
// increment; days and hours step like a clock (1, 2, 3, 4, 6, 8, 12, 24); months by parts of a
// year (1, 2, 3, 4, 6, 12). Month and year ticks fall on the first of a month or on 1 January.
enum class TickKind { Numbers, Clock, Months, Years };

// The kind of an axis's ticks: date-time increments of 28 days or more step by calendar months,
// of 365 days or more by calendar years.
TickKind TickKindOf(double increment, bool dateTimeLabels);

// The smallest multiple of the increment, in the kind's progression, that puts at most maxTicks
// steps over a range of rangeSize (at least 1 step; an increment of 0 or less counts as 1).
double TickMultiple(TickKind kind, double increment, double rangeSize, int maxTicks);

// How many labels of pitch pixels fit along length pixels (at least 1).
int MaxTicks(int length, int pitch);

// Month or year ticks every monthsPerTick months, aligned to multiples of it from January of year
// 0, with one tick before lower and one at or past upper (where the sub ticks need them). Empty
// when monthsPerTick is below 1.
std::vector<double> CalendarTicks(double lower, double upper, long monthsPerTick);

// Months per tick of the Months and Years kinds at a multiple; 0 for the other kinds.
long MonthsPerTick(TickKind kind, double multiple);

// The time axis of a stretch of the archive: ticks on whole hours, days, Mondays, months or
// years, by the span shown.
enum class CalendarUnit { Hour, Day, Week, Month, Year };
struct CalendarStep {
  CalendarUnit unit;
  int count;  // units per tick
};
// The shortest step, from an hour to years, that puts at most maxTicks ticks over span days.
CalendarStep CalendarStepFor(double span, int maxTicks);
// The ticks of the step in lower..upper, oldest first. Hours and days are counted from midnight,
// weeks start on Mondays, months and years on their first day.
std::vector<double> CalendarStepTicks(double lower, double upper, CalendarStep step);
// For each tick of a unit, whether its label names what it lies in (the day of an hour, the
// month of a day or a week, the year of a month): on the first tick and where that changes.
std::vector<bool> CalendarContextChanges(const std::vector<double>& ticks, CalendarUnit unit);

// The range an axis shows for the values from minimum to maximum along length pixels, with
// startMargin pixels before the minimum and endMargin pixels after the maximum. A range of no
// size grows by the increment.
struct AxisRange {
  double lower;
  double upper;
};
AxisRange RangeWithMargins(double minimum, double maximum, double increment, int length,
                           int startMargin, int endMargin);
