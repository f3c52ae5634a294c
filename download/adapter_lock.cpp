#include "download/adapter_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr char kLockName[] = "orvane-adapter.lock";
constexpr char kMachineLockFolder[] = "/run/lock/";
constexpr mode_t kEveryoneReadsAndWrites = 0666;
// Never through a link, and never waiting on a pipe: anyone may put either in /run/lock.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
// Opening and making race with another download doing the same; a few rounds settle it.
constexpr int kOpenRounds = 3;

}  // namespace

std::vector<std::string> AdapterLockPaths() {
  const char* chosen = std::getenv(kAdapterLockVariable);
  if (chosen != nullptr && *chosen != '\0') return {chosen};
  std::vector<std::string> paths = {std::string(kMachineLockFolder) + kLockName};
  // Only an absolute runtime folder counts, as for every program that uses one.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    paths.push_back(std::string(runtime) + "/" + kLockName);
  }
  return paths;
}

AdapterLock::AdapterLock(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    path_ = path;
    const int descriptor = OpenOrMake(path);
    if (descriptor < 0) continue;
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      descriptor_ = descriptor;
      outcome_ = Outcome::kHeld;
      error_ = 0;
      return;
    }
    error_ = errno;
    close(descriptor);
    if (error_ == EWOULDBLOCK) {
      outcome_ = Outcome::kInUse;
      return;
    }
  }
}

// Closing drops the flock. The file stays: removing it would let a download that has just
// opened it lock a file that the next one no longer finds.
AdapterLock::~AdapterLock() {
  if (descriptor_ >= 0) close(descriptor_);
}

int AdapterLock::OpenOrMake(const std::string& path) {
  for (int round = 0; round < kOpenRounds; ++round) {
    // An existing file is opened without O_CREAT: in a sticky folder such as /run/lock the
    // kernel may refuse O_CREAT on another user's file even though it exists.
    int descriptor = open(path.c_str(), kOpenFlags);
    if (descriptor < 0 && errno == ENOENT) {
      // Made here and only here, so only a file of our own making is opened to everyone.
      descriptor = open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, kEveryoneReadsAndWrites);
      if (descriptor < 0 && errno == EEXIST) continue;
      // The umask has taken bits off the mode. Should this fail, the lock still excludes every
      // download of this user.
      if (descriptor >= 0) fchmod(descriptor, kEveryoneReadsAndWrites);
    }
    if (descriptor < 0) {
      error_ = errno;
      return -1;
    }
    struct stat file {};
    if (fstat(descriptor, &file) != 0 || !S_ISREG(file.st_mode)) {
      close(descriptor);
      error_ = EINVAL;
      return -1;
    }
    return descriptor;
  }
  error_ = EEXIST;
  return -1;
}
