// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Date-times are days since 30 December 1899, 00:00 local time, with the time of day as the
// fraction (one day is 1.0; 1 January 2000 is 36526.0). No time zone is involved.
using DateTime = double;

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// False when (year, month, day) is no calendar date or the time is out of range.
bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                    DateTime* result);
CalendarDate DecodeDate(DateTime value);
void DecodeTime(DateTime value, int* hour, int* minute, int* second);
