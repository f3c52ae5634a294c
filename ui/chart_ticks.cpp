/*
 * Works out tick positions and the range an axis spans from plain numbers, with no shared state.
 * TickKindOf picks a progression by the size of the increment, and TickMultiple climbs it until
 * the steps fit a limit such as MaxTicks gives. For months and years, MonthsPerTick turns that
 * multiple into the whole months by which CalendarTicks walks the calendar.
 */
#include "ui/chart_ticks.h"

#include <algorithm>
#include <cmath>

#include "history/date_time.h"

namespace {

// Increments from which the date-time ticks step by calendar months and years.
constexpr double kMonthIncrementDays = 28;
constexpr double kYearIncrementDays = 365;
constexpr int kMonthsPerYear = 12;

template <size_t N>
double NextIn(const double (&steps)[N], double multiple) {
  for (double next : steps)
    if (next > multiple) return next;
  // Past the table's end the step doubles: a clock multiple of 24 becomes 48, then 96.
  return multiple * 2;
}

double NextMultiple(TickKind kind, double multiple) {
  static constexpr double kClock[] = {1, 2, 3, 4, 6, 8, 12, 24};
  static constexpr double kMonths[] = {1, 2, 3, 4, 6, 12};
  if (kind == TickKind::Clock) return NextIn(kClock, multiple);
  if (kind == TickKind::Months) return NextIn(kMonths, multiple);
  // The small addend keeps an exact power of ten in its own decade when log10 comes out a hair
  // low. From 10 the mantissa 1 gives 25, then 2.5 gives 50 and 5 gives 100.
  const double decade = std::pow(10.0, std::floor(std::log10(multiple) + 1e-9));
  const double mantissa = multiple / decade;
  if (mantissa < 1.5) return decade * (multiple < 10 ? 2 : 2.5);
  if (mantissa < 3) return decade * 5;
  return decade * 10;
}

// The date-time of the first day of a month counted from January of year 0, or false when that
// is no calendar date of the date-times.
bool MonthStart(long monthIndex, double* x) {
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

double TickMultiple(TickKind kind, double increment, double rangeSize, int maxTicks) {
  if (!(increment > 0)) increment = 1;
  maxTicks = std::max(maxTicks, 1);
  double multiple = 1;
  while (rangeSize / (increment * multiple) > maxTicks) multiple = NextMultiple(kind, multiple);
  return multiple;
}

int MaxTicks(int length, int pitch) { return std::max(length / std::max(pitch, 1), 1); }

long MonthsPerTick(TickKind kind, double multiple) {
  const long unit = kind == TickKind::Years ? kMonthsPerYear : kind == TickKind::Months ? 1 : 0;
  return unit * std::lround(multiple);
}

std::vector<double> CalendarTicks(double lower, double upper, long monthsPerTick) {
  if (monthsPerTick < 1) return {};
  const CalendarDate first = DecodeDate(lower);
  long month = first.year * static_cast<long>(kMonthsPerYear) + first.month - 1;
  // The double remainder stays non-negative even for a negative month. For March 2024 in steps of
  // 3, index 24290 drops 2 to January 2024, then 3 more to October 2023, the tick before lower.
  month -= ((month % monthsPerTick) + monthsPerTick) % monthsPerTick + monthsPerTick;
  std::vector<double> ticks;
  for (double x = 0; MonthStart(month, &x); month += monthsPerTick) {
    ticks.push_back(x);
    // Tested after the push, so that the tick past upper is kept.
    if (x > upper) break;
  }
  return ticks;
}

AxisRange RangeWithMargins(double minimum, double maximum, double increment, int length,
                           int startMargin, int endMargin) {
  if (!(maximum > minimum)) maximum = minimum + increment;
  const int usable = std::max(1, length - startMargin - endMargin);
  // Values 0 to 100 over 120 pixels with margins of 10 give 1 per pixel and an axis from -10 to
  // 110.
  const double perPixel = (maximum - minimum) / usable;
  return {minimum - startMargin * perPixel, maximum + endMargin * perPixel};
}
