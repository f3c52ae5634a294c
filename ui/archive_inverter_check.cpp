// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/archive_inverter_check.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>
#include <vector>

#include "archive/history_archive.h"

namespace {

// Checks on a pool thread whether an archive holds an inverter, one question at a time. Ask starts
// a question, or parks it in next_ while another runs; when the watcher finishes, Finished starts
// the parked question or hands the result to answered_.
bool ArchiveHoldsInverter(const std::string& url, const std::string& inverter) {
  HistoryArchive archive;
  std::string error;
  std::vector<std::string> inverters;
  return OpenArchiveAt(archive, url, &error, ArchiveOpening::ExistingOnly) &&
         archive.Inverters(&inverters) &&
         std::find(inverters.begin(), inverters.end(), inverter) != inverters.end();
}

}  // namespace

ArchiveInverterCheck::ArchiveInverterCheck(std::function<void(bool holds)> answered)
    : answered_(std::move(answered)) {
  QObject::connect(&watcher_, &QFutureWatcher<bool>::finished, [this] { Finished(); });
}

void ArchiveInverterCheck::Ask(const std::string& url, const std::string& inverter) {
  const Question question{url, inverter};
  if (asking_) {
    next_ = question;
    return;
  }
  Start(question);
}

bool ArchiveInverterCheck::UnderWay() const { return asking_.has_value(); }

void ArchiveInverterCheck::Start(const Question& question) {
  asking_ = question;
  watcher_.setFuture(QtConcurrent::run(ArchiveHoldsInverter, question.url, question.inverter));
}

void ArchiveInverterCheck::Finished() {
  const Question asked = *asking_;
  // Cleared before answered_ runs, so that UnderWay is already false there and the callback may
  // Ask again.
  asking_.reset();
  std::optional<Question> next = std::exchange(next_, std::nullopt);
  // Asking A, then B, then A again leaves A parked as A ends: its result is told without a second
  // read.
  if (next && *next != asked) {
    Start(*next);
    return;
  }
  answered_(watcher_.result());
}
