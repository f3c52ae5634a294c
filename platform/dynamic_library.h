// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace platform {

// A shared library loaded by path. Load reports errno of a failed load in *errorNumber and the
// loader's own text in *errorText (either may be null).
void* LoadSharedLibrary(const std::string& path, unsigned* errorNumber, std::string* errorText);
// Null when the library lacks the symbol; then *errorText (may be null) holds the loader's text.
void* FindSymbol(void* library, const char* name, std::string* errorText = nullptr);
void FreeSharedLibrary(void* library);

}  // namespace platform
