// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/tell_findings.h"

#include <algorithm>
#include <vector>

#include "archive/archive_health.h"
#include "archive/history_archive.h"
#include "cli/archive_program.h"
#include "health/health_checks.h"
#include "health/health_format.h"
#include "notify/owner_notifier.h"

// Runs the health checks after a download, tells the findings not reported before, and then
// records the days of all current findings. The new ones go to the output line by line and to the
// notifier as one message, whose title is built here. Recording comes last: a database failure
// before it returns early with nothing told or recorded, so a later run can still tell them. A
// failed notification does not stop the recording.
std::string NewFindingsSummary(size_t findings, const std::string& inverter) {
  return "orvane: " + std::to_string(findings) +
         (findings == 1 ? " new finding" : " new findings") + " for " + inverter;
}

void TellNewFindings(CommandContext& context, HistoryArchive& archive, const std::string& inverter,
                     ClockSeconds now, OwnerNotifier& notifier) {
  const auto failed = [&] {
    Report(context, kExitDone, "cannot check the health: " + archive.LastError());
  };
  HealthInput input;
  if (!ReadHealthInput(archive, inverter, kCheckedDays, DateTimeOfClock(now), &input)) {
    return failed();
  }
  const std::vector<HealthFinding> findings = RunHealthChecks(input);
  // With no findings there is nothing to tell or record, and the front() calls below need at least
  // one.
  if (findings.empty()) return;
  int firstDay = findings.front().firstDay, lastDay = findings.front().lastDay;
  // Widens the range to cover every finding, so one query is enough: findings on days 10 to 12 and
  // 8 to 9 ask for days 8 to 12.
  for (const HealthFinding& finding : findings) {
    firstDay = std::min(firstDay, finding.firstDay);
    lastDay = std::max(lastDay, finding.lastDay);
  }
  std::vector<FindingDay> reported;
  if (!archive.ReportedFindingDays(inverter, firstDay, lastDay, &reported)) return failed();
  const std::vector<HealthFinding> unreported = UnreportedFindings(findings, reported);
  std::string body;
  for (const HealthFinding& finding : unreported) {
    const std::string line = FindingLine(finding);
    context.out << "new finding: " << line << "\n";
    body += (body.empty() ? "" : "\n") + line;
  }
  // The lines leave the buffer before the notifier is called, so they are out whatever comes of
  // the notification.
  context.out.flush();
  if (!unreported.empty()) {
    std::string reason;
    // Without a desktop the journal's lines are all there is.
    if (notifier.Notify(NewFindingsSummary(unreported.size(), inverter), body, &reason) ==
        OwnerNotifier::Outcome::Failed) {
      Report(context, kExitDone, "no desktop notification: " + reason);
    }
  }
  // Every day of every finding, so that a fault that goes on stays told once its first days are
  // no longer checked.
  if (!archive.RememberReportedFindings(inverter, FindingDays(findings), now)) {
    Report(context, kExitDone, "cannot remember the findings told: " + archive.LastError());
  }
}
