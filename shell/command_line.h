// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "shell/process_settings.h"

// The longest file name StartFile holds.
constexpr std::size_t MaxStartFileLength = 255;

// Applies the arguments (without the program name) to DebugMode, NoSample and StartFile. "-debug"
// and "-nosample" are compared whole and with exact case; every other argument names the file to
// open, and the last one counts. A file name longer than MaxStartFileLength is refused with a
// message box, and no file is opened.
void ReadCommandLine(const std::vector<std::string>& arguments, ProcessSettings& settings);

// What orvane prints on standard output instead of starting when an argument is "--help" (the
// usage) or "--version" (the version line); empty for any other command line. Only these two
// whole arguments count; a file of such a name is opened as ./--help.
std::string CommandLineInformation(const std::vector<std::string>& arguments,
                                   const std::string& version);
