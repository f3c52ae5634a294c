// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <string>

#include "publish/archive_publisher.h"

// Publishes an inverter's records to the sinks of the settings file on a thread of its own, one
// run after another, for the window, whose event loop must not wait for a sink: each run opens
// the archive on that thread. The lines of the sinks that failed, and their notes, are handed to
// report on the thread that made the publisher, through its event loop. The destructor waits
// for the run under way.
class BackgroundPublisher : public QObject {
 public:
  using Report = std::function<void(const std::string& line)>;
  BackgroundPublisher(std::string archiveUrl, Report report,
                      QString settingsPath = SharedSettingsPath());
  ~BackgroundPublisher() override;
  BackgroundPublisher(const BackgroundPublisher&) = delete;
  BackgroundPublisher& operator=(const BackgroundPublisher&) = delete;

  // Queues a run for the inverter; none when the settings file names no sink.
  void Publish(const std::string& inverter);

 private:
  void Tell(const std::string& line);

  std::string archiveUrl_;
  Report report_;
  QString settingsPath_;
  QThreadPool pool_;
};
