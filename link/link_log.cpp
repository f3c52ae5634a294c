// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/link_log.h"

#include <cstdarg>
#include <cstdio>

#include "shell/debug_log.h"

// Expands the arguments into a 512-byte stack buffer, so at most 511 characters reach
// WriteDebugLog per call.
void WriteLinkLog(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  WriteDebugLog(text);
}
