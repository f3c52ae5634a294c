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
