// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/archive_publisher.h"

#include <sys/stat.h>

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

#include "archive/archive_health.h"
#include "archive/history_archive.h"
#include "health/health_checks.h"
#include "publish/influxdb_sink.h"

namespace {

// Reads sink URLs from the settings file, builds sinks from URLs and drains the archive's waiting
// records into them. For each sink and inverter, Publish asks the archive what waits, sends it and
// only then moves the mark with Acknowledge. A failing sink is noted in its SinkOutcome and the
// run goes on to the next sink, while an archive failure ends the run with false. Backlogs asks
// the same Waiting question without sending, and the two line functions turn the results into
// text.
constexpr const char* kSinkKeys[] = {"Publish/influxdb", "Publish/mqtt"};

// The update a sink is sent of what waits.
InverterUpdate UpdateOf(const std::string& inverter, WaitingRecords&& waiting) {
  InverterUpdate update;
  // Fills just the RecordChanges base of the update, by move, so the records are not copied and
  // waiting.records must not be read afterwards.
  static_cast<RecordChanges&>(update) = std::move(waiting.records);
  update.inverter = inverter;
  return update;
}

}  // namespace

QString SharedSettingsPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/orvane/orvane.conf");
}

ConfiguredSinks SinksOfSettings(const QString& path) {
  ConfiguredSinks configured;
  if (!QFileInfo(path).isFile()) return configured;
  const QSettings settings(path, QSettings::IniFormat);
  bool password = false;
  for (const char* key : kSinkKeys) {
    const QString url = settings.value(QString::fromLatin1(key)).toString().trimmed();
    if (url.isEmpty()) continue;
    configured.urls.push_back(url.toStdString());
    // Stays true once one URL has held a password, whatever the later ones hold.
    password = password || !QUrl(url).password().isEmpty();
  }
  struct stat status {};
  // The mode is looked at only when a password was found, and a failed stat counts as not
  // readable. Mode 0640 sets the flag through its group bit; 0600 does not.
  configured.passwordReadableByOthers = password &&
                                        stat(path.toLocal8Bit().constData(), &status) == 0 &&
                                        (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
  return configured;
}

std::string ReadablePasswordWarning(const QString& path) {
  return path.toStdString() +
         " holds a password and other users can read it; make it yours alone (chmod 600)";
}

bool ArchivePublisher::AddSink(const std::string& url, MqttSink::Lifetime lifetime,
                               std::string* error) {
  Sink sink;
  if (!ParseSinkUrl(url, &sink.url, error)) return false;
  if (sink.url.kind == SinkUrl::Kind::Mqtt) {
    auto mqtt = std::make_unique<MqttSink>(sink.url, lifetime);
    // This plain pointer stays valid when the Sink is moved into the vector, because the
    // unique_ptr moves while the object it owns stays in place.
    sink.mqtt = mqtt.get();
    sink.sink = std::move(mqtt);
  } else {
    sink.sink = std::make_unique<InfluxDbSink>(sink.url);
  }
  sinks_.push_back(std::move(sink));
  return true;
}

bool ArchivePublisher::Publish(HistoryArchive& archive, const std::vector<std::string>& inverters,
                               std::vector<SinkOutcome>* outcomes) {
  // After an archive failure the list holds only the sinks reached so far, the last one perhaps
  // half done.
  outcomes->clear();
  for (Sink& sink : sinks_) {
    SinkOutcome& outcome = outcomes->emplace_back();
    outcome.sink = sink.sink->Name();
    if (!PublishTo(sink, archive, inverters, &outcome)) return false;
  }
  return true;
}

bool ArchivePublisher::PublishTo(Sink& sink, HistoryArchive& archive,
                                 const std::vector<std::string>& inverters, SinkOutcome* outcome) {
  // A broker gets the current state rather than each record, so the records themselves need not be
  // read for it.
  const OutboxRead read = sink.mqtt != nullptr ? OutboxRead::StateOnly : OutboxRead::Records;
  for (const std::string& inverter : inverters) {
    WaitingRecords waiting;
    // Once the sink failed, the rest is only counted.
    if (!archive.Waiting(sink.sink->Name(), inverter,
                         outcome->Complete() ? read : OutboxRead::StateOnly, &waiting)) {
      return false;
    }
    if (!outcome->Complete()) {
      outcome->waiting += waiting.count;
      continue;
    }
    // A broker's problem sensors follow the day, not only the records: with nothing new it is
    // sent the problems as they stand (a collector that stopped downloading is one).
    const bool nothingWaits = waiting.waits == SinkWaits::Nothing;
    // A database has no use for an update without records.
    if (nothingWaits && sink.mqtt == nullptr) continue;
    // Both values are copied out before waiting is moved from below; they are needed again after
    // the send.
    const qint64 upTo = waiting.upTo;
    const int64_t count = waiting.count;
    // A sink that knows no lifetime figure for this inverter, as after a restart, gets the one the
    // archive kept; a figure it already has is not overwritten.
    if (sink.mqtt != nullptr && waiting.publishedLifetimeHundredthsKWh &&
        !sink.mqtt->PublishedLifetimeOf(inverter)) {
      sink.mqtt->RememberPublishedLifetime(inverter, *waiting.publishedLifetimeHundredthsKWh);
    }
    InverterUpdate update = UpdateOf(inverter, std::move(waiting));
    // The problems as `health` tells them now.
    if (sink.mqtt != nullptr) {
      const DateTime now = DateTimeOfClock(LocalClockNow());
      HealthInput input;
      if (!ReadHealthInput(archive, inverter, kCheckedDays, now, &input)) return false;
      update.health = InverterHealth{DayNumber(now), RunHealthChecks(input)};
    }
    const Delivery delivery = sink.sink->Send(update);
    if (!delivery.note.empty()) outcome->notes.push_back(delivery.note);
    // Leaving here skips Acknowledge, so the mark stays put and the records are offered again in
    // the next run. Later inverters are then only counted.
    if (!delivery.Complete()) {
      outcome->reason = delivery.reason;
      // A broker is sent the state: what waits for it is what changed.
      outcome->waiting += sink.mqtt != nullptr ? count : delivery.recordsWaiting;
      // With 5 waiting, a failed broker adds 5 to waiting and 0 to sent, while a database reports
      // its own split.
      outcome->sent += sink.mqtt != nullptr ? 0 : delivery.recordsSent;
      continue;
    }
    outcome->sent += sink.mqtt != nullptr ? count : delivery.recordsSent;
    // Only the health state was sent, so there is no mark to move.
    if (nothingWaits) continue;
    // Read after the send and stored along with the mark, so that a later run can hand it back
    // through RememberPublishedLifetime.
    const std::optional<int64_t> lifetime =
        sink.mqtt != nullptr ? sink.mqtt->PublishedLifetimeOf(inverter) : std::nullopt;
    if (!archive.Acknowledge(sink.sink->Name(), inverter, upTo, lifetime)) return false;
  }
  return true;
}

bool ArchivePublisher::Backlogs(HistoryArchive& archive, const std::vector<std::string>& inverters,
                                std::vector<SinkBacklog>* backlogs) {
  backlogs->clear();
  for (const Sink& sink : sinks_) {
    SinkBacklog& backlog = backlogs->emplace_back();
    backlog.sink = sink.sink->Name();
    // Marks of 100 and 80 give 80, the time up to which both inverters are covered. One inverter
    // without a mark clears the result at the end, whatever the others have.
    bool everyAcknowledged = true;
    for (const std::string& inverter : inverters) {
      WaitingRecords waiting;
      if (!archive.Waiting(backlog.sink, inverter, OutboxRead::StateOnly, &waiting)) return false;
      backlog.waiting += waiting.count;
      if (!waiting.acknowledgedAt) {
        everyAcknowledged = false;
      } else if (!backlog.acknowledgedAt || *waiting.acknowledgedAt < *backlog.acknowledgedAt) {
        backlog.acknowledgedAt = waiting.acknowledgedAt;
      }
    }
    if (!everyAcknowledged) backlog.acknowledgedAt.reset();
  }
  return true;
}

std::string OutcomeLine(const SinkOutcome& outcome) {
  // A database sink for which nothing waited also ends here, with 0 records sent.
  if (outcome.Complete())
    return outcome.sink + ": " + std::to_string(outcome.sent) + " records sent";
  return outcome.sink + ": " + outcome.reason + "; " + std::to_string(outcome.waiting) +
         " records wait for it";
}

std::string BacklogLine(const SinkBacklog& backlog) {
  // The text for nothing acknowledged also appears when just one inverter lacks a mark, since
  // Backlogs clears the time then.
  return backlog.sink + ": " +
         (backlog.acknowledgedAt ? "acknowledged up to " + FormatTime(*backlog.acknowledgedAt)
                                 : std::string("nothing acknowledged yet")) +
         "; " + std::to_string(backlog.waiting) + " records wait";
}
