// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/console.h"

#include <cstdio>

namespace platform {
namespace {
// Gates standard output behind one process-wide flag; text written while it is false is dropped,
// not queued for later.
bool consoleExists = false;
}

void SetConsoleExists(bool exists) { consoleExists = exists; }

bool ConsoleExists() { return consoleExists; }

void WriteConsole(const char* text) {
  if (!consoleExists || text == nullptr) return;
  std::fputs(text, stdout);
  // Flushed at once, so text without a line end is not held back in the buffer.
  std::fflush(stdout);
}

}  // namespace platform
