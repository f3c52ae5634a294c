// SPDX-License-Identifier: GPL-3.0-or-later
#include "health/health_input.h"

#include <algorithm>
#include <cmath>

// Turns the raw records of a loaded pair into the sorted input of the checks. HealthSampleOf and
// HealthEnergyDayOf decode one record each and return nothing for those without a valid date;
// HealthInputOfPair collects the rest, puts them in time order and keeps one energy record per
// day. The checks search these lists by day and read their ends as oldest and newest, so the order
// matters.
int DayNumber(DateTime time) { return static_cast<int>(std::floor(time)); }

// Rounds to seconds first, since a fraction stored a hair below 10:15 would otherwise be cut to
// minute 614 instead of 615. The last half second of a day rounds up to 86400 seconds, minute
// 1440, hence the cap at 1439.
int MinuteOfDay(DateTime time) {
  const long seconds = std::lround((time - std::floor(time)) * 24 * 60 * 60);
  return static_cast<int>(std::min(seconds / 60, 24L * 60 - 1));
}

std::optional<HealthSample> HealthSampleOf(const DataSampleRecord& record) {
  // Filler records between days carry no values, only the mark in their reserved word.
  if (RecordWord(record.bytes, kOffsetReserved) == kFillerReserved) return std::nullopt;
  HealthSample sample{0, record};
  if (SampleDateTime(record, &sample.time) != RecordDate::Valid) return std::nullopt;
  return sample;
}

std::optional<HealthEnergyDay> HealthEnergyDayOf(const EnergyRecord& record) {
  DateTime day = 0;
  if (EnergyDateTime(record, &day) != RecordDate::Valid) return std::nullopt;
  // The record holds hundredths of a kWh: 1234 becomes 12.34.
  return HealthEnergyDay{DayNumber(day), RecordWord(record.bytes, 4) / 100.0};
}

HealthInput HealthInputOfPair(const LoadedHistory& history, std::optional<DateTime> downloadTime,
                              DateTime now) {
  HealthInput input;
  input.now = now;
  input.samples.reserve(history.sampleRecords.size());
  for (const DataSampleRecord& record : history.sampleRecords) {
    if (const std::optional<HealthSample> sample = HealthSampleOf(record)) {
      input.samples.push_back(*sample);
    }
  }
  // A controller whose clock was set back wrote later samples with earlier times.
  const auto earlier = [](const HealthSample& a, const HealthSample& b) { return a.time < b.time; };
  if (!std::is_sorted(input.samples.begin(), input.samples.end(), earlier)) {
    // Stable, so samples with the same time stay in file order.
    std::stable_sort(input.samples.begin(), input.samples.end(), earlier);
  }

  std::vector<HealthEnergyDay> read;
  for (const EnergyRecord& record : history.energyRecords) {
    if (const std::optional<HealthEnergyDay> day = HealthEnergyDayOf(record)) read.push_back(*day);
  }
  // Has to be stable: the loop below lets the last of equal days win, which is the later one in
  // the file only if the sort keeps their order. Records of 3.1 and then 4.2 kWh for one day leave
  // 4.2.
  std::stable_sort(
      read.begin(), read.end(),
      [](const HealthEnergyDay& a, const HealthEnergyDay& b) { return a.day < b.day; });
  // Of two records of one day the later one read stays, as a later download's would.
  for (const HealthEnergyDay& day : read) {
    if (!input.energyDays.empty() && input.energyDays.back().day == day.day) {
      input.energyDays.back() = day;
    } else {
      input.energyDays.push_back(day);
    }
  }

  if (downloadTime) {
    HealthDownload download{*downloadTime, std::nullopt};
    // Taken after the sort, so this is the sample with the latest time and not necessarily the
    // last in the file.
    if (!input.samples.empty()) download.newestSample = input.samples.back();
    input.downloads.push_back(download);
  }
  return input;
}
