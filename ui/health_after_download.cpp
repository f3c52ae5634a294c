// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/health_after_download.h"

#include <utility>

#include "archive/clock_time.h"

// Takes one health reading before a download and one after, and passes on the findings that the
// second adds. Before must come first, ImportStarts just ahead of the import and After once it is
// over. Each finished reading calls TellWhenBothRead, which acts when both are in.
HealthAfterDownload::HealthAfterDownload(
    std::function<void(const std::vector<HealthFinding>& added)> told)
    : told_(std::move(told)) {
  QObject::connect(&before_, &QFutureWatcher<ArchiveHealth>::finished,
                   [this] { TellWhenBothRead(); });
  QObject::connect(&after_, &QFutureWatcher<ArchiveHealth>::finished,
                   [this] { TellWhenBothRead(); });
}

void HealthAfterDownload::Before(const std::string& url, const std::string& inverter) {
  url_ = url;
  inverter_ = inverter;
  afterAsked_ = false;
  beforeInTime_ = false;
  beforeRead_ = ReadArchiveHealth(url_, inverter_, DateTimeOfClock(LocalClockNow()));
  before_.setFuture(beforeRead_);
}

void HealthAfterDownload::ImportStarts() { beforeInTime_ = beforeRead_.isFinished(); }

void HealthAfterDownload::After() {
  if (url_.empty()) return;
  afterAsked_ = true;
  after_.setFuture(ReadArchiveHealth(url_, inverter_, DateTimeOfClock(LocalClockNow())));
}

void HealthAfterDownload::TellWhenBothRead() {
  // The first reading's finish also lands here, perhaps before After was called, and must not tell
  // anything yet.
  if (!afterAsked_ || !before_.isFinished() || !after_.isFinished()) return;
  afterAsked_ = false;
  const ArchiveHealth after = after_.result();
  if (!after.read || !beforeInTime_) return;
  const ArchiveHealth before = before_.result();
  told_(NewFindings(before.read ? before.findings : std::vector<HealthFinding>{}, after.findings));
}
