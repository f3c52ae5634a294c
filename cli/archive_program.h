// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Exit codes of orvane-archive; with several failures the highest applies (of 1 to 5).
constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFile = 2;      // a file that cannot be read or written
constexpr int kExitDatabase = 3;  // the database cannot be opened or written
constexpr int kExitDownload = 4;  // the inverter could not be reached or the download ended early
constexpr int kExitInstallation = 5;  // libtolvex.so is missing or cannot be loaded
// The health checks found something; every failure above takes precedence over it.
constexpr int kExitFindings = 6;
// A sink did not take everything it was sent (publish); wrong usage and a failing archive come
// first.
constexpr int kExitSink = 7;

// Runs orvane-archive with the arguments after the program's name, writing its output to out and
// its errors to err (a terminal, where errorsToTerminal says so); returns the exit code. The
// database is the one of --database, else that of $ORVANE_ARCHIVE, else
// sqlite:<data folder>/archive.sqlite. Qt SQL needs a QCoreApplication.
int RunArchiveProgram(const std::vector<std::string>& arguments, std::ostream& out,
                      std::ostream& err, bool errorsToTerminal = false);
