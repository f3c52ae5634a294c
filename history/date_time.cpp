// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/date_time.h"

#include <chrono>
#include <cmath>

namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

// Day 0 of the date-times.
const sys_days kEpoch{std::chrono::year{1899} / 12 / 30};

// Milliseconds since midnight of the day part, rounded, so 10:20:30 stored as a fraction
// decodes as 10:20:30 and not 10:20:29.
long MillisecondsOfDay(DateTime value) {
  // floor rather than truncation keeps the fraction positive before day 0: -1.25 is day -2 at
  // 0.75, or 18:00. Rounding can give the full 86400000.
  return std::lround((value - std::floor(value)) * 86400000.0);
}

}  // namespace

bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                    DateTime* result) {
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // date.ok() refuses days the month lacks, such as 30 February; *result is left unwritten on
  // failure.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || !date.ok() || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return false;
  }
  // Noon on 1 January 2000 gives 36526 days plus 43200 / 86400, or 36526.5.
  const auto days = (sys_days{date} - kEpoch).count();
  *result = static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
  return true;
}

CalendarDate DecodeDate(DateTime value) {
  long days = static_cast<long>(std::floor(value));
  // A time less than half a millisecond before midnight rounds to a full day and belongs to the
  // next date.
  if (MillisecondsOfDay(value) >= 86400000) ++days;
  const year_month_day date{kEpoch + std::chrono::days{days}};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day()))};
}

void DecodeTime(DateTime value, int* hour, int* minute, int* second) {
  // The remainder turns that full day into 00:00:00, matching the date DecodeDate gives for the
  // same value.
  const long seconds = (MillisecondsOfDay(value) / 1000) % 86400;
  *hour = static_cast<int>(seconds / 3600);
  *minute = static_cast<int>(seconds / 60 % 60);
  *second = static_cast<int>(seconds % 60);
}
