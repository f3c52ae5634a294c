// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <string>
#include <vector>

#include "health/health_findings.h"
#include "health/health_input.h"

class QLabel;
class QListWidget;
struct LoadedHistory;

// What the health checks found in the archive of one inverter, or why they could not read it.
struct ArchiveHealth {
  bool read = false;
  std::string error;  // the reason, when not read
  std::vector<HealthFinding> findings;
};

// The checks over the inverter's archive at url (opened read-only) with now as the time that
// counts as now; it may wait on the database.
ArchiveHealth CheckArchiveHealth(const std::string& url, const std::string& inverter, DateTime now);

// CheckArchiveHealth on a thread of Qt's pool.
QFuture<ArchiveHealth> ReadArchiveHealth(const std::string& url, const std::string& inverter,
                                         DateTime now);
// The findings of a pair opened from files: the checks that need no archive.
std::vector<HealthFinding> PairFindings(const LoadedHistory& history, DateTime now);

// Health…: the findings of the history shown, newest first, one line each. The archive's are
// read on a thread of Qt's pool, so the dialog opens at once and fills when they come; a pair's
// are checked at once, by the checks that need no archive (string, grid, temperature).
class THealthDialog : public QDialog {
 public:
  explicit THealthDialog(const QString& shown, QWidget* parent = nullptr);
  // A read under way is not waited for: it ends on its own, and its answer is dropped.
  ~THealthDialog() override = default;

  void ReadArchive(const std::string& url, const std::string& inverter, DateTime now);
  void CheckPair(const LoadedHistory& history, DateTime now);

 private:
  void ShowFindings(const std::vector<HealthFinding>& findings);

  QLabel* state_ = nullptr;
  QListWidget* list_ = nullptr;
  QFutureWatcher<ArchiveHealth> watcher_;
};
