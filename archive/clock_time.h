// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "history/date_time.h"
#include "history/history_records.h"

// The controller's clock has no time zone, so the archive keeps its times as they read: seconds
// since 1970-01-01 00:00:00 and days since 1970-01-01 of that clock, with no zone involved. Every
// record the archive holds is of 2004 or later.
using ClockSeconds = int64_t;
using ClockDay = int32_t;

constexpr ClockSeconds kSecondsPerDay = 86400;

ClockDay DayOfDate(int year, int month, int day);
// The day of a real calendar date; false for anything else.
bool CalendarDay(int year, int month, int day, ClockDay* result);
ClockSeconds SecondsOf(int year, int month, int day, int hour, int minute, int second);
ClockDay DayOfTime(ClockSeconds time);
// A moment of the computer's clock in its local time, as the controller's clock would read it.
ClockSeconds LocalClockSeconds(std::time_t when);
ClockSeconds LocalClockNow();

// A date-time of the tables on the clock, and the date-time a day of the clock begins at.
ClockSeconds ClockSecondsOf(DateTime when);
DateTime DateTimeOfDay(ClockDay day);
// A time on the clock as a date-time of the tables: ClockSecondsOf's inverse.
DateTime DateTimeOfClock(ClockSeconds time);
// The time of a data sample and the day of an energy record, as the tables decode them; false for
// a record the window does not show: an empty one, one out of range, or one whose date is no
// calendar date.
bool SampleTime(const DataSampleRecord& record, ClockSeconds* time);
bool EnergyDay(const EnergyRecord& record, ClockDay* day);

// "YYYY-MM-DD" of a real calendar date; false for anything else.
bool ParseDate(const std::string& text, ClockDay* day);
// "YYYY-MM-DD" and "YYYY-MM-DDTHH:MM:SS".
std::string FormatDay(ClockDay day);
std::string FormatTime(ClockSeconds time);
