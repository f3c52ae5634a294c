// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/sample_read_ahead.h"

#include <memory>
#include <utility>

SampleReadAhead::SampleReadAhead() = default;

SampleReadAhead::~SampleReadAhead() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

SampleReadAhead::Asked SampleReadAhead::AskedOf(const std::string& url,
                                                const ArchiveStretch& stretch) {
  Asked asked{url, stretch.inverter, 0, 0, 0};
  StretchDays(stretch, &asked.first, &asked.last);
  return asked;
}

void SampleReadAhead::Start(const std::string& url, const ArchiveStretch& stretch) {
  Asked asked = AskedOf(url, stretch);
  {
    std::lock_guard lock(mutex_);
    asked.generation = ++generation_;
    done_.reset();
    // The thread starts with the first read (most windows never walk the archive), before
    // anything is asked of it, so that a thread that cannot start leaves nothing to wait for.
    if (!thread_.joinable()) thread_ = std::thread([this] { Serve(); });
    asked_ = std::move(asked);
  }
  changed_.notify_all();
}

bool SampleReadAhead::Take(const ArchiveStretch& stretch, const ImportsSeen& seen,
                           std::vector<DataSampleRecord>* samples) {
  const Asked wanted = AskedOf({}, stretch);
  std::optional<Read> read;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return !(asked_ && asked_->SameDays(wanted)) &&
             !(reading_ && reading_->generation == generation_ && reading_->SameDays(wanted));
    });
    read = std::move(done_);
    done_.reset();
  }
  if (!read || !read->read || !read->asked.SameDays(wanted) || !(read->seen == seen)) return false;
  *samples = std::move(read->samples);
  return true;
}

void SampleReadAhead::Drop() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    asked_.reset();
    done_.reset();
  }
  changed_.notify_all();
}

void SampleReadAhead::Serve() {
  // The connection is made, used and closed in this thread, as Qt's connections must be.
  std::unique_ptr<HistoryArchive> archive;
  std::string openUrl;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || asked_; });
    if (ending_) return;
    Read read{std::move(*asked_), false, {}, {}};
    asked_.reset();
    reading_ = read.asked;
    lock.unlock();
    std::string error;
    if (!archive || openUrl != read.asked.url) {
      archive = std::make_unique<HistoryArchive>();
      openUrl = read.asked.url;
      if (!OpenArchiveAt(*archive, openUrl, &error, ArchiveOpening::ExistingOnly)) archive.reset();
    }
    // The imports are looked at first: one that lands during the read makes the caller's look
    // differ, and the read is not used.
    read.read = archive && archive->ImportsOf(read.asked.inverter, &read.seen) &&
                archive->ForEachSample(read.asked.inverter, read.asked.first * kSecondsPerDay,
                                       (read.asked.last + 1) * kSecondsPerDay - 1,
                                       [&read](const DataSampleRecord& sample) {
                                         read.samples.push_back(sample);
                                         return true;
                                       });
    // A connection that failed is made anew for the next read.
    if (!read.read) archive.reset();
    lock.lock();
    if (read.asked.generation == generation_) done_ = std::move(read);
    reading_.reset();
    changed_.notify_all();
  }
}
