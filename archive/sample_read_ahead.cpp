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

void SampleReadAhead::StartThreadLocked() {
  // The thread starts with the first read (most windows never walk the archive), before anything
  // is asked of it, so that a thread that cannot start leaves nothing to wait for.
  if (!thread_.joinable()) thread_ = std::thread([this] { Serve(); });
}

SampleReadAhead::Asked SampleReadAhead::AskedOf(const std::string& url,
                                                const ArchiveStretch& stretch) {
  Asked asked{url, stretch.inverter, 0, 0};
  StretchDays(stretch, &asked.first, &asked.last);
  return asked;
}

void SampleReadAhead::Start(const std::string& url, const ArchiveStretch& stretch) {
  {
    std::lock_guard lock(mutex_);
    StartThreadLocked();
    done_.reset();
    asked_ = AskedOf(url, stretch);
  }
  changed_.notify_all();
}

void SampleReadAhead::Drop() {
  std::lock_guard lock(mutex_);
  asked_.reset();
  done_.reset();
}

SampleReadAhead::Outcome SampleReadAhead::Read(const std::string& url,
                                               const ArchiveStretch& stretch,
                                               std::vector<DataSampleRecord>* samples,
                                               std::string* error) {
  Wanted wanted{AskedOf(url, stretch), std::nullopt};
  {
    std::unique_lock lock(mutex_);
    StartThreadLocked();
    // Another step's Read, replaced by this one, may still wait for the thread.
    changed_.wait(lock, [this] { return wanted_ == nullptr; });
    wanted_ = &wanted;
    changed_.notify_all();
    changed_.wait(lock, [&wanted] { return wanted.answer.has_value(); });
  }
  *samples = std::move(wanted.answer->samples);
  *error = std::move(wanted.answer->error);
  return wanted.answer->outcome;
}

bool SampleReadAhead::Connect(const std::string& url, std::string* error) {
  if (archive_ && archiveUrl_ == url) return true;
  archive_ = std::make_unique<HistoryArchive>();
  archiveUrl_ = url;
  if (OpenArchiveAt(*archive_, url, error, ArchiveOpening::ExistingOnly)) return true;
  archive_.reset();
  return false;
}

bool SampleReadAhead::ReadSamples(const Asked& asked, std::vector<DataSampleRecord>* samples) {
  return archive_->ForEachSample(asked.inverter, asked.first * kSecondsPerDay,
                                 (asked.last + 1) * kSecondsPerDay - 1,
                                 [samples](const DataSampleRecord& sample) {
                                   samples->push_back(sample);
                                   return true;
                                 });
}

SampleReadAhead::Answer SampleReadAhead::ServeRead(const Asked& asked,
                                                   std::optional<ReadAhead> ahead) {
  Answer answer;
  if (!Connect(asked.url, &answer.error)) {
    answer.outcome = Outcome::kNotOpened;
    return answer;
  }
  ImportsSeen now;
  if (ahead && ahead->asked == asked && archive_->ImportsOf(asked.inverter, &now) &&
      now == ahead->seen) {
    answer.samples = std::move(ahead->samples);
    answer.outcome = Outcome::kRead;
  } else if (ReadSamples(asked, &answer.samples)) {
    answer.outcome = Outcome::kRead;
  } else {
    answer.samples.clear();
    answer.error = archive_->LastError();
    // A connection that failed is made anew for the next read.
    archive_.reset();
  }
  return answer;
}

std::optional<SampleReadAhead::ReadAhead> SampleReadAhead::ServeAhead(const Asked& asked) {
  ReadAhead read{asked, {}, {}};
  std::string error;
  // The imports are looked at first: one that lands during the read makes the step's look
  // differ, and the read is not used.
  if (Connect(asked.url, &error) && archive_->ImportsOf(asked.inverter, &read.seen) &&
      ReadSamples(asked, &read.samples))
    return read;
  archive_.reset();
  return std::nullopt;
}

void SampleReadAhead::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || wanted_ != nullptr || asked_; });
    if (ending_) break;
    // A step waits: it goes before a read ahead.
    if (wanted_ != nullptr) {
      const Asked asked = wanted_->asked;
      std::optional<ReadAhead> ahead = std::exchange(done_, std::nullopt);
      lock.unlock();
      Answer answer = ServeRead(asked, std::move(ahead));
      lock.lock();
      wanted_->answer = std::move(answer);
      wanted_ = nullptr;
      changed_.notify_all();
      continue;
    }
    const Asked asked = *std::exchange(asked_, std::nullopt);
    lock.unlock();
    std::optional<ReadAhead> read = ServeAhead(asked);
    lock.lock();
    // Kept unless another was asked meanwhile; one dropped meanwhile is kept too, which is
    // harmless, as Read takes it only for its own stretch and while the imports are unchanged.
    if (!asked_) done_ = std::move(read);
  }
  lock.unlock();
  archive_.reset();
}
