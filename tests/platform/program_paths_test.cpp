// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Checks the path helpers against the running process, its environment and the real file system.
// FolderOf keeps the closing slash, so a file name can be appended directly, and gives an empty
// string for a bare name.
TEST(ProgramPaths, ExecutableFolderEndsInSlash) {
  const std::string folder = platform::FolderOf(platform::ExecutablePath());
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(platform::DirectoryExists(folder));
  EXPECT_EQ(platform::FolderOf("/opt/orvane/orvane"), "/opt/orvane/");
  EXPECT_EQ(platform::FolderOf("orvane"), "");
}

TEST(ProgramPaths, UserDataFolderFollowsXdgThenHome) {
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(platform::UserDataFolder(), "/xdg/data");
  unsetenv("XDG_DATA_HOME");
  // The closing slash in HOME must not be doubled in the result.
  setenv("HOME", "/home/field/", 1);
  EXPECT_EQ(platform::UserDataFolder(), "/home/field/.local/share");
  setenv("HOME", savedHome.c_str(), 1);
}

TEST(ProgramPaths, MakeDirectoriesCreatesParents) {
  const std::string root = std::string(testing::TempDir()) + "dirs" + std::to_string(getpid());
  const std::string nested = root + "/a/b";
  ASSERT_TRUE(platform::MakeDirectories(nested));
  EXPECT_TRUE(platform::DirectoryExists(nested));
  // A folder that already exists counts as success, so callers can repeat the call.
  EXPECT_TRUE(platform::MakeDirectories(nested));
  std::filesystem::remove_all(root);
}

}  // namespace
