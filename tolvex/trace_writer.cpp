// SPDX-License-Identifier: GPL-3.0-or-later
#include "tolvex/trace_writer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace tolvex {
namespace {

std::mutex traceMutex;
uint8_t traceLevel = 0;
char tracePath[kTracePathLength + 1] = {};

// Text mode on disk: every line feed is written as CR LF.
void WriteText(std::FILE* file, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\n') std::fputc('\r', file);
    std::fputc(*c, file);
  }
}

bool TraceOff() {
  std::lock_guard lock(traceMutex);
  return traceLevel == 0 || tracePath[0] == '\0';
}

}  // namespace

void SetTraceTarget(uint8_t debugLevel, const char* path) {
  std::lock_guard lock(traceMutex);
  traceLevel = debugLevel;
  size_t length = path == nullptr ? 0 : strnlen(path, kTracePathLength);
  std::memmove(tracePath, path == nullptr ? "" : path, length);
  tracePath[length] = '\0';
}

void CopyTraceTarget(uint8_t& debugLevel, char (&path)[kTracePathLength + 1]) {
  std::lock_guard lock(traceMutex);
  debugLevel = traceLevel;
  std::memcpy(path, tracePath, sizeof tracePath);
}

void Trace(const char* text) {
  // One writer at a time, so the texts of the two threads never interleave.
  std::lock_guard lock(traceMutex);
  if (traceLevel == 0 || tracePath[0] == '\0') return;
  std::FILE* file = std::fopen(tracePath, "a+");
  if (file == nullptr) file = std::fopen(tracePath, "w+");
  if (file == nullptr) return;
  WriteText(file, text);
  std::fclose(file);
}

void TraceFormat(const char* format, ...) {
  // The reader traces every input report; with the trace off, formatting it would be wasted.
  if (TraceOff()) return;
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  Trace(text);
}

}  // namespace tolvex
