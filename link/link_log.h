// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Formats one trace text and hands it to WriteDebugLog; texts longer than the buffer are cut.
void WriteLinkLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
