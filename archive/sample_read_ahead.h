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
// to that stretch then waits for no database. Start and Drop never wait, so a window's thread may
// call them while a read waits on a server that stopped answering; Take waits for its stretch's
// read and belongs on a thread that may wait.
class SampleReadAhead {
 public:
  SampleReadAhead();
  // Waits for a read under way (at most the server's deadline) and ends the thread.
  ~SampleReadAhead();
  SampleReadAhead(const SampleReadAhead&) = delete;
  SampleReadAhead& operator=(const SampleReadAhead&) = delete;

  // Starts reading the samples of the stretch's days from the archive at url; what was read or
  // asked before is dropped (a read under way ends on its own, unused).
  void Start(const std::string& url, const ArchiveStretch& stretch);
  // Waits for a read of this stretch asked or under way to end; true with its samples (oldest
  // first) when it read the days of this stretch and the inverter's imports are still those seen
  // (read by the caller just now), so that nothing imported or taken back since is missed. Either
  // way the read is used up.
  bool Take(const ArchiveStretch& stretch, const ImportsSeen& seen,
            std::vector<DataSampleRecord>* samples);
  // Drops what was read or asked, without waiting for a read under way.
  void Drop();

 private:
  struct Asked {
    std::string url;
    std::string inverter;
    ClockDay first = 0;
    ClockDay last = 0;
    // Which Start asked it: a read asked before the latest Start or Drop is not kept.
    unsigned long long generation = 0;
    bool SameDays(const Asked& other) const {
      return inverter == other.inverter && first == other.first && last == other.last;
    }
  };
  struct Read {
    Asked asked;
    bool read = false;
    ImportsSeen seen;
    std::vector<DataSampleRecord> samples;
  };
  static Asked AskedOf(const std::string& url, const ArchiveStretch& stretch);
  void Serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned long long generation_ = 0;
  std::optional<Asked> asked_;    // waiting for the thread
  std::optional<Asked> reading_;  // being read
  std::optional<Read> done_;
  bool ending_ = false;
  std::thread thread_;
};
