// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace tolvex {

// The trace-file path keeps at most this many characters.
constexpr int kTracePathLength = 299;

// What the trace writer writes to: nothing while the debug level is 0 or the path is empty. A
// longer path is cut to kTracePathLength characters; path may point into the current target.
void SetTraceTarget(uint8_t debugLevel, const char* path);
void CopyTraceTarget(uint8_t& debugLevel, char (&path)[kTracePathLength + 1]);

// Appends one finished text to the trace file, opening and closing the file for it; a text that
// cannot be written is dropped. Safe from any thread.
void Trace(const char* text);
void TraceFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tolvex
