// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files that fail the code under test: a write limit and a FIFO. Used by the tests of every
// folder that writes or reads files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

namespace file_faults {

// While it lives, no file of the process grows past maxBytes: a write beyond fails (with EFBIG;
// the signal such a write raises is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t maxBytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = maxBytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, SIG_DFL);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

// A FIFO at path, removed again. Opening it for reading or writing blocks until its other end is
// opened; should the test still be running after a few seconds, the FIFO's other end is opened
// and closed again so that a blocked test ends, and the test fails.
class GuardedFifo {
 public:
  explicit GuardedFifo(std::string path) : path_(std::move(path)) {
    EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0) << path_;
    watchdog_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (done_.wait_for(lock, std::chrono::seconds(5), [this] { return finished_; })) return;
      fired_ = true;
      const int descriptor = open(path_.c_str(), O_RDWR | O_NONBLOCK);
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (descriptor >= 0) close(descriptor);
    });
  }
  ~GuardedFifo() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    watchdog_.join();
    EXPECT_FALSE(fired_) << path_ << " was opened and blocked";
    unlink(path_.c_str());
  }
  GuardedFifo(const GuardedFifo&) = delete;
  GuardedFifo& operator=(const GuardedFifo&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::atomic<bool> fired_{false};
  std::thread watchdog_;
};

}  // namespace file_faults
