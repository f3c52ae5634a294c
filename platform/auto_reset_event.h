// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

namespace platform {

// An event owned by this process: set, tested without waiting (a successful test clears it),
// reset. It is never shared with other processes.
class AutoResetEvent {
 public:
  void Set() { signalled_.store(true); }
  // True when the event was signalled; the test itself clears it.
  bool TestAndClear() { return signalled_.exchange(false); }
  void Reset() { signalled_.store(false); }

 private:
  std::atomic<bool> signalled_{false};
};

}  // namespace platform
