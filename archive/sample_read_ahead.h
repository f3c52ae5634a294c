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

// Reads the samples of the stretches Prev and Next lead to in a thread of its own, on a
// connection of its own that stays open from one read to the next: the stretch a step asks for,
// and meanwhile, while the window shows it, the next one in the same direction, so that the step
// there waits for no database. Start and Drop never wait, so a window's thread may call them while
// a read waits on a server that stopped answering; Read waits and belongs on a thread that may.
class SampleReadAhead {
 public:
  SampleReadAhead();
  // Waits for a read under way (at most the server's deadline) and ends the thread.
  ~SampleReadAhead();
  SampleReadAhead(const SampleReadAhead&) = delete;
  SampleReadAhead& operator=(const SampleReadAhead&) = delete;

  // Starts reading ahead the samples of the stretch's days from the archive at url; what was
  // asked before and not yet begun is dropped.
  void Start(const std::string& url, const ArchiveStretch& stretch);
  // Drops what was read or asked ahead; a read under way ends on its own.
  void Drop();

  enum class Outcome { kRead, kNotOpened, kNotRead };
  // The samples of the stretch's days in the archive at url, oldest first: those read ahead when
  // they are of this stretch and the inverter's imports are still as that read saw them (looked
  // at just now, on the same connection), so that nothing imported or taken back since is
  // missed; else read now. Waits for a read under way first. Otherwise error has the database's
  // reason.
  Outcome Read(const std::string& url, const ArchiveStretch& stretch,
               std::vector<DataSampleRecord>* samples, std::string* error);

 private:
  struct Asked {
    std::string url;
    std::string inverter;
    ClockDay first = 0;
    ClockDay last = 0;
    bool operator==(const Asked&) const = default;
  };
  struct ReadAhead {
    Asked asked;
    ImportsSeen seen;
    std::vector<DataSampleRecord> samples;
  };
  struct Answer {
    Outcome outcome = Outcome::kNotRead;
    std::vector<DataSampleRecord> samples;
    std::string error;
  };
  // A Read waiting for the thread, and once the thread is done with it, its answer.
  struct Wanted {
    Asked asked;
    std::optional<Answer> answer;
  };
  static Asked AskedOf(const std::string& url, const ArchiveStretch& stretch);
  // Starts the thread unless it runs; mutex_ is held.
  void StartThreadLocked();
  void Serve();
  // The connection to url, made anew when there is none or it is to another archive.
  bool Connect(const std::string& url, std::string* error);
  bool ReadSamples(const Asked& asked, std::vector<DataSampleRecord>* samples);
  // What the thread does for a Read and for a read ahead; the lock is not held.
  Answer ServeRead(const Asked& asked, std::optional<ReadAhead> ahead);
  std::optional<ReadAhead> ServeAhead(const Asked& asked);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Asked> asked_;  // ahead, waiting for the thread
  std::optional<ReadAhead> done_;
  Wanted* wanted_ = nullptr;
  bool ending_ = false;
  std::thread thread_;
  // Made, used and closed in the thread only, as Qt's connections must be.
  std::unique_ptr<HistoryArchive> archive_;
  std::string archiveUrl_;
};
