// SPDX-License-Identifier: GPL-3.0-or-later
// Every test process gets a machine of its own: an adapter lock file, so that its downloads never
// meet a real download on the machine, nor those of the tests that ctest runs beside it (the
// programs a test starts inherit the file, so they meet each other as two downloads on one
// machine do); an empty configuration folder, so that no setting of the user's (the window's
// inverter, say) steers a test; and a session bus that is not there, so that no finding of a
// test's download is shown on the machine's desktop (a test that checks notifications names a
// bus of its own).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "download/adapter_lock.h"

namespace {

class OwnMachine : public testing::Environment {
 public:
  void SetUp() override {
    std::string folder = testing::TempDir() + "orvane-test-process-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr) << folder;
    folder_ = folder;
    setenv(kAdapterLockVariable, (folder_ + "/orvane-adapter.lock").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder_ + "/no-session-bus").c_str(), 1);
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

 private:
  std::string folder_;
};

// GoogleTest owns the environment and sets it up before the first test of the process.
[[maybe_unused]] testing::Environment* const registered =
    testing::AddGlobalTestEnvironment(new OwnMachine);

}  // namespace
