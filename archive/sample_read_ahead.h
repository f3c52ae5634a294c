// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_stretch.h"
#include "archive/history_archive.h"

// Reads the samples of one stretch of the archive in a thread of its own, on a connection of its
// own that stays open from one read to the next, while the window shows another stretch: a step
// to that stretch then waits for no database.
class SampleReadAhead {
 public:
  SampleReadAhead();
  // Waits for a read under way and ends the thread.
  ~SampleReadAhead();
  SampleReadAhead(const SampleReadAhead&) = delete;
  SampleReadAhead& operator=(const SampleReadAhead&) = delete;

  // Starts reading the samples of the stretch's days from the archive at url; what was read or
  // asked before is dropped.
  void Start(const std::string& url, const ArchiveStretch& stretch);
  // Waits for the read under way to end; true with its samples (oldest first) when it read the
  // days of this stretch and the inverter's imports are still those seen (read by the caller
  // just now), so that nothing imported or taken back since is missed. Either way the read is
  // used up.
  bool Take(const ArchiveStretch& stretch, const ImportsSeen& seen,
            std::vector<DataSampleRecord>* samples);
  // Drops what was read or asked, waiting for a read under way.
  void Drop();

 private:
  struct Asked {
    std::string url;
    std::string inverter;
    ClockDay first = 0;
    ClockDay last = 0;
  };
  struct Read {
    Asked asked;
    bool read = false;
    ImportsSeen seen;
    std::vector<DataSampleRecord> samples;
  };
  void Serve();
  // Waits until nothing is asked or being read; the lock is held.
  void AwaitIdle(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Asked> asked_;  // waiting for the thread
  bool reading_ = false;
  std::optional<Read> done_;
  bool ending_ = false;
  std::thread thread_;
};
