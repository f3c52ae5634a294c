// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "archive/clock_time.h"
#include "cli/archive_commands.h"

class HistoryArchive;
class OwnerNotifier;

// After an unattended download's import (the timer's or watch's): the health checks over the
// inverter as `health` runs them, now being the download's time; the findings none of whose days
// was reported before are told once, each as a line "new finding: <line>" on out (the journal's)
// and all together as one notification, and every day of every finding is then remembered as
// reported. Without a desktop to show it the lines are all; a notification that fails is one line
// on err, and so is a database that fails: neither changes the download's exit code.
void TellNewFindings(CommandContext& context, HistoryArchive& archive, const std::string& inverter,
                     ClockSeconds now, OwnerNotifier& notifier);

// "orvane: 2 new findings for roof".
std::string NewFindingsSummary(size_t findings, const std::string& inverter);
