// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFutureWatcher>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "health/health_findings.h"
#include "ui/health_dialog.h"

// The findings a download adds to the archive's inverter: those of the checks after its import
// that the checks before it did not give. Both are read on threads of Qt's pool, so neither the
// download nor the window waits for the database; the findings added are told once both are
// read, in the thread that asked, through its event loop.
class HealthAfterDownload {
 public:
  explicit HealthAfterDownload(std::function<void(const std::vector<HealthFinding>& added)> told);
  // Reads still under way are not waited for: they end on their own, and are dropped.
  ~HealthAfterDownload() = default;
  HealthAfterDownload(const HealthAfterDownload&) = delete;
  HealthAfterDownload& operator=(const HealthAfterDownload&) = delete;

  // Before the download: the inverter's findings as the archive at url holds them (none when it
  // cannot be read: an archive of the first download).
  void Before(const std::string& url, const std::string& inverter);
  // Just before the download's files are imported, on any thread: a reading before them still
  // under way may see them, and then nothing is told.
  void ImportStarts();
  // Whether the findings before the download are read.
  bool BeforeRead() const { return before_.isFinished(); }
  // Once the download's files are imported (or their import failed): the findings again, and
  // then those added are told.
  void After();

 private:
  void TellWhenBothRead();

  std::function<void(const std::vector<HealthFinding>&)> told_;
  std::string url_;
  std::string inverter_;
  QFuture<ArchiveHealth> beforeRead_;  // asked by ImportStarts on the download's thread
  QFutureWatcher<ArchiveHealth> before_;
  QFutureWatcher<ArchiveHealth> after_;
  bool afterAsked_ = false;
  std::atomic<bool> beforeInTime_{false};  // read before the import started
};
