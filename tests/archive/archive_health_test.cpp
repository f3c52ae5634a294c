// SPDX-License-Identifier: GPL-3.0-or-later
// What the health checks read of an inverter's archive, on both databases.
#include "archive/archive_health.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Checks that history files imported into an archive come back as the input the health checks
// need, and that reported findings are stored once. Each test runs on SQLite and PostgreSQL with a
// fresh database that SetUp opens as an archive. Import stores files under the inverter "roof",
// and Read fetches its health input for a number of days up to a given time. The results are held
// against the same files read without an archive, against fixed dates, or against rows fetched by
// direct SQL. Records are compared here byte by byte.
bool SameRecord(const DataSampleRecord& a, const DataSampleRecord& b) {
  return std::memcmp(a.bytes, b.bytes, DataSampleRecord::kSize) == 0;
}

class ArchiveHealthTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // An empty URL means the database could not be made, for instance because no PostgreSQL test
    // server runs. The test then fails with that reason and is not skipped.
    ASSERT_FALSE(database.Url().empty()) << database.Error();
    std::string error;
    ASSERT_TRUE(OpenArchiveAt(archive, database.Url(), &error)) << error;
  }

  void Import(const std::string& path) {
    FileImport result;
    // The return value covers the archive's side and result.read the file's side, each with its
    // own error text. A failed ASSERT leaves only this helper, so the calling test goes on.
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
    // EXPECT is needed because ASSERT returns without a value, which a function returning
    // HealthInput cannot do.
    EXPECT_TRUE(ReadHealthInput(archive, "roof", days, now, &input)) << archive.LastError();
    return input;
  }

  // Members are destroyed in reverse order, so the archive closes before its folder and database
  // are removed. Keep archive declared last.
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
    // Times may differ by rounding, whereas the records must agree in every byte.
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
  // The bundled pair gives no findings, so an empty text shows that nothing was lost or altered in
  // a way the checks would report.
  EXPECT_EQ(FindingsText(RunHealthChecks(read)), "");
}

TEST_P(ArchiveHealthTest, ReadsTheCheckedDaysAndTheTwoWeeksUpToTheNewestSampleOnly) {
  ImportBundledPair();
  // Energy alone from 2014-04-02 to 2014-06-30, downloaded on 2014-07-01.
  std::string lines;
  // Both ends count: 29 + 31 + 30 = 90 lines, which differ only in their date bytes.
  for (int day = Day(2014, 4, 2); day <= Day(2014, 6, 30); ++day) {
    const CalendarDate date = DecodeDate(day);
    using testing_support::Bcd;
    lines += testing_support::Line(
        {Bcd(date.year - 2000), Bcd(date.month), Bcd(date.day), 0, 0x07, 0xD0, 0, 0});
  }
  // The download time comes from the file name: 140701_12h00m00 is expected back below as
  // 2014-07-01 12:00.
  Import(folder.Write("Quarex_140701_12h00m00.ped", lines));

  const HealthInput read = Read(kCheckedDays, At(2014, 7, 2));
  // The checked days hold no samples: those read are the two weeks that give the sample rate.
  ASSERT_FALSE(read.samples.empty());
  // From 2014-03-19 to 2014-04-01 is 14 days with both ends counted. The archive's first sample
  // day, 2014-03-18, lies just outside, yet firstSampleDay must still report it.
  EXPECT_EQ(DayNumber(read.samples.front().time), Day(2014, 3, 19));
  EXPECT_EQ(DayNumber(read.samples.back().time), Day(2014, 4, 1));
  EXPECT_EQ(read.firstSampleDay, Day(2014, 3, 18));
  EXPECT_EQ(read.energyDays.back().day, Day(2014, 6, 30));
  // The pair's download lies before the checked days: its records are not read.
  ASSERT_EQ(read.downloads.size(), 2u);
  EXPECT_FALSE(read.downloads[0].newestSample.has_value());
  // This download is recent enough but brought energy records only, so it has no newest sample.
  EXPECT_FALSE(read.downloads[1].newestSample.has_value());
  EXPECT_NEAR(read.downloads[1].time, At(2014, 7, 1, 12, 0), 1e-9);

  // Checked over more days, the samples of the checked days come after those two weeks.
  const HealthInput longer = Read(120, At(2014, 7, 2));
  EXPECT_EQ(DayNumber(longer.samples.front().time), Day(2014, 3, 18));
  EXPECT_TRUE(longer.downloads[0].newestSample.has_value());
}

TEST_P(ArchiveHealthTest, AnUnknownInverterReadsAsNothing) {
  // Nothing was imported, so the archive does not know "roof". The read must still succeed, as
  // Read expects, and leave every list empty.
  const HealthInput read = Read(kCheckedDays, At(2014, 4, 2));
  EXPECT_TRUE(read.samples.empty());
  EXPECT_TRUE(read.energyDays.empty());
  EXPECT_TRUE(read.downloads.empty());
  EXPECT_FALSE(read.firstSampleDay.has_value());
}

// What was reported is kept per inverter, kind, string or phase and day; a day reported again
// keeps its first time, and a read names only the days asked for.
TEST_P(ArchiveHealthTest, ReportedFindingDaysAreKeptPerInverterKindAndDay) {
  // The import is what makes "roof" known to the archive; findings reported for an unknown
  // inverter are dropped.
  ImportBundledPair();
  const int day = Day(2014, 3, 25);
  // Each entry is kind, string, phase and day, with 0 where a string or phase does not apply. The
  // last one lies 30 days back, outside the range read below.
  const std::vector<FindingDay> reported = {{HealthKind::String, 2, 0, day},
                                            {HealthKind::String, 2, 0, day + 1},
                                            {HealthKind::Grid, 0, 3, day},
                                            {HealthKind::Output, 0, 0, day - 30}};
  ASSERT_TRUE(archive.RememberReportedFindings("roof", reported, 1000)) << archive.LastError();
  // Once more, with a day more: nothing is stored twice.
  ASSERT_TRUE(archive.RememberReportedFindings(
      "roof", {{HealthKind::String, 2, 0, day}, {HealthKind::String, 1, 0, day}}, 2000))
      << archive.LastError();
  // An inverter the archive does not hold remembers nothing and fails nothing.
  ASSERT_TRUE(archive.RememberReportedFindings("barn", reported, 1000));

  std::vector<FindingDay> read;
  ASSERT_TRUE(archive.ReportedFindingDays("roof", day - 1, day + 1, &read)) << archive.LastError();
  // The comparison should not depend on the order in which the database returns rows. Five
  // different findings are stored, and the four within the range come back, including the one on
  // its last day.
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, (std::vector<FindingDay>{{HealthKind::String, 1, 0, day},
                                           {HealthKind::String, 2, 0, day},
                                           {HealthKind::String, 2, 0, day + 1},
                                           {HealthKind::Grid, 0, 3, day}}));
  std::string at;
  // String 2 has two rows; the smaller day is the one reported twice. Its time must still be 1000
  // from the first report, not 2000 from the second.
  ASSERT_TRUE(testing_support::QueryArchiveDatabase(
      database.Url(),
      "SELECT reported_at FROM reported_findings WHERE string_number = 2 AND day ="
      " (SELECT MIN(day) FROM reported_findings WHERE string_number = 2)",
      &at));
  EXPECT_EQ(at, "1000");
  // read still holds four entries here, so the call must also clear what it is given.
  ASSERT_TRUE(archive.ReportedFindingDays("barn", day - 1, day + 1, &read));
  EXPECT_TRUE(read.empty());
}

// An archive of version 5 gains the table of what was reported, empty.
TEST_P(ArchiveHealthTest, AVersionFiveArchiveMigratesWithNothingReported) {
  // A second database is needed because SetUp has already turned the fixture's own into a current
  // archive.
  const ScratchDatabase old{GetParam()};
  ASSERT_FALSE(old.Url().empty()) << old.Error();
  testing_support::DirectConnection connection(old.Url());
  ASSERT_TRUE(testing_support::MakeArchiveOfVersion(connection, old.Url(), 5))
      << connection.Error();
  // The old archive needs this inverter, or the finding remembered at the end would be dropped
  // without an error.
  ASSERT_TRUE(connection.Run("INSERT INTO inverters (name) VALUES ('roof')"));
  HistoryArchive migrated;
  std::string error;
  // Opening the archive is what migrates it; the direct connection then reads the version it
  // stored.
  ASSERT_TRUE(OpenArchiveAt(migrated, old.Url(), &error)) << error;
  std::string version;
  ASSERT_TRUE(connection.Run("SELECT version FROM archive_schema", {}, &version));
  EXPECT_EQ(version, "6");
  std::vector<FindingDay> read;
  ASSERT_TRUE(migrated.ReportedFindingDays("roof", 0, 100000, &read)) << migrated.LastError();
  EXPECT_TRUE(read.empty());
  ASSERT_TRUE(migrated.RememberReportedFindings("roof", {{HealthKind::Gap, 0, 0, 41000}}, 1));
  // A range whose two ends are the same day must return that day, so both bounds are inclusive.
  ASSERT_TRUE(migrated.ReportedFindingDays("roof", 41000, 41000, &read));
  EXPECT_EQ(read.size(), 1u);
}

// Every test above runs once per backend. The names from BackendName let the PostgreSQL cases be
// selected apart, since only they need a server.
INSTANTIATE_TEST_SUITE_P(Backends, ArchiveHealthTest,
                         testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         testing_support::BackendName);

}  // namespace
