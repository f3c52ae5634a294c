// SPDX-License-Identifier: GPL-3.0-or-later
#include "health/health_findings.h"

#include <algorithm>
#include <map>

const char* HealthKindName(HealthKind kind) {
  switch (kind) {
    case HealthKind::String: return "string";
    case HealthKind::Output: return "output";
    case HealthKind::Grid: return "grid";
    case HealthKind::Temperature: return "temperature";
    case HealthKind::Collector: return "collector";
    case HealthKind::Gap: return "gap";
    case HealthKind::Clock: return "clock";
  }
  return "";
}

std::vector<HealthFinding> NewFindings(const std::vector<HealthFinding>& before,
                                       const std::vector<HealthFinding>& after) {
  std::vector<HealthFinding> found;
  for (const HealthFinding& finding : after) {
    const bool told = std::any_of(before.begin(), before.end(), [&](const HealthFinding& old) {
      return old.kind == finding.kind && old.string == finding.string &&
             old.phase == finding.phase && old.firstDay <= finding.lastDay &&
             finding.firstDay <= old.lastDay;
    });
    if (!told) found.push_back(finding);
  }
  return found;
}

std::vector<FlaggedDay> FlaggedDays(const std::vector<HealthFinding>& findings,
                                    std::string (*lineOf)(const HealthFinding&)) {
  std::map<int, std::string> lines;
  for (const HealthFinding& finding : findings) {
    if (finding.wholeMonths) continue;
    for (int day = finding.firstDay; day <= finding.lastDay; ++day) {
      std::string& text = lines[day];
      text += (text.empty() ? "" : "\n") + lineOf(finding);
    }
  }
  std::vector<FlaggedDay> days;
  for (auto& [day, text] : lines) days.push_back({day, std::move(text)});
  return days;
}
