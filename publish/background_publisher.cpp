// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/background_publisher.h"

#include <QMetaObject>

#include <utility>

#include "archive/history_archive.h"

// Runs each publish request as a task in a pool held to one thread, so runs never overlap. Publish
// reads the settings on the caller's thread and copies the sink addresses and the inverter into
// the task, which opens its own archive there. The task reaches archiveUrl_ and Tell through this,
// so the destructor waits before the members go.
BackgroundPublisher::BackgroundPublisher(std::string archiveUrl, Report report,
                                         QString settingsPath)
    : archiveUrl_(std::move(archiveUrl)),
      report_(std::move(report)),
      settingsPath_(std::move(settingsPath)) {
  pool_.setMaxThreadCount(1);
}

BackgroundPublisher::~BackgroundPublisher() { pool_.waitForDone(); }

void BackgroundPublisher::Publish(const std::string& inverter) {
  const ConfiguredSinks configured = SinksOfSettings(settingsPath_);
  if (configured.urls.empty()) return;
  pool_.start([this, urls = configured.urls, inverter]() {
    ArchivePublisher publisher;
    for (const std::string& url : urls) {
      std::string error;
      // A wrong address is reported and passed over, so the other sinks still get their records.
      if (!publisher.AddSink(url, MqttSink::Lifetime::OneShot, &error)) {
        Tell("orvane.conf names a wrong sink: " + error);
      }
    }
    if (publisher.Empty()) return;
    HistoryArchive archive;
    std::string error;
    std::vector<SinkOutcome> outcomes;
    if (!OpenArchiveAt(archive, archiveUrl_, &error)) {
      Tell("Cannot publish: " + error);
      return;
    }
    const bool published = publisher.Publish(archive, {inverter}, &outcomes);
    for (const SinkOutcome& outcome : outcomes) {
      for (const std::string& note : outcome.notes) Tell(outcome.sink + ": " + note);
      if (!outcome.Complete()) Tell(OutcomeLine(outcome));
    }
    if (!published) Tell("Cannot publish: " + archive.LastError());
  });
}

// With this as the context object, Qt drops lines still queued once the publisher is destroyed.
void BackgroundPublisher::Tell(const std::string& line) {
  QMetaObject::invokeMethod(
      this, [this, line]() { report_(line); }, Qt::QueuedConnection);
}
