// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

#include "history/date_time.h"
#include "history/history_records.h"
#include "history/loaded_history.h"

// One data sample: its time on the controller's clock and its record, whose values the checks
// read with SampleValue.
struct HealthSample {
  DateTime time = 0;
  DataSampleRecord record{};
};

// The energy of one day.
struct HealthEnergyDay {
  int day = 0;  // whole days of DateTime
  double kWh = 0;
};

// One download: when it started on the computer's clock, and the newest sample it held on the
// controller's (none when it held no samples or that is not known).
struct HealthDownload {
  DateTime time = 0;
  std::optional<HealthSample> newestSample;
};

// What the checks take in, a plain value that a loaded pair or the archive fills: the valid
// samples of a stretch oldest first (no filler records), its energy days oldest first and one
// per day, the downloads oldest first, and the time that counts as now. The checks look at the
// samples of the checked days and the two weeks before the newest sample only, so an archive
// may hand over just those; the energy days of every year count.
struct HealthInput {
  std::vector<HealthSample> samples;
  // The first day that holds samples at all, when samples begin later; else the first of them.
  std::optional<int> firstSampleDay;
  std::vector<HealthEnergyDay> energyDays;
  std::vector<HealthDownload> downloads;
  DateTime now = 0;
};

// The whole day and the minute of the day of a date-time.
int DayNumber(DateTime time);
int MinuteOfDay(DateTime time);

// A record as the checks take it; none for a filler record and one the window does not show
// (empty, out of range, no calendar date).
std::optional<HealthSample> HealthSampleOf(const DataSampleRecord& record);
std::optional<HealthEnergyDay> HealthEnergyDayOf(const EnergyRecord& record);

// The input of a pair opened from files: its valid samples and energy days in time order (of two
// records of one day, the later in the file), and, when the download's time is known (the stamp
// of its name), that download with the pair's newest sample.
HealthInput HealthInputOfPair(const LoadedHistory& history, std::optional<DateTime> downloadTime,
                              DateTime now);
