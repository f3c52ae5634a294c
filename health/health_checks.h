// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "health/health_findings.h"
#include "health/health_input.h"
#include "health/health_thresholds.h"

// The calendar days the checks look at, firstDay to lastDay; none when firstDay > lastDay.
struct CheckedStretch {
  int firstDay = 0;
  int lastDay = -1;
  bool Empty() const { return firstDay > lastDay; }
};

// From the days-th latest day that holds samples or energy to the latest (all of them when
// fewer hold any).
CheckedStretch CheckedDays(const HealthInput& input, int days);
// The same from the days that hold samples and those that hold energy, each oldest first: what
// a reader of the archive knows before it reads a sample.
CheckedStretch CheckedDays(const std::vector<int>& sampleDays, const std::vector<int>& energyDays,
                           int days);

struct HealthOptions {
  int days = kCheckedDays;
  std::vector<HealthKind> kinds;  // the checks to run; empty: all of them
};

// What a pair opened from files can tell without the archive's downloads and years.
std::vector<HealthKind> PairHealthKinds();

// The chosen checks over the checked days (the collector against now), findings oldest first.
std::vector<HealthFinding> RunHealthChecks(const HealthInput& input,
                                           const HealthOptions& options = {});

// The checks one by one, each over the stretch; consecutive days of one finding are one.
std::vector<HealthFinding> CheckStrings(const HealthInput& input, const CheckedStretch& stretch);
std::vector<HealthFinding> CheckOutput(const HealthInput& input, const CheckedStretch& stretch);
std::vector<HealthFinding> CheckGrid(const HealthInput& input, const CheckedStretch& stretch);
std::vector<HealthFinding> CheckTemperature(const HealthInput& input,
                                            const CheckedStretch& stretch);
std::vector<HealthFinding> CheckCollector(const HealthInput& input);
std::vector<HealthFinding> CheckGaps(const HealthInput& input, const CheckedStretch& stretch);
std::vector<HealthFinding> CheckClock(const HealthInput& input, const CheckedStretch& stretch);
