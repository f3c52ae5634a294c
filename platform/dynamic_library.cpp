// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <cerrno>

namespace platform {

void* LoadSharedLibrary(const std::string& path, unsigned* errorNumber, std::string* errorText) {
  errno = 0;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // glibc leaves errno at the cause of a missing or unreadable file only once dlerror() has
    // been called; a file that is no loadable library leaves it 0, which would read as success,
    // so that case reports ENOEXEC.
    const char* text = dlerror();
    const int cause = errno != 0 ? errno : ENOEXEC;
    if (errorNumber != nullptr) *errorNumber = static_cast<unsigned>(cause);
    if (errorText != nullptr) *errorText = text != nullptr ? text : "";
  }
  return library;
}

void* FindSymbol(void* library, const char* name, std::string* errorText) {
  if (library == nullptr) return nullptr;
  dlerror();
  void* symbol = dlsym(library, name);
  if (symbol == nullptr && errorText != nullptr) {
    const char* text = dlerror();
    *errorText = text != nullptr ? text : "";
  }
  return symbol;
}

void FreeSharedLibrary(void* library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace platform
