#include "history/date_time.h"

#include <cmath>

namespace {

// Days from 1 January 1970 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
long DaysFromCivil(int year, int month, int day) {
  const long y = month <= 2 ? year - 1 : year;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yearOfEra = y - era * 400;
  const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CalendarDate CivilFromDays(long days) {
  days += 719468;
  const long era = (days >= 0 ? days : days - 146096) / 146097;
  const long dayOfEra = days - era * 146097;
  const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long monthIndex = (5 * dayOfYear + 2) / 153;
  CalendarDate date;
  date.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  date.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

constexpr long kEpochFromUnix = 25569;  // 1 January 1970 as days since 30 December 1899

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Milliseconds since midnight of the day part, rounded, so 10:20:30 stored as a fraction
// decodes as 10:20:30 and not 10:20:29.
long MillisecondsOfDay(DateTime value) {
  const double day = std::floor(value);
  return std::lround((value - day) * 86400000.0);
}

}  // namespace

bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                    DateTime* result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    return false;
  }
  const double days = static_cast<double>(DaysFromCivil(year, month, day) + kEpochFromUnix);
  *result = days + (hour * 3600 + minute * 60 + second) / 86400.0;
  return true;
}

CalendarDate DecodeDate(DateTime value) {
  long days = static_cast<long>(std::floor(value));
  if (MillisecondsOfDay(value) >= 86400000) ++days;
  return CivilFromDays(days - kEpochFromUnix);
}

void DecodeTime(DateTime value, int* hour, int* minute, int* second) {
  const long seconds = (MillisecondsOfDay(value) / 1000) % 86400;
  *hour = static_cast<int>(seconds / 3600);
  *minute = static_cast<int>(seconds / 60 % 60);
  *second = static_cast<int>(seconds % 60);
}
