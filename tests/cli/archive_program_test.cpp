// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/archive_program.h"

#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "archive/history_archive.h"
#include "archive/schema_migrations.h"
#include "sim/history_generator.h"
#include "tests/archive/archive_test_support.h"
#include "tests/silent_proxy.h"
#include "tests/silent_server.h"

namespace {

using testing_support::Backend;
using testing_support::Bcd;
using testing_support::SampleLine;
using testing_support::ScratchDatabase;
using testing_support::TempFolder;

constexpr char kProgram[] = ORVANE_PROGRAM_DIR "orvane-archive";

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

Outcome RunProgram(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  const int code = RunArchiveProgram(arguments, out, err);
  return {code, out.str(), err.str()};
}

std::string EnergyLine(int month, int day, int energy) {
  return testing_support::Line(
      {Bcd(13), Bcd(month), Bcd(day), 0, energy >> 8, energy & 0xFF, 0, 0});
}

class ArchiveProgramTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override { ASSERT_FALSE(database.Url().empty()) << database.Error(); }

  // orvane-archive --database URL arguments...
  Outcome RunOnArchive(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--database", database.Url()});
    return RunProgram(arguments);
  }

  // The bases of six downloads five days apart in the folder, of 1022 samples and 30 energy days.
  std::vector<std::string> WriteOverlappingDownloads() {
    sim::HistoryOptions first;
    first.downloadTime = {2013, 7, 1, 20, 0, 0};
    first.energyDays = 30;
    return sim::WriteOverlappingDownloads(folder.File(""), first, 5, 6);
  }

  ScratchDatabase database{GetParam()};
  TempFolder folder;
};

TEST_P(ArchiveProgramTest, ImportNamesEveryFileAndTheHighestFailureDecides) {
  folder.Write("a.phd", SampleLine(5, 17, 10, 20) + SampleLine(5, 17, 10, 30));
  const std::string energy = folder.Write("a.ped", EnergyLine(5, 16, 100) + "19 5");
  const std::string missing = folder.File("missing.phd");
  const Outcome first = RunOnArchive({"--inverter", "roof", "import", energy, missing});
  EXPECT_EQ(first.code, kExitFile);
  EXPECT_EQ(first.out,
            folder.File("a.phd") +
                ": 2 read, 2 new, 0 already stored, 0 updated, 0 conflicts, 0 skipped\n" + energy +
                ": 2 read, 1 new, 0 already stored, 0 updated, 0 conflicts, 1 skipped\n");
  EXPECT_EQ(first.err, "orvane-archive: cannot read " + missing + ": No such file or directory\n");

  const Outcome again = RunOnArchive({"--inverter", "roof", "import", folder.File("a.phd")});
  EXPECT_EQ(again.code, kExitDone);
  EXPECT_EQ(again.out,
            folder.File("a.phd") +
                ": 2 read, 0 new, 2 already stored, 0 updated, 0 conflicts, 0 skipped\n" + energy +
                ": 2 read, 0 new, 1 already stored, 0 updated, 0 conflicts, 1 skipped\n");
  EXPECT_EQ(again.err, "");
}

TEST_P(ArchiveProgramTest, ACopyCountsOnceAndAChangedFileReplacesItsImport) {
  const std::string text = SampleLine(5, 17, 10, 20) + SampleLine(5, 17, 10, 30);
  const std::string original = folder.Write("a.phd", text);
  ASSERT_EQ(RunOnArchive({"import", original}).code, kExitDone);
  const Outcome copy = RunOnArchive({"import", folder.Write("copy.phd", text)});
  EXPECT_EQ(copy.code, kExitDone) << copy.err;
  EXPECT_TRUE(std::regex_match(
      copy.out, std::regex(folder.File("copy.phd") + ": the same content as a\\.phd, imported on "
                                                     "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:"
                                                     "\\d\\d; counted once\n")))
      << copy.out;
  const Outcome grown =
      RunOnArchive({"import", folder.Write("a.phd", text + SampleLine(5, 17, 10, 40))});
  EXPECT_EQ(grown.code, kExitDone) << grown.err;
  EXPECT_EQ(grown.out, original +
                           ": 3 read, 3 new, 0 already stored, 0 updated, 0 conflicts, 0 skipped"
                           " (replacing its earlier import of other content)\n");
  const std::string imports = RunOnArchive({"imports"}).out;
  EXPECT_EQ(std::count(imports.begin(), imports.end(), '\n'), 1) << imports;
}

TEST_P(ArchiveProgramTest, StatusListsEachInverterWithItsMissingDays) {
  {
    HistoryArchive empty;
    std::string error;
    ASSERT_TRUE(OpenArchiveAt(empty, database.Url(), &error)) << error;
  }
  EXPECT_EQ(RunOnArchive({"status"}).out, "the archive is empty\n");
  RunOnArchive({"--inverter", "roof", "import",
                folder.Write("a.phd", SampleLine(2, 1, 10, 0) + SampleLine(2, 2, 9, 0) +
                                          SampleLine(2, 5, 12, 0) + SampleLine(2, 7, 13, 30))});
  RunOnArchive({"--inverter", "roof", "import",
                folder.Write("a.ped", EnergyLine(1, 30, 100) + EnergyLine(2, 1, 100))});
  RunOnArchive({"--inverter", "carport", "import", folder.Write("b.ped", EnergyLine(2, 1, 100))});
  const Outcome status = RunOnArchive({"status"});
  EXPECT_EQ(status.code, kExitDone);
  EXPECT_EQ(status.out,
            "inverter carport\n"
            "  samples: none\n"
            "  energy: 2013-02-01..2013-02-01, 1\n"
            "  missing sample days: none\n"
            "  missing energy days: none\n"
            "inverter roof\n"
            "  samples: 2013-02-01T10:00:00..2013-02-07T13:30:00, 4\n"
            "  energy: 2013-01-30..2013-02-01, 2\n"
            "  missing sample days: 2013-02-03..2013-02-04, 2013-02-06\n"
            "  missing energy days: 2013-01-31\n");
  EXPECT_EQ(RunOnArchive({"--inverter", "carport", "status"}).out.substr(0, 17),
            "inverter carport\n");
}

TEST_P(ArchiveProgramTest, ExportWritesTheRecordsOfTheDaysOnStandardOutput) {
  const std::string example =
      "19 5 23 16 32 48 1 96 13 172 2 0 13 152 1 242 8 253 4 180 8 251 4 174 9 6 4 186 32 58 0 0 "
      "\r\n";
  RunOnArchive({"import", folder.Write("a.phd", SampleLine(5, 16, 10, 0) + example +
                                                    SampleLine(5, 18, 10, 0))});
  RunOnArchive({"import", folder.Write("a.ped", "19 5 23 0 4 210 0 0 \r\n")});
  const Outcome samples =
      RunOnArchive({"export", "samples", "--from", "2013-05-17", "--to", "2013-05-17"});
  EXPECT_EQ(samples.code, kExitDone);
  EXPECT_EQ(samples.out,
            "time,temperature_C,string1_V,string1_A,string2_V,string2_A,grid_L1_V,grid_L1_A,"
            "grid_L2_V,grid_L2_A,grid_L3_V,grid_L3_A,power_W\r\n"
            "2013-05-17T10:20:30,35.2,350.0,5.12,348.0,4.98,230.1,12.04,229.9,11.98,231.0,12.10,"
            "8250\r\n");
  const std::string later = RunOnArchive({"export", "samples", "--from=2013-05-18"}).out;
  EXPECT_EQ(later.substr(later.find('\n') + 1, 20), "2013-05-18T10:00:00,");
  EXPECT_EQ(std::count(later.begin(), later.end(), '\n'), 2);
  const Outcome energy = RunOnArchive({"export", "energy", "--format", "tsv"});
  EXPECT_EQ(energy.out, "date\tenergy_kWh\r\n2013-05-17\t12.34\r\n");
}

TEST_P(ArchiveProgramTest, AnInverterTheArchiveDoesNotKnowGivesNothingButTheReason) {
  RunOnArchive({"--inverter", "roof", "import",
                folder.Write("a.phd", SampleLine(5, 16, 10, 0) + SampleLine(5, 18, 10, 0))});
  const std::string out = folder.File("out");
  const std::vector<std::vector<std::string>> readers = {
      {"--inverter", "carport", "status"},
      {"--inverter", "carport", "export", "samples"},
      {"--inverter", "carport", "export", "energy", "--format", "tsv"},
      {"--inverter", "carport", "pair", "--to", "2013-05-17", "--out", out},
      {"--inverter", "carport", "imports"},
      {"--inverter", "carport", "forget", folder.File("a.phd")},
  };
  for (const std::vector<std::string>& reader : readers) {
    const Outcome outcome = RunOnArchive(reader);
    EXPECT_EQ(outcome.code, kExitUsage) << reader[2];
    EXPECT_EQ(outcome.out, "") << reader[2];
    EXPECT_EQ(outcome.err, "orvane-archive: the archive holds no inverter named \"carport\"\n");
  }
  // A known inverter with nothing up to the day.
  const Outcome empty =
      RunOnArchive({"--inverter", "roof", "pair", "--to", "2013-05-15", "--out", out});
  EXPECT_EQ(empty.code, kExitUsage);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err,
            "orvane-archive: the archive holds no record of \"roof\" up to 2013-05-15; no pair "
            "written\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_P(ArchiveProgramTest, PairWritesBothFilesNamedAfterTheInverterAndDay) {
  RunOnArchive({"--inverter", "Dach Süd", "import",
                folder.Write("a.phd", SampleLine(5, 16, 10, 0) + SampleLine(5, 18, 10, 0))});
  const Outcome pair = RunOnArchive(
      {"--inverter", "Dach Süd", "pair", "--to", "2013-05-17", "--out", folder.File("out")});
  EXPECT_EQ(pair.code, kExitDone) << pair.err;
  const std::string base = folder.File("out") + "/Archive_Dach_Süd_130517";
  EXPECT_EQ(pair.out, base + ".phd: 1 samples\n" + base + ".ped: 0 energy days\n");
  EXPECT_EQ(testing_support::ReadFile(base + ".phd"), SampleLine(5, 16, 10, 0));
  EXPECT_EQ(testing_support::ReadFile(base + ".ped"), "");
  EXPECT_EQ(std::filesystem::status(folder.File("out")).permissions(),
            std::filesystem::perms::owner_all);

  // The pair is the archive's own copy: importing it adds nothing.
  const Outcome again = RunOnArchive({"--inverter", "Dach Süd", "import", base + ".phd"});
  EXPECT_EQ(again.code, kExitDone) << again.err;
  EXPECT_EQ(again.out, base +
                           ".phd: written by orvane-archive pair from this archive; nothing to "
                           "import\n" +
                           base +
                           ".ped: written by orvane-archive pair from this archive; "
                           "nothing to import\n");

  folder.Write("blocked", "a file where the folder would go");
  const Outcome blocked = RunOnArchive(
      {"--inverter", "Dach Süd", "pair", "--to", "2013-05-17", "--out", folder.File("blocked")});
  EXPECT_EQ(blocked.code, kExitFile);
  EXPECT_NE(blocked.err.find(folder.File("blocked")), std::string::npos) << blocked.err;
}

TEST_P(ArchiveProgramTest, TheCommandsThatOnlyReadNeverCreateAnArchive) {
  ArchiveLocation location;
  std::string error;
  ASSERT_TRUE(ParseArchiveUrl(database.Url(), &location, &error)) << error;
  const std::string where = GetParam() == Backend::SQLite ? location.path : database.Url();
  const std::vector<std::vector<std::string>> readers = {
      {"status"},
      {"export", "samples"},
      {"pair", "--to", "2013-05-17", "--out", folder.File("out")},
      {"imports"},
      {"forget", folder.File("a.phd")},
  };
  for (const std::vector<std::string>& reader : readers) {
    const Outcome outcome = RunOnArchive(reader);
    EXPECT_EQ(outcome.code, kExitDatabase) << reader[0];
    EXPECT_EQ(outcome.err, "orvane-archive: no archive at " + where + "\n");
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("out")));
  if (GetParam() == Backend::SQLite) {
    EXPECT_FALSE(std::filesystem::exists(location.path));
  } else {
    std::string tables;
    ASSERT_TRUE(testing_support::QueryArchiveDatabase(
        database.Url(), "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'", &tables));
    EXPECT_EQ(tables, "0");
  }
  ASSERT_EQ(RunOnArchive({"import", folder.Write("a.ped", EnergyLine(5, 17, 100))}).code,
            kExitDone);
  EXPECT_EQ(RunOnArchive({"status"}).code, kExitDone);
}

TEST_P(ArchiveProgramTest, ImportsListsTheFilesAndForgetTakesThemBack) {
  const std::string phd =
      folder.Write("a.phd", SampleLine(5, 17, 10, 20) + SampleLine(5, 17, 10, 30));
  folder.Write("a.ped", EnergyLine(5, 16, 100));
  const std::string other = folder.Write("b.phd", SampleLine(5, 17, 10, 30));
  RunOnArchive({"--inverter", "roof", "import", phd, other});
  const Outcome imports = RunOnArchive({"--inverter", "roof", "imports"});
  EXPECT_EQ(imports.code, kExitDone) << imports.err;
  const std::regex listed(
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d a\\.phd 2 samples, 0 energy days\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d a\\.ped 0 samples, 1 energy days\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d b\\.phd 1 samples, 0 energy days\n");
  EXPECT_TRUE(std::regex_match(imports.out, listed)) << imports.out;

  const Outcome forget =
      RunOnArchive({"--inverter", "roof", "forget", phd, folder.File("never.phd")});
  EXPECT_EQ(forget.code, kExitFile);
  EXPECT_EQ(forget.out,
            phd +
                ": forgotten, 1 samples and 0 energy days no longer held by any "
                "file\n" +
                folder.File("a.ped") +
                ": forgotten, 0 samples and 1 energy days no longer held by any file\n");
  EXPECT_EQ(forget.err, "orvane-archive: " + folder.File("never.phd") +
                            ": never imported as the inverter \"roof\"\n");
  EXPECT_NE(RunOnArchive({"--inverter", "roof", "imports"}).out.find(" b.phd 1 samples"),
            std::string::npos);
  EXPECT_NE(RunOnArchive({"status"})
                .out.find("samples: 2013-05-17T10:30:00..2013-05-17T10:30:00, 1\n  energy: none"),
            std::string::npos);
  // A file changed since its import is taken back by its name, and says so.
  folder.Write("b.phd", SampleLine(5, 17, 10, 40));
  const Outcome changed = RunOnArchive({"--inverter", "roof", "forget", other});
  EXPECT_EQ(changed.code, kExitDone) << changed.err;
  EXPECT_EQ(changed.out, other +
                             ": forgotten, 1 samples and 0 energy days no longer held by any file"
                             " (changed since its import: found by its name)\n");
}

TEST_P(ArchiveProgramTest, AFullDiskEndsTheImportWithOneMessage) {
  ASSERT_EQ(RunOnArchive({"import", folder.Write("c.ped", EnergyLine(5, 16, 100))}).code,
            kExitDone);
  // Every import fails in the database from now on, as on a full disk.
  testing_support::DirectConnection connection(database.Url());
  const bool postgresql = GetParam() == Backend::PostgreSQL;
  ASSERT_TRUE(
      postgresql
          ? connection.Run("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS"
                           " $$ BEGIN RAISE EXCEPTION 'could not extend file: No space left on"
                           " device'; END $$") &&
                connection.Run("CREATE TRIGGER full_disk BEFORE INSERT ON imports"
                               " FOR EACH ROW EXECUTE FUNCTION refuse()")
          : connection.Run("CREATE TRIGGER full_disk BEFORE INSERT ON imports"
                           " BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END"))
      << connection.Error();
  const std::string first = folder.Write("a.phd", SampleLine(5, 17, 10, 20));
  folder.Write("a.ped", EnergyLine(5, 17, 100));
  const Outcome outcome =
      RunOnArchive({"import", first, folder.Write("b.phd", SampleLine(5, 18, 10, 20))});
  EXPECT_EQ(outcome.code, kExitDatabase);
  EXPECT_EQ(outcome.out, "");
  // One message (the server's own may span lines), naming the file that failed and those not
  // tried.
  EXPECT_EQ(outcome.err.rfind("orvane-archive: "), 0u) << outcome.err;
  EXPECT_EQ(outcome.err.substr(0, outcome.err.find(": ", 16)), "orvane-archive: " + first);
  EXPECT_NE(outcome.err.find(postgresql ? "No space left on device" : "database or disk is full"),
            std::string::npos)
      << outcome.err;
  // The database's reason alone: not the driver's "Unable to fetch row" beside it.
  EXPECT_EQ(outcome.err.find("Unable to"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find("ERROR:"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("; the import ends here, not imported: " + folder.File("a.ped") +
                             ", " + folder.File("b.phd") + "\n"),
            std::string::npos)
      << outcome.err;
}

TEST_P(ArchiveProgramTest, TwoProcessesImportingAtOnceLoseNothing) {
  const std::vector<std::string> bases = WriteOverlappingDownloads();
  ASSERT_EQ(bases.size(), 6u);
  QStringList forwards = {"--database", QString::fromStdString(database.Url()), "import"};
  QStringList backwards = forwards;
  for (size_t k = 0; k < bases.size(); ++k) {
    forwards << QString::fromStdString(bases[k] + ".phd");
    backwards << QString::fromStdString(bases[bases.size() - 1 - k] + ".phd");
  }
  // Both start on a database without a schema yet, and import the same files in opposite order.
  QProcess one, two;
  one.start(kProgram, forwards);
  two.start(kProgram, backwards);
  int added = 0;
  for (QProcess* process : {&one, &two}) {
    ASSERT_TRUE(process->waitForFinished(120000));
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    std::istringstream lines(process->readAllStandardOutput().toStdString());
    int lineCount = 0;
    for (std::string line; std::getline(lines, line); ++lineCount) {
      added += std::stoi(line.substr(line.find(" read, ") + 7));
    }
    EXPECT_EQ(lineCount, 12);
  }
  // Every record is stored once and counted as new once.
  TempFolder single;
  const std::string alone = "sqlite:" + single.File("alone.sqlite");
  std::vector<std::string> all = {"--database", alone, "import"};
  for (const std::string& base : bases) all.push_back(base + ".phd");
  ASSERT_EQ(RunProgram(all).code, kExitDone);
  const std::string expected = RunProgram({"--database", alone, "status"}).out;
  EXPECT_EQ(RunOnArchive({"status"}).out, expected);
  const std::string samples = expected.substr(expected.find(", ") + 2);
  const std::string energy = expected.substr(expected.find(", ", expected.find("energy:")) + 2);
  EXPECT_EQ(added, std::stoi(samples) + std::stoi(energy));
}

// What an archive holds, to compare two: every sample and energy day and the names imported.
std::string ArchiveContent(const std::string& url) {
  std::string imports;
  std::istringstream lines(RunProgram({"--database", url, "imports"}).out);
  for (std::string line; std::getline(lines, line);) imports += line.substr(20) + "\n";
  return RunProgram({"--database", url, "export", "samples"}).out +
         RunProgram({"--database", url, "export", "energy"}).out + imports;
}

TEST_P(ArchiveProgramTest, AForgetKilledAnywhereFinishesWhenRunAgain) {
  const std::vector<std::string> bases = WriteOverlappingDownloads();
  ASSERT_EQ(bases.size(), 6u);
  // Every other pair stays: the archive that imported only those is the one expected.
  TempFolder single;
  const std::string expected = "sqlite:" + single.File("expected.sqlite");
  QStringList forget = {"--database", QString::fromStdString(database.Url()), "forget"};
  for (size_t k = 0; k < bases.size(); ++k) {
    ASSERT_EQ(RunOnArchive({"import", bases[k] + ".phd"}).code, kExitDone);
    if (k % 2 == 0) {
      ASSERT_EQ(RunProgram({"--database", expected, "import", bases[k] + ".phd"}).code, kExitDone);
    } else {
      forget << QString::fromStdString(bases[k] + ".phd");
    }
  }
  // Killed ever later until a run ends by itself; each run goes on from where the last ended.
  int code = -1;
  for (int wait = 0; code < 0; wait += 3 + wait / 4) {
    QProcess run;
    run.start(kProgram, forget);
    ASSERT_TRUE(run.waitForStarted());
    if (run.waitForFinished(wait)) {
      code = run.exitCode();
      SCOPED_TRACE(run.readAllStandardError().toStdString());
      EXPECT_TRUE(code == kExitDone || code == kExitFile);
    } else {
      run.kill();
      run.waitForFinished();
    }
  }
  EXPECT_EQ(ArchiveContent(database.Url()), ArchiveContent(expected));
}

// download --if-due, as the hourly timer runs it, ends at once when a download was imported
// today or the inverter sleeps now, without reaching for the adapter.
TEST_P(ArchiveProgramTest, ADownloadThatIsNotDueSaysWhyAndEndsWithZero) {
  const ClockSeconds now = LocalClockNow();
  {
    HistoryArchive archive;
    std::string error;
    ASSERT_TRUE(OpenArchiveAt(archive, database.Url(), &error)) << error;
    ASSERT_TRUE(archive.RememberDownload("roof", std::nullopt, std::nullopt, std::nullopt, now));
  }
  char clock[8];
  std::snprintf(clock, sizeof clock, "%02d:%02d", static_cast<int>(now % 86400 / 3600),
                static_cast<int>(now % 3600 / 60));
  const Outcome today = RunOnArchive({"--inverter", "roof", "download", "--new", "--if-due"});
  EXPECT_EQ(today.code, kExitDone);
  EXPECT_EQ(today.err, "orvane-archive: nothing to do: already downloaded today at " +
                           std::string(clock) + "\n");
  EXPECT_EQ(today.out, "");
  // Fourteen days of power half a day away from now.
  const int powered = static_cast<int>((now + 43200) % 86400);
  std::string lines;
  for (int day = 1; day <= 14; ++day) {
    lines += SampleLine(5, day, powered / 3600, powered % 3600 / 60, 800);
  }
  ASSERT_EQ(RunOnArchive({"--inverter", "barn", "import", folder.Write("barn.phd", lines)}).code,
            kExitDone);
  const Outcome asleep = RunOnArchive({"--inverter", "barn", "download", "--if-due"});
  EXPECT_EQ(asleep.code, kExitDone);
  EXPECT_TRUE(asleep.err.starts_with(
      "orvane-archive: nothing to do: outside the inverter's waking hours, "))
      << asleep.err;
  EXPECT_EQ(std::count(asleep.err.begin(), asleep.err.end(), '\n'), 1) << asleep.err;
}

// The commands that only read never bring an archive up to date: upgrade does, once.
TEST_P(ArchiveProgramTest, ReadingAnOlderArchiveAsksForAnUpgrade) {
  std::string error;
  ASSERT_TRUE(testing_support::MakeVersionOneArchive(
      database.Url(), "inverter",
      {folder.Write("old.phd", SampleLine(5, 17, 10, 0)), folder.Write("old.ped", "")}, &error))
      << error;
  const std::vector<std::vector<std::string>> readers = {
      {"status"},
      {"export", "samples"},
      {"pair", "--to", "2013-05-17", "--out", folder.File("out")},
      {"imports"},
  };
  for (const std::vector<std::string>& reader : readers) {
    const Outcome outcome = RunOnArchive(reader);
    EXPECT_EQ(outcome.code, kExitDatabase) << reader[0];
    EXPECT_EQ(outcome.err,
              "orvane-archive: this archive is version 1: run `orvane-archive upgrade` once\n");
    EXPECT_EQ(outcome.out, "");
  }
  std::string version;
  ASSERT_TRUE(testing_support::QueryArchiveDatabase(
      database.Url(), "SELECT version FROM archive_schema", &version));
  EXPECT_EQ(version, "1");
  const std::string latest = std::to_string(SchemaMigrations().back().version);
  const Outcome upgrade = RunOnArchive({"upgrade"});
  EXPECT_EQ(upgrade.code, kExitDone) << upgrade.err;
  EXPECT_EQ(upgrade.out, "the archive is version " + latest + " now (it was version 1)\n");
  const Outcome again = RunOnArchive({"upgrade"});
  EXPECT_EQ(again.code, kExitDone) << again.err;
  EXPECT_EQ(again.out, "the archive is version " + latest + " already: nothing to do\n");
  EXPECT_NE(RunOnArchive({"status"}).out.find("samples: 2013-05-17T10:00:00..2013-05-17T10:00:00"),
            std::string::npos);
  // Nor does upgrade make an archive that is not there.
  TempFolder other;
  const Outcome none = RunProgram({"--database", "sqlite:" + other.File("none.sqlite"), "upgrade"});
  EXPECT_EQ(none.code, kExitDatabase);
  EXPECT_FALSE(std::filesystem::exists(other.File("none.sqlite")));
}

// A SQLite archive in a folder the user cannot write is read as it is, as long as every commit
// is in the file itself; a write-ahead log beside it is refused in one sentence.
TEST(ArchiveProgram, AnArchiveInAFolderThatCannotBeWrittenIsReadAsItIs) {
  TempFolder folder;
  const std::string archive = folder.File("archive/archive.sqlite");
  std::filesystem::create_directories(folder.File("archive"));
  const QString url = QString::fromStdString("sqlite:" + archive);
  ASSERT_EQ(RunProgram({"--database", url.toStdString(), "import",
                        folder.Write("a.ped", EnergyLine(5, 17, 100))})
                .code,
            kExitDone);
  // As another user than the folder's owner (root writes anywhere), else with the folder closed.
  const bool root = getuid() == 0;
  if (!root)
    std::filesystem::permissions(folder.File("archive"), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_exec);
  auto asReader = [&](const QStringList& arguments) {
    QProcess program;
    if (root) {
      program.start(
          "setpriv",
          QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", kProgram} + arguments);
    } else {
      program.start(kProgram, arguments);
    }
    program.waitForFinished(30000);
    return Outcome{program.exitCode(), program.readAllStandardOutput().toStdString(),
                   program.readAllStandardError().toStdString()};
  };
  const Outcome clean = asReader({"--database", url, "export", "energy"});
  EXPECT_EQ(clean.code, kExitDone) << clean.err;
  EXPECT_EQ(clean.out, "date,energy_kWh\r\n2013-05-17,1.00\r\n");
  EXPECT_EQ(clean.err, "");
  {
    // A writer that keeps its connection: its write-ahead log stays beside the archive.
    testing_support::DirectConnection writer("sqlite:" + archive);
    ASSERT_TRUE(writer.Run("PRAGMA journal_mode = WAL"));
    ASSERT_TRUE(writer.Run("UPDATE inverters SET name = name"));
    ASSERT_TRUE(std::filesystem::exists(archive + "-wal"));
    const Outcome logged = asReader({"--database", url, "status"});
    EXPECT_EQ(logged.code, kExitDatabase);
    EXPECT_EQ(logged.err, "orvane-archive: cannot open the archive sqlite:" + archive +
                              ": the folder " + folder.File("archive") +
                              " cannot be written and holds the archive's write-ahead log, whose "
                              "commits a reader can only read through files of its own there\n");
  }
  std::filesystem::permissions(folder.File("archive"), std::filesystem::perms::owner_all);
}

// The program's standard error and exit code, run as a program of its own: what the drivers
// write on the side shows there too.
std::pair<int, std::string> ErrorsOfProgram(const QStringList& arguments) {
  QProcess program;
  program.start(kProgram, arguments);
  if (!program.waitForFinished(60000)) return {-1, "did not end"};
  return {program.exitCode(), program.readAllStandardError().toStdString()};
}

TEST_P(ArchiveProgramTest, FailuresAreOneSentenceWithoutTheDriversText) {
  const QString url = QString::fromStdString(database.Url());
  ArchiveLocation location;
  std::string error;
  ASSERT_TRUE(ParseArchiveUrl(database.Url(), &location, &error)) << error;
  const std::string where = GetParam() == Backend::SQLite ? location.path : database.Url();
  EXPECT_EQ(ErrorsOfProgram({"--database", url, "status"}),
            std::pair(kExitDatabase, "orvane-archive: no archive at " + where + "\n"));
  // An archive of an older version migrates without a word.
  {
    testing_support::DirectConnection connection(database.Url());
    ASSERT_TRUE(testing_support::MakeArchiveOfVersion(connection, database.Url(), 3))
        << connection.Error();
  }
  const QString file = QString::fromStdString(folder.Write("a.ped", EnergyLine(5, 17, 100)));
  EXPECT_EQ(ErrorsOfProgram({"--database", url, "import", file}),
            std::pair(kExitDone, std::string()));
}

// For tests only: the archive's 30 s deadline, and the waits in proportion to it, in ms.
constexpr char kDeadlineVariable[] = "ORVANE_TEST_ARCHIVE_DEADLINE_MS";

// A server that goes silent after connecting (a proxy that stops forwarding): the statement
// waiting for its answer ends at the deadline, the file committed before it stays, and the files
// not imported are named.
TEST_P(ArchiveProgramTest, AServerThatGoesSilentEndsTheImportAtTheDeadline) {
  if (GetParam() == Backend::SQLite) GTEST_SKIP() << "a SQLite archive has no server";
  ArchiveLocation location;
  std::string error;
  ASSERT_TRUE(ParseArchiveUrl(database.Url(), &location, &error)) << error;
  ASSERT_EQ(RunOnArchive({"import", folder.Write("earlier.ped", EnergyLine(5, 16, 100))}).code,
            kExitDone);
  // The second file's transaction goes unanswered from its start.
  TempFolder proxyFolder;
  SilentProxy proxy(proxyFolder.File(""), location.host, "BEGIN", 2);
  ASSERT_TRUE(proxy.Listening());
  const std::string through =
      "postgresql:///" + location.database + "?host=" + proxyFolder.File("");
  const std::string first = folder.Write("a.phd", SampleLine(5, 17, 10, 0));
  const std::string second = folder.Write("b.phd", SampleLine(5, 18, 10, 0));
  const std::string third = folder.Write("c.phd", SampleLine(5, 19, 10, 0));
  // A program of its own, so that a wait without an end fails the test instead of holding it.
  QProcess import;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kDeadlineVariable, "3000");
  import.setProcessEnvironment(environment);
  import.start(kProgram, {"--database", QString::fromStdString(through), "import",
                          QString::fromStdString(first), QString::fromStdString(second),
                          QString::fromStdString(third)});
  const bool ended = import.waitForFinished(30000);
  if (!ended) import.kill();
  ASSERT_TRUE(ended || import.waitForFinished()) << "still waiting after 30 s";
  proxy.Stop();
  const Outcome outcome = {import.exitCode(), import.readAllStandardOutput().toStdString(),
                           import.readAllStandardError().toStdString()};
  ASSERT_TRUE(ended);
  EXPECT_EQ(outcome.code, kExitDatabase);
  EXPECT_EQ(outcome.out,
            first + ": 1 read, 1 new, 0 already stored, 0 updated, 0 conflicts, 0 skipped\n");
  EXPECT_EQ(outcome.err, "orvane-archive: " + second +
                             ": cannot store its records: the database server did not answer for "
                             "3 s; the import ends here, not imported: " +
                             third + "\n");
  const std::string imports = RunOnArchive({"imports"}).out;
  EXPECT_NE(imports.find(" a.phd 1 samples"), std::string::npos) << imports;
  EXPECT_EQ(imports.find(" b.phd"), std::string::npos) << imports;
}

// What another program holds locked is waited for a while (a reading command of a SQLite archive
// 5 s, a writer 30 s, a PostgreSQL lock 25 s), then given up in one sentence; each file's line is
// written as soon as it is stored, while the next one waits.
TEST_P(ArchiveProgramTest, AnArchiveLockedByAnotherProgramIsGivenUpInOneSentence) {
  const bool postgresql = GetParam() == Backend::PostgreSQL;
  ASSERT_EQ(RunOnArchive({"import", folder.Write("earlier.ped", EnergyLine(5, 16, 100))}).code,
            kExitDone);
  const std::string samples = folder.Write("a.phd", SampleLine(5, 17, 10, 0));
  const std::string energy = folder.Write("b.ped", EnergyLine(5, 17, 200));
  auto holdLock = [&](testing_support::DirectConnection& holder) {
    // On PostgreSQL what only an energy file writes, so that a samples file goes first.
    return postgresql
               ? holder.Run("BEGIN") && holder.Run("LOCK TABLE energy_votes IN EXCLUSIVE MODE")
               : holder.Run("PRAGMA locking_mode = EXCLUSIVE") && holder.Run("BEGIN EXCLUSIVE");
  };
  {
    testing_support::DirectConnection holder(database.Url());
    ASSERT_TRUE(holdLock(holder)) << holder.Error();
    setenv(kDeadlineVariable, "1200", 1);
    const Outcome locked = RunOnArchive({"import", energy});
    const Outcome reading = RunOnArchive({"export", "energy"});
    unsetenv(kDeadlineVariable);
    EXPECT_EQ(locked.code, kExitDatabase);
    const std::string sentence = "the archive is locked by another program\n";
    EXPECT_TRUE(locked.err.ends_with(": " + sentence)) << locked.err;
    EXPECT_EQ(std::count(locked.err.begin(), locked.err.end(), '\n'), 1) << locked.err;
    if (!postgresql) {
      EXPECT_EQ(reading.code, kExitDatabase);
      EXPECT_TRUE(reading.err.ends_with(": " + sentence)) << reading.err;
    }
  }
  if (!postgresql) return;
  // The program tells of the first file while the second waits, and goes on once the lock goes.
  testing_support::DirectConnection holder(database.Url());
  ASSERT_TRUE(holdLock(holder)) << holder.Error();
  QProcess import;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kDeadlineVariable, "30000");
  import.setProcessEnvironment(environment);
  import.start(kProgram, {"--database", QString::fromStdString(database.Url()), "import",
                          QString::fromStdString(samples), QString::fromStdString(energy)});
  ASSERT_TRUE(import.waitForStarted());
  std::string out;
  while (out.find('\n') == std::string::npos && import.waitForReadyRead(20000)) {
    out += import.readAllStandardOutput().toStdString();
  }
  EXPECT_EQ(out,
            samples + ": 1 read, 1 new, 0 already stored, 0 updated, 0 conflicts, 0 skipped\n");
  EXPECT_EQ(import.state(), QProcess::Running);
  ASSERT_TRUE(holder.Run("COMMIT")) << holder.Error();
  ASSERT_TRUE(import.waitForFinished(20000));
  EXPECT_EQ(import.exitCode(), kExitDone) << import.readAllStandardError().toStdString();
  EXPECT_EQ(import.readAllStandardOutput().toStdString(),
            energy + ": 1 read, 1 new, 0 already stored, 0 updated, 0 conflicts, 0 skipped\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveProgramTest,
                         testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         testing_support::BackendName);

TEST(ArchiveProgram, WrongUsageShowsTheUsageAndExitsWithOne) {
  TempFolder folder;
  const std::string url = "sqlite:" + folder.File("archive.sqlite");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"import"},
      {"--inverter", "", "import", "a.phd"},
      {"export"},
      {"export", "both"},
      {"export", "samples", "--from", "2013-02-30"},
      {"export", "samples", "--to", "17.05.2013"},
      {"export", "energy", "--format", "xml"},
      {"export", "energy", "--from", "2014-04-02", "--to", "2014-04-01"},
      {"pair", "--out", "x"},
      {"pair", "--to", "2013-05-17"},
      {"import", "--from", "2013-01-01", "a.phd"},
      {"status", "extra"},
      {"download", "extra"},
      {"download", "--to", "2013-05-17"},
      {"imports", "extra"},
      {"forget"},
      {"--bogus", "status"},
      {"status", "--database"},
      {"--database", "mysql://host/db", "status"},
      {"--database", "postgresql://anna:s3cret@host/db", "status"},
      {"--database=", "status"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    std::vector<std::string> withDatabase = {"--database", url};
    withDatabase.insert(withDatabase.end(), arguments.begin(), arguments.end());
    const Outcome outcome = RunProgram(withDatabase);
    std::string shown;
    for (const std::string& argument : arguments) shown += argument + " ";
    EXPECT_EQ(outcome.code, kExitUsage) << shown;
    EXPECT_NE(outcome.err.find("\nusage: orvane-archive "), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("s3cret"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "") << shown;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("archive.sqlite")));
}

TEST(ArchiveProgram, AnInverterNameThatIsNotUtf8IsRefused) {
  TempFolder folder;
  const std::string url = "sqlite:" + folder.File("archive.sqlite");
  const std::string file = folder.Write("a.ped", EnergyLine(5, 17, 100));
  for (const char* name : {"roof\xff", "\xc3(",
                           "d\xe4"
                           "ch"}) {
    const Outcome outcome = RunProgram({"--database", url, "--inverter", name, "import", file});
    EXPECT_EQ(outcome.code, kExitUsage) << name;
    EXPECT_EQ(outcome.err, "orvane-archive: an inverter's name is UTF-8 text\n");
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("archive.sqlite")));
}

TEST(ArchiveProgram, WithoutInverterTheWindowsChoiceCountsElseInverter) {
  TempFolder folder;
  const std::string processConfig = getenv("XDG_CONFIG_HOME");  // the test process's own
  setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1);
  const std::string url = "sqlite:" + folder.File("archive.sqlite");
  const std::string file = folder.Write("a.ped", EnergyLine(5, 17, 100));
  ASSERT_EQ(RunProgram({"--database", url, "import", file}).code, kExitDone);
  {
    // As the window keeps its choice.
    QSettings settings(QString::fromStdString(folder.File("config/orvane/orvane.conf")),
                       QSettings::IniFormat);
    settings.setValue("Archive/inverter", QString::fromUtf8("Dach Süd"));
  }
  ASSERT_EQ(RunProgram({"--database", url, "import", file}).code, kExitDone);
  ASSERT_EQ(RunProgram({"--database", url, "--inverter", "carport", "import", file}).code,
            kExitDone);
  const std::string status = RunProgram({"--database", url, "status"}).out;
  EXPECT_NE(status.find("inverter Dach Süd\n"), std::string::npos) << status;
  EXPECT_NE(status.find("inverter inverter\n"), std::string::npos) << status;
  EXPECT_NE(status.find("inverter carport\n"), std::string::npos) << status;
  EXPECT_EQ(RunProgram({"--database", url, "export", "energy"}).code, kExitDone);
  setenv("XDG_CONFIG_HOME", processConfig.c_str(), 1);
}

TEST(ArchiveProgram, AFileThatIsNoHistoryOfItsKindIsRefusedAtOnceByTheNameGiven) {
  TempFolder folder;
  const std::string url = "sqlite:" + folder.File("archive.sqlite");
  const std::string fifo = folder.File("fifo.phd");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string energy = folder.Write("energy.txt", EnergyLine(5, 17, 100));
  const std::string good = folder.Write("good.phd", SampleLine(5, 17, 10, 20));
  const Outcome outcome = RunProgram({"--database", url, "import", fifo, energy, good});
  EXPECT_EQ(outcome.code, kExitFile);
  EXPECT_EQ(outcome.err, "orvane-archive: cannot read " + fifo +
                             ": it is a pipe, not a file\norvane-archive: " + energy +
                             ": refused, line 1 holds 8 numbers, not the 32 numbers of a "
                             "data-sample file; nothing of it is stored\n");
  EXPECT_EQ(outcome.out,
            good + ": 1 read, 1 new, 0 already stored, 0 updated, 0 conflicts, 0 skipped\n");
}

TEST(ArchiveProgram, HelpAndVersionGoToStandardOutput) {
  const Outcome help = RunProgram({"--help"});
  EXPECT_EQ(help.code, kExitDone);
  EXPECT_EQ(help.out.substr(0, 22), "usage: orvane-archive ");
  for (const char* line : {"pair --to DATE --out FOLDER", "[--inverter NAME] imports\n",
                           "[--inverter NAME] forget FILE...\n", "  forget    takes back"}) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
  }
  // The exit codes as README names them, each of them.
  const auto sentence = [](const std::string& text) {
    const size_t start = text.find("Exit codes: ");
    std::string words = text.substr(start, text.find(".\n", start) - start);
    std::replace(words.begin(), words.end(), '\n', ' ');
    return words;
  };
  std::ifstream readme(ORVANE_SOURCE_DIR "README.md");
  const std::string readmeText{std::istreambuf_iterator<char>(readme), {}};
  EXPECT_EQ(sentence(help.out), sentence(readmeText));
  for (const char* code : {" 0 done",
                           " 3 the database cannot be opened or written or there is no "
                           "archive",
                           " 5 libtolvex.so is missing"}) {
    EXPECT_NE(sentence(help.out).find(code), std::string::npos) << code;
  }
  const Outcome version = RunProgram({"status", "--version"});
  EXPECT_EQ(version.code, kExitDone);
  EXPECT_EQ(version.out, "orvane-archive " ORVANE_VERSION " (archive schema version " +
                             std::to_string(SchemaMigrations().back().version) + ")\n");
}

TEST(ArchiveProgram, AnUnreachableDatabaseExitsWithThreeAndTheDriversMessage) {
  TempFolder folder;
  const Outcome outcome =
      RunProgram({"--database", "sqlite:" + folder.File("no/such/archive.sqlite"), "import",
                  folder.Write("a.ped", EnergyLine(5, 17, 100))});
  EXPECT_EQ(outcome.code, kExitDatabase);
  EXPECT_EQ(outcome.err, "orvane-archive: cannot open the archive sqlite:" +
                             folder.File("no/such/archive.sqlite") +
                             ": unable to open database file\n");
  const Outcome server =
      RunProgram({"--database", "postgresql:///archive?host=" + folder.File(""), "status"});
  EXPECT_EQ(server.code, kExitDatabase);
  EXPECT_NE(server.err.find("No such file or directory"), std::string::npos) << server.err;
  // The server's reason alone, in one line: no driver text around it.
  EXPECT_EQ(server.err.find("QPSQL"), std::string::npos) << server.err;
  EXPECT_EQ(std::count(server.err.begin(), server.err.end(), '\n'), 1) << server.err;
}

TEST(ArchiveProgram, OnlyACommandThatWritesMakesTheDataFolderAndItIsPrivate) {
  TempFolder folder;
  setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
  unsetenv("ORVANE_ARCHIVE");
  const Outcome status = RunProgram({"status"});
  EXPECT_EQ(status.code, kExitDatabase);
  EXPECT_EQ(status.err,
            "orvane-archive: no archive at " + folder.File("data/Brinol/archive.sqlite") + "\n");
  EXPECT_FALSE(std::filesystem::exists(folder.File("data")));
  // Nor does an import of files that cannot be read or are refused.
  const Outcome unread =
      RunProgram({"import", folder.File("missing.phd"), folder.Write("empty.ped", "")});
  EXPECT_EQ(unread.code, kExitFile);
  EXPECT_EQ(unread.err,
            "orvane-archive: cannot read " + folder.File("missing.phd") +
                ": No such file or directory\norvane-archive: " + folder.File("empty.ped") +
                ": refused, holds no records; nothing of it is stored\n");
  EXPECT_FALSE(std::filesystem::exists(folder.File("data")));

  ASSERT_EQ(RunProgram({"import", folder.Write("a.ped", EnergyLine(5, 17, 100))}).code, kExitDone);
  for (const char* made : {"data", "data/Brinol"}) {
    EXPECT_EQ(std::filesystem::status(folder.File(made)).permissions(),
              std::filesystem::perms::owner_all)
        << made;
  }
  EXPECT_EQ(RunProgram({"status"}).code, kExitDone);
  unsetenv("XDG_DATA_HOME");
}

TEST(ArchiveProgram, AFileWithoutTheArchivesSchemaIsNoArchiveToAReader) {
  TempFolder folder;
  const std::string empty = folder.Write("empty.sqlite", "");
  const Outcome outcome = RunProgram({"--database", "sqlite:" + empty, "export", "energy"});
  EXPECT_EQ(outcome.code, kExitDatabase);
  EXPECT_EQ(outcome.err, "orvane-archive: no archive at " + empty + "\n");
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);
}

TEST(ArchiveProgram, EveryCommandExitsWithTwoWhenStandardOutputRefusesItsText) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempFolder folder;
  const QString database = QString::fromStdString("sqlite:" + folder.File("archive.sqlite"));
  const QString file = QString::fromStdString(
      folder.Write("a.phd", SampleLine(5, 16, 10, 0) + SampleLine(5, 17, 10, 0)));
  const QString out = QString::fromStdString(folder.File("out"));
  const std::vector<QStringList> commands = {
      {"import", file},
      {"status"},
      {"export", "samples"},
      {"export", "energy"},
      {"pair", "--to", "2013-05-17", "--out", out},
      {"--help"},
      {"--version"},
  };
  for (const QStringList& command : commands) {
    QProcess program;
    program.setStandardOutputFile("/dev/full");
    program.start(kProgram, QStringList{"--database", database} + command);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), kExitFile) << command.join(' ').toStdString();
    EXPECT_EQ(program.readAllStandardError().toStdString(),
              "orvane-archive: cannot write to standard output\n")
        << command.join(' ').toStdString();
  }
}

TEST(ArchiveProgram, AServerThatNeverAnswersIsGivenUpAtTheTimeOut) {
  SilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  const std::string url =
      "postgresql://127.0.0.1:" + std::to_string(silent.Port()) + "/solar?connect_timeout=2";
  const Outcome outcome = RunProgram({"--database", url, "status"});
  silent.Close();
  EXPECT_EQ(outcome.code, kExitDatabase);
  EXPECT_NE(outcome.err.find("timeout expired"), std::string::npos) << outcome.err;
}

TEST(ArchiveProgram, TheOptionWinsOverTheVariableWhichWinsOverTheDataFolder) {
  TempFolder folder;
  const std::string file = folder.Write("a.ped", EnergyLine(5, 17, 100));
  setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
  unsetenv("ORVANE_ARCHIVE");
  ASSERT_EQ(RunProgram({"import", file}).code, kExitDone);
  EXPECT_TRUE(std::filesystem::exists(folder.File("data/Brinol/archive.sqlite")));

  setenv("ORVANE_ARCHIVE", ("sqlite:" + folder.File("variable.sqlite")).c_str(), 1);
  ASSERT_EQ(RunProgram({"import", file}).code, kExitDone);
  EXPECT_TRUE(std::filesystem::exists(folder.File("variable.sqlite")));

  ASSERT_EQ(
      RunProgram({"--database", "sqlite:" + folder.File("option.sqlite"), "import", file}).code,
      kExitDone);
  EXPECT_TRUE(std::filesystem::exists(folder.File("option.sqlite")));
  // Each database got the record once: only the default one had it before this.
  EXPECT_NE(RunProgram({"status"}).out.find("energy: 2013-05-17..2013-05-17, 1"),
            std::string::npos);
  unsetenv("ORVANE_ARCHIVE");
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
