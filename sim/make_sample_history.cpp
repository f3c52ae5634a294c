// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the generator's default history into a folder as the file pair a download started at
// its download time writes: make_sample_history FOLDER (made when it does not exist)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "sim/history_generator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "cannot make the folder %s: %s\n", folder.c_str(),
                 error.message().c_str());
    return 1;
  }
  const sim::HistoryOptions options;
  const std::string base = folder + "/" + sim::DownloadBaseName(options.downloadTime);
  errno = 0;
  if (!sim::WriteDownloadedPair(sim::GenerateControllerMemory(options), base)) {
    const int reason = errno;
    std::fprintf(stderr, "cannot write %s.phd and %s.ped: %s\n", base.c_str(), base.c_str(),
                 reason != 0 ? std::strerror(reason) : "the file system refused them");
    return 1;
  }
  std::printf("%s.phd\n%s.ped\n", base.c_str(), base.c_str());
  return 0;
}
