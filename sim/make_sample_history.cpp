// Writes the generator's default history into a folder as the file pair a download started at
// its download time writes: make_sample_history FOLDER
#include <cstdio>
#include <string>

#include "sim/history_generator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const sim::HistoryOptions options;
  const std::string base = std::string(argv[1]) + "/" + sim::DownloadBaseName(options.downloadTime);
  if (!sim::WriteDownloadedPair(sim::GenerateControllerMemory(options), base)) {
    std::fprintf(stderr, "cannot write %s.phd and %s.ped\n", base.c_str(), base.c_str());
    return 1;
  }
  std::printf("%s.phd\n%s.ped\n", base.c_str(), base.c_str());
  return 0;
}
