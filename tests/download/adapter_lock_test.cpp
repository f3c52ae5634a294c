// SPDX-License-Identifier: GPL-3.0-or-later
// The adapter lock on its own: one holder at a time, the files it makes and refuses, and the
// files it looks for.
#include "download/adapter_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using Outcome = AdapterLock::Outcome;

class AdapterLockFiles : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::TempDir() + "orvane-adapter-lock-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder_.data()), nullptr);
    folder_ += "/";
  }
  void TearDown() override { fs::remove_all(folder_); }

  static mode_t ModeOf(const std::string& path) {
    struct stat file {};
    EXPECT_EQ(lstat(path.c_str(), &file), 0) << path;
    return file.st_mode & 07777;
  }

  std::string folder_;
};

// Each lock opens the file anew, so two in one process exclude each other as two processes do.
TEST_F(AdapterLockFiles, OneHolderAtATimeAndFreeAgainOnceReleased) {
  const std::string path = folder_ + "orvane-adapter.lock";
  std::optional<AdapterLock> first(std::in_place, path);
  ASSERT_EQ(first->Result(), Outcome::kHeld);
  EXPECT_EQ(first->Path(), path);
  {
    const AdapterLock second(path);
    EXPECT_EQ(second.Result(), Outcome::kInUse);
    EXPECT_EQ(second.Path(), path);
    EXPECT_FALSE(second.Held());
  }
  first.reset();
  const AdapterLock third(path);
  EXPECT_TRUE(third.Held());
  EXPECT_TRUE(fs::exists(path));
}

// A file it makes is open to every user whatever the umask; one that exists keeps its mode.
TEST_F(AdapterLockFiles, AFileItMakesIsOpenToEveryoneWhateverTheUmask) {
  const mode_t umaskBefore = umask(077);
  {
    const AdapterLock made(folder_ + "made.lock");
    EXPECT_TRUE(made.Held());
  }
  umask(umaskBefore);
  EXPECT_EQ(ModeOf(folder_ + "made.lock"), 0666u);

  std::ofstream(folder_ + "existing.lock") << "";
  fs::permissions(folder_ + "existing.lock", fs::perms(0640));
  const AdapterLock existing(folder_ + "existing.lock");
  EXPECT_TRUE(existing.Held());
  EXPECT_EQ(ModeOf(folder_ + "existing.lock"), 0640u);
}

// A file that cannot be opened or made, or is no regular file (anyone could put a link, a pipe
// or a folder where the lock belongs), leaves the lock unavailable and says why; no other file
// stands in for it. A link is never followed, so its target is neither locked nor opened to
// everyone.
TEST_F(AdapterLockFiles, AFileThatCannotServeLeavesTheLockUnavailable) {
  std::ofstream(folder_ + "plain") << "";
  std::ofstream(folder_ + "target") << "";
  fs::permissions(folder_ + "target", fs::perms(0600));
  fs::create_symlink(folder_ + "target", folder_ + "link.lock");
  fs::create_symlink(folder_ + "gone", folder_ + "dangling.lock");
  ASSERT_EQ(mkfifo((folder_ + "pipe.lock").c_str(), 0666), 0);
  fs::create_directory(folder_ + "folder.lock");
  struct Case {
    const char* name;
    std::string path;
    const char* reason;
  };
  for (const Case& c :
       {Case{"under a file", folder_ + "plain/orvane-adapter.lock", "not a directory"},
        Case{"missing folder", folder_ + "missing/orvane-adapter.lock",
             "no such file or directory"},
        Case{"link", folder_ + "link.lock", "a symbolic link"},
        Case{"dangling link", folder_ + "dangling.lock", "a symbolic link"},
        Case{"pipe", folder_ + "pipe.lock", "not a regular file"},
        Case{"folder", folder_ + "folder.lock", "not a regular file"},
        Case{"no place", "", "no folder for it"}}) {
    SCOPED_TRACE(c.name);
    const AdapterLock lock(c.path);
    EXPECT_EQ(lock.Result(), Outcome::kUnavailable);
    EXPECT_EQ(lock.Path(), c.path);
    EXPECT_EQ(lock.Reason(), c.reason);
  }
  EXPECT_EQ(ModeOf(folder_ + "target"), 0600u);
  EXPECT_FALSE(fs::exists(folder_ + "gone"));
}

// The variable alone when set; else the machine's folder whenever it exists, whatever it holds;
// an absolute runtime folder only where the machine's folder does not exist.
TEST_F(AdapterLockFiles, TheVariableElseTheMachineFolderElseTheRuntimeFolder) {
  const std::string machine = folder_ + "lock";
  fs::create_directory(machine);
  const std::string missing = folder_ + "no-lock";
  const std::string inMachine = machine + "/orvane-adapter.lock";
  const std::string inRuntime = "/run/user/1000/orvane-adapter.lock";
  struct Case {
    const char* variable;
    std::string machineFolder;
    const char* runtime;
    std::string path;
    bool perUser;
  };
  for (const Case& c : {Case{"/tmp/test.lock", machine, "/run/user/1000", "/tmp/test.lock", false},
                        Case{nullptr, machine, "/run/user/1000", inMachine, false},
                        Case{"", machine, "/run/user/1000", inMachine, false},
                        Case{nullptr, machine, nullptr, inMachine, false},
                        Case{nullptr, missing, "/run/user/1000", inRuntime, true},
                        Case{nullptr, missing, "run/user/1000", "", false},
                        Case{nullptr, missing, nullptr, "", false}}) {
    SCOPED_TRACE(std::string(c.variable != nullptr ? c.variable : "(unset)") + " " +
                 c.machineFolder + " " + (c.runtime != nullptr ? c.runtime : "(unset)"));
    const AdapterLockPlace place = ChooseAdapterLockPlace(c.variable, c.machineFolder, c.runtime);
    EXPECT_EQ(place.path, c.path);
    EXPECT_EQ(place.perUser, c.perUser);
  }
}

}  // namespace
