// SPDX-License-Identifier: GPL-3.0-or-later
#include "health/health_findings.h"

#include <algorithm>
#include <map>
#include <set>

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

bool HealthKindNamed(std::string_view name, HealthKind* kind) {
  for (const HealthKind each : HealthKinds()) {
    if (name == HealthKindName(each)) {
      *kind = each;
      return true;
    }
  }
  return false;
}

std::vector<HealthKind> HealthKinds() {
  return {HealthKind::String,    HealthKind::Output, HealthKind::Grid, HealthKind::Temperature,
          HealthKind::Collector, HealthKind::Gap,    HealthKind::Clock};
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

namespace {

void AddDaysOf(const HealthFinding& finding, std::vector<FindingDay>* days) {
  for (int day = finding.firstDay; day <= finding.lastDay; ++day) {
    days->push_back({finding.kind, finding.string, finding.phase, day});
  }
}

}  // namespace

std::vector<FindingDay> FindingDays(const std::vector<HealthFinding>& findings) {
  std::vector<FindingDay> days;
  for (const HealthFinding& finding : findings) AddDaysOf(finding, &days);
  return days;
}

std::vector<HealthFinding> UnreportedFindings(const std::vector<HealthFinding>& findings,
                                              const std::vector<FindingDay>& reported) {
  const std::set<FindingDay> reportedDays(reported.begin(), reported.end());
  std::vector<HealthFinding> unreported;
  for (const HealthFinding& finding : findings) {
    std::vector<FindingDay> days;
    AddDaysOf(finding, &days);
    if (std::none_of(days.begin(), days.end(),
                     [&](const FindingDay& day) { return reportedDays.count(day) != 0; })) {
      unreported.push_back(finding);
    }
  }
  return unreported;
}
