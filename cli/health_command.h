// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "cli/archive_commands.h"

// `health`: the health checks over the inverter's archive (--days N checked days, --at the time
// that counts as now, --format text or json) on standard output, oldest first. kExitFindings
// when there are findings, kExitDone when there are none; wrong usage, an unknown inverter, a
// refused output and a failing database take precedence, each with its own code.
int CheckHealth(CommandContext& context, const std::string& inverter);
