// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/process_settings.h"

// ProgramFolder from the real path of the executable (so a link to it elsewhere still finds the
// program folder), CommonDataFolder from the user's data directory, and DebugLogName.
void SettleFolders(ProcessSettings& settings);

// Everything after the settings are known: the debug console, the language table, the windows
// and the shutdown. runWindows creates the windows and returns when the main window has closed.
// Returns the exit code: 0 after the windows, 4 when the language table cannot be allocated,
// 5 when the language file cannot be loaded.
int RunProgram(const std::function<void()>& runWindows);

// The whole run of orvane: arguments are the command line without the program name.
int RunOrvane(const std::vector<std::string>& arguments, const std::function<void()>& runWindows);

// Shows the exception being handled in the standard exception box: its message, or an empty
// message for an exception that is no std::exception. Called from within a catch block.
void ShowCurrentException();
