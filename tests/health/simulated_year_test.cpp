// A year of the simulated inverter's history, downloaded every week, holds nothing to find.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "health/health_checks.h"
#include "health/health_format.h"
#include "sim/history_generator.h"
#include "tests/health/health_test_support.h"

namespace {

using health_testing::At;

DateTime TimeOf(const sim::ClockTime& time) {
  return At(time.year, time.month, time.day, time.hour, time.minute);
}

template <typename Record>
std::vector<Record> RecordsOf(const std::vector<uint8_t>& bytes) {
  std::vector<Record> records(bytes.size() / Record::kSize);
  if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * Record::kSize);
  return records;
}

TEST(SimulatedYear, HoldsNoFinding) {
  // Weekly downloads at 18:30 from 1 April 2013 to 31 March 2014, each of the last 1022 samples;
  // the archive keeps every sample once and the last download's 730 energy days.
  sim::HistoryOptions options;
  options.downloadTime = {2013, 4, 1, 18, 30, 0};
  options.energyDays = 0;
  std::map<DateTime, DataSampleRecord> samples;
  std::vector<DateTime> downloadTimes;
  for (; TimeOf(options.downloadTime) <= At(2014, 3, 31, 23, 59);
       options.downloadTime = sim::DaysLater(options.downloadTime, 7)) {
    const sim::ControllerMemory memory = sim::GenerateControllerMemory(options);
    for (const DataSampleRecord& record :
         RecordsOf<DataSampleRecord>(sim::DownloadedBytes(memory, sim::HistoryArea::DataSamples))) {
      DateTime time = 0;
      if (SampleDateTime(record, &time) == RecordDate::Valid) samples[time] = record;
    }
    downloadTimes.push_back(TimeOf(options.downloadTime));
  }
  sim::HistoryOptions last = options;
  last.downloadTime = sim::DaysLater(options.downloadTime, -7);
  last.samples = 0;
  last.energyDays = sim::kEnergyCapacity;
  LoadedHistory archive;
  archive.samplesLoaded = archive.energyLoaded = true;
  for (const auto& [time, record] : samples) archive.sampleRecords.push_back(record);
  archive.energyRecords = RecordsOf<EnergyRecord>(
      sim::DownloadedBytes(sim::GenerateControllerMemory(last), sim::HistoryArea::Energy));

  HealthInput input = HealthInputOfPair(archive, std::nullopt, downloadTimes.back() + 1);
  for (const DateTime time : downloadTimes) {
    HealthDownload download{time, std::nullopt};
    for (const HealthSample& sample : input.samples) {
      if (sample.time <= time) download.newestSample = sample;
    }
    input.downloads.push_back(download);
  }
  ASSERT_GT(input.samples.size(), 365u * 50);
  ASSERT_EQ(input.energyDays.size(), 730u);

  HealthOptions year;
  year.days = 366;
  EXPECT_EQ(FindingsText(RunHealthChecks(input, year)), "");
  EXPECT_EQ(FindingsText(RunHealthChecks(input)), "");
}

}  // namespace
