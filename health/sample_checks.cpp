// SPDX-License-Identifier: GPL-3.0-or-later
// The checks of the samples alone: the strings, the grid's phases and the inverter's temperature.
#include <algorithm>
#include <array>
#include <cmath>

#include "health/check_support.h"

namespace {

// Each check splits the checked stretch into sample days, judges a day by itself and keeps its
// number and extreme values when it is flagged. MergeConsecutiveDays then joins the flagged days
// into stretches, and each stretch becomes one finding with its own text. Strings and phases are
// taken one after the other, so findings come grouped by string or phase rather than by date. The
// string check alone first looks at all days together, because a weak string says something only
// where both strings are in use.
constexpr int kCurrentOffsets[2] = {kOffsetString1Current, kOffsetString2Current};
// Strings and phases are counted from 0 in these arrays and in the loops; the texts and the
// findings count them from 1.
constexpr int kGridVoltageOffsets[3] = {kOffsetGrid1Voltage, kOffsetGrid2Voltage,
                                        kOffsetGrid3Voltage};
// The controller writes currents in hundredths, voltages and temperatures in tenths.
constexpr double kCurrentStep = 0.01;
constexpr double kTenthStep = 0.1;
// Only ranks readings by their distance from it; whether a reading is outside is decided by
// kGridLowestVolts and kGridHighestVolts.
constexpr double kGridNominalVolts = 230.0;

// A string's day with too little current beside the other string's.
struct WeakStringDay {
  // The first and last weak samples only bound the time; samples between them may have been
  // normal.
  DateTime firstWeak = 0;
  DateTime lastWeak = 0;
  double weakestAmps = 0;  // the most the weak string carried meanwhile
  double otherAmps = 0;    // the most the other string carried meanwhile
};

bool CarriesLess(double amps, double otherAmps) {
  // With the other string idle as well, as at night, there is nothing to compare with, and a share
  // of almost nothing would flag noise.
  if (StepsBelow(otherAmps, kNoCurrentAmps, kCurrentStep)) return false;
  // Either test is enough: a current under the given share of the other string's, or practically
  // none while the other clearly carries.
  return amps < kWeakStringShare * otherAmps ||
         (StepsBelow(amps, kNoCurrentAmps, kCurrentStep) &&
          !StepsBelow(otherAmps, kCarryingAmps, kCurrentStep));
}

// The string's weak samples of the day, when they last long enough.
bool WeakString(const SampleDay& day, int string, int intervalMinutes, WeakStringDay* found) {
  const int own = kCurrentOffsets[string];
  // 1 - string swaps the two indexes: 0 gives 1 and 1 gives 0.
  const int other = kCurrentOffsets[1 - string];
  int weakSamples = 0;
  for (const HealthSample* at = day.begin; at != day.end; ++at) {
    const double amps = SampleValue(at->record, own);
    const double otherAmps = SampleValue(at->record, other);
    if (!CarriesLess(amps, otherAmps)) continue;
    // The first weak sample overwrites the whole struct, so found stays untouched on a day without
    // one; the caller reads it only when the result is true.
    if (weakSamples++ == 0) {
      *found = {at->time, at->time, amps, otherAmps};
    }
    found->lastWeak = at->time;
    found->weakestAmps = std::max(found->weakestAmps, amps);
    // Both maxima cover weak samples only and are taken separately, so they may come from
    // different moments.
    found->otherAmps = std::max(found->otherAmps, otherAmps);
  }
  // Weak samples need not follow each other: 12 of them at an interval of 5 minutes count as 60
  // minutes, wherever they lie in the day.
  return weakSamples * intervalMinutes >= kWeakStringMinutes;
}

// The strings need not carry at the same moment; one sample with current for each, at any time of
// the day, is enough.
bool BothStringsCarried(const SampleDay& day) {
  std::array<bool, 2> carried{};
  for (const HealthSample* at = day.begin; at != day.end; ++at) {
    for (size_t string = 0; string < 2; ++string) {
      if (!StepsBelow(SampleValue(at->record, kCurrentOffsets[string]), kNoCurrentAmps,
                      kCurrentStep)) {
        carried[string] = true;
      }
    }
  }
  return carried[0] && carried[1];
}

std::string WeakStringText(int string, const FlaggedStretch<WeakStringDay>& stretch) {
  // The highest values over all days of the stretch, so that "at most" and "up to" hold for each
  // of its days.
  double weakest = 0;
  double other = 0;
  for (const WeakStringDay& day : stretch.days) {
    weakest = std::max(weakest, day.weakestAmps);
    other = std::max(other, day.otherAmps);
  }
  std::string text = "String " + std::to_string(string + 1) + " carried ";
  text +=
      !StepsAbove(weakest, 0, kCurrentStep) ? "no current" : "at most " + Fixed(weakest, 2) + " A";
  text += " " + DaysPhrase(stretch.firstDay, stretch.lastDay);
  // Clock times are given for a single day only, since each day of a longer stretch has its own.
  if (stretch.firstDay == stretch.lastDay) {
    const WeakStringDay& day = stretch.days.front();
    text += " from " + ClockText(day.firstWeak) + " to " + ClockText(day.lastWeak);
  }
  // The other string's number as shown: index 0 is string 1 and names string 2, index 1 is string
  // 2 and names string 1.
  return text + " while string " + std::to_string(2 - string) + " carried up to " +
         Fixed(other, 1) + " A.";
}

// A phase's day with samples outside the grid's range.
struct OutsideGridDay {
  int samples = 0;
  double farthestVolts = 0;  // the reading farthest from the nominal voltage
};

bool OutsideGrid(const SampleDay& day, int phase, OutsideGridDay* found) {
  *found = {};
  for (const HealthSample* at = day.begin; at != day.end; ++at) {
    const double volts = SampleValue(at->record, kGridVoltageOffsets[phase]);
    // No voltage while nothing is fed in is no reading of the grid.
    if (StepsZero(volts, kTenthStep) && StepsZero(SampleValue(at->record, kOffsetPower), 1)) {
      continue;
    }
    if (!StepsBelow(volts, kGridLowestVolts, kTenthStep) &&
        !StepsAbove(volts, kGridHighestVolts, kTenthStep)) {
      continue;
    }
    // The first outside sample is taken unconditionally: the initial 0 lies 230 V from nominal and
    // would otherwise beat a real reading such as 255 V, which is only 25 V away.
    if (found->samples++ == 0 ||
        std::abs(volts - kGridNominalVolts) > std::abs(found->farthestVolts - kGridNominalVolts)) {
      found->farthestVolts = volts;
    }
  }
  return found->samples >= kGridOutsideSamples;
}

// The inverter's day at or above the temperature.
struct HotDay {
  int samples = 0;
  double hottestCelsius = 0;
};

bool Hot(const SampleDay& day, HotDay* found) {
  *found = {};
  for (const HealthSample* at = day.begin; at != day.end; ++at) {
    const double celsius = SampleValue(at->record, kOffsetTemperature);
    if (StepsBelow(celsius, kHotCelsius, kTenthStep)) continue;
    // Taking the first hot sample as it is keeps the initial 0 out of the comparison.
    if (found->samples++ == 0 || celsius > found->hottestCelsius) found->hottestCelsius = celsius;
  }
  return found->samples > 0;
}

}  // namespace

std::vector<HealthFinding> CheckStrings(const HealthInput& input, const CheckedStretch& stretch) {
  const std::vector<SampleDay> days = SampleDaysIn(input, stretch);
  const auto bothCarried = std::count_if(days.begin(), days.end(), BothStringsCarried);
  std::vector<HealthFinding> findings;
  // An installation using one string would otherwise have its unused input reported as weak. With
  // no days at all this is 0 <= 0, so the check also ends here, before an interval is asked for.
  if (static_cast<double>(bothCarried) <= kTwoStringDayShare * static_cast<double>(days.size())) {
    return findings;
  }
  const int interval = SampleIntervalMinutes(days);
  for (int string = 0; string < 2; ++string) {
    std::vector<std::pair<int, WeakStringDay>> flagged;
    for (const SampleDay& day : days) {
      WeakStringDay found;
      // Days are visited in the order of SampleDaysIn, and flagged keeps that order for the
      // merging.
      if (WeakString(day, string, interval, &found)) flagged.emplace_back(day.day, found);
    }
    for (const auto& weak : MergeConsecutiveDays(flagged)) {
      HealthFinding finding =
          DayFinding(HealthKind::String, weak.firstDay, weak.lastDay, WeakStringText(string, weak));
      finding.string = string + 1;
      findings.push_back(finding);
    }
  }
  return findings;
}

std::vector<HealthFinding> CheckGrid(const HealthInput& input, const CheckedStretch& stretch) {
  const std::vector<SampleDay> days = SampleDaysIn(input, stretch);
  std::vector<HealthFinding> findings;
  for (int phase = 0; phase < 3; ++phase) {
    std::vector<std::pair<int, OutsideGridDay>> flagged;
    for (const SampleDay& day : days) {
      OutsideGridDay found;
      if (OutsideGrid(day, phase, &found)) flagged.emplace_back(day.day, found);
    }
    for (const auto& outside : MergeConsecutiveDays(flagged)) {
      int samples = 0;
      // Starts at distance 0, so any day's reading off nominal replaces it; of two equally far
      // readings the earlier day's stays.
      double farthest = kGridNominalVolts;
      for (const OutsideGridDay& day : outside.days) {
        samples += day.samples;
        if (std::abs(day.farthestVolts - kGridNominalVolts) >
            std::abs(farthest - kGridNominalVolts)) {
          farthest = day.farthestVolts;
        }
      }
      HealthFinding finding =
          DayFinding(HealthKind::Grid, outside.firstDay, outside.lastDay,
                     "Grid phase L" + std::to_string(phase + 1) + " was outside " +
                         Fixed(kGridLowestVolts, 0) + "–" + Fixed(kGridHighestVolts, 0) + " V in " +
                         std::to_string(samples) + " samples " +
                         DaysPhrase(outside.firstDay, outside.lastDay) + ", reaching " +
                         Fixed(farthest, 1) + " V.");
      finding.phase = phase + 1;
      findings.push_back(finding);
    }
  }
  return findings;
}

std::vector<HealthFinding> CheckTemperature(const HealthInput& input,
                                            const CheckedStretch& stretch) {
  std::vector<std::pair<int, HotDay>> flagged;
  for (const SampleDay& day : SampleDaysIn(input, stretch)) {
    HotDay found;
    if (Hot(day, &found)) flagged.emplace_back(day.day, found);
  }
  std::vector<HealthFinding> findings;
  for (const auto& hot : MergeConsecutiveDays(flagged)) {
    int samples = 0;
    double hottest = 0;
    for (const HotDay& day : hot.days) {
      // samples is still 0 only for the first day, as a flagged day has at least one sample; the
      // count must therefore be raised after this line.
      hottest = samples == 0 ? day.hottestCelsius : std::max(hottest, day.hottestCelsius);
      samples += day.samples;
    }
    findings.push_back(DayFinding(
        HealthKind::Temperature, hot.firstDay, hot.lastDay,
        "The inverter was at " + Fixed(kHotCelsius, 0) + " °C or above in " +
            std::to_string(samples) + (samples == 1 ? " sample " : " samples ") +
            DaysPhrase(hot.firstDay, hot.lastDay) + ", reaching " + Fixed(hottest, 1) + " °C."));
  }
  return findings;
}
