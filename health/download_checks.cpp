// SPDX-License-Identifier: GPL-3.0-or-later
// The checks of the downloads: whether one is due before the controller's ring rolls over, and
// whether the controller's clock agrees with the computer's.
#include <algorithm>
#include <cmath>
#include <string>

#include "health/check_support.h"

namespace {

constexpr int kMinutesPerDay = 24 * 60;

int MinutesBetween(DateTime earlier, DateTime later) {
  return static_cast<int>(std::lround((later - earlier) * kMinutesPerDay));
}

// The samples a day of the last days before the newest sample; 0 without samples.
double SamplesPerDay(const HealthInput& input) {
  if (input.samples.empty()) return 0;
  const int newestDay = DayNumber(input.samples.back().time);
  const CheckedStretch recent{newestDay - kSampleRateDays + 1, newestDay};
  size_t samples = 0;
  for (const SampleDay& day : SampleDaysIn(input, recent)) {
    samples += static_cast<size_t>(day.end - day.begin);
  }
  return static_cast<double>(samples) / kSampleRateDays;
}

// How far a download found the controller's clock off, at the least.
struct ClockOffset {
  const HealthDownload* download = nullptr;
  int aheadMinutes = 0;   // its newest sample was dated this much after the download
  int behindMinutes = 0;  // the sample due after its newest was this much overdue
};

std::string ClockOffsetText(const ClockOffset& offset) {
  const HealthSample& newest = *offset.download->newestSample;
  if (offset.aheadMinutes > 0) {
    return "at least " + std::to_string(offset.aheadMinutes) +
           " minutes ahead at the download of " + DateTimeText(offset.download->time) +
           " (its newest sample dated " + DateTimeText(newest.time) + ")";
  }
  return "at least " + std::to_string(offset.behindMinutes) +
         " minutes behind at the download of " + DateTimeText(offset.download->time) +
         " (its newest sample dated " + DateTimeText(newest.time) + ", taken at " +
         Fixed(SampleValue(newest.record, kOffsetPower), 0) + " W)";
}

}  // namespace

std::vector<HealthFinding> CheckCollector(const HealthInput& input) {
  std::vector<HealthFinding> findings;
  if (input.downloads.empty()) return findings;
  const DateTime last = std::max_element(input.downloads.begin(), input.downloads.end(),
                                         [](const HealthDownload& a, const HealthDownload& b) {
                                           return a.time < b.time;
                                         })
                            ->time;
  if (input.now - last <= kDownloadDueDays) return findings;
  std::string text = "No download since " + DateTimeText(last);
  if (const double perDay = SamplesPerDay(input); perDay > 0) {
    // The ring keeps its newest samples: at this rate the first one after the download is
    // overwritten once the ring has filled again.
    const int lostFrom = DayNumber(last + kControllerSampleSlots / perDay);
    text += DayNumber(input.now) < lostFrom
                ? ": download before " + DateText(lostFrom) + " or samples are lost."
                : ": samples are being lost since " + DateText(lostFrom) + "; download now.";
  } else {
    text += ".";
  }
  findings.push_back(
      DayFinding(HealthKind::Collector, DayNumber(last), DayNumber(input.now), text));
  return findings;
}

std::vector<HealthFinding> CheckClock(const HealthInput& input, const CheckedStretch& stretch) {
  std::vector<HealthFinding> findings;
  if (stretch.Empty()) return findings;
  const std::vector<SampleDay> days = SampleDaysIn(input, stretch);
  const int interval = SampleIntervalMinutes(days);
  double peakWatts = 0;
  for (const SampleDay& day : days) {
    for (const HealthSample* at = day.begin; at != day.end; ++at) {
      peakWatts = std::max(peakWatts, SampleValue(at->record, kOffsetPower));
    }
  }

  // Consecutive downloads that found the clock off the same way are one finding.
  std::vector<std::vector<ClockOffset>> runs;
  bool runOpen = false;
  for (const HealthDownload& download : input.downloads) {
    if (DayNumber(download.time) < stretch.firstDay || !download.newestSample) continue;
    const HealthSample& newest = *download.newestSample;
    ClockOffset offset{&download, MinutesBetween(download.time, newest.time), 0};
    // While the plant produced, the next sample was due one interval after the newest.
    if (interval > 0 && SampleValue(newest.record, kOffsetPower) >= kProducingShare * peakWatts &&
        peakWatts > 0) {
      offset.behindMinutes = MinutesBetween(newest.time, download.time) - interval;
    }
    const bool ahead = offset.aheadMinutes > kClockToleranceMinutes;
    const bool behind = offset.behindMinutes > kClockToleranceMinutes;
    if (!ahead && !behind) {
      runOpen = false;
      continue;
    }
    if (!ahead) offset.aheadMinutes = 0;
    if (!behind) offset.behindMinutes = 0;
    if (!runOpen || (runs.back().back().aheadMinutes > 0) != ahead) runs.emplace_back();
    runs.back().push_back(offset);
    runOpen = true;
  }
  for (const std::vector<ClockOffset>& run : runs) {
    const ClockOffset& latest = run.back();
    std::string text;
    if (run.size() == 1) {
      text = "The controller's clock was " + ClockOffsetText(latest) + ".";
    } else {
      text = "The controller's clock was off at " + std::to_string(run.size()) +
             " downloads; it was " + ClockOffsetText(latest) + ".";
    }
    findings.push_back(DayFinding(HealthKind::Clock, DayNumber(run.front().download->time),
                                  DayNumber(latest.download->time), text));
  }
  return findings;
}
