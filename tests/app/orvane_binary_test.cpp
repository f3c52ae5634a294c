// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "process_and_display.h"
#include "tests/shell/test_files.h"

namespace {

using namespace std::chrono_literals;
using app_test::ChildProcess;
using shell_test::TempFolder;

class OrvaneBinary : public testing::Test {
 protected:
  void SetUp() override {
    const std::string xvfb = app_test::FindProgram("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    ASSERT_TRUE(display_.Start(xvfb)) << "Xvfb did not start";
    std::filesystem::create_directories(root_.Path() + "runtime");
    std::filesystem::permissions(root_.Path() + "runtime", std::filesystem::perms::owner_all);
  }

  // Starts orvane through path in folder on the virtual display, closes the window titled
  // title when it shows, and returns the exit code (nullopt: the window never showed or orvane
  // did not end).
  std::optional<int> RunAndClose(const std::string& path, const std::vector<std::string>& arguments,
                                 const std::string& folder, const std::string& title) {
    std::vector<std::string> command{path};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::vector<std::string> environment{
        "DISPLAY=" + display_.Name(),
        "QT_QPA_PLATFORM=xcb",
        "XDG_DATA_HOME=" + root_.Path() + "data",
        "XDG_CONFIG_HOME=" + root_.Path() + "config",
        "XDG_RUNTIME_DIR=" + root_.Path() + "runtime",
        "LSAN_OPTIONS=suppressions=" ORVANE_SOURCE_DIR "tests/app/orvane_on_x.supp",
    };
    ChildProcess orvane;
    EXPECT_TRUE(orvane.Start(command, folder, environment));
    if (!display_.CloseWindowWhenShown(title, 60s)) {
      ADD_FAILURE() << "no window titled \"" << title << "\" appeared";
      return std::nullopt;
    }
    const std::optional<int> code = orvane.WaitForExit(30s);
    EXPECT_TRUE(code.has_value()) << "orvane did not end after its window was closed";
    return code;
  }

  app_test::VirtualDisplay display_;
  TempFolder root_{"binary"};
};

TEST_F(OrvaneBinary, MissingLanguageFileEndsWithCode5WhateverTheCurrentFolder) {
  // A program folder without lang_00.ini, run from a folder that has one.
  std::filesystem::create_directories(root_.Path() + "program");
  const std::string copy = root_.Path() + "program/orvane";
  std::filesystem::copy_file(ORVANE_EXECUTABLE, copy);
  ASSERT_TRUE(std::filesystem::exists(ORVANE_PROGRAM_DIR "lang_00.ini"));
  EXPECT_EQ(RunAndClose(copy, {}, ORVANE_PROGRAM_DIR, "Error"), 5);
}

TEST_F(OrvaneBinary, EndsWithCode0AfterTheMainWindowClosesAndRunsThroughALink) {
  // A link in a folder without lang_00.ini: the program folder comes from the real path.
  std::filesystem::create_directories(root_.Path() + "bin");
  const std::string link = root_.Path() + "bin/orvane";
  std::filesystem::create_symlink(ORVANE_EXECUTABLE, link);
  EXPECT_EQ(RunAndClose(link, {"-debug"}, root_.Path(), "Data Analyzer - Version 1.3.2"), 0);
  EXPECT_EQ(shell_test::ReadBytes(root_.Path() + "data/Brinol/debugdataview.log"),
            "\r\nAllocate console ...Debug screen\r\n\r");
}

// Answered without a display: Qt, asked for X11 where there is none, would end the program.
TEST(OrvaneCommandLine, HelpAndVersionPrintAndEndWithCode0) {
  for (const auto& [option, start] :
       {std::pair{"--help", "usage: orvane [-debug] [-nosample] [history-file]\n"},
        std::pair{"--version", "orvane " ORVANE_VERSION "\n"}}) {
    const std::string command =
        std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '") + ORVANE_EXECUTABLE +
        "' " + option;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, read);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << option << ": " << status;
    EXPECT_TRUE(out.starts_with(start)) << out;
  }
}

}  // namespace
