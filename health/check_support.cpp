// SPDX-License-Identifier: GPL-3.0-or-later
#include "health/check_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

// Groups samples by day, finds their usual interval and builds the date, time and number texts of
// the findings. SampleDaysIn finds the first sample of the stretch by binary search, so
// input.samples must be sorted by time; the days it returns point into that array and are valid
// only as long as it is. SampleIntervalMinutes takes those days, and the longer texts are put
// together from DateText and ClockText.
std::vector<SampleDay> SampleDaysIn(const HealthInput& input, const CheckedStretch& stretch) {
  std::vector<SampleDay> days;
  if (stretch.Empty()) return days;
  const HealthSample* first = input.samples.data();
  const HealthSample* last = first + input.samples.size();
  const HealthSample* at = std::lower_bound(
      first, last, static_cast<DateTime>(stretch.firstDay),
      [](const HealthSample& sample, DateTime time) { return sample.time < time; });
  while (at != last && DayNumber(at->time) <= stretch.lastDay) {
    // Starts empty; the loop below takes in at least this sample, so the outer loop always
    // advances.
    SampleDay day{DayNumber(at->time), at, at};
    while (day.end != last && DayNumber(day.end->time) == day.day) ++day.end;
    days.push_back(day);
    at = day.end;
  }
  return days;
}

int SampleIntervalMinutes(const std::vector<SampleDay>& days) {
  std::map<int, int> steps;  // minutes -> how often
  for (const SampleDay& day : days) {
    for (const HealthSample* at = day.begin; at + 1 < day.end; ++at) {
      const int step = MinuteOfDay(at[1].time) - MinuteOfDay(at->time);
      // Samples within the same minute give a step of 0 and are not counted.
      if (step > 0) ++steps[step];
    }
  }
  // On a tie the shortest step wins, as the map is ordered by minutes and max_element keeps the
  // first: 5 and 10 minutes seen three times each give 5.
  const auto most = std::max_element(
      steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return most == steps.end() ? 0 : most->first;
}

std::string DateText(int day) {
  const CalendarDate date = DecodeDate(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

// The first seven characters of "2014-03-25" are "2014-03".
std::string MonthText(int day) { return DateText(day).substr(0, 7); }

std::string ClockText(DateTime time) {
  const int minute = MinuteOfDay(time);
  char text[8];
  // The remainder by 24 turns minute 1440 into 00:00.
  std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 24, minute % 60);
  return text;
}

std::string DateTimeText(DateTime time) {
  return DateText(DayNumber(time)) + " " + ClockText(time);
}

std::string DaysPhrase(int firstDay, int lastDay) {
  if (firstDay == lastDay) return "on " + DateText(firstDay);
  return "from " + DateText(firstDay) + " to " + DateText(lastDay);
}

std::string Fixed(double value, int decimals) {
  char text[32];
  // Longer results are cut to 31 characters.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

HealthFinding DayFinding(HealthKind kind, int firstDay, int lastDay, std::string text) {
  HealthFinding finding;
  finding.kind = kind;
  finding.firstDay = firstDay;
  finding.lastDay = lastDay;
  finding.text = std::move(text);
  return finding;
}
