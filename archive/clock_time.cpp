// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/clock_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "history/date_time.h"

namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

// Leaves the verdict to EncodeDateTime, so a date counts as real here exactly when the tables can
// encode it; the encoded value itself is dropped.
bool IsCalendarDate(int year, int month, int day) {
  DateTime unused;
  return EncodeDateTime(year, month, day, 0, 0, 0, &unused);
}

year_month_day DateOfDay(ClockDay day) { return year_month_day{sys_days{std::chrono::days{day}}}; }

// Day 0 of the clock, 1970-01-01, is day 25569 of the date-times.
constexpr long kClockDayZero = 25569;

}  // namespace

// Does not check its date: a day past the end of a real month runs on into the next, so 2013-02-30
// gives the day of 2013-03-02. CalendarDay is the variant that refuses such a date.
ClockDay DayOfDate(int year, int month, int day) {
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  return static_cast<ClockDay>(sys_days{date}.time_since_epoch().count());
}

bool CalendarDay(int year, int month, int day, ClockDay* result) {
  // The check has to come first, since DayOfDate would turn an impossible date into some other
  // day; on false, result keeps its old value.
  if (!IsCalendarDate(year, month, day)) return false;
  *result = DayOfDate(year, month, day);
  return true;
}

ClockSeconds SecondsOf(int year, int month, int day, int hour, int minute, int second) {
  // kSecondsPerDay is 64 bits wide, which makes the whole sum so; in 32 bits the product would
  // overflow from day 24856 on, in 2038.
  return DayOfDate(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

// The division rounds towards zero, so this holds from 1970 on: 86399 gives day 0 and 86400 day 1,
// but -1 would give day 0 too.
ClockDay DayOfTime(ClockSeconds time) { return static_cast<ClockDay>(time / kSecondsPerDay); }

ClockSeconds LocalClockNow() { return LocalClockSeconds(std::time(nullptr)); }

ClockSeconds LocalClockSeconds(std::time_t when) {
  std::tm parts{};
  localtime_r(&when, &parts);
  // std::tm counts years from 1900 and months from 0, unlike SecondsOf.
  return SecondsOf(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                   parts.tm_min, parts.tm_sec);
}

DateTime DateTimeOfDay(ClockDay day) { return static_cast<DateTime>(day + kClockDayZero); }

ClockSeconds ClockSecondsOf(DateTime when) {
  const long day = std::lround(std::floor(when));
  // A fraction of a day seldom holds a whole second exactly, so it is rounded to the nearest one,
  // not cut off: 25569.5 gives day 25569 and 43200 seconds. A fraction that rounds up to 86400
  // carries into the next day's midnight through the sum below.
  const long seconds = std::lround((when - static_cast<double>(day)) * kSecondsPerDay);
  return (day - kClockDayZero) * kSecondsPerDay + seconds;
}

DateTime DateTimeOfClock(ClockSeconds time) {
  return static_cast<DateTime>(kClockDayZero) + static_cast<DateTime>(time) / kSecondsPerDay;
}

bool SampleTime(const DataSampleRecord& record, ClockSeconds* time) {
  DateTime when;
  if (SampleDateTime(record, &when) != RecordDate::Valid) return false;
  *time = ClockSecondsOf(when);
  return true;
}

bool EnergyDay(const EnergyRecord& record, ClockDay* day) {
  DateTime when;
  if (EnergyDateTime(record, &when) != RecordDate::Valid) return false;
  *day = DayOfTime(ClockSecondsOf(when));
  return true;
}

bool ParseDate(const std::string& text, ClockDay* day) {
  // With the length and both dashes fixed, the loops below can read at set places without a
  // further check of bounds.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  const size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int k = 0; k < 3; ++k) {
    for (size_t i = starts[k]; i < starts[k] + lengths[k]; ++i) {
      // Only digits pass, so a sign or a blank, as in "2013- 6-14", is refused.
      if (text[i] < '0' || text[i] > '9') return false;
      parts[k] = parts[k] * 10 + (text[i] - '0');
    }
  }
  return CalendarDay(parts[0], parts[1], parts[2], day);
}

std::string FormatDay(ClockDay day) {
  const year_month_day date = DateOfDay(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::string FormatTime(ClockSeconds time) {
  // The seconds since midnight, 0 to 86399 for a time from 1970 on; 3661 is printed as T01:01:01.
  const ClockSeconds ofDay = time - DayOfTime(time) * kSecondsPerDay;
  char text[16];
  std::snprintf(text, sizeof text, "T%02d:%02d:%02d", static_cast<int>(ofDay / 3600),
                static_cast<int>(ofDay / 60 % 60), static_cast<int>(ofDay % 60));
  return FormatDay(DayOfTime(time)) + text;
}
