// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/clock_time.h"
#include "publish/mqtt_sink.h"
#include "publish/record_sink.h"
#include "publish/sink_url.h"

class HistoryArchive;

// The settings file the window and orvane-archive share: orvane/orvane.conf in the user's
// configuration folder.
QString SharedSettingsPath();

// The sinks the shared settings file names (Publish/influxdb, then Publish/mqtt), and whether the
// file holds a password in one of them while others than its owner may read it.
struct ConfiguredSinks {
  std::vector<std::string> urls;
  bool passwordReadableByOthers = false;
};
ConfiguredSinks SinksOfSettings(const QString& path = SharedSettingsPath());
// The warning for a settings file whose password others may read.
std::string ReadablePasswordWarning(const QString& path = SharedSettingsPath());

// What became of one sink in a run of ArchivePublisher::Publish.
struct SinkOutcome {
  std::string sink;  // its URL without credentials
  int64_t sent = 0;
  int64_t waiting = 0;  // records still waiting, when it did not take everything
  std::string reason;   // empty when it took everything
  std::vector<std::string> notes;
  bool Complete() const { return reason.empty(); }
};

// What waits for one sink, as `publish --status` tells it.
struct SinkBacklog {
  std::string sink;
  // The oldest of its marks over the inverters, empty when one of them was never acknowledged.
  std::optional<ClockSeconds> acknowledgedAt;
  int64_t waiting = 0;
};

// Sends the archive's records to sinks through the outbox: per sink and inverter what waits (see
// HistoryArchive::Waiting), the sink's mark moved only once it acknowledged all of it. An MQTT
// broker is sent the current state, and only when something changed since its mark. The sinks
// live as long as the publisher: resident MQTT connections (watch) stay open between runs.
class ArchivePublisher {
 public:
  // False, with the reason (never a password), for a URL of no known sink.
  bool AddSink(const std::string& url, MqttSink::Lifetime lifetime, std::string* error);
  bool Empty() const { return sinks_.empty(); }

  // Publishes the inverters' records to every sink. A sink that fails for one inverter is
  // sent nothing more in this run; what it did not acknowledge waits for the next. False when
  // the archive failed (its reason in the archive's LastError()).
  bool Publish(HistoryArchive& archive, const std::vector<std::string>& inverters,
               std::vector<SinkOutcome>* outcomes);
  // What waits for each sink of the inverters, without sending.
  bool Backlogs(HistoryArchive& archive, const std::vector<std::string>& inverters,
                std::vector<SinkBacklog>* backlogs);

 private:
  struct Sink {
    SinkUrl url;
    std::unique_ptr<RecordSink> sink;
    MqttSink* mqtt = nullptr;  // the same sink, where it is a broker
  };
  bool PublishTo(Sink& sink, HistoryArchive& archive, const std::vector<std::string>& inverters,
                 SinkOutcome* outcome);

  std::vector<Sink> sinks_;
};

// "<sink>: <n> records sent" for a sink that took everything, else
// "<sink>: <reason>; <n> records wait for it".
std::string OutcomeLine(const SinkOutcome& outcome);
// "<sink>: acknowledged up to <time>; <n> records wait".
std::string BacklogLine(const SinkBacklog& backlog);
