// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstring>

#include "health/health_input.h"
#include "sim/history_generator.h"

namespace health_testing {

// What `count` downloads of the simulated inverter gave an archive, the first at first, each
// further one everyDays later: every sample and energy day once, oldest first, and the downloads.
// A download's energy is read only for the days the one before did not hold: the same records as
// a full area's, since the weather depends on the date alone, in a fraction of the time.
struct SimulatedArchive {
  LoadedHistory records;
  std::vector<DateTime> downloadTimes;
  std::vector<size_t> samplesHeld;  // per download, the samples archived up to its newest

  SimulatedArchive(const sim::ClockTime& first, int everyDays, int count) {
    records.samplesLoaded = records.energyLoaded = true;
    sim::HistoryOptions options;
    for (int k = 0; k < count; ++k) {
      options.downloadTime = sim::DaysLater(first, k * everyDays);
      options.energyDays =
          k == 0 ? sim::kEnergyCapacity : std::min(everyDays, sim::kEnergyCapacity);
      const sim::ControllerMemory memory = sim::GenerateControllerMemory(options);
      AddNewSamples(DownloadedBytes(memory, sim::HistoryArea::DataSamples));
      const std::vector<uint8_t> energy = DownloadedBytes(memory, sim::HistoryArea::Energy);
      for (size_t at = 0; at + EnergyRecord::kSize <= energy.size(); at += EnergyRecord::kSize) {
        EnergyRecord record;
        std::memcpy(record.bytes, &energy[at], EnergyRecord::kSize);
        records.energyRecords.push_back(record);
      }
      samplesHeld.push_back(records.sampleRecords.size());
      const sim::ClockTime& time = options.downloadTime;
      DateTime when = 0;
      EncodeDateTime(time.year, time.month, time.day, time.hour, time.minute, time.second, &when);
      downloadTimes.push_back(when);
    }
  }

  // The checks' input, each download with the newest sample it held, now a day after the last.
  HealthInput Input() const {
    HealthInput input = HealthInputOfPair(records, std::nullopt, downloadTimes.back() + 1);
    for (size_t k = 0; k < downloadTimes.size(); ++k) {
      HealthDownload download{downloadTimes[k], std::nullopt};
      if (samplesHeld[k] > 0) download.newestSample = input.samples[samplesHeld[k] - 1];
      input.downloads.push_back(download);
    }
    return input;
  }

 private:
  void AddNewSamples(const std::vector<uint8_t>& bytes) {
    for (size_t at = 0; at + DataSampleRecord::kSize <= bytes.size();
         at += DataSampleRecord::kSize) {
      DataSampleRecord record;
      std::memcpy(record.bytes, &bytes[at], DataSampleRecord::kSize);
      // The date bytes in BCD sort as the times do: only samples after the newest kept are new.
      if (!records.sampleRecords.empty() &&
          std::memcmp(record.bytes, records.sampleRecords.back().bytes, 6) <= 0) {
        continue;
      }
      records.sampleRecords.push_back(record);
    }
  }
};

}  // namespace health_testing
