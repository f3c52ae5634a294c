// SPDX-License-Identifier: GPL-3.0-or-later
#include "health/health_findings.h"

#include <map>
#include <set>

// Names the kinds of finding and compares findings day by day. FindingDays spreads findings into
// single days keyed by kind, string and phase, and UnreportedFindings drops a finding as soon as
// one of its days is among those already reported. NewFindings is the same rule with an earlier
// set of findings as the report. FlaggedDays turns the spread round and gathers the lines that
// fall on each day.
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
  // The caller's kind is left untouched when no name matches.
  return false;
}

// HealthKindNamed searches this list and RunHealthChecks falls back to it, so a new kind has to be
// added here as well as to the enum and to HealthKindName.
std::vector<HealthKind> HealthKinds() {
  return {HealthKind::String,    HealthKind::Output, HealthKind::Grid, HealthKind::Temperature,
          HealthKind::Collector, HealthKind::Gap,    HealthKind::Clock};
}

std::vector<HealthFinding> NewFindings(const std::vector<HealthFinding>& before,
                                       const std::vector<HealthFinding>& after) {
  return UnreportedFindings(after, FindingDays(before));
}

std::vector<FlaggedDay> FlaggedDays(const std::vector<HealthFinding>& findings,
                                    std::string (*lineOf)(const HealthFinding&)) {
  // The map's key order yields the days oldest first and each once, whatever the order of the
  // findings.
  std::map<int, std::string> lines;
  for (const HealthFinding& finding : findings) {
    if (finding.wholeMonths) continue;
    for (int day = finding.firstDay; day <= finding.lastDay; ++day) {
      std::string& text = lines[day];
      // Findings sharing a day are joined in the order given, with a line break between them and
      // none at the end.
      text += (text.empty() ? "" : "\n") + lineOf(finding);
    }
  }
  std::vector<FlaggedDay> days;
  for (auto& [day, text] : lines) days.push_back({day, std::move(text)});
  return days;
}

std::vector<FindingDay> FindingDays(const std::vector<HealthFinding>& findings) {
  std::vector<FindingDay> days;
  for (const HealthFinding& finding : findings) {
    for (int day = finding.firstDay; day <= finding.lastDay; ++day)
      days.push_back({finding.kind, finding.string, finding.phase, day});
  }
  return days;
}

std::vector<HealthFinding> UnreportedFindings(const std::vector<HealthFinding>& findings,
                                              const std::vector<FindingDay>& reported) {
  const std::set<FindingDay> reportedDays(reported.begin(), reported.end());
  std::vector<HealthFinding> unreported;
  for (const HealthFinding& finding : findings) {
    bool told = false;
    // One shared day silences the whole finding: with days 10 to 12 reported, a finding of 12 to
    // 15 of the same kind, string and phase is dropped, one of 13 to 15 is kept. The text is not
    // compared.
    for (int day = finding.firstDay; day <= finding.lastDay && !told; ++day)
      told = reportedDays.count({finding.kind, finding.string, finding.phase, day}) != 0;
    if (!told) unreported.push_back(finding);
  }
  return unreported;
}
