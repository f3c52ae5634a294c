// SPDX-License-Identifier: GPL-3.0-or-later
#include "health/health_checks.h"

#include <algorithm>

#include "health/check_support.h"

// Picks the stretch of days to check, runs the chosen checks over it and sorts what they find. The
// stretch is found by walking two ascending day lists from their newest ends together, counting
// each distinct day once. The overload that takes a HealthInput first boils its samples and energy
// days down to such lists. RunHealthChecks computes the stretch once and hands the same one to the
// checks that take it.
CheckedStretch CheckedDays(const std::vector<int>& sampleDays, const std::vector<int>& energyDays,
                           int days) {
  // The days holding samples or energy, walked from the newest back until enough are seen.
  auto sample = sampleDays.rbegin();
  auto energy = energyDays.rbegin();
  // Starts out empty (0 to -1) and is returned so when days is 0 or less or both lists are empty.
  CheckedStretch stretch;
  int seen = 0;
  while (seen < days) {
    const bool samplesLeft = sample != sampleDays.rend();
    const bool energyLeft = energy != energyDays.rend();
    if (!samplesLeft && !energyLeft) break;
    // An exhausted list counts as -1, below any real day. Samples on 10 and 12 and energy on 11
    // and 12 with days = 2 give 12, where both lists step, then 11: the stretch is 11 to 12. Days
    // holding nothing are not counted, so a stretch can span more calendar days than asked for.
    const int day = std::max(samplesLeft ? *sample : -1, energyLeft ? *energy : -1);
    if (seen++ == 0) stretch.lastDay = day;
    stretch.firstDay = day;
    while (sample != sampleDays.rend() && *sample == day) ++sample;
    while (energy != energyDays.rend() && *energy == day) ++energy;
  }
  return stretch;
}

CheckedStretch CheckedDays(const HealthInput& input, int days) {
  // The newest days of each, as many as may be checked, oldest first.
  std::vector<int> sampleDays, energyDays;
  // A negative count would turn into a huge size_t, so it is raised to 0 first.
  const auto limit = static_cast<size_t>(std::max(days, 0));
  for (auto at = input.samples.rbegin(); at != input.samples.rend(); ++at) {
    const int day = DayNumber(at->time);
    if (!sampleDays.empty() && sampleDays.back() == day) continue;
    // The newest days of the union lie within the newest days of each list, so the older samples
    // need not be walked.
    if (sampleDays.size() == limit) break;
    sampleDays.push_back(day);
  }
  for (auto at = input.energyDays.rbegin();
       at != input.energyDays.rend() && energyDays.size() < limit; ++at) {
    energyDays.push_back(at->day);
  }
  // Collected newest first, while the other overload reads its lists from the back and expects
  // oldest first.
  std::reverse(sampleDays.begin(), sampleDays.end());
  std::reverse(energyDays.begin(), energyDays.end());
  return CheckedDays(sampleDays, energyDays, days);
}

std::vector<HealthKind> PairHealthKinds() {
  return {HealthKind::String, HealthKind::Grid, HealthKind::Temperature};
}

std::vector<HealthFinding> RunHealthChecks(const HealthInput& input, const HealthOptions& options) {
  std::vector<HealthKind> kinds = options.kinds;
  if (kinds.empty()) kinds = HealthKinds();
  const CheckedStretch stretch = CheckedDays(input, options.days);
  std::vector<HealthFinding> findings;
  // A kind listed twice in the options runs twice and its findings appear twice.
  for (const HealthKind kind : kinds) {
    std::vector<HealthFinding> found;
    switch (kind) {
      case HealthKind::String: found = CheckStrings(input, stretch); break;
      case HealthKind::Output: found = CheckOutput(input, stretch); break;
      case HealthKind::Grid: found = CheckGrid(input, stretch); break;
      case HealthKind::Temperature: found = CheckTemperature(input, stretch); break;
      case HealthKind::Collector: found = CheckCollector(input); break;
      case HealthKind::Gap: found = CheckGaps(input, stretch); break;
      case HealthKind::Clock: found = CheckClock(input, stretch); break;
    }
    findings.insert(findings.end(), found.begin(), found.end());
  }
  // Ties on both days fall back to the enum's order of kinds; the stable sort leaves findings
  // equal in all three in the order their check gave them.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const HealthFinding& a, const HealthFinding& b) {
                     if (a.firstDay != b.firstDay) return a.firstDay < b.firstDay;
                     if (a.lastDay != b.lastDay) return a.lastDay < b.lastDay;
                     return a.kind < b.kind;
                   });
  return findings;
}
