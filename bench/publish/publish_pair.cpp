// SPDX-License-Identifier: GPL-3.0-or-later
// publish_pair [--inverter NAME] (--influxdb URL | --mqtt URL | --lines) FILE
//
// Publishes every record of a history pair (FILE and its partner, read by the history loader)
// to one sink as the coming publish command will for a new sink, and prints
// "<sink>: <n> records sent", or "<sink>: <reason>; <n> records wait for it" with exit code 7.
// --lines writes the line protocol instead, for a baseline of the same bytes.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "archive/history_file_reader.h"
#include "history/history_loader.h"
#include "publish/influxdb_sink.h"
#include "publish/line_protocol.h"
#include "publish/mqtt_sink.h"

namespace {

// The pair's records as a new sink's update: every record the window shows, the newest of
// each kind and the sum of every energy day.
InverterUpdate UpdateOfPair(const std::string& inverter, const std::string& path) {
  LoadedHistory history;
  const std::string partner = PartnerOfHistoryFile(path);
  ReadDataSampleFile(KindOfHistoryFile(path) == HistoryFileKind::DataSamples ? path : partner, true,
                     history);
  ReadEnergyFile(KindOfHistoryFile(path) == HistoryFileKind::Energy ? path : partner, history);
  InverterUpdate update;
  update.inverter = inverter;
  ClockSeconds newestTime = 0;
  for (const DataSampleRecord& record : history.sampleRecords) {
    ClockSeconds time = 0;
    if (!SampleTime(record, &time)) continue;
    update.samples.push_back(record);
    if (!update.newestSample || time > newestTime) {
      update.newestSample = record;
      newestTime = time;
    }
  }
  ClockDay newestDay = 0;
  for (const EnergyRecord& record : history.energyRecords) {
    ClockDay day = 0;
    if (!EnergyDay(record, &day)) continue;
    update.energyDays.push_back(record);
    update.lifetimeHundredthsKWh =
        update.lifetimeHundredthsKWh.value_or(0) + RecordWord(record.bytes, 4);
    if (!update.newestDay || day > newestDay) {
      update.newestDay = record;
      newestDay = day;
    }
  }
  return update;
}

int Usage() {
  std::cerr
      << "usage: publish_pair [--inverter NAME] (--influxdb URL | --mqtt URL | --lines) FILE\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string inverter = "inverter";
  std::string sinkUrl;
  bool lines = false;
  int k = 1;
  for (; k + 1 < argc; ++k) {
    if (std::strcmp(argv[k], "--inverter") == 0) {
      inverter = argv[++k];
    } else if (std::strcmp(argv[k], "--influxdb") == 0 || std::strcmp(argv[k], "--mqtt") == 0) {
      sinkUrl = argv[++k];
    } else if (std::strcmp(argv[k], "--lines") == 0) {
      lines = true;
    } else {
      break;
    }
  }
  if (k + 1 != argc || (sinkUrl.empty() == !lines)) return Usage();
  const InverterUpdate update = UpdateOfPair(inverter, argv[k]);
  if (lines) {
    for (const RecordBatch& batch : WriteBatches(update)) std::cout << batch.text;
    return std::cout.flush() ? 0 : 2;
  }
  SinkUrl url;
  std::string error;
  if (!ParseSinkUrl(sinkUrl, &url, &error)) {
    std::cerr << "publish_pair: " << error << "\n";
    return 1;
  }
  std::unique_ptr<RecordSink> sink;
  if (url.kind == SinkUrl::Kind::InfluxDb) {
    sink = std::make_unique<InfluxDbSink>(url);
  } else {
    sink = std::make_unique<MqttSink>(url, MqttSink::Lifetime::OneShot);
  }
  const Delivery delivery = sink->Send(update);
  if (!delivery.note.empty()) std::cerr << sink->Name() << ": " << delivery.note << "\n";
  if (!delivery.Complete()) {
    std::cerr << sink->Name() << ": " << delivery.reason << "; " << delivery.recordsWaiting
              << " records wait for it\n";
    return 7;
  }
  std::cout << sink->Name() << ": " << delivery.recordsSent << " records sent\n";
  return 0;
}
