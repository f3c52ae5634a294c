#pragma once

#include <string>
#include <vector>

// Names the one lock file to use instead of the machine's, so that tests never meet a real
// download or each other.
inline constexpr char kAdapterLockVariable[] = "ORVANE_ADAPTER_LOCK";

// The files a download locks, the first that can be opened or made: $ORVANE_ADAPTER_LOCK alone
// when it is set; else /run/lock/orvane-adapter.lock, shared by every user of the machine, and
// then $XDG_RUNTIME_DIR/orvane-adapter.lock for where /run/lock cannot be written.
std::vector<std::string> AdapterLockPaths();

// The right to talk to the inverter's adapter, held by one download on the machine at a time:
// every process that opened the adapter receives every reply, so two downloads at once would
// write each other's blocks. An exclusive flock, taken without waiting, that the kernel drops
// with the descriptor, so a killed download leaves nothing stale. A file it makes is made
// readable and writable by everyone (whatever the umask), so two users exclude each other too.
class AdapterLock {
 public:
  enum class Outcome {
    kHeld,         // this object holds the lock until it is destroyed
    kInUse,        // another download holds it
    kUnavailable,  // no lock file could be opened or made
  };

  explicit AdapterLock(const std::vector<std::string>& paths = AdapterLockPaths());
  ~AdapterLock();
  AdapterLock(const AdapterLock&) = delete;
  AdapterLock& operator=(const AdapterLock&) = delete;

  Outcome Result() const { return outcome_; }
  bool Held() const { return outcome_ == Outcome::kHeld; }
  // The file held or found in use; when unavailable, the last one tried.
  const std::string& Path() const { return path_; }
  // Why the last file tried could not be locked (an errno value); 0 once held.
  int Error() const { return error_; }

 private:
  // Opens path, making it when it does not exist; -1 with error_ set when it cannot.
  int OpenOrMake(const std::string& path);

  int descriptor_ = -1;
  Outcome outcome_ = Outcome::kUnavailable;
  std::string path_;
  int error_ = 0;
};
