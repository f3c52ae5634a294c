// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_help.h"

// Keeps the menu shortcuts in one static table, built at the first call and handed out by
// reference from then on, and composes the help texts as plain strings. ShortcutsText walks that
// same table, so a row added to it also appears in the help.
const std::vector<WindowShortcut>& WindowShortcuts() {
  static const std::vector<WindowShortcut> shortcuts = {
      {"ActionFile", "Ctrl+O", "open a history file"},
      {"ActionRefresh", "F5", "read the history shown again"},
      {"ActionExport", "Ctrl+E", "export the history as text"},
      {"ActionSaveChart", "Ctrl+S", "save the chart as an image"},
      // Ctrl+C stays with the read-out's fields, which copy their text.
      {"ActionCopyChart", "Ctrl+Shift+C", "copy the chart"},
      {"ActionDownload", "Ctrl+D", "download from the inverter"},
      {"ActionQuit", "Ctrl+Q", "quit"},
  };
  return shortcuts;
}

// A row becomes a line such as "Ctrl+O: open a history file". Keys without a row follow as fixed
// text, and the last line ends without a newline.
std::string ShortcutsText() {
  std::string text;
  for (const WindowShortcut& shortcut : WindowShortcuts())
    text += std::string(shortcut.keys) + ": " + shortcut.what + "\n";
  text += "Left, Right: the previous or next sample in the read-out\n";
  text += "+, -, Home: zoom the time axis in, out, back to the whole (chart focused)\n";
  text += "Ctrl+C: copy the text of a read-out field";
  return text;
}

// An empty folder or archive reads "none known"; an empty version or licence is put in as it is.
std::string AboutText(const std::string& version, const std::string& dataFolder,
                      const std::string& archive, const std::string& licence) {
  return "orvane " + version +
         "\nThe history of a photovoltaic inverter, downloaded over its USB adapter.\n\nData "
         "folder: " +
         (dataFolder.empty() ? "none known" : dataFolder) +
         "\nArchive: " + (archive.empty() ? "none known" : archive) + "\nLicence: " + licence;
}
