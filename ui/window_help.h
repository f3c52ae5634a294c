// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// What the main window's Help menu tells, and the shortcuts its menus show.

struct WindowShortcut {
  const char* action;  // the object name of the window's action
  const char* keys;    // as QKeySequence reads them, and as they are shown
  const char* what;
};

// Open Ctrl+O, Refresh F5, Export Ctrl+E, Save Chart As Ctrl+S, Copy Chart Ctrl+Shift+C,
// Download Ctrl+D, Quit Ctrl+Q.
const std::vector<WindowShortcut>& WindowShortcuts();

// Every shortcut on a line of its own, also the keys of the read-out that no menu shows.
std::string ShortcutsText();

// The program and version, where its files go, where the archive is, and the licence.
std::string AboutText(const std::string& version, const std::string& dataFolder,
                      const std::string& archive, const std::string& licence);
