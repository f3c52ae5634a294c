// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// The console is standard output, but it only counts as present once start-up has created it;
// before that, writes to it have no effect.
void SetConsoleExists(bool exists);
bool ConsoleExists();
void WriteConsole(const char* text);

}  // namespace platform
