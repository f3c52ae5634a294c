// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_ticks.h"

#include <algorithm>
#include <cmath>

#include "history/date_time.h"

namespace {

// Increments from which the date-time ticks step by calendar months and years.
constexpr double kMonthIncrementDays = 28;
constexpr double kYearIncrementDays = 365;
constexpr int kMonthsPerYear = 12;

// Picks the first step strictly greater than multiple. Past the end of the table it doubles, so
// clock steps go on from 24 to 48 and 96.
template <size_t N>
double NextIn(const double (&steps)[N], double multiple) {
  for (double next : steps)
    if (next > multiple) return next;
  return multiple * 2;
}

// Numbers and years follow 1, 2, 5, 10, 25, 50, 100, 250: 2.5 replaces 2 from ten upwards, where
// it still gives a whole multiple.
double NextMultiple(TickKind kind, double multiple) {
  static constexpr double kClock[] = {1, 2, 3, 4, 6, 8, 12, 24};
  static constexpr double kMonths[] = {1, 2, 3, 4, 6, 12};
  if (kind == TickKind::Clock) return NextIn(kClock, multiple);
  if (kind == TickKind::Months) return NextIn(kMonths, multiple);
  // The small addend keeps an exact power of ten in its own decade when log10 lands just below the
  // whole number.
  const double decade = std::pow(10.0, std::floor(std::log10(multiple) + 1e-9));
  const double mantissa = multiple / decade;
  if (mantissa < 1.5) return decade * (multiple < 10 ? 2 : 2.5);
  if (mantissa < 3) return decade * 5;
  return decade * 10;
}

// The date-time of the first day of a month counted from January of year 0, or false when that
// is no calendar date of the date-times.
bool MonthStart(long monthIndex, double* x) {
  // Division truncates towards zero, so index -1 would otherwise count as year 0; negative indices
  // get year -1 instead. Index 24202 gives year 2016 and month 11.
  const long year = monthIndex >= 0 ? monthIndex / kMonthsPerYear : -1;
  return EncodeDateTime(static_cast<int>(year),
                        static_cast<int>(monthIndex - year * kMonthsPerYear) + 1, 1, 0, 0, 0, x);
}

}  // namespace

TickKind TickKindOf(double increment, bool dateTimeLabels) {
  if (!dateTimeLabels) return TickKind::Numbers;
  if (increment >= kYearIncrementDays) return TickKind::Years;
  return increment >= kMonthIncrementDays ? TickKind::Months : TickKind::Clock;
}

// Grows the multiple from 1 until the range holds at most maxTicks steps. A clock range of 30 with
// increment 1 and 7 ticks tries 1, 2, 3 and 4 (7.5 steps, still too many) and returns 6.
double TickMultiple(TickKind kind, double increment, double rangeSize, int maxTicks) {
  // Written as a negation so that NaN is replaced too, along with zero and negative increments.
  if (!(increment > 0)) increment = 1;
  maxTicks = std::max(maxTicks, 1);
  double multiple = 1;
  while (rangeSize / (increment * multiple) > maxTicks) multiple = NextMultiple(kind, multiple);
  return multiple;
}

int MaxTicks(int length, int pitch) { return std::max(length / std::max(pitch, 1), 1); }

// Numbers and clock ticks give 0, for which CalendarTicks returns no ticks; a multiple of 5 years
// gives 60.
long MonthsPerTick(TickKind kind, double multiple) {
  const long unit = kind == TickKind::Years ? kMonthsPerYear : kind == TickKind::Months ? 1 : 0;
  return unit * std::lround(multiple);
}

// The ticks reach past both ends of the range: the list starts before lower and ends with the
// first tick beyond upper, or earlier where MonthStart finds no date.
std::vector<double> CalendarTicks(double lower, double upper, long monthsPerTick) {
  if (monthsPerTick < 1) return {};
  const CalendarDate first = DecodeDate(lower);
  long month = first.year * static_cast<long>(kMonthsPerYear) + first.month - 1;
  // Aligns to a multiple of monthsPerTick, with a remainder that stays non-negative, then goes one
  // step further back. For May 2014 and 3 months, index 24172 becomes 24168, January 2014.
  month -= ((month % monthsPerTick) + monthsPerTick) % monthsPerTick + monthsPerTick;
  std::vector<double> ticks;
  for (double x = 0; MonthStart(month, &x); month += monthsPerTick) {
    ticks.push_back(x);
    if (x > upper) break;
  }
  return ticks;
}

namespace {

constexpr double kHoursPerDay = 24;
constexpr int kDaysPerWeek = 7;
// Mean lengths serve only to choose a step; the ticks themselves are placed on real calendar
// dates.
constexpr double kDaysPerYear = 365.25;
// Day 0 of the date-times, 30 December 1899, was a Saturday: Mondays are 2 days on.
constexpr long kFirstMonday = 2;

// The steps in the order of their length, with each one's length in days (months and years at
// their mean length).
struct StepLength {
  CalendarStep step;
  double days;
};
// CalendarStepFor takes the first entry that fits, so the lengths must stay ascending.
constexpr StepLength kSteps[] = {
    {{CalendarUnit::Hour, 1}, 1 / kHoursPerDay},
    {{CalendarUnit::Hour, 2}, 2 / kHoursPerDay},
    {{CalendarUnit::Hour, 3}, 3 / kHoursPerDay},
    {{CalendarUnit::Hour, 6}, 6 / kHoursPerDay},
    {{CalendarUnit::Hour, 12}, 12 / kHoursPerDay},
    {{CalendarUnit::Day, 1}, 1},
    {{CalendarUnit::Day, 2}, 2},
    {{CalendarUnit::Week, 1}, 7},
    {{CalendarUnit::Month, 1}, kDaysPerYear / 12},
    {{CalendarUnit::Month, 2}, kDaysPerYear / 6},
    {{CalendarUnit::Month, 3}, kDaysPerYear / 4},
    {{CalendarUnit::Month, 6}, kDaysPerYear / 2},
    {{CalendarUnit::Year, 1}, kDaysPerYear},
    {{CalendarUnit::Year, 2}, 2 * kDaysPerYear},
    {{CalendarUnit::Year, 5}, 5 * kDaysPerYear},
    {{CalendarUnit::Year, 10}, 10 * kDaysPerYear},
};

// What a tick's label names beside it: its day, month or year.
long ContextOf(double x, CalendarUnit unit) {
  const CalendarDate date = DecodeDate(x);
  switch (unit) {
    case CalendarUnit::Hour: return static_cast<long>(std::floor(x));
    case CalendarUnit::Day:
    // The year is part of the value so that the same month of two years counts as different.
    case CalendarUnit::Week: return date.year * 12L + date.month;
    case CalendarUnit::Month: return date.year;
    case CalendarUnit::Year: break;
  }
  return 0;
}

}  // namespace

// Returns the shortest step that fits: 10 days with 6 ticks rejects one day (10 steps) and takes
// two days (5 steps).
CalendarStep CalendarStepFor(double span, int maxTicks) {
  maxTicks = std::max(maxTicks, 1);
  for (const StepLength& length : kSteps)
    if (span / length.days <= maxTicks) return length.step;
  // Beyond the table: decades, doubled until they fit.
  int years = 20;
  while (span / (years * kDaysPerYear) > maxTicks) years *= 2;
  return {CalendarUnit::Year, years};
}

// Keeps only ticks inside the range, with a tolerance of 1e-9 so that rounding does not drop one
// lying on an end.
std::vector<double> CalendarStepTicks(double lower, double upper, CalendarStep step) {
  std::vector<double> x;
  const int count = std::max(step.count, 1);
  switch (step.unit) {
    // Steps are counted from day 0, not from lower, so ticks keep their clock times as the range
    // moves. With 6 hours and lower 100.3, k starts at 402, which is 100.5, or 12:00.
    case CalendarUnit::Hour: {
      const double hours = count / kHoursPerDay;
      // Rounded to whole hours, so that a tick of 06:00 is 06:00 and not a second before.
      for (double k = std::ceil(lower / hours - 1e-9); k * hours <= upper + 1e-9; ++k)
        x.push_back(std::round(k * count) / kHoursPerDay);
      break;
    }
    case CalendarUnit::Day:
    case CalendarUnit::Week: {
      const long days = step.unit == CalendarUnit::Week ? kDaysPerWeek * count : count;
      const long origin = step.unit == CalendarUnit::Week ? kFirstMonday : 0;
      long day = static_cast<long>(std::ceil(lower - 1e-9));
      // Moves forward to the next day in step with origin, 0 to days - 1 days on. For weeks, day
      // 10 becomes 16, which is 2 plus two weeks.
      day += ((origin - day) % days + days) % days;
      for (; static_cast<double>(day) <= upper + 1e-9; day += days)
        x.push_back(static_cast<double>(day));
      break;
    }
    case CalendarUnit::Month:
    case CalendarUnit::Year: {
      const long months = step.unit == CalendarUnit::Year ? 12L * count : count;
      // CalendarTicks also returns ticks outside the range, which are dropped here.
      for (double tick : CalendarTicks(lower, upper, months))
        if (tick >= lower - 1e-9 && tick <= upper + 1e-9) x.push_back(tick);
      break;
    }
  }
  return x;
}

// The result runs parallel to ticks, and the first entry is true. Hour ticks at 100.5, 100.75 and
// 101 give true, false, true.
std::vector<bool> CalendarContextChanges(const std::vector<double>& ticks, CalendarUnit unit) {
  std::vector<bool> changes;
  for (size_t k = 0; k < ticks.size(); ++k)
    changes.push_back(k == 0 || ContextOf(ticks[k], unit) != ContextOf(ticks[k - 1], unit));
  return changes;
}

// Widens the range so that minimum and maximum lie the margins' pixels inside the ends. For 0 to
// 100 over 500 pixels with margins of 50, a pixel is 0.25 and the result is -12.5 to 112.5.
AxisRange RangeWithMargins(double minimum, double maximum, double increment, int length,
                           int startMargin, int endMargin) {
  if (!(maximum > minimum)) maximum = minimum + increment;
  // At least one pixel remains when the margins use up the length, which keeps the division below
  // from dividing by zero.
  const int usable = std::max(1, length - startMargin - endMargin);
  const double perPixel = (maximum - minimum) / usable;
  return {minimum - startMargin * perPixel, maximum + endMargin * perPixel};
}
