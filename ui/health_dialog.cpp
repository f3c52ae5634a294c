// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/health_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "archive/archive_health.h"
#include "archive/history_archive.h"
#include "health/health_checks.h"
#include "health/health_format.h"
#include "history/loaded_history.h"

// Runs the health checks on an inverter's archive or on a pair of files and lists the findings in
// a dialog. For an archive, ReadArchive starts CheckArchiveHealth on a pool thread, and the
// watcher's finished handler shows the findings or the error. A pair is checked within the call
// itself. Both ways end in ShowFindings, which replaces the list and the line above it.
ArchiveHealth CheckArchiveHealth(const std::string& url, const std::string& inverter,
                                 DateTime now) {
  ArchiveHealth health;
  HistoryArchive archive;
  HealthInput input;
  if (!OpenArchiveAt(archive, url, &health.error, ArchiveOpening::ExistingOnly)) return health;
  if (!ReadHealthInput(archive, inverter, kCheckedDays, now, &input)) {
    health.error = archive.LastError();
    return health;
  }
  // Set only after both the opening and the reading succeeded; the earlier returns leave it false.
  health.read = true;
  health.findings = RunHealthChecks(input);
  return health;
}

QFuture<ArchiveHealth> ReadArchiveHealth(const std::string& url, const std::string& inverter,
                                         DateTime now) {
  // run copies its arguments, so the caller's strings may go away while the thread works.
  return QtConcurrent::run(CheckArchiveHealth, url, inverter, now);
}

std::vector<HealthFinding> PairFindings(const LoadedHistory& history, DateTime now) {
  HealthOptions options;
  options.kinds = PairHealthKinds();
  return RunHealthChecks(HealthInputOfPair(history, std::nullopt, now), options);
}

THealthDialog::THealthDialog(const QString& shown, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HealthDialog"));
  setWindowTitle(QStringLiteral("Health of %1").arg(shown));
  state_ = new QLabel(this);
  state_->setObjectName(QStringLiteral("HealthState"));
  state_->setWordWrap(true);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("HealthFindings"));
  list_->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(state_);
  layout->addWidget(list_, 1);
  layout->addWidget(buttons);
  resize(640, 320);
  // Connected before any future is set, so the end of a reading is not missed. With this as
  // context, the handler runs in the dialog's thread and is disconnected when the dialog is
  // destroyed.
  connect(&watcher_, &QFutureWatcher<ArchiveHealth>::finished, this, [this] {
    const ArchiveHealth health = watcher_.result();
    if (health.read) {
      ShowFindings(health.findings);
    } else {
      state_->setText(QStringLiteral("The archive could not be read: %1")
                          .arg(QString::fromStdString(health.error)));
    }
  });
}

void THealthDialog::ReadArchive(const std::string& url, const std::string& inverter, DateTime now) {
  state_->setText(QStringLiteral("Reading the archive\u2026"));
  list_->clear();
  // A second call replaces the future being watched, so the answer of a former reading is not
  // shown.
  watcher_.setFuture(ReadArchiveHealth(url, inverter, now));
}

void THealthDialog::CheckPair(const LoadedHistory& history, DateTime now) {
  ShowFindings(PairFindings(history, now));
}

void THealthDialog::ShowFindings(const std::vector<HealthFinding>& findings) {
  list_->clear();
  // Walks backwards to put the newest on top, which relies on the findings coming oldest first.
  for (auto finding = findings.rbegin(); finding != findings.rend(); ++finding) {
    list_->addItem(QString::fromStdString(FindingLine(*finding)));
  }
  if (findings.empty()) {
    state_->setText(QStringLiteral("No findings."));
  } else if (findings.size() == 1) {
    state_->setText(QStringLiteral("1 finding"));
  } else {
    state_->setText(QStringLiteral("%1 findings, newest first").arg(findings.size()));
  }
}
