// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

#include "cli/archive_commands.h"

// orvane-archive watch: a download of new records every `every` while the inverter answers, each
// imported and published to the sinks of the settings file (an MQTT broker stays connected, with
// the last will "offline"); every 30 minutes while it does not, as WatchSchedule says. The
// adapter lock is held only during each download, and a cycle that finds it held waits for the
// next. SIGINT and SIGTERM end it at once, a download under way as a cancelled one (its whole
// records imported), with exit code 0; a broken installation ends it with kExitInstallation.
int WatchArchive(CommandContext& context, const std::string& inverter, std::chrono::minutes every);
