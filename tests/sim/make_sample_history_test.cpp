// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the sample-history tool as a child process and checks its exit code, its messages and the
// files it leaves, once for a folder it can make and once for one it cannot.
struct ToolRun {
  int code = -1;
  std::string output;  // standard output and standard error
};

ToolRun MakeSampleHistory(const std::string& folder) {
  // The quotes keep a folder with spaces one argument; popen reads standard output alone, so
  // standard error is sent there too.
  const std::string command = "'" MAKE_SAMPLE_HISTORY "' '" + folder + "' 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, read);
  const int status = pclose(pipe);
  // A tool ended by a signal has no exit code and counts as -1, as does a pipe that could not be
  // opened.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(MakeSampleHistory, MakesItsFolderOrSaysWhyItCannot) {
  const std::string root = testing::TempDir() + "sample-history-" + std::to_string(getpid());
  const std::string base = root + "/new/folder/Quarex_140401_18h30m00";
  const ToolRun made = MakeSampleHistory(root + "/new/folder");
  EXPECT_EQ(made.code, 0) << made.output;
  EXPECT_EQ(made.output, base + ".phd\n" + base + ".ped\n");
  EXPECT_GT(fs::file_size(base + ".phd"), 0u);
  EXPECT_GT(fs::file_size(base + ".ped"), 0u);

  // A plain file in the path makes creating a folder below it fail.
  std::ofstream(root + "/a-file") << "not a folder";
  const ToolRun refused = MakeSampleHistory(root + "/a-file/sub");
  EXPECT_EQ(refused.code, 1);
  // Searching backwards from position 0 matches at the start or not at all.
  EXPECT_EQ(refused.output.rfind("cannot make the folder " + root + "/a-file/sub: ", 0), 0u)
      << refused.output;
  EXPECT_NE(refused.output.find("Not a directory"), std::string::npos) << refused.output;
  fs::remove_all(root);
}

}  // namespace
