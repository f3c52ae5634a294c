// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include "history/loaded_history.h"

// What the export needs from the window: the save dialog (given the proposed name, returns false
// when cancelled, else the chosen file name) and a way to handle one pending window event.
struct ExportHooks {
  std::function<bool(const std::string& proposedName, std::string* chosenName)> chooseSaveFile;
  std::function<void()> processPendingEvent;
};

// Writes base + "_phd.txt" and base + "_ped.txt" of the kinds loaded from the raw records (base: the chosen name
// without the extension of its file name). Questions and errors reach the user through
// platform::ShowMessageBox; a file that cannot be written completely is reported, stops the
// export and leaves the file it would have replaced as it was.
void ExportText(const LoadedHistory& history, const ExportHooks& hooks);
