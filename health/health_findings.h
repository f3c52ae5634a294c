// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a finding is about; the order is that of the checks.
enum class HealthKind { String, Output, Grid, Temperature, Collector, Gap, Clock };

// The kind's name in the text lines and in JSON: "string", "output", ...
const char* HealthKindName(HealthKind kind);
// The kind of that name; false for a name of no kind.
bool HealthKindNamed(std::string_view name, HealthKind* kind);
// Every kind, in the order of the checks.
std::vector<HealthKind> HealthKinds();

// One thing the owner would miss, over a stretch of whole days (day numbers as DateTime's whole
// part) or of whole months, with the sentence that tells it.
struct HealthFinding {
  HealthKind kind = HealthKind::String;
  int firstDay = 0;
  int lastDay = 0;
  bool wholeMonths = false;  // from and to name months: the first and last day's
  int string = 0;            // 1 or 2 where a string is named, else 0
  int phase = 0;             // 1 to 3 where a grid phase is named, else 0
  std::string text;
};

// The findings of after that before did not hold: none of before is of the same kind, string and
// phase over days that meet its days (a stretch that grew, or a download overdue for longer, is
// the finding told before).
std::vector<HealthFinding> NewFindings(const std::vector<HealthFinding>& before,
                                       const std::vector<HealthFinding>& after);

// A day that findings of days (not of whole months) cover, with their lines, one a line.
struct FlaggedDay {
  int day = 0;
  std::string lines;
};
// The days the findings cover, oldest first, each once; lineOf writes a finding's line.
std::vector<FlaggedDay> FlaggedDays(const std::vector<HealthFinding>& findings,
                                    std::string (*lineOf)(const HealthFinding&));

// One day of a finding as the archive remembers what it told the owner: of that kind, string and
// phase (0 where none is named).
struct FindingDay {
  HealthKind kind = HealthKind::String;
  int string = 0;
  int phase = 0;
  int day = 0;
  auto operator<=>(const FindingDay&) const = default;
};
// Every day of every finding, whole months day by day.
std::vector<FindingDay> FindingDays(const std::vector<HealthFinding>& findings);
// The findings none of whose days was reported before (NewFindings' rule, over the days the
// archive kept of what it told): a fault that goes on is told once, one that comes back after a day without it again. Remembering every day
// of every finding keeps a long fault from being told again once its first days are no longer
// checked.
std::vector<HealthFinding> UnreportedFindings(const std::vector<HealthFinding>& findings,
                                              const std::vector<FindingDay>& reported);
