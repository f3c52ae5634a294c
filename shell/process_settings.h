// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/auto_reset_event.h"

// Settings of the whole process, written once during start-up and read everywhere else.
struct ProcessSettings {
  bool DebugMode = false;        // "-debug" was given
  bool NoSample = false;         // "-nosample" was given
  std::string ProgramFolder;     // folder of the executable, ending in "/"
  std::string CommonDataFolder;  // the user's data directory, no trailing "/"; may be empty
  std::string StartFile;         // history file named on the command line, at most 255 chars
  std::string DebugLogName;      // "debugdataview.log"
  platform::AutoResetEvent ReadUsbEvent;  // set when a complete reply frame has been parsed
};

ProcessSettings& Settings();
