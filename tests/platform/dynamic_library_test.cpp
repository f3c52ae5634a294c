// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// Checks the platform layer's wrappers for loading a shared library, finding a symbol and freeing
// the library. A missing file and a file that is no library must each give their own error number
// along with a text.
TEST(DynamicLibrary, FailedLoadsReportTheirCause) {
  struct Case {
    const char* path;
    unsigned expected;
  };
  for (const Case& c : {Case{"/nonexistent-folder/libnothing.so", ENOENT},
                        Case{ORVANE_SOURCE_DIR "README.md", ENOEXEC}}) {
    unsigned errorNumber = 0;
    std::string errorText;
    EXPECT_EQ(platform::LoadSharedLibrary(c.path, &errorNumber, &errorText), nullptr) << c.path;
    EXPECT_EQ(errorNumber, c.expected) << c.path;
    EXPECT_FALSE(errorText.empty()) << c.path;
  }
}

TEST(DynamicLibrary, LoadedLibraryResolvesSymbols) {
  // Also shows that both error outputs may be null. The name has no folder, so the loader's own
  // search finds it.
  void* library = platform::LoadSharedLibrary("libc.so.6", nullptr, nullptr);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(platform::FindSymbol(library, "strlen"), nullptr);
  std::string errorText;
  EXPECT_EQ(platform::FindSymbol(library, "no_such_symbol_here", &errorText), nullptr);
  EXPECT_NE(errorText.find("no_such_symbol_here"), std::string::npos) << errorText;
  platform::FreeSharedLibrary(library);
}

}  // namespace
