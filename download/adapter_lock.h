// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Names the one lock file to use instead of the machine's, so that tests never meet a real
// download or each other.
inline constexpr char kAdapterLockVariable[] = "ORVANE_ADAPTER_LOCK";

// The file a download locks, and whether it keeps out the downloads of every user.
struct AdapterLockPlace {
  std::string path;
  // The per-user stand-in for a machine without /run/lock: other users are not kept out.
  bool perUser = false;
};

// Where the lock is: $ORVANE_ADAPTER_LOCK alone when it is set; else
// machineFolder/orvane-adapter.lock, shared by every user of the machine (packaging/ installs
// a tmpfiles.d entry that makes it at boot), and only where machineFolder does not exist,
// runtimeFolder/orvane-adapter.lock ($XDG_RUNTIME_DIR, when absolute). An empty path: none.
AdapterLockPlace ChooseAdapterLockPlace(const char* variable, const std::string& machineFolder,
                                        const char* runtimeFolder);
// The same from this process's variables and /run/lock.
AdapterLockPlace AdapterLockPlaceOfThisMachine();

// The right to talk to the inverter's adapter, held by one download on the machine at a time:
// every process that opened the adapter receives every reply, so two downloads at once would
// write each other's blocks. An exclusive flock, taken without waiting, that the kernel drops
// with the descriptor, so a killed download leaves nothing stale. A file it makes is made
// readable and writable by everyone (whatever the umask), so two users exclude each other too.
// A file that exists but cannot be opened, or is no regular file, is not replaced by another:
// a second lock elsewhere would let two users download at once.
class AdapterLock {
 public:
  enum class Outcome {
    kHeld,         // this object holds the lock until it is destroyed
    kInUse,        // another download holds it
    kUnavailable,  // the lock file cannot be opened or made
  };

  explicit AdapterLock(const std::string& path = AdapterLockPlaceOfThisMachine().path);
  ~AdapterLock();
  AdapterLock(const AdapterLock&) = delete;
  AdapterLock& operator=(const AdapterLock&) = delete;

  Outcome Result() const { return outcome_; }
  bool Held() const { return outcome_ == Outcome::kHeld; }
  const std::string& Path() const { return path_; }
  // When unavailable, why, as a sentence's part ("permission denied", "not a regular file").
  const std::string& Reason() const { return reason_; }

 private:
  // Opens path, making it when it does not exist; -1 with reason_ set when it cannot.
  int OpenOrMake();

  int descriptor_ = -1;
  Outcome outcome_ = Outcome::kUnavailable;
  std::string path_;
  std::string reason_;
};
