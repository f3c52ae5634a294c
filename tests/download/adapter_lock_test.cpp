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
#include <vector>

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
  std::optional<AdapterLock> first(std::in_place, std::vector<std::string>{path});
  ASSERT_EQ(first->Result(), Outcome::kHeld);
  EXPECT_EQ(first->Path(), path);
  {
    const AdapterLock second({path});
    EXPECT_EQ(second.Result(), Outcome::kInUse);
    EXPECT_EQ(second.Path(), path);
    EXPECT_FALSE(second.Held());
  }
  // A lock found in use stops the search: another download holds the adapter.
  const AdapterLock elsewhere({path, folder_ + "other.lock"});
  EXPECT_EQ(elsewhere.Result(), Outcome::kInUse);
  EXPECT_FALSE(fs::exists(folder_ + "other.lock"));

  first.reset();
  const AdapterLock third({path});
  EXPECT_TRUE(third.Held());
  EXPECT_TRUE(fs::exists(path));
}

// A file it makes is open to every user whatever the umask; one that exists keeps its mode.
TEST_F(AdapterLockFiles, AFileItMakesIsOpenToEveryoneWhateverTheUmask) {
  const mode_t umaskBefore = umask(077);
  {
    const AdapterLock made({folder_ + "made.lock"});
    EXPECT_TRUE(made.Held());
  }
  umask(umaskBefore);
  EXPECT_EQ(ModeOf(folder_ + "made.lock"), 0666u);

  std::ofstream(folder_ + "existing.lock") << "";
  fs::permissions(folder_ + "existing.lock", fs::perms(0640));
  const AdapterLock existing({folder_ + "existing.lock"});
  EXPECT_TRUE(existing.Held());
  EXPECT_EQ(ModeOf(folder_ + "existing.lock"), 0640u);
}

// Where a file cannot be opened or made, or is no plain file (anyone can put a link or a pipe
// into /run/lock), the next file is taken; without one the lock is unavailable. A link is never
// followed, so its target is neither locked nor opened to everyone.
TEST_F(AdapterLockFiles, AFileThatCannotServeGivesWayToTheNext) {
  std::ofstream(folder_ + "plain") << "";
  fs::permissions(folder_ + "plain", fs::perms(0600));
  std::ofstream(folder_ + "target") << "";
  fs::permissions(folder_ + "target", fs::perms(0600));
  fs::create_symlink(folder_ + "target", folder_ + "link.lock");
  fs::create_symlink(folder_ + "gone", folder_ + "dangling.lock");
  ASSERT_EQ(mkfifo((folder_ + "pipe.lock").c_str(), 0666), 0);
  struct Case {
    const char* name;
    std::string path;
    int error;
  };
  for (const Case& c : {Case{"under a file", folder_ + "plain/orvane-adapter.lock", ENOTDIR},
                        Case{"missing folder", folder_ + "missing/orvane-adapter.lock", ENOENT},
                        Case{"link", folder_ + "link.lock", ELOOP},
                        Case{"dangling link", folder_ + "dangling.lock", ELOOP},
                        Case{"pipe", folder_ + "pipe.lock", EINVAL}}) {
    SCOPED_TRACE(c.name);
    {
      const AdapterLock lock({c.path, folder_ + "next.lock"});
      EXPECT_EQ(lock.Result(), Outcome::kHeld);
      EXPECT_EQ(lock.Path(), folder_ + "next.lock");
    }
    const AdapterLock alone({c.path});
    EXPECT_EQ(alone.Result(), Outcome::kUnavailable);
    EXPECT_EQ(alone.Path(), c.path);
    EXPECT_EQ(alone.Error(), c.error);
  }
  EXPECT_EQ(ModeOf(folder_ + "target"), 0600u);
  EXPECT_FALSE(fs::exists(folder_ + "gone"));
  EXPECT_EQ(AdapterLock(std::vector<std::string>{}).Result(), Outcome::kUnavailable);
}

// The variable alone when set; else the machine's folder, then an absolute runtime folder.
TEST(AdapterLockPaths, TheVariableElseTheMachineFolderThenTheRuntimeFolder) {
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  };
  const std::optional<std::string> variable = saved(kAdapterLockVariable);
  const std::optional<std::string> runtime = saved("XDG_RUNTIME_DIR");
  const auto put = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
  struct Case {
    std::optional<std::string> variable;
    std::optional<std::string> runtime;
    std::vector<std::string> paths;
  };
  const std::string machine = "/run/lock/orvane-adapter.lock";
  for (const Case& c :
       {Case{"/tmp/test.lock", "/run/user/1000", {"/tmp/test.lock"}},
        Case{std::nullopt, "/run/user/1000", {machine, "/run/user/1000/orvane-adapter.lock"}},
        Case{"", "/run/user/1000", {machine, "/run/user/1000/orvane-adapter.lock"}},
        Case{std::nullopt, std::nullopt, {machine}}, Case{std::nullopt, "", {machine}},
        Case{std::nullopt, "run/user/1000", {machine}}}) {
    SCOPED_TRACE(c.variable.value_or("(unset)") + " " + c.runtime.value_or("(unset)"));
    put(kAdapterLockVariable, c.variable);
    put("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(AdapterLockPaths(), c.paths);
  }
  put(kAdapterLockVariable, variable);
  put("XDG_RUNTIME_DIR", runtime);
}

}  // namespace
