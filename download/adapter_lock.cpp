// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/adapter_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kLockName[] = "orvane-adapter.lock";
constexpr char kMachineLockFolder[] = "/run/lock";
constexpr mode_t kEveryoneReadsAndWrites = 0666;
// Never through a link, and never waiting on a pipe: anyone may put either in /run/lock.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
// Opening and making race with another download doing the same; a few rounds settle it.
constexpr int kOpenRounds = 3;

// Why an open failed, as the middle of a sentence.
std::string ReasonOf(int error) {
  if (error == ELOOP) return "a symbolic link";
  std::string reason = std::strerror(error);
  if (!reason.empty())
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

}  // namespace

AdapterLockPlace ChooseAdapterLockPlace(const char* variable, const std::string& machineFolder,
                                        const char* runtimeFolder) {
  if (variable != nullptr && *variable != '\0') return {variable, false};
  struct stat folder {};
  if (stat(machineFolder.c_str(), &folder) == 0 || errno != ENOENT) {
    return {machineFolder + "/" + kLockName, false};
  }
  // Only an absolute runtime folder counts, as for every program that uses one.
  if (runtimeFolder != nullptr && runtimeFolder[0] == '/') {
    return {std::string(runtimeFolder) + "/" + kLockName, true};
  }
  return {};
}

AdapterLockPlace AdapterLockPlaceOfThisMachine() {
  return ChooseAdapterLockPlace(std::getenv(kAdapterLockVariable), kMachineLockFolder,
                                std::getenv("XDG_RUNTIME_DIR"));
}

AdapterLock::AdapterLock(const std::string& path) : path_(path) {
  if (path_.empty()) {
    reason_ = "no folder for it";
    return;
  }
  const int descriptor = OpenOrMake();
  if (descriptor < 0) return;
  if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
    descriptor_ = descriptor;
    outcome_ = Outcome::kHeld;
    return;
  }
  const int error = errno;
  close(descriptor);
  if (error == EWOULDBLOCK) {
    outcome_ = Outcome::kInUse;
  } else {
    reason_ = ReasonOf(error);
  }
}

// Closing drops the flock. The file stays: removing it would let a download that has just
// opened it lock a file that the next one no longer finds.
AdapterLock::~AdapterLock() {
  if (descriptor_ >= 0) close(descriptor_);
}

int AdapterLock::OpenOrMake() {
  for (int round = 0; round < kOpenRounds; ++round) {
    // An existing file is opened without O_CREAT: in a sticky folder such as /run/lock the
    // kernel may refuse O_CREAT on another user's file even though it exists.
    int descriptor = open(path_.c_str(), kOpenFlags);
    if (descriptor < 0 && errno == ENOENT) {
      // Made here and only here, so only a file of our own making is opened to everyone.
      descriptor = open(path_.c_str(), kOpenFlags | O_CREAT | O_EXCL, kEveryoneReadsAndWrites);
      if (descriptor < 0 && errno == EEXIST) continue;
      // The umask has taken bits off the mode. Should this fail, the lock still excludes every
      // download of this user.
      if (descriptor >= 0) fchmod(descriptor, kEveryoneReadsAndWrites);
    }
    if (descriptor < 0) {
      reason_ = ReasonOf(errno);
      return -1;
    }
    struct stat file {};
    if (fstat(descriptor, &file) != 0 || !S_ISREG(file.st_mode)) {
      close(descriptor);
      reason_ = "not a regular file";
      return -1;
    }
    return descriptor;
  }
  reason_ = ReasonOf(EEXIST);
  return -1;
}
