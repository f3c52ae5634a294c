// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/debug_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "shell/command_line.h"
#include "shell/start_up.h"
#include "shell_test_support.h"

namespace {

using shell_test::ReadBytes;
using shell_test::SettingsGuard;
using shell_test::TempFolder;

// Checks how version facts map to a class number, where the data folder lies, and what start-up
// writes to the debug log. The version test walks a table of facts. The log tests share a fixture
// that reads the arguments, settles the folders and runs the program against temporary folders,
// then compare standard output and the bytes of the log. Settings, environment and file mask are
// process-wide, so each test puts them back.
struct VersionCase {
  VersionFacts facts;
  int versionClass;
};

// Fills in platform 2 and a successful version query, so a row names only what varies. Nt(6, 0, 3)
// expects class 8, but with extendedQueryFailed set the product type no longer counts and the
// class is 6, as for Nt(6, 0).
VersionFacts Nt(int major, int minor, int productType = 1, bool extendedQueryFailed = false) {
  return {false, 2, major, minor, productType, extendedQueryFailed};
}

TEST(WindowsVersionClass, EveryRowOfTheTable) {
  const VersionCase cases[] = {
      {{true, 2, 6, 1, 1, false}, 0},
      {{false, 0, 6, 1, 1, false}, 0},
      {{false, 3, 6, 1, 1, false}, 0},
      {{false, 1, 4, 10, 1, false}, 1},
      {{false, 1, 6, 0, 3, false}, 1},
      {Nt(3, 51), 2},
      {Nt(4, 0), 2},
      {Nt(4, 0, 3), 2},
      {Nt(5, 0), 3},
      {Nt(5, 1), 4},
      {Nt(5, 2, 3), 5},
      {Nt(5, 3), 99},
      {Nt(6, 0), 6},
      {Nt(6, 0, 3), 8},
      {Nt(6, 0, 2), 8},
      {Nt(6, 0, 3, true), 6},
      {Nt(6, 1), 7},
      {Nt(6, 1, 3), 9},
      {Nt(6, 1, 3, true), 7},
      {Nt(6, 2), 10},
      {Nt(6, 2, 3), 11},
      {Nt(6, 2, 3, true), 10},
      {Nt(6, 3), 99},
      {Nt(10, 0), 99},
      {Nt(10, 0, 3), 99},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "platform " << c.facts.platformId << ", " << c.facts.major
                                    << "." << c.facts.minor << ", product " << c.facts.productType
                                    << (c.facts.queryFailed ? ", query failed" : "")
                                    << (c.facts.extendedQueryFailed ? ", no product type" : ""));
    EXPECT_EQ(WindowsVersionClass(c.facts), c.versionClass);
  }
}

TEST(WindowsVersionClass, RunningSystemKeepsItsFilesInTheUserDataFolder) {
  SettingsGuard guard;
  // The overload without facts asks the running system; the folder expected below goes with class
  // 6 or above.
  EXPECT_GE(WindowsVersionClass(), 6);
  Settings().CommonDataFolder = "/home/field/.local/share";
  Settings().ProgramFolder = "/opt/orvane/";
  EXPECT_EQ(DataFolder(), "/home/field/.local/share/Brinol/");
}

// Start-up of orvane as far as the debug log goes, with the user's data directory in a fresh
// folder and a program folder that holds the language file.
class DebugLog : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(program_.Path());
    std::filesystem::copy_file(shell_test::ShippedLanguageFile(), program_.Path() + "lang_00.ini");
    setenv("XDG_DATA_HOME", (root_.Path() + "data").c_str(), 1);
    // The mask decides the permission bits of new files, so a fixed value keeps the permission
    // test independent of the environment the tests are started from.
    savedMask_ = umask(022);
  }
  void TearDown() override { umask(savedMask_); }

  // Runs start-up with the given arguments; returns what reached standard output.
  std::string Run(const std::vector<std::string>& arguments) {
    ReadCommandLine(arguments, Settings());
    // SettleFolders reads XDG_DATA_HOME, which must be set by now, and points ProgramFolder at the
    // test executable's folder. The temporary program folder therefore has to be assigned after
    // it, or the language file would be looked for in the wrong place.
    SettleFolders(Settings());
    Settings().ProgramFolder = program_.Path();
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunProgram([] {}), 0);
    return testing::internal::GetCapturedStdout();
  }

  std::string LogFolder() const { return root_.Path() + "data/Brinol/"; }
  std::string LogFile() const { return LogFolder() + "debugdataview.log"; }

  // Declared first, so it saves XDG_DATA_HOME before SetUp changes it and is destroyed last, after
  // the recorder and both folders.
  SettingsGuard guard_;
  shell_test::MessageRecorder recorder_;
  TempFolder root_{"debug_log"};
  TempFolder program_{"debug_log_program"};
  mode_t savedMask_ = 0;
};

TEST_F(DebugLog, WithoutDebugNothingIsWrittenAnywhere) {
  EXPECT_EQ(Run({"-nosample"}), "");
  EXPECT_FALSE(std::filesystem::exists(root_.Path() + "data"));
  EXPECT_TRUE(recorder_.messages.empty());
  // A direct call after start-up must not create the folder either.
  WriteDebugLog("\nlater text");
  EXPECT_FALSE(std::filesystem::exists(root_.Path() + "data"));
}

TEST_F(DebugLog, FirstTextReachesOnlyTheFileAndTheConsoleIsReleasedAfterwards) {
  EXPECT_EQ(Run({"-debug"}), "Debug screen\n\r");
  // A line feed becomes CR LF in the file but not on the console: "\n\r" on standard output is
  // "\r\n\r" here.
  EXPECT_EQ(ReadBytes(LogFile()), "\r\nAllocate console ...Debug screen\r\n\r");
  EXPECT_FALSE(platform::ConsoleExists());
}

TEST_F(DebugLog, FolderAndFileAreNotWritableByOtherUsers) {
  Run({"-debug"});
  for (const std::string& path : {LogFolder(), LogFile()}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH), 0u) << path;
  }
}

TEST_F(DebugLog, TwoRunsAppendInOrder) {
  Run({"-debug"});
  WriteDebugLog("\nfirst run\n");
  Run({"-debug"});
  // The second run must neither truncate the file nor separate the runs: the first start's closing
  // "\r" is followed directly by the "\r\n" made from the "\n" of the next text.
  EXPECT_EQ(ReadBytes(LogFile()),
            "\r\nAllocate console ...Debug screen\r\n\r\r\nfirst run\r\n"
            "\r\nAllocate console ...Debug screen\r\n\r");
}

TEST_F(DebugLog, UnusableDataFolderLeavesTheTextOnTheConsole) {
  // A plain file in the place of the data directory makes it impossible to create the folder below
  // it.
  shell_test::WriteBytes(root_.Path() + "file", "not a folder");
  setenv("XDG_DATA_HOME", (root_.Path() + "file").c_str(), 1);
  EXPECT_EQ(Run({"-debug"}), "Debug screen\n\r");
  EXPECT_TRUE(recorder_.messages.empty());
}

}  // namespace
