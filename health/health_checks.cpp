#include "health/health_checks.h"

#include <algorithm>

#include "health/check_support.h"

CheckedStretch CheckedDays(const HealthInput& input, int days) {
  // The days holding samples or energy, walked from the newest back until enough are seen.
  auto sample = input.samples.rbegin();
  auto energy = input.energyDays.rbegin();
  CheckedStretch stretch;
  int seen = 0;
  while (seen < days) {
    const bool samplesLeft = sample != input.samples.rend();
    const bool energyLeft = energy != input.energyDays.rend();
    if (!samplesLeft && !energyLeft) break;
    const int sampleDay = samplesLeft ? DayNumber(sample->time) : -1;
    const int energyDay = energyLeft ? energy->day : -1;
    const int day = std::max(sampleDay, energyDay);
    if (seen++ == 0) stretch.lastDay = day;
    stretch.firstDay = day;
    while (sample != input.samples.rend() && DayNumber(sample->time) == day) ++sample;
    if (energy != input.energyDays.rend() && energy->day == day) ++energy;
  }
  return stretch;
}

std::vector<HealthKind> PairHealthKinds() {
  return {HealthKind::String, HealthKind::Grid, HealthKind::Temperature};
}

std::vector<HealthFinding> RunHealthChecks(const HealthInput& input, const HealthOptions& options) {
  std::vector<HealthKind> kinds = options.kinds;
  if (kinds.empty()) {
    kinds = {HealthKind::String,    HealthKind::Output, HealthKind::Grid, HealthKind::Temperature,
             HealthKind::Collector, HealthKind::Gap,    HealthKind::Clock};
  }
  const CheckedStretch stretch = CheckedDays(input, options.days);
  std::vector<HealthFinding> findings;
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
  std::stable_sort(findings.begin(), findings.end(),
                   [](const HealthFinding& a, const HealthFinding& b) {
                     if (a.firstDay != b.firstDay) return a.firstDay < b.firstDay;
                     if (a.lastDay != b.lastDay) return a.lastDay < b.lastDay;
                     return a.kind < b.kind;
                   });
  return findings;
}
