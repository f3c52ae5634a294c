// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

// A private folder under $TMPDIR (else /tmp) for the files a fuzzer writes; removed with its
// content when the process exits normally. Returns the folder's path ending in "/".
std::string MakeScratchFolder(const char* name);

// Writes size bytes to path (created or truncated); aborts when that fails, since no input can
// be tried then.
void WriteScratchFile(const std::string& path, const void* data, size_t size);
