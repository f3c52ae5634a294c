// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/scratch_folder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Makes a temporary folder for a fuzzer and writes its files; the path is kept here because the
// exit handler takes no arguments.
std::string scratchFolder;

void RemoveScratchFolder() {
  std::error_code error;
  // The overload with an error code keeps a failed removal from throwing during exit.
  std::filesystem::remove_all(scratchFolder, error);
}

}  // namespace

std::string MakeScratchFolder(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name + ".XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so folder then holds the real name.
  if (mkdtemp(folder.data()) == nullptr) std::abort();
  scratchFolder = folder;
  std::atexit(RemoveScratchFolder);
  return folder + "/";
}

void WriteScratchFile(const std::string& path, const void* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // fclose is checked too, since buffered bytes may fail to reach the file only then.
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::abort();
  }
}
