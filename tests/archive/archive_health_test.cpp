// SPDX-License-Identifier: GPL-3.0-or-later
// What the health checks read of an inverter's archive, on both databases.
#include "archive/archive_health.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/history_archive.h"
#include "archive/pair_import.h"
#include "health/health_checks.h"
#include "health/health_format.h"
#include "tests/archive/archive_test_support.h"
#include "tests/health/health_test_support.h"

namespace {

using health_testing::At;
using health_testing::Day;
using health_testing::SamplePair;
using testing_support::Backend;
using testing_support::ScratchDatabase;
using testing_support::TempFolder;

bool SameRecord(const DataSampleRecord& a, const DataSampleRecord& b) {
  return std::memcmp(a.bytes, b.bytes, DataSampleRecord::kSize) == 0;
}

class ArchiveHealthTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(database.Url().empty()) << database.Error();
    std::string error;
    ASSERT_TRUE(OpenArchiveAt(archive, database.Url(), &error)) << error;
  }

  void Import(const std::string& path) {
    FileImport result;
    ASSERT_TRUE(ImportHistoryFile(archive, {path, KindOfHistoryFile(path)}, "roof", &result))
        << archive.LastError();
    ASSERT_TRUE(result.read) << result.error;
  }
  void ImportBundledPair() {
    for (const char* extension : {".phd", ".ped"})
      Import(std::string(SamplePair::kBase) + extension);
  }

  HealthInput Read(int days, DateTime now) {
    HealthInput input;
    EXPECT_TRUE(ReadHealthInput(archive, "roof", days, now, &input)) << archive.LastError();
    return input;
  }

  ScratchDatabase database{GetParam()};
  TempFolder folder;
  HistoryArchive archive;
};

TEST_P(ArchiveHealthTest, ThePairImportedReadsAsThePairItself) {
  ImportBundledPair();
  const HealthInput read = Read(kCheckedDays, At(2014, 4, 2));
  const HealthInput pair = SamplePair().Input(folder, At(2014, 4, 2));

  ASSERT_EQ(read.samples.size(), pair.samples.size());
  for (size_t k = 0; k < read.samples.size(); ++k) {
    EXPECT_NEAR(read.samples[k].time, pair.samples[k].time, 1e-9) << k;
    EXPECT_TRUE(SameRecord(read.samples[k].record, pair.samples[k].record)) << k;
  }
  ASSERT_EQ(read.energyDays.size(), pair.energyDays.size());
  for (size_t k = 0; k < read.energyDays.size(); ++k) {
    EXPECT_EQ(read.energyDays[k].day, pair.energyDays[k].day);
    EXPECT_EQ(read.energyDays[k].kWh, pair.energyDays[k].kWh);
  }
  EXPECT_EQ(read.firstSampleDay, DayNumber(pair.samples.front().time));
  // Both files of the download are one download, holding the pair's newest sample.
  ASSERT_EQ(read.downloads.size(), 1u);
  EXPECT_NEAR(read.downloads[0].time, SamplePair::DownloadTime(), 1e-9);
  ASSERT_TRUE(read.downloads[0].newestSample.has_value());
  EXPECT_TRUE(SameRecord(read.downloads[0].newestSample->record, pair.samples.back().record));
  EXPECT_EQ(read.now, At(2014, 4, 2));
  EXPECT_EQ(FindingsText(RunHealthChecks(read)), "");
}

TEST_P(ArchiveHealthTest, ReadsTheCheckedDaysAndTheTwoWeeksUpToTheNewestSampleOnly) {
  ImportBundledPair();
  // Energy alone from 2014-04-02 to 2014-06-30, downloaded on 2014-07-01.
  std::string lines;
  for (int day = Day(2014, 4, 2); day <= Day(2014, 6, 30); ++day) {
    const CalendarDate date = DecodeDate(day);
    using testing_support::Bcd;
    lines += testing_support::Line(
        {Bcd(date.year - 2000), Bcd(date.month), Bcd(date.day), 0, 0x07, 0xD0, 0, 0});
  }
  Import(folder.Write("Quarex_140701_12h00m00.ped", lines));

  const HealthInput read = Read(kCheckedDays, At(2014, 7, 2));
  // The checked days hold no samples: those read are the two weeks that give the sample rate.
  ASSERT_FALSE(read.samples.empty());
  EXPECT_EQ(DayNumber(read.samples.front().time), Day(2014, 3, 19));
  EXPECT_EQ(DayNumber(read.samples.back().time), Day(2014, 4, 1));
  EXPECT_EQ(read.firstSampleDay, Day(2014, 3, 18));
  EXPECT_EQ(read.energyDays.back().day, Day(2014, 6, 30));
  // The pair's download lies before the checked days: its records are not read.
  ASSERT_EQ(read.downloads.size(), 2u);
  EXPECT_FALSE(read.downloads[0].newestSample.has_value());
  EXPECT_FALSE(read.downloads[1].newestSample.has_value());
  EXPECT_NEAR(read.downloads[1].time, At(2014, 7, 1, 12, 0), 1e-9);

  // Checked over more days, the samples of the checked days come after those two weeks.
  const HealthInput longer = Read(120, At(2014, 7, 2));
  EXPECT_EQ(DayNumber(longer.samples.front().time), Day(2014, 3, 18));
  EXPECT_TRUE(longer.downloads[0].newestSample.has_value());
}

TEST_P(ArchiveHealthTest, AnUnknownInverterReadsAsNothing) {
  const HealthInput read = Read(kCheckedDays, At(2014, 4, 2));
  EXPECT_TRUE(read.samples.empty());
  EXPECT_TRUE(read.energyDays.empty());
  EXPECT_TRUE(read.downloads.empty());
  EXPECT_FALSE(read.firstSampleDay.has_value());
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveHealthTest,
                         testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         testing_support::BackendName);

}  // namespace
