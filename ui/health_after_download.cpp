#include "ui/health_after_download.h"

#include <QtConcurrent/QtConcurrentRun>
#include <utility>

#include "archive/clock_time.h"

namespace {

QFuture<ArchiveHealth> ReadHealth(const std::string& url, const std::string& inverter) {
  return QtConcurrent::run(CheckArchiveHealth, url, inverter, DateTimeOfClock(LocalClockNow()));
}

}  // namespace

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
  before_.setFuture(ReadHealth(url_, inverter_));
}

void HealthAfterDownload::After() {
  if (url_.empty()) return;
  afterAsked_ = true;
  after_.setFuture(ReadHealth(url_, inverter_));
}

void HealthAfterDownload::TellWhenBothRead() {
  if (!afterAsked_ || !before_.isFinished() || !after_.isFinished()) return;
  afterAsked_ = false;
  const ArchiveHealth after = after_.result();
  if (!after.read) return;
  const ArchiveHealth before = before_.result();
  told_(NewFindings(before.read ? before.findings : std::vector<HealthFinding>{}, after.findings));
}
