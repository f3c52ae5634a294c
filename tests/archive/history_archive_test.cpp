// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/history_archive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

#include "archive/archive_stretch.h"
#include "archive/pair_import.h"
#include "archive/pair_writer.h"
#include "archive/record_export.h"
#include "archive/sample_read_ahead.h"
#include "archive/schema_migrations.h"
#include "history/history_loader.h"
#include "sim/history_generator.h"
#include "tests/archive/archive_test_support.h"
#include "tests/silent_server.h"

namespace {

using testing_support::Backend;
using testing_support::SampleLine;
using testing_support::ScratchDatabase;
using testing_support::TempFolder;

// Imports history files into a HistoryArchive and checks what it then holds, shows and hands on.
// The text lines built here go through ImportHistoryFile or ImportHistoryFiles into a scratch
// database, and come back through walks, exports, SQL views, written pairs, stretches and the
// outbox. The ArchiveTest fixture runs each of its tests on SQLite and on PostgreSQL; the plain
// tests cover code that needs no working database. Many expectations rest on votes: each imported
// file counts once per record, and forgetting the file withdraws its votes. Import order and the
// stamps in file names therefore matter.
std::string CountsText(const ImportCounts& n) {
  return std::to_string(n.read) + " read, " + std::to_string(n.added) + " new, " +
         std::to_string(n.alreadyStored) + " already stored, " + std::to_string(n.updated) +
         " updated, " + std::to_string(n.conflicts) + " conflicts, " + std::to_string(n.skipped) +
         " skipped";
}

// An energy line of 2013 as a download writes it.
std::string EnergyLine(int month, int day, int energy) {
  using testing_support::Bcd;
  // The energy is split into a high and a low byte at offsets 4 and 5, so 1234 becomes 4 and 210.
  // Only the date is BCD.
  return testing_support::Line(
      {Bcd(13), Bcd(month), Bcd(day), 0, energy >> 8, energy & 0xFF, 0, 0});
}

// Serves both record types, as each has bytes and kSize. The length is passed along because
// records contain zero bytes, at which a plain C string would end.
template <typename Record>
std::string Bytes(const Record& record) {
  return std::string(reinterpret_cast<const char*>(record.bytes), Record::kSize);
}

// Sets a file's modification time to the local clock time.
void SetModificationTime(const std::string& path, int year, int month, int day, int hour) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  // -1 lets mktime find out whether daylight saving time applies on that date; a fixed 0 would
  // shift summer stamps by an hour where it does.
  parts.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&parts), 0}, {std::mktime(&parts), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Gives each test its own scratch database, an open archive in it and a folder for its files. The
// parameter picks the backend, so a test body must hold for both unless it asks GetParam.
class ArchiveTest : public testing::TestWithParam<Backend> {
 protected:
  // A failed ASSERT here keeps the test body from running, so a backend that cannot be reached is
  // reported once and not as a string of later failures.
  void SetUp() override {
    ASSERT_FALSE(database.Url().empty()) << database.Error();
    ArchiveLocation location;
    std::string error;
    ASSERT_TRUE(ParseArchiveUrl(database.Url(), &location, &error)) << error;
    ASSERT_TRUE(archive.Open(location)) << archive.LastError();
  }

  // Imports just the named file, not its partner, with the kind taken from the extension. The
  // return value of ImportHistoryFile speaks for the database and result.read for the file, so the
  // two are checked apart.
  ImportCounts Import(const std::string& path, const std::string& inverter = "roof") {
    FileImport result;
    EXPECT_TRUE(ImportHistoryFile(archive, {path, KindOfHistoryFile(path)}, inverter, &result))
        << archive.LastError();
    EXPECT_TRUE(result.read) << result.error;
    return result.counts;
  }

  std::string Write(const std::string& name, const std::string& text) {
    return folder.Write(name, text);
  }

  // Walks the whole archive of one inverter. emplace reports a time that is already in the map, so
  // a sample given twice fails here and not just through a wrong count.
  std::map<ClockSeconds, std::string> StoredSamples(const std::string& inverter = "roof") {
    std::map<ClockSeconds, std::string> samples;
    EXPECT_TRUE(archive.ForEachSample(inverter, 0, INT64_MAX, [&](const DataSampleRecord& r) {
      ClockSeconds time;
      EXPECT_TRUE(SampleTime(r, &time));
      EXPECT_TRUE(samples.emplace(time, Bytes(r)).second);
      return true;
    })) << archive.LastError();
    return samples;
  }

  // Does for energy days what StoredSamples does for samples: the records as bytes by their day,
  // each day at most once.
  std::map<ClockDay, std::string> StoredEnergy(const std::string& inverter = "roof") {
    std::map<ClockDay, std::string> days;
    EXPECT_TRUE(archive.ForEachEnergyRecord(inverter, 0, INT32_MAX, [&](const EnergyRecord& r) {
      ClockDay day;
      EXPECT_TRUE(EnergyDay(r, &day));
      EXPECT_TRUE(days.emplace(day, Bytes(r)).second);
      return true;
    })) << archive.LastError();
    return days;
  }
  // The energy word of 17 May 2013 as stored for roof; -1 when no record is.
  int StoredEnergyOn17th() {
    const auto stored = StoredEnergy();
    const auto found = stored.find(DayOfDate(2013, 5, 17));
    return found == stored.end()
               ? -1
               : RecordWord(reinterpret_cast<const uint8_t*>(found->second.data()), 4);
  }

  // Members are destroyed in reverse order, so the archive closes its connection before the folder
  // and the scratch database go.
  ScratchDatabase database{GetParam()};
  TempFolder folder;
  HistoryArchive archive;
};

TEST_P(ArchiveTest, OverlappingDownloadsKeepEveryRecordOnce) {
  sim::HistoryOptions first;
  first.downloadTime = {2013, 5, 1, 18, 30, 0};
  first.energyDays = 40;
  // Stamps nine days apart with 40 energy days per download make neighbouring downloads overlap,
  // which gives the import records it already has.
  const int kDownloads = 4, kEveryDays = 9;
  const std::vector<std::string> bases =
      sim::WriteOverlappingDownloads(folder.File(""), first, kEveryDays, kDownloads);
  ASSERT_EQ(bases.size(), static_cast<size_t>(kDownloads));

  // What the downloads hold together, from the generator's own bytes.
  std::map<ClockSeconds, std::string> samples;
  std::map<ClockDay, std::string> energy;
  for (int k = 0; k < kDownloads; ++k) {
    sim::HistoryOptions options = first;
    // The memory is generated again from the same options as the files, so the expected bytes do
    // not pass through the text files or the reader under test.
    options.downloadTime = sim::DaysLater(first.downloadTime, k * kEveryDays);
    const sim::ControllerMemory memory = sim::GenerateControllerMemory(options);
    const auto sampleBytes = sim::DownloadedBytes(memory, sim::HistoryArea::DataSamples);
    for (size_t at = 0; at < sampleBytes.size(); at += DataSampleRecord::kSize) {
      DataSampleRecord record;
      std::memcpy(record.bytes, &sampleBytes[at], DataSampleRecord::kSize);
      ClockSeconds time;
      ASSERT_TRUE(SampleTime(record, &time));
      samples[time] = Bytes(record);
    }
    const auto energyBytes = sim::DownloadedBytes(memory, sim::HistoryArea::Energy);
    for (size_t at = 0; at < energyBytes.size(); at += EnergyRecord::kSize) {
      EnergyRecord record;
      std::memcpy(record.bytes, &energyBytes[at], EnergyRecord::kSize);
      ClockDay day;
      ASSERT_TRUE(EnergyDay(record, &day));
      // The downloads are taken oldest first, so the latest bytes of a day remain in the map.
      energy[day] = Bytes(record);
    }
  }

  int added = 0;
  for (const std::string& base : bases) {
    for (const char* extension : {".phd", ".ped"}) {
      const ImportCounts n = Import(base + extension);
      SCOPED_TRACE(base + extension + ": " + CountsText(n));
      EXPECT_EQ(n.read, std::string(extension) == ".phd" ? 1022 : 40);
      // New and already stored add up to all records read, which leaves none that were updated, in
      // conflict or skipped.
      EXPECT_EQ(n.added + n.alreadyStored, n.read);
      // The first pair meets an empty archive; each later one must find part of its records there.
      if (base != bases.front()) {
        EXPECT_GT(n.alreadyStored, 0);
      }
      added += n.added;
    }
  }
  // Each distinct record was counted as new exactly once over all the files, however many
  // downloads hold it.
  EXPECT_EQ(added, static_cast<int>(samples.size() + energy.size()));
  EXPECT_EQ(StoredSamples(), samples);
  EXPECT_EQ(StoredEnergy(), energy);

  InverterStatus status;
  ASSERT_TRUE(archive.Status("roof", &status)) << archive.LastError();
  EXPECT_EQ(status.samples, static_cast<int64_t>(samples.size()));
  EXPECT_EQ(status.firstSample, samples.begin()->first);
  EXPECT_EQ(status.lastSample, samples.rbegin()->first);
  EXPECT_EQ(status.energyDays, static_cast<int64_t>(energy.size()));
  EXPECT_TRUE(status.missingSampleDays.empty());
  EXPECT_TRUE(status.missingEnergyDays.empty());
}

TEST_P(ArchiveTest, TheSamePairAgainAddsNothing) {
  // The two strings are joined without a separator, so ORVANE_SOURCE_DIR has to end in a slash.
  const std::string base = std::string(ORVANE_SOURCE_DIR) + "samples/Quarex_140401_18h30m00";
  for (const char* extension : {".phd", ".ped"}) Import(base + extension);
  // The second round meets the content it stored in the first. All records count as already
  // stored, and a repeat causes neither updates nor conflicts.
  for (const char* extension : {".phd", ".ped"}) {
    const ImportCounts n = Import(base + extension);
    EXPECT_EQ(CountsText(n),
              std::string(extension) == ".phd"
                  ? "1022 read, 0 new, 1022 already stored, 0 updated, 0 conflicts, 0 skipped"
                  : "730 read, 0 new, 730 already stored, 0 updated, 0 conflicts, 0 skipped");
  }
  EXPECT_EQ(StoredSamples().size(), 1022u);
  EXPECT_EQ(StoredEnergy().size(), 730u);
}

TEST_P(ArchiveTest, AConflictingSampleKeepsTheOneStoredFirst) {
  const std::string first = SampleLine(5, 17, 10, 20, 1000) + SampleLine(5, 17, 10, 30, 1100);
  EXPECT_EQ(CountsText(Import(Write("a.phd", first))),
            "2 read, 2 new, 0 already stored, 0 updated, 0 conflicts, 0 skipped");
  // Other bytes at 10:20, the same at 10:30, a new sample, and a repeat within the file.
  const std::string second = SampleLine(5, 17, 10, 20, 2000) + SampleLine(5, 17, 10, 30, 1100) +
                             SampleLine(5, 17, 10, 40, 1200) + SampleLine(5, 17, 10, 40, 1300);
  // 10:20 differs from the stored sample and is a conflict, 10:30 matches, the first 10:40 is new,
  // and the second 10:40 conflicts with the one just before it in the same file.
  EXPECT_EQ(CountsText(Import(Write("b.phd", second))),
            "4 read, 1 new, 1 already stored, 0 updated, 2 conflicts, 0 skipped");
  std::vector<int> powers;
  for (const auto& [time, bytes] : StoredSamples()) {
    powers.push_back(RecordWord(reinterpret_cast<const uint8_t*>(bytes.data()), kOffsetPower));
  }
  // The map is ordered by time, so these are the powers at 10:20, 10:30 and 10:40: the 2000 and
  // the 1300 of the second file are not shown.
  EXPECT_EQ(powers, (std::vector<int>{1000, 1100, 1200}));
  // The records of other inverters are their own.
  EXPECT_EQ(Import(Write("c.phd", second), "carport").added, 3);
}

// The power of the sample at 10:30 as the export shows it.
std::string ExportedPowerAt1030(HistoryArchive& archive) {
  std::string text;
  const ClockDay day = DayOfDate(2013, 5, 17);
  // The export comes in parts of unspecified size, so they are joined before the row is looked
  // for.
  EXPECT_EQ(ExportSamples(archive, "roof", day, day, ',',
                          [&text](const std::string& part) {
                            text += part;
                            return true;
                          }),
            ExportResult::Done)
      << archive.LastError();
  const size_t row = text.find("2013-05-17T10:30:00,");
  if (row == std::string::npos) return "no row";
  const size_t end = text.find('\r', row);
  // The power is the last field: it runs from the last comma before the carriage return up to that
  // return.
  return text.substr(text.rfind(',', end) + 1, end - text.rfind(',', end) - 1);
}

TEST_P(ArchiveTest, TheVersionMostDownloadsHoldIsShownAndAFileVotesOnce) {
  const std::string good = SampleLine(5, 17, 10, 20, 1000) + SampleLine(5, 17, 10, 30, 1100) +
                           SampleLine(5, 17, 10, 40, 1200);
  const std::string bad = SampleLine(5, 17, 10, 20, 1000) + SampleLine(5, 17, 10, 30, 9999) +
                          SampleLine(5, 17, 10, 40, 1200);
  const std::string badPair = Write("Quarex_130517_12h00m00.phd", bad);
  // The three energy files have the same content under different names. ImportHistoryFiles looks
  // for a partner beside each data file, so they must exist before the first pair is imported.
  for (const char* day : {"17", "18", "19"}) {
    Write("Quarex_1305" + std::string(day) + "_12h00m00.ped", EnergyLine(5, 16, 500));
  }
  // Only the data file is named, yet two reports come back, because the partner is imported with
  // it. The data file's report is the first.
  auto importPair = [&](const std::string& phd) {
    const std::vector<FileImportReport> reports = ImportHistoryFiles(archive, {phd}, "roof");
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].outcome, FileImportReport::Outcome::Stored) << reports[0].error;
    return CountsText(reports[0].counts);
  };
  EXPECT_EQ(importPair(badPair),
            "3 read, 3 new, 0 already stored, 0 updated, 0 conflicts, 0 skipped");
  // The same pair again, however often, is the same one file.
  for (int k = 1; k < 10; ++k) {
    // Were each repeat a vote, the bad version would now have ten, and the two good downloads
    // further down could not outvote it.
    EXPECT_EQ(importPair(badPair),
              "3 read, 0 new, 3 already stored, 0 updated, 0 conflicts, 0 skipped");
  }
  EXPECT_EQ(ExportedPowerAt1030(archive), "9999");
  // One good download ties with the bad one, whose version was stored first and stays.
  EXPECT_EQ(importPair(Write("Quarex_130518_12h00m00.phd", good)),
            "3 read, 0 new, 2 already stored, 0 updated, 1 conflicts, 0 skipped");
  EXPECT_EQ(ExportedPowerAt1030(archive), "9999");
  // The second (the same records in LF lines, as another file) outvotes it.
  const std::string goodToo = std::regex_replace(good, std::regex("\r\n"), "\n");
  // Two votes to one: 1100 replaces 9999 at 10:30, which counts as one update, while 10:20 and
  // 10:40 are the same in both versions.
  EXPECT_EQ(importPair(Write("Quarex_130519_12h00m00.phd", goodToo)),
            "3 read, 0 new, 2 already stored, 1 updated, 0 conflicts, 0 skipped");
  EXPECT_EQ(ExportedPowerAt1030(archive), "1100");
  // The bad pair's sample at 10:30 is no longer the one shown, so the same file that once counted
  // three already stored now counts a conflict.
  EXPECT_EQ(importPair(badPair),
            "3 read, 0 new, 2 already stored, 0 updated, 1 conflicts, 0 skipped");
  EXPECT_EQ(ExportedPowerAt1030(archive), "1100");

  // A copy under another name is the same file: it votes no second time.
  TempFolder other;
  // The path is in another folder and has another name, so the file is recognised by its content.
  // The result names the import that already holds it.
  const ImportCounts copy = Import(other.Write("copy.phd", bad));
  EXPECT_EQ(copy.notCounted, ImportCounts::NotCounted::SameContent);
  EXPECT_EQ(copy.sameContent.fileName, "Quarex_130517_12h00m00.phd");
  EXPECT_EQ(ExportedPowerAt1030(archive), "1100");
  // The same name with other content (a file that grew) replaces the earlier import of that
  // name: without it the two tie and the version stored first shows, until the new one votes.
  const ImportCounts grown =
      Import(other.Write("Quarex_130519_12h00m00.phd", good + SampleLine(5, 17, 10, 50)));
  EXPECT_EQ(CountsText(grown),
            "4 read, 1 new, 2 already stored, 1 updated, 0 conflicts, 0 skipped");
  EXPECT_EQ(grown.replaced, 1);
  EXPECT_EQ(ExportedPowerAt1030(archive), "1100");
  std::vector<ImportedFile> files;
  ASSERT_TRUE(archive.Imports("roof", &files));
  ASSERT_EQ(files.size(), 4u);  // the three energy files are the same content
  // The replaced import is last in the list, so replacing counts as a fresh import and does not
  // keep the earlier one's place.
  EXPECT_EQ(files.back().fileName, "Quarex_130519_12h00m00.phd");
  EXPECT_EQ(files.back().samples, 4);
}

TEST_P(ArchiveTest, AVersionOneArchiveIsOneImportOfOneVoteEachThatStays) {
  // A database apart from the fixture's, as this one has to exist in the old layout before a
  // HistoryArchive opens it.
  ScratchDatabase old(GetParam());
  ASSERT_FALSE(old.Url().empty()) << old.Error();
  const std::string bad = SampleLine(5, 17, 10, 30, 9999);
  std::string error;
  ASSERT_TRUE(testing_support::MakeVersionOneArchive(
      old.Url(), "roof",
      {Write("old.phd", bad), Write("Quarex_130518_12h00m00.ped", EnergyLine(5, 17, 500))}, &error))
      << error;
  HistoryArchive migrated;
  ArchiveLocation location;
  ASSERT_TRUE(ParseArchiveUrl(old.Url(), &location, &error));
  // Opening the archive is what migrates it; no separate call is made.
  ASSERT_TRUE(migrated.Open(location)) << migrated.LastError();
  auto import = [&](const std::string& path) {
    FileImport result;
    EXPECT_TRUE(ImportHistoryFile(migrated, {path, KindOfHistoryFile(path)}, "roof", &result))
        << migrated.LastError();
    return CountsText(result.counts);
  };
  const std::string good = SampleLine(5, 17, 10, 30, 1100);
  // One vote against one: for samples a tie keeps the version stored first, here the old archive's
  // 9999, so the new record is a conflict.
  EXPECT_EQ(import(Write("one.phd", good)),
            "1 read, 0 new, 0 already stored, 0 updated, 1 conflicts, 0 skipped");
  // The same record in a file of its own (LF line ends): a second vote.
  EXPECT_EQ(import(Write("two.phd", good.substr(0, good.size() - 2) + "\n")),
            "1 read, 0 new, 0 already stored, 1 updated, 0 conflicts, 0 skipped");
  EXPECT_EQ(ExportedPowerAt1030(migrated), "1100");

  // Its records are one import that cannot be taken back: taking back both others shows the
  // old sample again, and an energy day falls back to the old archive's record.
  const std::string later = Write("Quarex_140101_12h00m00.ped", EnergyLine(5, 17, 800));
  // For energy a tie goes to the newest download instead. The stamp of 2014 is later than the old
  // record's of 2013, so 800 replaces 500.
  EXPECT_EQ(import(later), "1 read, 0 new, 0 already stored, 1 updated, 0 conflicts, 0 skipped");
  for (const std::string& path : {folder.File("one.phd"), folder.File("two.phd"), later}) {
    const auto reports = ForgetHistoryFiles(migrated, {path}, "roof");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].outcome, FileForgetReport::Outcome::Forgotten) << reports[0].error;
  }
  EXPECT_EQ(ExportedPowerAt1030(migrated), "9999");
  std::string energy;
  // Asks the view directly and not the archive: the stored word 500 is in hundredths, so the view
  // must give 5.0 kWh.
  ASSERT_TRUE(testing_support::QueryArchiveDatabase(
      old.Url(), "SELECT \"energy_kWh\" FROM energy_days", &energy));
  EXPECT_EQ(std::stod(energy), 5.0);
  std::vector<ImportedFile> files;
  ASSERT_TRUE(migrated.Imports("roof", &files));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].fileName, "(earlier imports)");
  EXPECT_EQ(files[0].samples, 1);
  EXPECT_EQ(files[0].energyDays, 1);
  // The name shown for the old records is a label and not a file that can be forgotten; asking for
  // it changes nothing and reports that it was never imported.
  const auto reports = ForgetHistoryFiles(migrated, {"(earlier imports)"}, "roof");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].outcome, FileForgetReport::Outcome::NeverImported);
}

// An archive of version 2 or 3 held each energy day as its latest download had it; its imports
// become votes, each stamp no later than its import, and the days show what the votes decide.
TEST_P(ArchiveTest, AVersionTwoOrThreeArchiveCountsTheVotesOfItsImports) {
  for (const int version : {2, 3}) {
    SCOPED_TRACE(version);
    ScratchDatabase old(GetParam());
    ASSERT_FALSE(old.Url().empty()) << old.Error();
    // The connection stays open beside the archive, to fill the old tables first and to read the
    // schema version at the end.
    testing_support::DirectConnection connection(old.Url());
    ASSERT_TRUE(testing_support::MakeArchiveOfVersion(connection, old.Url(), version))
        << connection.Error();
    const ClockDay day = DayOfDate(2013, 5, 17);
    // Builds a stamp in the archive's own seconds: the day number times the seconds of a day, plus
    // the hour.
    auto at = [](int year, int month, int date, int hour) {
      return qint64{DayOfDate(year, month, date)} * kSecondsPerDay + hour * 3600;
    };
    auto record = [day](int energy) {
      EnergyRecord bytes{{0x13, 0x05, 0x17, 0, static_cast<uint8_t>(energy >> 8),
                          static_cast<uint8_t>(energy & 0xFF), 0, 0}};
      return BytesOf(bytes);
    };
    struct OldImport {
      std::string name;
      qint64 importedAt, downloaded;
      int energy;
    };
    // A clock years ahead made the first; the v3 archive shows its record as the latest.
    const OldImport imports[] = {
        {"Quarex_990101_12h00m00.ped", at(2013, 5, 20, 11), at(2099, 1, 1, 12), 777},
        {"Quarex_130519_12h00m00.ped", at(2013, 5, 19, 12), at(2013, 5, 19, 12), 1234},
        {"Quarex_130520_12h00m00.ped", at(2013, 5, 20, 12), at(2013, 5, 20, 12), 1234},
    };
    // The rows below refer to inverter 1, so roof has to be the first inverter of this fresh
    // database.
    ASSERT_TRUE(connection.Run("INSERT INTO inverters (name) VALUES ('roof')"));
    for (const OldImport& i : imports) {
      // The name's bytes stand where the content hash goes. For this test they just have to differ
      // between the three imports.
      ASSERT_TRUE(connection.Run(
          "INSERT INTO imports (inverter, file_name, content_sha256, imported_at, downloaded,"
          " samples, energy_days, first_day, last_day, records)"
          " VALUES (1, ?, ?, ?, ?, 0, 1, ?, ?, ?)",
          {QString::fromStdString(i.name), QByteArray::fromStdString(i.name), i.importedAt,
           i.downloaded, day, day, record(i.energy)}))
          << connection.Error();
    }
    // The old layout kept the winning record itself. Here that is 777 with its stamp of 2099,
    // which the migration has to correct.
    ASSERT_TRUE(
        connection.Run("INSERT INTO energy (inverter, day, record, downloaded)"
                       " VALUES (1, ?, ?, ?)",
                       {day, record(777), at(2099, 1, 1, 12)}))
        << connection.Error();

    HistoryArchive migrated;
    ArchiveLocation location;
    std::string error;
    ASSERT_TRUE(ParseArchiveUrl(old.Url(), &location, &error));
    ASSERT_TRUE(migrated.Open(location)) << migrated.LastError();
    auto shown = [&]() {
      std::vector<EnergyRecord> records;
      EXPECT_TRUE(migrated.NewestEnergyRecords("roof", day, 1, &records)) << migrated.LastError();
      return records.empty() ? -1 : RecordWord(records[0].bytes, 4);
    };
    // Two imports hold 1234 and one holds 777, so the majority wins although the archive showed
    // 777 before the migration.
    EXPECT_EQ(shown(), 1234);
    // One against one: the newest counts, and the one ahead counts as of its import.
    std::vector<ForgetCounts> counts;
    // An empty content hash means that the file is found by its name alone. What remains is 1234,
    // stamped 12:00 on 20 May, against 777, whose stamp of 2099 is cut back to its import at 11:00
    // that day; the later one shows.
    ASSERT_TRUE(migrated.Forget("roof", {{"Quarex_130519_12h00m00.ped", ""}}, &counts));
    EXPECT_EQ(counts.at(0).imports, 1);
    EXPECT_EQ(shown(), 1234);
    ASSERT_TRUE(migrated.Forget("roof", {{"Quarex_130520_12h00m00.ped", ""}}, &counts));
    EXPECT_EQ(shown(), 777);
    std::string now;
    ASSERT_TRUE(connection.Run("SELECT version FROM archive_schema", {}, &now));
    // The migration must go through every step up to the newest version, whichever version the
    // archive began with.
    EXPECT_EQ(now, std::to_string(SchemaMigrations().back().version));
  }
}

TEST_P(ArchiveTest, ForgettingAFileTakesBackWhatItAndItsPartnerContributed) {
  // Writes both halves of a pair and returns the data file's path, the one the import is given;
  // the energy file is found beside it.
  auto writePair = [&](const std::string& base, const std::string& samples,
                       const std::string& energy) {
    Write(base + ".ped", energy);
    return Write(base + ".phd", samples);
  };
  const std::string bad = writePair(
      "Quarex_130517_12h00m00", SampleLine(5, 17, 10, 20, 1000) + SampleLine(5, 17, 10, 30, 9999),
      EnergyLine(5, 16, 500) + EnergyLine(5, 17, 700));
  const std::string good = writePair(
      "Quarex_130518_12h00m00", SampleLine(5, 17, 10, 20, 1000) + SampleLine(5, 17, 10, 30, 1100),
      EnergyLine(5, 16, 600) + EnergyLine(5, 17, 700));
  const std::string latest = writePair("Quarex_130519_12h00m00",
                                       SampleLine(5, 17, 10, 30, 1100) + SampleLine(5, 18, 11, 0),
                                       EnergyLine(5, 16, 800) + EnergyLine(5, 18, 900));
  for (const std::string& phd : {bad, good, latest}) ImportHistoryFiles(archive, {phd}, "roof");
  EXPECT_EQ(ExportedPowerAt1030(archive), "1100");

  // Turns the reports into one line of text: the file name, then the samples and energy days that
  // disappeared with it. It adds whether the file's content changed since its import and, if it
  // was imported under another name, that name.
  auto forget = [&](const std::string& path) {
    std::string text;
    for (const FileForgetReport& report : ForgetHistoryFiles(archive, {path}, "roof")) {
      EXPECT_NE(report.outcome, FileForgetReport::Outcome::DatabaseFailed) << report.error;
      const bool renamed = report.outcome == FileForgetReport::Outcome::Forgotten &&
                           report.counts.importedAs != BaseNameOf(report.path);
      text += BaseNameOf(report.path) +
              (report.outcome == FileForgetReport::Outcome::NeverImported
                   ? " never imported"
                   : " " + std::to_string(report.counts.samples) + " " +
                         std::to_string(report.counts.energyDays)) +
              (report.changed ? " changed" : "") +
              (renamed ? " as " + report.counts.importedAs : "") + "; ";
    }
    return text;
  };
  auto energyOf = [&](int day) {
    const auto stored = StoredEnergy();
    const auto found = stored.find(DayOfDate(2013, 5, day));
    return found == stored.end()
               ? -1
               : RecordWord(reinterpret_cast<const uint8_t*>(found->second.data()), 4);
  };
  // The latest pair alone held the 18th: both its sample and its energy go. The two left tie
  // at 10:30, and the version stored first is shown again; the 16th falls back to the latest
  // download left.
  EXPECT_EQ(forget(latest), "Quarex_130519_12h00m00.phd 1 0; Quarex_130519_12h00m00.ped 0 1; ");
  EXPECT_EQ(ExportedPowerAt1030(archive), "9999");
  // 16 May is left with 500 from the 17th and 600 from the 18th, both downloaded after the day had
  // ended: one vote each, and the newest wins.
  EXPECT_EQ(energyOf(16), 600);
  EXPECT_EQ(energyOf(18), -1);
  std::vector<ClockDay> days;
  ASSERT_TRUE(archive.SampleDays("roof", &days));
  EXPECT_EQ(days, std::vector<ClockDay>{DayOfDate(2013, 5, 17)});
  // Nothing is left of either half, so only the named file is reported and its partner is not
  // mentioned.
  EXPECT_EQ(forget(latest), "Quarex_130519_12h00m00.phd never imported; ");

  // A file changed since its import is found by its name, and so is its partner that is gone.
  TempFolder other;
  const std::string changed = other.Write("Quarex_130517_12h00m00.phd", SampleLine(5, 1, 9, 0));
  std::filesystem::remove(folder.File("Quarex_130517_12h00m00.ped"));
  // Nothing disappears, because the good pair holds the same two times and the same two days. What
  // changes is the vote: without the bad version, 10:30 shows 1100.
  EXPECT_EQ(forget(changed),
            "Quarex_130517_12h00m00.phd 0 0 changed; Quarex_130517_12h00m00.ped 0 0; ");
  EXPECT_EQ(ExportedPowerAt1030(archive), "1100");

  std::vector<ImportedFile> files;
  ASSERT_TRUE(archive.Imports("roof", &files)) << archive.LastError();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].fileName, "Quarex_130518_12h00m00.phd");
  EXPECT_EQ(files[0].samples, 2);
  EXPECT_EQ(files[1].fileName, "Quarex_130518_12h00m00.ped");
  EXPECT_EQ(files[1].energyDays, 2);
  EXPECT_LE(files[0].importedAt, files[1].importedAt);
  // A file renamed since is found by its content.
  std::filesystem::rename(good, other.File("copy.phd"));
  // The name copy.phd was never imported, so the content decides, and the text gives the name it
  // was imported under. No copy.ped is known, so the energy file of the pair stays.
  EXPECT_EQ(forget(other.File("copy.phd")), "copy.phd 2 0 as Quarex_130518_12h00m00.phd; ");
  // Its partner left behind, as by a forget cut short, goes when the pair is named again.
  EXPECT_EQ(forget(good), "Quarex_130518_12h00m00.ped 0 2; ");
  EXPECT_EQ(forget(good), "Quarex_130518_12h00m00.phd never imported; ");
  EXPECT_TRUE(StoredSamples().empty());
  EXPECT_TRUE(StoredEnergy().empty());
  InverterStatus status;
  ASSERT_TRUE(archive.Status("roof", &status));
  EXPECT_EQ(status.samples, 0);
}

TEST_P(ArchiveTest, AReaderHalfWayThroughAWalkHoldsUpNoImport) {
  Import(Write("a.phd", SampleLine(5, 17, 10, 20) + SampleLine(5, 17, 10, 30)));
  // A second archive object on the same database stands for another program that imports while the
  // first one reads.
  HistoryArchive writer;
  ArchiveLocation location;
  std::string error;
  ASSERT_TRUE(ParseArchiveUrl(database.Url(), &location, &error));
  ASSERT_TRUE(writer.Open(location)) << writer.LastError();
  const std::string later = Write("b.phd", SampleLine(5, 18, 10, 20));
  int visited = 0;
  ASSERT_TRUE(archive.ForEachSample("roof", 0, INT64_MAX, [&](const DataSampleRecord&) {
    // The import runs inside the first callback, while the walk is still open. If the reader held
    // a lock that keeps writers out, it would fail or wait here.
    if (visited++ == 0) {
      FileImport result;
      EXPECT_TRUE(ImportHistoryFile(writer, {later, HistoryFileKind::DataSamples}, "roof", &result))
          << writer.LastError();
      EXPECT_EQ(result.counts.added, 1);
    }
    return true;
  })) << archive.LastError();
  // The walk must give the two samples it began with. Whether it also gives the new one is left
  // open, as the backends may differ.
  EXPECT_GE(visited, 2);
  EXPECT_EQ(StoredSamples().size(), 3u);
  if (GetParam() == Backend::SQLite) {
    std::string mode;
    ASSERT_TRUE(
        testing_support::QueryArchiveDatabase(database.Url(), "PRAGMA journal_mode", &mode));
    // With a write-ahead log SQLite lets a writer commit while a reader is still in the middle of
    // its query.
    EXPECT_EQ(mode, "wal");
  }
}

TEST_P(ArchiveTest, AGrowingEnergyDayHoldsTheLaterDownloadInEitherOrder) {
  const std::string early =
      Write("Quarex_130517_12h00m00.ped", EnergyLine(5, 16, 2000) + EnergyLine(5, 17, 500));
  // The second file goes to a folder of its own. The stamps 12:00 and 18:00 are both before the
  // end of 17 May, when the day's energy still grows.
  TempFolder other;
  const std::string late =
      other.Write("Quarex_130517_18h00m00.ped", EnergyLine(5, 16, 2000) + EnergyLine(5, 17, 1234));
  struct Case {
    std::string first, second, secondCounts;
  };
  // If the later download comes second, 17 May is updated. If it comes first, the smaller value of
  // the earlier one counts as already stored and not as a conflict, since it is merely out of
  // date.
  for (const Case& c :
       {Case{early, late, "2 read, 0 new, 1 already stored, 1 updated, 0 conflicts, 0 skipped"},
        Case{late, early, "2 read, 0 new, 2 already stored, 0 updated, 0 conflicts, 0 skipped"}}) {
    SCOPED_TRACE(c.first);
    // Each order uses an inverter of its own, so both can run in one database without seeing each
    // other's records.
    const std::string inverter = c.first == early ? "early first" : "late first";
    Import(c.first, inverter);
    EXPECT_EQ(CountsText(Import(c.second, inverter)), c.secondCounts);
    const auto stored = StoredEnergy(inverter);
    ASSERT_EQ(stored.size(), 2u);
    // The days are in ascending order, so the last entry is 17 May.
    EXPECT_EQ(RecordWord(reinterpret_cast<const uint8_t*>(stored.rbegin()->second.data()), 4),
              1234);
  }
}

TEST_P(ArchiveTest, TheLatestDownloadWinsWhateverTheOrder) {
  // Three downloads known by their files' modification times; the middle one differs, so only
  // the latest download's stamp on the unchanged day keeps the middle one from replacing it.
  const std::string late = EnergyLine(5, 17, 500);
  // The first and third files hold the same record, the third with a bare line feed so that it is
  // a file of its own and not a copy of the first.
  const std::vector<std::string> files = {
      Write("one.ped", late), Write("two.ped", EnergyLine(5, 17, 700)),
      Write("three.ped", late.substr(0, late.size() - 2) + "\n")};
  int hour = 10;
  // These names carry no stamp, so the modification time takes its place: 10:00, 11:00 and 12:00
  // on 17 May. As the day has not ended by then, the latest stamp decides and not the majority.
  for (const std::string& file : files) SetModificationTime(file, 2013, 5, 17, hour++);
  std::vector<size_t> order = {0, 1, 2};
  // Starting from the sorted order, next_permutation runs through all six orders and returns false
  // once it is back at the first.
  do {
    const std::string inverter =
        "order " + std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]);
    for (size_t k : order) Import(files[k], inverter);
    const auto stored = StoredEnergy(inverter);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(RecordWord(reinterpret_cast<const uint8_t*>(stored.begin()->second.data()), 4), 500)
        << inverter;
  } while (std::next_permutation(order.begin(), order.end()));

  // The same stamp with other bytes: the record stored first stays.
  const std::string first = Write("a.ped", EnergyLine(5, 18, 100));
  const std::string second = Write("b.ped", EnergyLine(5, 18, 200));
  for (const std::string& file : {first, second}) SetModificationTime(file, 2013, 5, 18, 12);
  Import(first, "same stamp");
  // With equal stamps and one vote each neither file is newer, so the record stored first stays
  // and the other one counts as a conflict.
  EXPECT_EQ(CountsText(Import(second, "same stamp")),
            "1 read, 0 new, 0 already stored, 0 updated, 1 conflicts, 0 skipped");
  EXPECT_EQ(
      RecordWord(
          reinterpret_cast<const uint8_t*>(StoredEnergy("same stamp").begin()->second.data()), 4),
      100);
}

// After its end a day's record is the one most downloads hold, the newest of them on a tie;
// the downloads made before it ended count only while no later one exists.
// A download stamped at midnight exactly, as the day ends, counts as one after its end.
TEST_P(ArchiveTest, ADownloadAtMidnightCountsAfterTheDaysEnd) {
  Import(Write("Quarex_130518_00h00m00.ped", EnergyLine(5, 17, 500)));
  // One against one: the newest wins the tie.
  Import(Write("Quarex_130521_12h00m00.ped", EnergyLine(5, 17, 777)));
  // One vote each, both after the day's end, so the newer download of 21 May shows.
  EXPECT_EQ(StoredEnergyOn17th(), 777);
  // A second download agrees with the one at midnight: two against one.
  Import(Write("Quarex_130519_12h00m00.ped", EnergyLine(5, 17, 500) + EnergyLine(5, 18, 20)));
  // This result proves the rule: had the midnight download counted as one made before the end, 500
  // and 777 would have one vote each and the newer 777 would still show.
  EXPECT_EQ(StoredEnergyOn17th(), 500);
}

// A record repeated within one file is one vote of that file.
TEST_P(ArchiveTest, ARecordRepeatedWithinAFileVotesOnce) {
  Import(Write("a.phd", SampleLine(5, 17, 10, 30, 9999) + SampleLine(5, 17, 10, 30, 9999)));
  // One against one: the version stored first stays.
  Import(Write("b.phd", SampleLine(5, 17, 10, 30, 1100)));
  EXPECT_EQ(ExportedPowerAt1030(archive), "9999");
  Import(Write("c.phd", SampleLine(5, 17, 10, 30, 1100) + SampleLine(5, 17, 10, 40, 1200)));
  // If the repeated line had voted twice, this would be two against two and 9999 would stay. That
  // 1100 shows proves one vote per file.
  EXPECT_EQ(ExportedPowerAt1030(archive), "1100");
}

TEST_P(ArchiveTest, AnEnergyDayShowsWhatMostDownloadsAfterItsEndHold) {
  // The same record in LF lines: a file of its own.
  auto lf = [](const std::string& line) { return line.substr(0, line.size() - 2) + "\n"; };
  // Each step is one import into the same archive, with the counts it must report and the energy
  // shown afterwards. Steps build on those before them, so their order matters.
  struct Step {
    std::string name, text, counts;
    int shown;
  };
  const Step steps[] = {
      {"Quarex_130517_12h00m00.ped", EnergyLine(5, 17, 500),
       "1 read, 1 new, 0 already stored, 0 updated, 0 conflicts, 0 skipped", 500},
      {"Quarex_130520_12h00m00.ped", EnergyLine(5, 17, 1234),
       "1 read, 0 new, 0 already stored, 1 updated, 0 conflicts, 0 skipped", 1234},
      // Newer than the first, still before the day ended: it changes nothing.
      {"Quarex_130517_18h00m00.ped", EnergyLine(5, 17, 900),
       "1 read, 0 new, 1 already stored, 0 updated, 0 conflicts, 0 skipped", 1234},
      // The newest after the end, but one against one: the newest wins the tie...
      {"Quarex_130521_12h00m00.ped", EnergyLine(5, 17, 777),
       "1 read, 0 new, 0 already stored, 1 updated, 0 conflicts, 0 skipped", 777},
      // ...until a third agrees with the second.
      {"Quarex_130519_12h00m00.ped", lf(EnergyLine(5, 17, 1234)),
       "1 read, 0 new, 0 already stored, 1 updated, 0 conflicts, 0 skipped", 1234},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(CountsText(Import(Write(step.name, step.text))), step.counts);
    // Read after each import, as a wrong winner halfway could be hidden by the next step.
    EXPECT_EQ(StoredEnergyOn17th(), step.shown);
  }
  // Taking back the downloads after the end leaves the newest one made before it.
  for (const char* name :
       {"Quarex_130520_12h00m00.ped", "Quarex_130519_12h00m00.ped", "Quarex_130521_12h00m00.ped"}) {
    // What the three later downloads held is withdrawn one by one. Two imports remain, stamped
    // 12:00 and 18:00 on the day itself.
    ASSERT_EQ(ForgetHistoryFiles(archive, {folder.File(name)}, "roof").at(0).outcome,
              FileForgetReport::Outcome::Forgotten);
  }
  // Without any download from after the day's end the newest of the earlier ones counts, so 900
  // from 18:00 and not 500 from noon.
  EXPECT_EQ(StoredEnergyOn17th(), 900);

  // A stamp later than the import counts as the moment of the import.
  const ClockSeconds before = LocalClockNow();
  // The name claims the last day of 2099. Taken at its word, that stamp would win every tie
  // against real downloads.
  Import(Write("Quarex_991231_12h00m00.ped", EnergyLine(5, 16, 100)));
  std::string downloaded;
  ASSERT_TRUE(testing_support::QueryArchiveDatabase(
      database.Url(),
      "SELECT downloaded FROM energy WHERE day = " + std::to_string(DayOfDate(2013, 5, 16)),
      &downloaded));
  // The exact second of the import is not known to the test, so the stored stamp is held between
  // two readings of the clock.
  EXPECT_GE(std::stoll(downloaded), before);
  EXPECT_LE(std::stoll(downloaded), LocalClockNow());
}

TEST_P(ArchiveTest, RecordsTheWindowDoesNotShowAndATornLastRecordAreSkipped) {
  const std::string zeros = testing_support::Line(std::vector<int>(32, 0));
  std::vector<int> oldYear(32, 0);
  oldYear[0] = 0x03, oldYear[1] = 0x05, oldYear[2] = 0x17;
  // A copy of the record above with the year set to 2013, so that only the hour, 24, is wrong.
  std::vector<int> lateHour = oldYear;
  lateHour[0] = 0x13, lateHour[3] = 0x24;
  struct Case {
    std::string name, text, counts;
  };
  // The torn last line counts as read and as skipped. In junk.phd one sample is good; the zeros,
  // the old year, 31 April, hour 24 and the torn line make the five that are skipped.
  const Case cases[] = {
      {"junk.phd",
       SampleLine(5, 17, 10, 20) + zeros + testing_support::Line(oldYear) +
           SampleLine(4, 31, 10, 0) + testing_support::Line(lateHour) + "19 5 23 16 32",
       "6 read, 1 new, 0 already stored, 0 updated, 0 conflicts, 5 skipped"},
      {"junk.ped",
       EnergyLine(5, 17, 1234) + "255 255 255 0 4 210 0 0 \r\n19 255 1 0 4 210 0 0 \r\n" +
           EnergyLine(4, 31, 1000) + "19 5",
       "5 read, 1 new, 0 already stored, 0 updated, 0 conflicts, 4 skipped"},
      // A complete last record without a line end is a record.
      {"whole.ped", EnergyLine(5, 18, 1234) + "19 5 25 0 4 210 0 0 ",
       "2 read, 2 new, 0 already stored, 0 updated, 0 conflicts, 0 skipped"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountsText(Import(Write(c.name, c.text))), c.counts) << c.name;
  }
  EXPECT_EQ(StoredSamples().size(), 1u);
  // 17 May comes from junk.ped, and 18 and 19 May from whole.ped, where the byte 25 is 0x19, the
  // 19th.
  EXPECT_EQ(StoredEnergy().size(), 3u);
}

TEST_P(ArchiveTest, AFileOfAnotherKindIsRefusedWhole) {
  const std::string energy = EnergyLine(5, 17, 1234) + EnergyLine(5, 18, 1000);
  const std::string samples = SampleLine(5, 17, 10, 20) + SampleLine(5, 17, 10, 30);
  struct Case {
    std::string name, text, refusal;
  };
  // The numbers in a message count lines from one. Leading zeros do no harm: the long 0...04 is a
  // 4, and the refusal names the number after it. A number over 255 is refused even in a torn last
  // line, which would otherwise just be skipped.
  const Case cases[] = {
      {"energy.txt", energy, "line 1 holds 8 numbers, not the 32 numbers of a data-sample file"},
      {"samples.ped", samples, "line 1 holds 32 numbers, not the 8 numbers of an energy file"},
      {"gap.phd", samples + "\r\n" + SampleLine(5, 17, 10, 40),
       "line 3 holds 0 numbers, not the 32 numbers of a data-sample file"},
      {"text.PED", energy + "19 5 x 0 4 210 0 0 \r\n" + energy,
       "line 3 holds other text than the 8 numbers of an energy file"},
      {"long.ped", energy + "19 5 25 0 4 210 0 0 0 \r\n",
       "line 3 holds 9 numbers, not the 8 numbers of an energy file"},
      // Only a last line without its line end is torn; with it, it is a line like any other.
      {"ended.phd", samples + "19 5 24 16 32 \r\n",
       "line 3 holds 5 numbers, not the 32 numbers of a data-sample file"},
      // Numbers the controller never wrote, which would be stored modulo 256.
      {"wide.ped", energy + energy + "19 5 25 0 300 210 0 0 \r\n",
       "line 5 holds 300, which is no byte"},
      {"huge.ped", "19 5 25 0 00000000000000000000000000000000004 99999999999999999999 0 0 \r\n",
       "line 1 holds 99999999999999999999, which is no byte"},
      {"torn.phd", samples + "19 5 24 256", "line 3 holds 256, which is no byte"},
      {"empty.phd", "", "holds no records"},
      {"bom.ped", "\xEF\xBB\xBF" + energy,
       "it begins with a UTF-8 byte-order mark, which no history file holds"},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.text);
    FileImport result;
    // The call succeeds because the database did nothing wrong; the file's trouble shows in read,
    // refused and error.
    ASSERT_TRUE(ImportHistoryFile(archive, {path, KindOfHistoryFile(path)}, "roof", &result))
        << archive.LastError();
    EXPECT_FALSE(result.read) << c.name;
    EXPECT_TRUE(result.refused) << c.name;
    EXPECT_EQ(result.error, c.refusal) << c.name;
  }
  // Many of the files begin with good lines. None of them may be stored when a later line is
  // refused.
  EXPECT_TRUE(StoredSamples().empty());
  EXPECT_TRUE(StoredEnergy().empty());

  // The kind comes from the extension in any case, and so does the partner.
  const std::string upper = Write("DOWNLOAD.PHD", samples);
  Write("DOWNLOAD.PED", energy);
  const std::vector<FileImportReport> reports = ImportHistoryFiles(archive, {upper}, "roof");
  ASSERT_EQ(reports.size(), 2u);
  // The partner of .PHD is looked for as .PED, which matters on file systems that tell upper and
  // lower case apart.
  EXPECT_EQ(reports[1].path, folder.File("DOWNLOAD.PED"));
  for (const FileImportReport& report : reports) {
    EXPECT_EQ(report.outcome, FileImportReport::Outcome::Stored) << ImportFailureText(report);
    EXPECT_EQ(report.counts.added, 2) << report.path;
  }
}

TEST_P(ArchiveTest, StatusShowsTheMissingDaysAsRanges) {
  Import(Write("a.phd", SampleLine(2, 1, 10, 0) + SampleLine(2, 2, 9, 0) + SampleLine(2, 2, 9, 10) +
                            SampleLine(2, 5, 12, 0) + SampleLine(2, 7, 13, 30)));
  Import(Write("a.ped", EnergyLine(1, 30, 100) + EnergyLine(2, 1, 100) + EnergyLine(2, 2, 100)));
  InverterStatus status;
  ASSERT_TRUE(archive.Status("roof", &status)) << archive.LastError();
  EXPECT_EQ(status.samples, 5);
  EXPECT_EQ(FormatTime(status.firstSample), "2013-02-01T10:00:00");
  EXPECT_EQ(FormatTime(status.lastSample), "2013-02-07T13:30:00");
  // The day before 1 February, so that february + 3 is 3 February.
  const ClockDay february = DayOfDate(2013, 2, 1) - 1;
  // Samples exist on the 1st, 2nd, 5th and 7th, so the missing ranges are the 3rd to the 4th and
  // the 6th alone.
  ASSERT_EQ(status.missingSampleDays.size(), 2u);
  EXPECT_EQ(status.missingSampleDays[0].first, february + 3);
  EXPECT_EQ(status.missingSampleDays[0].last, february + 4);
  EXPECT_EQ(status.missingSampleDays[1].first, february + 6);
  EXPECT_EQ(status.missingSampleDays[1].last, february + 6);
  EXPECT_EQ(status.energyDays, 3);
  EXPECT_EQ(FormatDay(status.firstEnergyDay), "2013-01-30");
  // Energy is held for 30 January and for 1 and 2 February. The samples' gaps do not count here,
  // as the two kinds are judged apart.
  ASSERT_EQ(status.missingEnergyDays.size(), 1u);
  EXPECT_EQ(FormatDay(status.missingEnergyDays[0].first), "2013-01-31");

  std::vector<ClockDay> days;
  ASSERT_TRUE(archive.SampleDays("roof", &days));
  EXPECT_EQ(days, (std::vector<ClockDay>{february + 1, february + 2, february + 5, february + 7}));
  std::vector<std::string> inverters;
  ASSERT_TRUE(archive.Inverters(&inverters));
  EXPECT_EQ(inverters, std::vector<std::string>{"roof"});
  // The inverter imported last, whatever the order of the names.
  std::string newest;
  // The two imports are likely to fall within the same second, and shed sorts after roof.
  // Importing shed first and then roof shows that neither the name nor the first import decides.
  Import(Write("shed.ped", EnergyLine(1, 30, 5)), "shed");
  ASSERT_TRUE(archive.NewestImportedInverter(&newest));
  EXPECT_EQ(newest, "shed");
  Import(Write("roof.ped", EnergyLine(1, 31, 5)), "roof");
  ASSERT_TRUE(archive.NewestImportedInverter(&newest));
  EXPECT_EQ(newest, "roof");
  // An inverter the archive does not know is no error: the call succeeds and the counts are zero.
  ASSERT_TRUE(archive.Status("nobody", &status));
  EXPECT_EQ(status.samples, 0);
  EXPECT_EQ(status.energyDays, 0);
}

TEST_P(ArchiveTest, ExportTakesBothEndsOfTheDaysAndNothingBeyond) {
  auto at = [](int day, int hour, int minute, int second, int power) {
    std::vector<int> bytes(32, 0);
    const int date[6] = {13, 5, day, hour, minute, second};
    for (size_t k = 0; k < 6; ++k) bytes[k] = testing_support::Bcd(date[k]);
    // The low byte of the power word, so a value below 256 numbers the sample and tells in the
    // output which ones came through.
    bytes[29] = power;
    return testing_support::Line(bytes);
  };
  // The samples lie one second on either side of both limits: 2 and 3 are the first and last
  // second inside, 1 and 4 the nearest ones outside.
  Import(Write("a.phd", at(16, 23, 59, 59, 1) + at(17, 0, 0, 0, 2) + at(18, 23, 59, 59, 3) +
                            at(19, 0, 0, 0, 4)));
  Import(Write("a.ped", EnergyLine(5, 16, 1) + EnergyLine(5, 17, 1234) + EnergyLine(5, 18, 5) +
                            EnergyLine(5, 19, 6)));
  std::string text;
  const TextSink sink = [&text](const std::string& part) {
    text += part;
    return true;
  };
  const ClockDay from = DayOfDate(2013, 5, 17), to = DayOfDate(2013, 5, 18);
  ASSERT_EQ(ExportSamples(archive, "roof", from, to, '\t', sink), ExportResult::Done);
  EXPECT_EQ(
      text,
      SampleExportHeader('\t') +
          "2013-05-17T00:00:00\t0.0\t0.0\t0.00\t0.0\t0.00\t0.0\t0.00\t0.0\t0.00\t0.0\t0.00\t2\r\n"
          "2013-05-18T23:59:59\t0.0\t0.0\t0.00\t0.0\t0.00\t0.0\t0.00\t0.0\t0.00\t0.0\t0.00\t3\r\n");
  // The sink appends, so the samples' text has to go before the energy export writes to the same
  // string.
  text.clear();
  ASSERT_EQ(ExportEnergy(archive, "roof", from, to, ',', sink), ExportResult::Done);
  EXPECT_EQ(text, "date,energy_kWh\r\n2013-05-17,12.34\r\n2013-05-18,0.05\r\n");

  // A sink that cannot write ends the export.
  int calls = 0;
  // The first call returns false because 1 is not above 5. Later calls would succeed, so an export
  // that went on after a failure would be noticed by the count.
  EXPECT_EQ(ExportEnergy(archive, "roof", from, to, ',',
                         [&calls](const std::string&) { return ++calls > 5; }),
            ExportResult::OutputFailed);
  EXPECT_EQ(calls, 1);
}

TEST_P(ArchiveTest, APairOfAnyStretchOpensInTheWindowAndAddsNothingBack) {
  sim::HistoryOptions first;
  first.downloadTime = {2013, 6, 1, 12, 0, 0};
  const std::vector<std::string> bases =
      sim::WriteOverlappingDownloads(folder.File(""), first, 10, 2);
  ASSERT_EQ(bases.size(), 2u);
  for (const std::string& base : bases) {
    for (const char* extension : {".phd", ".ped"}) Import(base + extension);
  }
  // A day between the two downloads: its pair ends at its last sample and its energy day.
  const ClockDay day = DayOfDate(2013, 6, 7);
  TempFolder out;
  WrittenPair written;
  std::string error;
  // The folder pairs does not exist yet, so writing the pair has to create it.
  ASSERT_EQ(WriteArchivePair(archive, "roof", day, out.File("pairs"), &written, &error),
            PairResult::Done)
      << error << archive.LastError();
  EXPECT_EQ(written.dataPath, out.File("pairs") + "/Archive_roof_130607.phd");
  EXPECT_EQ(written.energyPath, out.File("pairs") + "/Archive_roof_130607.ped");
  // A pair holds as much as one download: the newest 1022 samples and 730 energy days up to the
  // chosen day, however much more the archive has.
  EXPECT_EQ(written.samples, 1022);
  EXPECT_EQ(written.energyDays, 730);

  HistoryFileRecords records;
  ASSERT_TRUE(ReadHistoryRecords(written.dataPath, HistoryFileKind::DataSamples, &records, &error));
  const std::map<ClockSeconds, std::string> stored = StoredSamples();
  // The key is the last second of the day, so end points at the first sample after it and the 1022
  // samples before end are the ones expected.
  auto end = stored.upper_bound((day + 1) * kSecondsPerDay - 1);
  std::vector<std::string> expected;
  for (auto it = std::prev(end, 1022); it != end; ++it) expected.push_back(it->second);
  std::vector<std::string> read;
  for (const DataSampleRecord& record : records.samples) read.push_back(Bytes(record));
  EXPECT_EQ(read, expected);
  ASSERT_TRUE(ReadHistoryRecords(written.energyPath, HistoryFileKind::Energy, &records, &error));
  ClockDay lastDay;
  ASSERT_TRUE(EnergyDay(records.energy.back(), &lastDay));
  // The energy file ends with the chosen day itself, though the second download holds later days.
  EXPECT_EQ(lastDay, day);

  LoadedHistory history;
  HistoryTables tables;
  DefineTables(tables);
  testing_support::MessageRecorder messages;
  // Only the data file is named. The window's loader has to find the energy file next to it, hence
  // both kinds loaded, and it must do so without showing a message.
  LoadHistoryFile(history, tables, written.dataPath.c_str(), false);
  EXPECT_EQ(history.FilesLoaded(), LoadedKinds::kBoth);
  EXPECT_EQ(tables.energyTable.RecordCount(), 730);
  EXPECT_GT(tables.sampleTable.RecordCount(), 900);
  EXPECT_TRUE(messages.shown.empty());

  // The archive's own copy, under any name and as any inverter, counts nothing.
  std::filesystem::rename(written.dataPath, out.File("renamed.phd"));
  // The data file now has a name without meaning and the energy file keeps its own. Both must be
  // recognised, also for an inverter that has no records yet.
  for (const std::string& path : {out.File("renamed.phd"), written.energyPath}) {
    for (const char* inverter : {"roof", "barn"}) {
      const ImportCounts n = Import(path, inverter);
      EXPECT_EQ(n.notCounted, ImportCounts::NotCounted::WrittenByPair) << path;
    }
  }
  std::vector<ImportedFile> files;
  ASSERT_TRUE(archive.Imports("roof", &files));
  // Just the two downloaded pairs are listed. If the archive's own copies voted, records would
  // gain weight by being written out and read back.
  EXPECT_EQ(files.size(), 4u);
  EXPECT_EQ(StoredEnergy("barn").size(), 0u);
}

// The window's stretch of one inverter: the samples of its days with the fillers a pair's loader
// puts between days, every energy day, a kind the inverter has no records of left out (as a pair
// without that file); it names no file.
TEST_P(ArchiveTest, AStretchHoldsTheSamplesOfItsDaysAndEveryEnergyDay) {
  // Samples without any energy for roof, and energy without any samples for barn, so that each
  // inverter lacks one kind.
  Import(Write("samples.phd",
               SampleLine(5, 16, 10, 0) + SampleLine(5, 17, 10, 0) + SampleLine(7, 1, 10, 0)));
  Import(Write("energy.ped", EnergyLine(5, 16, 1234) + EnergyLine(6, 16, 1000)), "barn");
  struct Case {
    std::string inverter;
    int month, day;
    StretchLength length;
    bool noSample;
    StretchResult result;
    LoadedKinds filesLoaded;  // when loaded
    int sampleRows;
    int energyDays;
  };
  // When noSample is false a filler row is put at each side of a day change: the week has two
  // samples and two fillers, four rows, and with noSample true two rows. The energy days ignore
  // the stretch, so barn shows both of its days for 1 January.
  const Case cases[] = {
      {"roof", 5, 16, StretchLength::Day, false, StretchResult::Loaded, LoadedKinds::kSamplesOnly,
       1, 0},
      // A day without samples of an inverter that has some: an empty chart of that day.
      {"roof", 5, 15, StretchLength::Day, false, StretchResult::Loaded, LoadedKinds::kSamplesOnly,
       0, 0},
      // Monday 13 to Sunday 19 May: two samples and the two fillers between their days.
      {"roof", 5, 16, StretchLength::Week, false, StretchResult::Loaded, LoadedKinds::kSamplesOnly,
       4, 0},
      {"roof", 5, 16, StretchLength::Week, true, StretchResult::Loaded, LoadedKinds::kSamplesOnly,
       2, 0},
      {"roof", 5, 2, StretchLength::Month, true, StretchResult::Loaded, LoadedKinds::kSamplesOnly,
       2, 0},
      {"roof", 2, 2, StretchLength::Year, true, StretchResult::Loaded, LoadedKinds::kSamplesOnly, 3,
       0},
      {"barn", 1, 1, StretchLength::Day, false, StretchResult::Loaded, LoadedKinds::kEnergyOnly, 0,
       2},
      {"cellar", 5, 16, StretchLength::Year, false, StretchResult::Empty, LoadedKinds::kSamplesOnly,
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inverter + " " + std::to_string(c.month) + "-" + std::to_string(c.day) + " " +
                 std::to_string(static_cast<int>(c.length)));
    LoadedHistory history;
    history.dataFilePath = "before.phd";  // as it was before: only a stretch that loads changes it
    HistoryTables tables;
    DefineTables(tables);
    testing_support::MessageRecorder messages;
    const ArchiveStretch stretch{c.inverter, DayOfDate(2013, c.month, c.day), c.length};
    // The work is split in two: ReadArchiveStretch fetches the records and touches no tables, then
    // TakeStretchRead puts them into the history and its tables.
    EXPECT_EQ(
        TakeStretchRead(ReadArchiveStretch(archive, stretch, c.noSample), false, history, tables),
        c.result);
    if (c.result == StretchResult::Loaded) {
      EXPECT_EQ(history.FilesLoaded(), c.filesLoaded);
      EXPECT_EQ(history.dataFilePath, "");
    } else {
      // An inverter without any records gives Empty, and the history that was loaded before stays
      // as it was.
      EXPECT_EQ(history.dataFilePath, "before.phd");
    }
    EXPECT_EQ(history.energyFilePath, "");
    EXPECT_EQ(tables.sampleTable.RecordCount(), c.sampleRows);
    EXPECT_EQ(tables.energyTable.RecordCount(), c.energyDays);
    EXPECT_TRUE(messages.shown.empty());
    ReleaseTables(tables);
  }
}

TEST_P(ArchiveTest, AStepReadsAheadAndAnewWhereTheArchiveChanged) {
  // The later sample stored first: the day's samples still come oldest first.
  Import(Write("later.phd", SampleLine(5, 16, 12, 0)));
  Import(Write("earlier.phd", SampleLine(5, 16, 10, 0) + SampleLine(5, 17, 10, 0)));
  // 16 May 2013 is a Thursday, so this week runs from Monday 13 to Sunday 19 May.
  const ArchiveStretch week{"roof", DayOfDate(2013, 5, 16), StretchLength::Week};
  const auto timesOf = [](const std::vector<DataSampleRecord>& samples) {
    std::vector<ClockSeconds> times;
    for (const DataSampleRecord& sample : samples) {
      ClockSeconds time = 0;
      EXPECT_TRUE(SampleTime(sample, &time));
      times.push_back(time);
    }
    return times;
  };
  std::vector<DataSampleRecord> walked;
  ASSERT_TRUE(archive.ForEachSample("roof", 0, std::numeric_limits<ClockSeconds>::max(),
                                    [&](const DataSampleRecord& sample) {
                                      walked.push_back(sample);
                                      return true;
                                    }));
  const std::vector<ClockSeconds> times = timesOf(walked);
  ASSERT_EQ(times.size(), 3u);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));

  SampleReadAhead steps;
  std::vector<DataSampleRecord> samples;
  std::string error;
  // Reads one stretch through the object under test and returns the times alone. The samples are
  // cleared first so that nothing of the last read can pass for a result.
  const auto read = [&](const ArchiveStretch& stretch) {
    samples.clear();
    EXPECT_EQ(steps.Read(database.Url(), stretch, &samples, &error),
              SampleReadAhead::Outcome::kRead)
        << error;
    return timesOf(samples);
  };
  EXPECT_EQ(read(week), times);
  // Read ahead, of this stretch or of another.
  steps.Start(database.Url(), week);
  EXPECT_EQ(read(week), times);
  // What was read ahead belongs to the following week and must not be handed out for this one.
  steps.Start(database.Url(), StepStretch(week, 1));
  EXPECT_EQ(read(week), times);
  EXPECT_TRUE(read(StepStretch(week, 1)).empty());

  // Read ahead before an import, or while it is stored: the step holds it; and likewise a file
  // taken back is gone.
  const std::string next = Write("next.phd", SampleLine(5, 18, 10, 0));
  // The read under way may have seen the archive before or after the import. Read must give the
  // new sample in either case, so a result older than the archive's last change cannot be used.
  steps.Start(database.Url(), week);
  Import(next);
  EXPECT_EQ(read(week).size(), 4u);
  steps.Start(database.Url(), week);
  // The same with a record taken away: the result read ahead may still hold the sample of 18 May,
  // which the step must not show.
  ForgetHistoryFiles(archive, {next}, "roof");
  EXPECT_EQ(read(week), times);

  // The folder none does not exist, so the database cannot be created in it, and the failure comes
  // with a message.
  EXPECT_EQ(steps.Read("sqlite:" + folder.File("none/archive.sqlite"), week, &samples, &error),
            SampleReadAhead::Outcome::kNotOpened);
  EXPECT_FALSE(error.empty());
}

// The window's thread starts and drops reads ahead: against a server that takes the connection
// and never answers, neither waits for the read under way.
TEST(SampleReadAhead, NeitherStartNorDropWaitsForAReadOnASilentServer) {
  SilentServer silent(SilentServer::Silence::kAcceptsAndNeverAnswers);
  ASSERT_NE(silent.Port(), 0);
  const ArchiveStretch week{"roof", DayOfDate(2013, 5, 16), StretchLength::Week};
  SampleReadAhead steps;
  // connect_timeout=0: the connection waits until the server closes it.
  steps.Start(silent.PostgresUrl(0), week);
  // Waits at most 500 * 10 ms = 5 s for the read to connect. Without a client at the server the
  // test would measure calls that have nothing to wait for.
  for (int turn = 0; turn < 500 && silent.WaitingClients() == 0; ++turn)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(silent.WaitingClients(), 1);
  // The calls run in a thread of their own, so if one of them blocks, the test notices it through
  // the time limit and does not hang with it.
  auto asked = std::async(std::launch::async, [&] {
    steps.Drop();
    steps.Start(silent.PostgresUrl(0), StepStretch(week, 1));
    steps.Drop();
  });
  const bool ended = asked.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // The read ends once the server closes the connection; then a step finds no server.
  silent.Close();
  ASSERT_TRUE(ended);
  std::vector<DataSampleRecord> samples;
  std::string error;
  EXPECT_EQ(steps.Read(silent.PostgresUrl(0), week, &samples, &error),
            SampleReadAhead::Outcome::kNotOpened);
}

TEST(ArchiveStretch, NamesAndStepsByItsLength) {
  struct Case {
    StretchLength length;
    std::string name;
    std::string next;  // the first day of the stretch after it
    std::string previous;
    std::string noSamples;
  };
  // 14 June 2013 is a Friday, so its week is Monday 10 to Sunday 16. A step lands on the first day
  // of the next stretch and not on the same day one stretch later.
  const Case cases[] = {
      {StretchLength::Day, "archive: roof, 2013-06-14", "2013-06-15", "2013-06-13",
       "No samples on 2013-06-14"},
      {StretchLength::Week, "archive: roof, 2013-06-10 to 2013-06-16", "2013-06-17", "2013-06-03",
       "No samples from 2013-06-10 to 2013-06-16"},
      {StretchLength::Month, "archive: roof, 2013-06", "2013-07-01", "2013-05-01",
       "No samples in 2013-06"},
      {StretchLength::Year, "archive: roof, 2013", "2014-01-01", "2012-01-01",
       "No samples in 2013"},
  };
  for (const Case& c : cases) {
    const ArchiveStretch stretch{"roof", DayOfDate(2013, 6, 14), c.length};
    EXPECT_EQ(ArchiveStretchName(stretch, false), c.name);
    // With true the name leaves out the days and is the same for every length.
    EXPECT_EQ(ArchiveStretchName(stretch, true), "archive: roof");
    EXPECT_EQ(NoSamplesText(stretch), c.noSamples);
    for (const auto& [step, expected] : {std::pair{1, c.next}, std::pair{-1, c.previous}}) {
      ClockDay first, last;
      StretchDays(StepStretch(stretch, step), &first, &last);
      EXPECT_EQ(FormatDay(first), expected) << c.name << " step " << step;
    }
  }
  // A month's last day steps to the next month's first, whatever its length.
  ClockDay first, last;
  // Adding one month to 31 January would give a day that February lacks; stepping from the month's
  // first day avoids that.
  StretchDays(StepStretch({"roof", DayOfDate(2013, 1, 31), StretchLength::Month}, 1), &first,
              &last);
  EXPECT_EQ(FormatDay(first) + " " + FormatDay(last), "2013-02-01 2013-02-28");
}

// Prev and Next lead as far as a stretch holds a day of the samples' span, and no further.
TEST(ArchiveStretch, MeetsTheSpanWhileADayOfItLiesWithin) {
  // The first and last day with samples; both belong to the span.
  const SampleSpan span{DayOfDate(2013, 6, 14), DayOfDate(2014, 2, 3)};
  struct Case {
    ClockDay day;
    StretchLength length;
    bool meets;
  } const cases[] = {
      {DayOfDate(2013, 6, 14), StretchLength::Day, true},
      {DayOfDate(2013, 6, 13), StretchLength::Day, false},
      {DayOfDate(2014, 2, 4), StretchLength::Day, false},
      {DayOfDate(2013, 6, 10), StretchLength::Week, true},  // ends after the first day
      {DayOfDate(2013, 6, 3), StretchLength::Week, false},
      {DayOfDate(2014, 2, 28), StretchLength::Month, true},
      {DayOfDate(2014, 3, 1), StretchLength::Month, false},
      {DayOfDate(2012, 12, 31), StretchLength::Year, false},
      {DayOfDate(2014, 12, 31), StretchLength::Year, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StretchMeetsSpan({"roof", c.day, c.length}, span), c.meets) << FormatDay(c.day);
  // An empty span has no day to meet, so not even a whole year does.
  EXPECT_FALSE(StretchMeetsSpan({"roof", DayOfDate(2013, 6, 14), StretchLength::Year}, {}));
  // Where the window's time axis puts a stretch's first day: 16 May 2013 is day 41410 there.
  EXPECT_EQ(DateTimeOfDay(DayOfDate(2013, 5, 16)), 41410.0);
}

// The lines of an export without its header and line ends, its fields split.
std::vector<std::vector<std::string>> ExportedRows(HistoryArchive& archive, bool samples) {
  std::string text;
  const TextSink sink = [&text](const std::string& part) {
    text += part;
    return true;
  };
  // A range wide enough for all test records, from day 0 to the year 2100.
  const ClockDay last = DayOfDate(2100, 1, 1);
  EXPECT_EQ(samples ? ExportSamples(archive, "roof", 0, last, ',', sink)
                    : ExportEnergy(archive, "roof", 0, last, ',', sink),
            ExportResult::Done)
      << archive.LastError();
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  // The first line is the header and is dropped.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    line.pop_back();  // the carriage return
    std::vector<std::string>& fields = rows.emplace_back();
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
  }
  return rows;
}

// The view's rows of the inverter equal the export's: the time or date as the export writes it
// (text in SQLite, a timestamp or date in PostgreSQL) and each value the very number written.
void ExpectViewHoldsTheExport(const std::string& url, const std::string& view,
                              const std::vector<std::vector<std::string>>& exported) {
  testing_support::DirectConnection connection(url);
  // The samples' view has a time column and the energy view a date column. Sorting by it gives the
  // order of the export, oldest first, so rows can be compared by position.
  const std::string key = view == "sample_values" ? "\"time\"" : "\"date\"";
  const auto rows =
      connection.Rows("SELECT * FROM " + view + " WHERE inverter = 'roof' ORDER BY " + key);
  // The loop below takes as many exported rows as there are view rows, so different lengths have
  // to stop it here.
  ASSERT_EQ(rows.size(), exported.size()) << view << connection.Error();
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<QVariant>& row = rows[r];
    const std::vector<std::string>& fields = exported[r];
    // The view has the inverter's name in front, which the export leaves out; so field k of the
    // export is column k + 1 of the view.
    ASSERT_EQ(row.size(), fields.size() + 1) << view;
    EXPECT_EQ(row[0].toString().toStdString(), "roof");
    const QVariant& when = row[1];
    // The drivers return the key as a timestamp, a date or text. All three are brought to the
    // export's form before comparing.
    const std::string whenText =
        when.typeId() == QMetaType::QDateTime
            ? when.toDateTime().toString("yyyy-MM-ddTHH:mm:ss").toStdString()
        : when.typeId() == QMetaType::QDate ? when.toDate().toString("yyyy-MM-dd").toStdString()
                                            : when.toString().toStdString();
    EXPECT_EQ(whenText, fields[0]) << view << " row " << r;
    for (size_t k = 1; k < fields.size(); ++k) {
      const QVariant& value = row[k + 1];
      // SQLite does not bind a column to a type, so a value could come back as text that merely
      // looks right; it has to be a number.
      EXPECT_TRUE(value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong ||
                  value.typeId() == QMetaType::Int)
          << view << " column " << k << ": " << value.typeName();
      // Compared without a tolerance: the view must give the very double that the written decimal
      // reads as, so 0.29 and not a neighbour that scaling in floating point may give.
      EXPECT_EQ(value.toDouble(), std::stod(fields[k]))
          << view << " row " << r << " column " << k << ": " << fields[k];
    }
  }
}

TEST_P(ArchiveTest, TheViewsHoldTheValuesAsTheExportWritesThem) {
  // The bundled pair, and samples with the words that round or turn negative.
  const std::string base = std::string(ORVANE_SOURCE_DIR) + "samples/Quarex_140401_18h30m00";
  std::vector<int> bytes(32, 0);
  const int date[6] = {0x14, 0x04, 0x02, 0x12, 0x00, 0x00};
  std::copy(date, date + 6, bytes.begin());
  std::string special;
  // Each word fills all twelve value fields of one sample, so each column of the view meets each
  // special case, under whichever scale it has.
  for (const int word : {29, 58, 116, 0x8000, 0xFFFF, 65535 - 29, 65535 - 116, 32767}) {
    for (size_t offset = 6; offset < 30; offset += 2) {
      bytes[offset] = word >> 8;
      bytes[offset + 1] = word & 0xFF;
    }
    special += testing_support::Line(bytes);
    // Moves on by one minute, since samples with the same time would conflict. Eight rows use 0x00
    // to 0x07, which are valid BCD as they stand.
    ++bytes[4];
  }
  const std::vector<std::string> files = {base + ".phd", base + ".ped",
                                          Write("special.phd", special)};
  for (const std::string& file : files) Import(file);

  ScratchDatabase old(GetParam());
  ASSERT_FALSE(old.Url().empty()) << old.Error();
  std::string error;
  // The same files once more, as an archive of version one. Its views come from the migration, and
  // they must agree with those of an archive made in the current version.
  ASSERT_TRUE(testing_support::MakeVersionOneArchive(old.Url(), "roof", files, &error)) << error;
  HistoryArchive migrated;
  ArchiveLocation location;
  ASSERT_TRUE(ParseArchiveUrl(old.Url(), &location, &error));
  ASSERT_TRUE(migrated.Open(location)) << migrated.LastError();

  for (const auto& [url, opened] :
       {std::pair(database.Url(), &archive), std::pair(old.Url(), &migrated)}) {
    SCOPED_TRACE(url);
    const auto samples = ExportedRows(*opened, true);
    // 1022 samples of the pair and the eight made here, which lie on the day after the pair's
    // download and so replace none of its samples.
    ASSERT_EQ(samples.size(), 1022u + 8u);
    ExpectViewHoldsTheExport(url, "sample_values", samples);
    const auto energy = ExportedRows(*opened, false);
    ASSERT_EQ(energy.size(), 730u);
    ExpectViewHoldsTheExport(url, "energy_days", energy);
  }
}

// After each download imported, the archive keeps per area what that download found, and when
// the inverter last had a complete full download; an area a download did not read to its end
// keeps what was remembered, and taking back a file forgets it all, as the archive may no longer
// hold what the latest download read.
TEST_P(ArchiveTest, RemembersWhatTheLatestDownloadFoundOfEachArea) {
  RememberedDownloads remembered;
  ASSERT_TRUE(archive.Remembered("roof", &remembered)) << archive.LastError();
  // An empty check record means that nothing is remembered of that area.
  EXPECT_TRUE(remembered.memory.dataSamples.checkRecord.empty());
  EXPECT_FALSE(remembered.lastFullDownload.has_value());

  const RememberedArea samples{0x7FC0, 0x0080, 0x0060, std::vector<uint8_t>(32, 0x14)};
  const RememberedArea energy{0x0400, 0x0410, 0x0400, {0x14, 0x04, 0x01, 0, 0x12, 0x34, 0, 0}};
  ASSERT_TRUE(archive.RememberDownload("roof", samples, energy, 1396370000)) << archive.LastError();
  // A later download that read only the data samples to their end, and not the whole memory;
  // another inverter's is its own.
  const RememberedArea moreSamples{0x7FC0, 0x00A0, 0x0080, std::vector<uint8_t>(32, 0x15)};
  // The energy area and the time of the full download are passed as nullopt, which means no news
  // and not none: both must still be there below.
  ASSERT_TRUE(archive.RememberDownload("roof", moreSamples, std::nullopt, std::nullopt));
  ASSERT_TRUE(archive.RememberDownload("carport", RememberedArea{0x0040, 0x0040, 0, {}},
                                       std::nullopt, 1396000000));

  auto same = [](const RememberedArea& a, const RememberedArea& b) {
    return a.start == b.start && a.stop == b.stop && a.checkAddress == b.checkAddress &&
           a.checkRecord == b.checkRecord;
  };
  ASSERT_TRUE(archive.Remembered("roof", &remembered)) << archive.LastError();
  // The data samples come from the second call and the energy from the first, so each area is
  // replaced by itself.
  EXPECT_TRUE(same(remembered.memory.dataSamples, moreSamples));
  EXPECT_TRUE(same(remembered.memory.energy, energy));
  EXPECT_EQ(remembered.lastFullDownload, std::optional<ClockSeconds>(1396370000));
  ASSERT_TRUE(archive.Remembered("carport", &remembered));
  EXPECT_TRUE(same(remembered.memory.dataSamples, RememberedArea{0x0040, 0x0040, 0, {}}));
  EXPECT_EQ(remembered.lastFullDownload, std::optional<ClockSeconds>(1396000000));

  const std::string phd = Write("a.phd", SampleLine(5, 17, 10, 20));
  Import(phd);
  // The forgotten file has nothing to do with the remembered downloads, yet taking back any file
  // clears both areas.
  ASSERT_EQ(ForgetHistoryFiles(archive, {phd}, "roof").at(0).outcome,
            FileForgetReport::Outcome::Forgotten);
  ASSERT_TRUE(archive.Remembered("roof", &remembered));
  EXPECT_TRUE(remembered.memory.dataSamples.checkRecord.empty());
  EXPECT_TRUE(remembered.memory.energy.checkRecord.empty());
}

// The hours the inverter is awake: of the samples with power above 0 over its newest 14 days with
// samples, and none before it has that many.
TEST_P(ArchiveTest, PoweredTimesOfDayComeFromTheNewestFourteenDaysWithSamples) {
  std::string lines;
  // An old day with power at dawn, then thirteen days from 8:10 to 17:20 and one idle sample at
  // night each.
  lines += SampleLine(4, 1, 5, 0, 500);
  // Each day has power at 8:10 and 17:20. The sample at 22:00 has a power of 0 and so must not
  // move the end of the day.
  for (int day = 1; day <= 13; ++day) {
    lines += SampleLine(5, day, 8, 10, 100) + SampleLine(5, day, 17, 20, 50) +
             SampleLine(5, day, 22, 0, 0);
  }
  Import(Write("a.phd", lines));
  std::optional<TimesOfDay> times;
  ASSERT_TRUE(archive.PoweredTimesOfDay("roof", 14, &times)) << archive.LastError();
  ASSERT_TRUE(times.has_value());  // the old day is the fourteenth
  // The old day is still among the newest fourteen, so its 5:00 is the earliest time. The latest
  // is 17:20, found on the other days.
  EXPECT_EQ(times->first, 5 * 3600);
  EXPECT_EQ(times->last, 17 * 3600 + 20 * 60);
  // With this there are fifteen days. 1 April drops out of the newest fourteen and the earliest
  // time moves from 5:00 to 8:10.
  Import(Write("b.phd", SampleLine(5, 14, 12, 0, 900)));
  ASSERT_TRUE(archive.PoweredTimesOfDay("roof", 14, &times));
  ASSERT_TRUE(times.has_value());
  EXPECT_EQ(times->first, 8 * 3600 + 10 * 60);
  // Sixteen days are asked for and fifteen exist. The call succeeds without a value, so that hours
  // are not derived from too few days.
  ASSERT_TRUE(archive.PoweredTimesOfDay("roof", 16, &times));
  EXPECT_FALSE(times.has_value());
  ASSERT_TRUE(archive.PoweredTimesOfDay("nobody", 14, &times));
  EXPECT_FALSE(times.has_value());
}

TEST_P(ArchiveTest, TheSchemaCarriesItsVersionAndANewerOneIsRefused) {
  std::string version;
  ASSERT_TRUE(testing_support::QueryArchiveDatabase(
      database.Url(), "SELECT version FROM archive_schema", &version));
  const int latest = SchemaMigrations().back().version;
  EXPECT_EQ(version, std::to_string(latest));
  ArchiveLocation location;
  std::string error;
  ASSERT_TRUE(ParseArchiveUrl(database.Url(), &location, &error));
  {
    // Opening an archive that already has the latest version must succeed and leave it alone. The
    // block closes this connection before the version is changed.
    HistoryArchive again;
    EXPECT_TRUE(again.Open(location)) << again.LastError();
  }
  // Only the number is raised, with the tables left as they are, so the refusal can come from
  // nothing but the version.
  ASSERT_TRUE(testing_support::QueryArchiveDatabase(
      database.Url(), "UPDATE archive_schema SET version = " + std::to_string(latest + 1),
      &version));
  HistoryArchive newer;
  EXPECT_FALSE(newer.Open(location));
  // The message names both versions, so that a user can tell that the program is older than the
  // archive.
  EXPECT_EQ(newer.LastError(), "the archive has schema version " + std::to_string(latest + 1) +
                                   ", newer than this program's " + std::to_string(latest));
}

// What the outbox gives a sink, keyed like StoredSamples and StoredEnergy.
struct WaitingKeys {
  std::map<ClockSeconds, std::string> samples;
  std::map<ClockDay, std::string> energy;
  std::vector<ClockSeconds> removedSamples;
  std::vector<ClockDay> removedDays;
};

// Turns the outbox's records into maps that compare directly with StoredSamples and StoredEnergy.
// Two records with one key would become one entry here, so the caller also compares the number of
// records with the outbox's own count.
WaitingKeys KeysOf(const WaitingRecords& waiting) {
  WaitingKeys keys;
  for (const DataSampleRecord& record : waiting.records.samples) {
    ClockSeconds time;
    EXPECT_TRUE(SampleTime(record, &time));
    keys.samples[time] = Bytes(record);
  }
  for (const EnergyRecord& record : waiting.records.energyDays) {
    ClockDay day;
    EXPECT_TRUE(EnergyDay(record, &day));
    keys.energy[day] = Bytes(record);
  }
  keys.removedSamples = waiting.records.removedSamples;
  keys.removedDays = waiting.records.removedDays;
  return keys;
}

// The entries of after that are not in before as they are, and the keys before holds that
// after does not.
template <typename Key>
std::pair<std::map<Key, std::string>, std::vector<Key>> Difference(
    const std::map<Key, std::string>& before, const std::map<Key, std::string>& after) {
  std::map<Key, std::string> changed;
  std::vector<Key> removed;
  for (const auto& [key, bytes] : after) {
    const auto was = before.find(key);
    // A key counts as changed when it is new or when its bytes differ.
    if (was == before.end() || was->second != bytes) changed[key] = bytes;
  }
  for (const auto& [key, bytes] : before) {
    // A key present on one side only is a removal; a changed one is not listed again here.
    if (after.count(key) == 0) removed.push_back(key);
  }
  return {changed, removed};
}

TEST(Outbox, WhatWaitsForASinkFollowsItsMark) {
  struct Case {
    std::optional<qint64> acknowledged;
    // No mark and a mark of 0 are different things: without a mark the sink has acknowledged
    // nothing and gets everything, even with no changes counted, while a mark of 0 with no changes
    // since leaves nothing to send.
    int64_t changedSinceMark;
    SinkWaits waits;
  } const cases[] = {
      {std::nullopt, 0, SinkWaits::Everything},
      {std::nullopt, 12, SinkWaits::Everything},
      {0, 0, SinkWaits::Nothing},
      {7, 0, SinkWaits::Nothing},
      {7, 1, SinkWaits::ChangesSinceMark},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WhatWaits(c.acknowledged, c.changedSinceMark), c.waits)
        << c.acknowledged.value_or(-1) << " " << c.changedSinceMark;
  }
}

TEST(Outbox, AnEnergyDayChangesWhenItsShownRecordDoes) {
  // The length of 8 is given because the records contain zero bytes, where a constructor without
  // it would stop.
  const QByteArray a("\x13\x05\x16\x00\x01\x00\x00\x00", 8),
      b("\x13\x05\x16\x00\x02\x00\x00\x00", 8);
  const std::unordered_map<ClockDay, StoredEnergy> before = {
      {10, {a, 100}}, {11, {a, 100}}, {12, {a, 100}}};
  // Day 10 kept its record from a newer download, 11 shows another, 12 went, 13 came.
  const std::unordered_map<ClockDay, EnergyVersion> shown = {
      {10, {a, 1, 200, 1}}, {11, {b, 1, 200, 2}}, {13, {b, 1, 200, 2}}};
  // A newer stamp alone does not make day 10 a change, since a sink would get the same record
  // again. The days come out ascending although both maps are unordered.
  EXPECT_EQ(ChangedEnergyDays(before, shown), (std::vector<ClockDay>{11, 12, 13}));
  EXPECT_TRUE(ChangedEnergyDays(before, {}).size() == 3);
  EXPECT_TRUE(ChangedEnergyDays({}, {}).empty());
}

TEST_P(ArchiveTest, AVersionFourArchiveGivesEverySinkEverythingOnce) {
  ScratchDatabase old(GetParam());
  ASSERT_FALSE(old.Url().empty()) << old.Error();
  testing_support::DirectConnection connection(old.Url());
  ASSERT_TRUE(testing_support::MakeArchiveOfVersion(connection, old.Url(), 4))
      << connection.Error();
  // 17 May 2013, 10:20:00; the bytes not listed are zero.
  const DataSampleRecord sample{{0x13, 0x05, 0x17, 0x10, 0x20, 0x00}};
  ClockSeconds time = 0;
  ASSERT_TRUE(SampleTime(sample, &time));
  ASSERT_TRUE(connection.Run("INSERT INTO inverters (name) VALUES ('roof')"));
  // The day is stored next to the time in a column of its own, so a row written by hand must fill
  // both from the same moment.
  ASSERT_TRUE(
      connection.Run("INSERT INTO samples (inverter, local_time, day, record)"
                     " VALUES (1, ?, ?, ?)",
                     {qint64{time}, DayOfTime(time), BytesOf(sample)}))
      << connection.Error();

  HistoryArchive migrated;
  ArchiveLocation location;
  std::string error;
  ASSERT_TRUE(ParseArchiveUrl(old.Url(), &location, &error));
  ASSERT_TRUE(migrated.Open(location)) << migrated.LastError();
  WaitingRecords waiting;
  ASSERT_TRUE(
      migrated.Waiting("http://localhost:8086/solar", "roof", OutboxRead::Records, &waiting))
      << migrated.LastError();
  // An archive of version 4 has no marks for sinks, so a sink it never dealt with gets all
  // records, including those stored before the migration.
  EXPECT_EQ(waiting.waits, SinkWaits::Everything);
  ASSERT_EQ(waiting.records.samples.size(), 1u);
  EXPECT_EQ(Bytes(waiting.records.samples[0]), Bytes(sample));
  // upTo comes from the read before and says how far the sink has got. Acknowledging it, and not
  // the present state, leaves changes made in between still waiting.
  ASSERT_TRUE(migrated.Acknowledge("http://localhost:8086/solar", "roof", waiting.upTo, {}));
  ASSERT_TRUE(
      migrated.Waiting("http://localhost:8086/solar", "roof", OutboxRead::Records, &waiting));
  EXPECT_EQ(waiting.waits, SinkWaits::Nothing);
}

TEST_P(ArchiveTest, TheOutboxGivesEachSinkWhatChangedSinceItsMark) {
  sim::HistoryOptions first;
  first.downloadTime = {2013, 5, 1, 18, 30, 0};
  first.energyDays = 40;
  const std::vector<std::string> bases =
      sim::WriteOverlappingDownloads(folder.File(""), first, 9, 2);
  ASSERT_EQ(bases.size(), 2u);
  // The default reads the records as well; StateOnly is for callers that just need the count and
  // the newest values.
  auto waitingFor = [&](const std::string& sink, OutboxRead read = OutboxRead::Records) {
    WaitingRecords waiting;
    EXPECT_TRUE(archive.Waiting(sink, "roof", read, &waiting)) << archive.LastError();
    return waiting;
  };
  // Passes on the lifetime energy that went with the records, so that the archive can later tell
  // what this sink was last given.
  auto acknowledge = [&](const std::string& sink, const WaitingRecords& waiting) {
    EXPECT_TRUE(
        archive.Acknowledge(sink, "roof", waiting.upTo, waiting.records.lifetimeHundredthsKWh))
        << archive.LastError();
  };
  const std::string influx = "http://localhost:8086/solar", mqtt = "mqtt://localhost:1883";

  // Nothing is held yet: nothing waits, not even for a new sink.
  EXPECT_EQ(waitingFor(influx).count, 0);
  for (const char* extension : {".phd", ".ped"}) Import(bases[0] + extension);

  // A new sink gets everything, then nothing until the archive changes.
  WaitingRecords waiting = waitingFor(influx);
  EXPECT_EQ(waiting.waits, SinkWaits::Everything);
  WaitingKeys keys = KeysOf(waiting);
  EXPECT_EQ(keys.samples, StoredSamples());
  EXPECT_EQ(keys.energy, StoredEnergy());
  EXPECT_TRUE(keys.removedSamples.empty() && keys.removedDays.empty());
  // The count covers samples and energy days together and has to agree with what was actually
  // handed over.
  EXPECT_EQ(waiting.count, static_cast<int64_t>(keys.samples.size() + keys.energy.size()));
  ASSERT_TRUE(waiting.records.newestSample && waiting.records.newestDay &&
              waiting.records.lifetimeHundredthsKWh);
  EXPECT_EQ(Bytes(*waiting.records.newestSample), StoredSamples().rbegin()->second);
  EXPECT_EQ(Bytes(*waiting.records.newestDay), StoredEnergy().rbegin()->second);
  int64_t lifetime = 0;
  for (const auto& [day, bytes] : StoredEnergy()) {
    // The lifetime energy is the sum of the energy words of all stored days, in hundredths of a
    // kWh like the words themselves.
    lifetime += RecordWord(reinterpret_cast<const uint8_t*>(bytes.data()), 4);
  }
  EXPECT_EQ(*waiting.records.lifetimeHundredthsKWh, lifetime);
  EXPECT_FALSE(waiting.acknowledgedAt);
  acknowledge(influx, waiting);
  EXPECT_EQ(waitingFor(influx).waits, SinkWaits::Nothing);
  EXPECT_EQ(waitingFor(influx).count, 0);
  EXPECT_TRUE(waitingFor(influx).acknowledgedAt);
  // All of this pair's records are stored already. An import that alters nothing shown must not
  // wake the sinks.
  for (const char* extension : {".phd", ".ped"}) Import(bases[0] + extension);
  EXPECT_EQ(waitingFor(influx).waits, SinkWaits::Nothing) << "the same pair again changes nothing";

  // The overlapping later download: only what it changed waits.
  const auto samplesBefore = StoredSamples();
  const auto energyBefore = StoredEnergy();
  for (const char* extension : {".phd", ".ped"}) Import(bases[1] + extension);
  const auto [newSamples, noSamples] = Difference(samplesBefore, StoredSamples());
  const auto [newDays, noDays] = Difference(energyBefore, StoredEnergy());
  // Guards against an empty comparison: with no new records the checks below would hold without
  // showing anything.
  ASSERT_FALSE(newSamples.empty());
  ASSERT_FALSE(newDays.empty());
  waiting = waitingFor(influx);
  EXPECT_EQ(waiting.waits, SinkWaits::ChangesSinceMark);
  keys = KeysOf(waiting);
  EXPECT_EQ(keys.samples, newSamples);
  EXPECT_EQ(keys.energy, newDays);
  EXPECT_EQ(waiting.count, static_cast<int64_t>(newSamples.size() + newDays.size()));
  // Counting alone reads no records but the state.
  const WaitingRecords counted = waitingFor(influx, OutboxRead::StateOnly);
  // The count is the same without the records, and the newest sample still comes along as part of
  // the state.
  EXPECT_EQ(counted.count, waiting.count);
  EXPECT_TRUE(counted.records.samples.empty() && counted.records.energyDays.empty());
  EXPECT_TRUE(counted.records.newestSample);

  // A sink that never acknowledged still gets everything; a mark never moves back.
  EXPECT_EQ(KeysOf(waitingFor(mqtt)).samples, StoredSamples());
  // One step before the mark just set, as when an answer arrives late.
  const qint64 stale = waiting.upTo - 1;
  acknowledge(influx, waiting);
  EXPECT_TRUE(archive.Acknowledge(influx, "roof", stale, std::nullopt));
  EXPECT_EQ(waitingFor(influx).waits, SinkWaits::Nothing);
  // The late call carried no lifetime value. The one published with the newer mark stays, as the
  // mark itself does.
  EXPECT_EQ(waitingFor(influx).publishedLifetimeHundredthsKWh,
            waiting.records.lifetimeHundredthsKWh);

  // Taking the later download back removes what it alone held and restores what it changed.
  const auto samplesWithIt = StoredSamples();
  const auto energyWithIt = StoredEnergy();
  // Naming the data file takes its energy file back too, so both kinds of record change in this
  // step.
  for (const FileForgetReport& report : ForgetHistoryFiles(archive, {bases[1] + ".phd"}, "roof")) {
    ASSERT_EQ(report.outcome, FileForgetReport::Outcome::Forgotten) << report.error;
  }
  const auto [restoredSamples, removedSamples] = Difference(samplesWithIt, StoredSamples());
  const auto [restoredDays, removedDays] = Difference(energyWithIt, StoredEnergy());
  ASSERT_FALSE(removedSamples.empty());
  keys = KeysOf(waitingFor(influx));
  EXPECT_EQ(keys.samples, restoredSamples);
  // Removed times are handed over as keys, as their records are gone; the comparison also expects
  // them in ascending order.
  EXPECT_EQ(keys.removedSamples, removedSamples);
  EXPECT_EQ(keys.energy, restoredDays);
  EXPECT_EQ(keys.removedDays, removedDays);

  std::vector<std::string> sinks;
  ASSERT_TRUE(archive.AcknowledgedSinks(&sinks));
  // mqtt asked for records but never acknowledged any, and asking alone leaves no trace among the
  // sinks.
  EXPECT_EQ(sinks, std::vector<std::string>{influx});
  WaitingRecords unknown;
  ASSERT_TRUE(archive.Waiting(influx, "cellar", OutboxRead::Records, &unknown));
  // An inverter unknown to the archive has nothing to send, so it gives Nothing, although this
  // sink has no mark for it.
  EXPECT_EQ(unknown.waits, SinkWaits::Nothing);
}

// Makes each TEST_P above run once per backend, with the backend's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, ArchiveTest,
                         testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         testing_support::BackendName);

TEST(ArchiveOpen, AnUnreachableDatabaseGivesTheDriversMessage) {
  TempFolder folder;
  const std::string junk = folder.Write("junk.sqlite", std::string(4096, 'x'));
  struct Case {
    std::string url, message;
  };
  // In turn a folder that does not exist, a file of 4096 letters that is no database, and a socket
  // folder in which no server has put a socket. All three URLs are well formed, so the failure has
  // to come from opening.
  const Case cases[] = {
      {"sqlite:" + folder.File("no such folder/archive.sqlite"), "unable to open database file"},
      {"sqlite:" + junk, "file is not a database"},
      {"postgresql:///archive?host=" + folder.File(""), "No such file or directory"},
  };
  for (const Case& c : cases) {
    ArchiveLocation location;
    std::string error;
    ASSERT_TRUE(ParseArchiveUrl(c.url, &location, &error)) << error;
    HistoryArchive archive;
    EXPECT_FALSE(archive.Open(location)) << c.url;
    // Only a part of the text is compared, because the driver may put its own words around it.
    EXPECT_NE(archive.LastError().find(c.message), std::string::npos) << archive.LastError();
  }
}

}  // namespace
