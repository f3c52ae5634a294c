// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/start_up.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/debug_log.h"
#include "shell/language_strings.h"
#include "shell_test_support.h"
#include "tests/platform/file_faults.h"

namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using shell_test::MessageRecorder;
using shell_test::RecordedMessage;
using shell_test::SettingsGuard;
using shell_test::TempFolder;

// Runs RunProgram with a callback in place of the windows and checks exit codes, messages and the
// state before, during and after that callback. Each test starts with an empty program folder, so
// start-up fails with code 5 unless InstallLanguageFile is called first. The recorder catches
// messages from ReadCommandLine as well as from RunProgram, and the guard undoes changes to the
// shared settings.
class StartUp : public testing::Test {
 protected:
  void SetUp() override { Settings().ProgramFolder = program_.Path(); }

  void InstallLanguageFile() {
    std::filesystem::copy_file(shell_test::ShippedLanguageFile(), program_.Path() + "lang_00.ini");
  }

  SettingsGuard guard_;
  MessageRecorder recorder_;
  TempFolder program_{"start_up"};
};

TEST_F(StartUp, MissingLanguageFileEndsWithCode5BeforeAnyWindow) {
  bool windowsRan = false;
  EXPECT_EQ(RunProgram([&] { windowsRan = true; }), 5);
  EXPECT_FALSE(windowsRan);
  EXPECT_EQ(recorder_.messages,
            (std::vector<RecordedMessage>{{"Cannot load language strings file !", "Error",
                                           MessageButtons::Ok, MessageIcon::Error}}));
  // The table must be released on the failing path too, not only after the windows have run.
  EXPECT_EQ(LanguageString(0), nullptr);
}

// A FIFO in the language file's place would block the start for good; it counts as missing.
TEST_F(StartUp, LanguageFileThatIsAFifoEndsWithCode5) {
  file_faults::GuardedFifo fifo(program_.Path() + "lang_00.ini");
  bool windowsRan = false;
  EXPECT_EQ(RunProgram([&] { windowsRan = true; }), 5);
  EXPECT_FALSE(windowsRan);
  ASSERT_EQ(recorder_.messages.size(), 1u);
  EXPECT_EQ(recorder_.messages[0].text, "Cannot load language strings file !");
}

TEST_F(StartUp, WindowsRunWithTheLoadedTableAndAClearedEvent) {
  InstallLanguageFile();
  // An event left set from before must be cleared by RunProgram before the callback starts, where
  // TestAndClear then returns false.
  Settings().ReadUsbEvent.Set();
  int windowRuns = 0;
  EXPECT_EQ(RunProgram([&] {
              ++windowRuns;
              // Checked inside the callback, because the table exists only while the windows run
              // and is gone once RunProgram returns.
              EXPECT_STREQ(LanguageString(0), "Data Analyzer");
              EXPECT_FALSE(Settings().ReadUsbEvent.TestAndClear());
            }),
            0);
  EXPECT_EQ(windowRuns, 1);
  EXPECT_TRUE(recorder_.messages.empty());
  EXPECT_EQ(LanguageString(0), nullptr);
}

TEST_F(StartUp, RefusedFileNameStillStartsWithoutAFile) {
  InstallLanguageFile();
  // 300 characters exceed the limit of 255, so the one message expected below comes from here;
  // RunProgram must add none and still return 0.
  ReadCommandLine({"-nosample", std::string(300, 'f')}, Settings());
  std::string startFileSeen = "not run";
  EXPECT_EQ(RunProgram([&] { startFileSeen = Settings().StartFile; }), 0);
  EXPECT_EQ(startFileSeen, "");
  EXPECT_TRUE(Settings().NoSample);
  ASSERT_EQ(recorder_.messages.size(), 1u);
  EXPECT_EQ(recorder_.messages[0].icon, MessageIcon::Warning);
}

TEST_F(StartUp, ExceptionFromTheWindowsIsShownAndTheRunEndsWithCode0) {
  struct ExceptionCase {
    std::function<void()> runWindows;
    std::string message;
  };
  // A thrown int carries no text, so its message box is empty, but it must be caught all the same.
  const ExceptionCase cases[] = {
      {[] { throw std::runtime_error("Window could not be built"); }, "Window could not be built"},
      {[] { throw 42; }, ""},
  };
  InstallLanguageFile();
  for (const ExceptionCase& c : cases) {
    SCOPED_TRACE(c.message);
    // The recorder belongs to the fixture and would otherwise still hold the previous case's
    // message.
    recorder_.messages.clear();
    EXPECT_EQ(RunProgram(c.runWindows), 0);
    EXPECT_EQ(recorder_.messages,
              (std::vector<RecordedMessage>{
                  {c.message, "orvane", MessageButtons::Ok, MessageIcon::Error}}));
    EXPECT_EQ(LanguageString(0), nullptr);
  }
}

TEST_F(StartUp, FoldersComeFromTheRealExecutableAndTheUserDataDirectory) {
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  SettleFolders(Settings());
  // The link is resolved to the real file. parent_path() has no slash at its end, but
  // ProgramFolder must have one, since file names are appended to it directly.
  const std::string executableFolder =
      std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(Settings().ProgramFolder, executableFolder);
  // This folder has no slash at its end; DataFolder() puts in the one before Brinol.
  EXPECT_EQ(Settings().CommonDataFolder, "/xdg/data");
  EXPECT_EQ(Settings().DebugLogName, "debugdataview.log");
  EXPECT_EQ(DataFolder(), "/xdg/data/Brinol/");
}

}  // namespace
