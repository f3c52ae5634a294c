#include "shell/command_line.h"

#include "platform/message_box.h"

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
