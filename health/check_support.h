// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the checks share: the samples of a day, the plant's sample interval, stretches of
// consecutive days, and the words and numbers of the sentences.

#include <string>
#include <utility>
#include <vector>

#include "health/health_checks.h"

// The samples of one day, in time order.
struct SampleDay {
  int day = 0;
  const HealthSample* begin = nullptr;
  const HealthSample* end = nullptr;
};

// Every day of the stretch that holds samples, oldest first.
std::vector<SampleDay> SampleDaysIn(const HealthInput& input, const CheckedStretch& stretch);

// The most common step between two samples of one day, in minutes; 0 when no day holds two.
int SampleIntervalMinutes(const std::vector<SampleDay>& days);

// A value the controller wrote in steps (0.1 V, 0.01 A) against a threshold, by half a step,
// so that 253.0 V read as 2530 x 0.1 is not above 253 V however the product rounds.
inline bool StepsBelow(double value, double threshold, double step) {
  return value < threshold - step / 2;
}
inline bool StepsAbove(double value, double threshold, double step) {
  return value > threshold + step / 2;
}
inline bool StepsZero(double value, double step) {
  return !StepsBelow(value, 0, step) && !StepsAbove(value, 0, step);
}

// Days flagged by a check with what it found on each, merged: runs of consecutive days become
// one stretch holding each day's finding.
template <typename Found>
struct FlaggedStretch {
  int firstDay = 0;
  int lastDay = 0;
  std::vector<Found> days;
};

template <typename Found>
std::vector<FlaggedStretch<Found>> MergeConsecutiveDays(
    const std::vector<std::pair<int, Found>>& flagged) {
  std::vector<FlaggedStretch<Found>> stretches;
  for (const auto& [day, found] : flagged) {
    if (stretches.empty() || day != stretches.back().lastDay + 1) {
      stretches.push_back({day, day, {}});
    }
    stretches.back().lastDay = day;
    stretches.back().days.push_back(found);
  }
  return stretches;
}

// "2014-03-25", "2014-03", "18:30", "2014-04-01 18:30".
std::string DateText(int day);
std::string MonthText(int day);
std::string ClockText(DateTime time);
std::string DateTimeText(DateTime time);
// "on 2014-03-25", or "from 2014-03-25 to 2014-03-27".
std::string DaysPhrase(int firstDay, int lastDay);
// A number with that many decimals: Fixed(9.43, 1) is "9.4".
std::string Fixed(double value, int decimals);

HealthFinding DayFinding(HealthKind kind, int firstDay, int lastDay, std::string text);
