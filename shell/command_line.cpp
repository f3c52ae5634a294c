// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/command_line.h"

#include <algorithm>

#include "platform/message_box.h"

// Turns the arguments into start settings and into the text that answers --help or --version.
// ReadCommandLine resets its three fields first, so earlier values do not survive. Options match
// exactly, so "-Debug" counts as a file name, and the last such name wins. CommandLineInformation
// searches the same list independently and changes no settings.
void ReadCommandLine(const std::vector<std::string>& arguments, ProcessSettings& settings) {
  settings.DebugMode = false;
  settings.NoSample = false;
  settings.StartFile.clear();
  for (const std::string& argument : arguments) {
    if (argument == "-nosample") {
      settings.NoSample = true;
    } else if (argument == "-debug") {
      settings.DebugMode = true;
    } else {
      settings.StartFile = argument;
    }
  }
  // size() counts bytes, so a name with multi-byte characters reaches the limit sooner. The flags
  // read above stay in force when the name is dropped.
  if (settings.StartFile.size() > MaxStartFileLength) {
    // Only the beginning is shown: the whole name may be far too long for a message box.
    platform::ShowMessageBox(
        "The file name given on the command line is longer than 255 characters, so no file is "
        "opened:\n\n" +
            settings.StartFile.substr(0, 80) + "...",
        "Error", platform::MessageButtons::Ok, platform::MessageIcon::Warning);
    settings.StartFile.clear();
  }
}

// An empty result means that neither option was given.
std::string CommandLineInformation(const std::vector<std::string>& arguments,
                                   const std::string& version) {
  const auto given = [&arguments](const char* option) {
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
  };
  // Tested first, so --help wins over --version whatever their order.
  if (given("--help")) {
    return "usage: orvane [-debug] [-nosample] [history-file]\n"
           "       orvane --help | --version\n"
           "\n"
           "Shows a pair of history files (.phd/.ped) of the inverter, downloads new ones from\n"
           "its USB adapter (Download) and keeps them in the archive (see orvane-archive).\n"
           "  -debug     traces start-up and all device traffic to the console and the debug\n"
           "             log debugdataview.log in the data folder\n"
           "  -nosample  leaves out the filler records between days\n"
           "Options are exact-case; the last other argument is the file to open.\n"
           "Exit codes: 0 done, 4 the language table cannot be allocated, 5 lang_00.ini cannot\n"
           "be loaded from the program folder.\n";
  }
  if (given("--version")) return "orvane " + version + "\n";
  return "";
}
