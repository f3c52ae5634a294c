// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/text_export.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>

#include "history/history_loader.h"
#include "tests/history/test_support.h"

namespace {

using platform::MessageAnswer;
using testing_support::EnergyLine;
using testing_support::Line;
using testing_support::MessageRecorder;
using testing_support::ReadFile;
using testing_support::SampleLine;
using testing_support::TempFolder;

// Loads history files and exports them as text through ExportText, then compares the written
// files, the messages and the names proposed. The save dialog is replaced by a hook that notes the
// proposed name and returns a chosen one, from which the exporter derives one file per loaded
// kind, with _phd.txt or _ped.txt at the end. The sample file is written first, and a refusal or
// failure there also stops the energy file. The fixture's recorder answers No to the overwrite
// question; a test that wants Yes creates a second recorder, which then receives the messages
// instead.
const char kSampleHeader[] =
    "Date\tTime\tTEMP\tVSTR\tISTR\tVSTR2\tISTR2\tVOUT1\tIOUT1\tVOUT2\tIOUT2\tVOUT3\tIOUT3\tPOWER\t"
    "RESERVED\r\n";

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override { DefineTables(tables); }
  void Load(const std::string& path) { LoadHistoryFile(history, tables, path.c_str(), false); }
  // Loads a small pair: a sample at 23:50 with a negative temperature, one after midnight (so
  // two fillers with hour bytes 0x24 and 0x95 lie between) and one with hour byte 0x25; three
  // energy lines, the second with the month byte 0xFF.
  void LoadFixturePair() {
    folder.Write("x.phd", Line({0x13, 0x05, 0x16, 0x23, 0x50, 0x00, 0xFF, 0x9C, 0x0D, 0xAC, 0x02,
                                0x00, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                0,    0,    0,    0,    0,    0,    0x03, 0xE8, 0,    0}) +
                              SampleLine(5, 17, 0, 10) + SampleLine(5, 17, 25, 0, 8250));
    Load(folder.Write("x.ped",
                      "19 5 23 0 4 210 0 0 \r\n19 255 24 0 1 0 0 0 \r\n"
                      "19 5 25 7 0 100 1 2 \r\n"));
  }
  // Runs one export with chosen as the dialog's answer. The name is filled in even when confirm is
  // false, so a cancelled dialog is told by the return value and not by an empty name.
  void Export(const std::string& chosen, bool confirm = true) {
    ExportHooks hooks;
    hooks.chooseSaveFile = [this, chosen, confirm](const std::string& proposed, std::string* name) {
      proposedNames.push_back(proposed);
      *name = chosen;
      return confirm;
    };
    hooks.processPendingEvent = [this] { ++pendingEventsHandled; };
    ExportText(history, hooks);
  }

  TempFolder folder;
  MessageRecorder messages{MessageAnswer::No};
  LoadedHistory history;
  HistoryTables tables;
  std::vector<std::string> proposedNames;
  int pendingEventsHandled = 0;
};

// The export works from the raw records and not from the table: the fillers at 24:50 and 95:10 and
// the sample at 25:00 are written although the table has no rows for them, and the temperature
// appears as 65436, not -9.9.
TEST_F(ExportTest, WritesThePairByteForByte) {
  LoadFixturePair();
  // The folder out does not exist yet, so this export fails with a message. It handles no pending
  // event; the single one counted below comes from the second, successful export.
  Export(folder.File("out/report.txt"));
  std::filesystem::create_directory(folder.File("out"));
  Export(folder.File("out/report.txt"));
  ASSERT_EQ(proposedNames.size(), 2u);
  EXPECT_EQ(proposedNames[0], folder.File("x"));
  EXPECT_EQ(pendingEventsHandled, 1);
  ASSERT_EQ(messages.shown.size(), 1u);  // the first try had no folder to write into

  EXPECT_EQ(ReadFile(folder.File("out/report_phd.txt")),
            std::string(kSampleHeader) +
                "16/05/13\t23:50:00\t65436\t3500\t512\t0\t0\t0\t0\t0\t0\t0\t0\t1000\t0\t\r\n"
                "16/05/13\t24:50:00\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t65535\t\r\n"
                "17/05/13\t95:10:00\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t65535\t\r\n"
                "17/05/13\t00:10:00\t0\t3500\t0\t0\t0\t0\t0\t0\t0\t0\t0\t1000\t0\t\r\n"
                "17/05/13\t25:00:00\t0\t3500\t0\t0\t0\t0\t0\t0\t0\t0\t0\t8250\t0\t\r\n");
  // The record with month byte 0xFF is skipped. The last one ends in bytes 1 and 2, which give 1 *
  // 256 + 2 = 258; its fourth byte, 7, appears nowhere.
  EXPECT_EQ(ReadFile(folder.File("out/report_ped.txt")),
            "Date\tENER\tRES\r\n"
            "17/05/13\t1234\t0\t\r\n"
            "19/05/13\t100\t258\t\r\n");
}

TEST_F(ExportTest, FailuresAreShownAndStopTheExport) {
  LoadFixturePair();
  Export(folder.File("missing/report.txt"));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "Enable to open txt file!");
  EXPECT_EQ(messages.shown[0].caption, "Kelsa Data View");
  EXPECT_EQ(messages.shown[0].buttons, platform::MessageButtons::Ok);
  EXPECT_EQ(messages.shown[0].icon, platform::MessageIcon::Error);

  // After a cancelled dialog nothing is written and no further message appears, although a usable
  // name was filled in.
  Export(folder.File("report.txt"), /*confirm=*/false);
  EXPECT_FALSE(std::filesystem::exists(folder.File("report_phd.txt")));
  EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(ExportTest, AnExistingFileIsOverwrittenOnlyWhenConfirmed) {
  LoadFixturePair();
  folder.Write("report_phd.txt", "keep");
  Export(folder.File("report.txt"));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text,
            "The file exists, all data in the file were lost! Do you want to continue?");
  EXPECT_EQ(messages.shown[0].caption, "Kelsa Data View");
  EXPECT_EQ(messages.shown[0].buttons, platform::MessageButtons::YesNo);
  EXPECT_EQ(messages.shown[0].icon, platform::MessageIcon::Information);
  EXPECT_EQ(ReadFile(folder.File("report_phd.txt")), "keep");
  // The No for the sample file ends the whole export, so the energy file is not written either,
  // although nothing stood in its way.
  EXPECT_FALSE(std::filesystem::exists(folder.File("report_ped.txt")));

  // Takes over from the fixture's recorder until the test ends. One question is expected, since
  // the energy file does not exist yet and needs none.
  MessageRecorder yes(MessageAnswer::Yes);
  Export(folder.File("report.txt"));
  EXPECT_EQ(yes.shown.size(), 1u);
  EXPECT_TRUE(ReadFile(folder.File("report_phd.txt")).starts_with(kSampleHeader));
  EXPECT_TRUE(std::filesystem::exists(folder.File("report_ped.txt")));
}

// The names in a folder, the temporary files of a write among them.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order; sorting lets the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ExportTest, AFailedWriteLeavesTheOldFileAsItWas) {
  LoadFixturePair();
  folder.Write("report_phd.txt", "the old export");
  // Files may grow to 100 bytes only, as on a full disk; the sample file's header is longer.
  struct rlimit previous {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  struct rlimit small = previous;
  small.rlim_cur = 100;
  // Going past the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
  // the write fail with an error that the exporter can report, so this has to come before the
  // limit is set.
  const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  MessageRecorder yes(MessageAnswer::Yes);
  // The header's 89 bytes and the first row together pass the limit of 100, so the sample file
  // cannot be completed.
  Export(folder.File("report.txt"));
  // Limit and signal belong to the whole process. They are put back before the checks, because a
  // failed ASSERT leaves the test at once and would keep them for the tests after it.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousSignal);

  ASSERT_EQ(yes.shown.size(), 2u);  // the overwrite question, then the failure
  EXPECT_EQ(yes.shown[1].text, "Cannot write the txt file " + folder.File("report_phd.txt") +
                                   " completely (is the disk full?); the file was left as it was.");
  EXPECT_EQ(yes.shown[1].icon, platform::MessageIcon::Error);
  EXPECT_EQ(ReadFile(folder.File("report_phd.txt")), "the old export");
  // The exact list shows two things: no temporary file of the failed write is left, and the energy
  // file was not begun.
  EXPECT_EQ(Names(folder.File("")), std::vector<std::string>({"report_phd.txt", "x.ped", "x.phd"}));
}

TEST_F(ExportTest, AReplacedFileKeepsItsPermissionsAndItsLinks) {
  LoadFixturePair();
  // Fixes the mask so that a new file's permissions are known: 0666 without 022 is 0644. The mask
  // belongs to the process and is put back after the export.
  const mode_t previousMask = umask(022);
  std::filesystem::create_directory(folder.File("real"));
  folder.Write("real/samples.txt", "old");
  // 0604 differs from the 0644 of a new file, so the check below can tell kept permissions from
  // fresh ones.
  chmod(folder.File("real/samples.txt").c_str(), 0604);
  // The target is relative to the link's own folder. The export must write to the file behind the
  // link and leave the link in place; replacing the link itself would leave real/samples.txt with
  // its old text.
  std::filesystem::create_symlink("real/samples.txt", folder.File("report_phd.txt"));
  MessageRecorder yes(MessageAnswer::Yes);
  Export(folder.File("report.txt"));
  umask(previousMask);

  EXPECT_EQ(yes.shown.size(), 1u);  // the overwrite question only
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("report_phd.txt")));
  EXPECT_TRUE(ReadFile(folder.File("real/samples.txt")).starts_with(kSampleHeader));
  struct stat replaced {};
  ASSERT_EQ(stat(folder.File("real/samples.txt").c_str(), &replaced), 0);
  EXPECT_EQ(replaced.st_mode & 07777, 0604u);
  // A new file gets the permissions any new file gets.
  struct stat created {};
  ASSERT_EQ(stat(folder.File("report_ped.txt").c_str(), &created), 0);
  EXPECT_EQ(created.st_mode & 07777, 0644u);
  // A temporary file could be left beside the link or beside its target, so both folders are
  // compared.
  EXPECT_EQ(Names(folder.File("real")), std::vector<std::string>({"samples.txt"}));
  EXPECT_EQ(Names(folder.File("")), std::vector<std::string>({"real", "report_ped.txt",
                                                              "report_phd.txt", "x.ped", "x.phd"}));
}

TEST_F(ExportTest, OnlyARegularFileIsReplaced) {
  LoadFixturePair();
  std::filesystem::create_directory(folder.File("folder_phd.txt"));
  // Opening a FIFO for writing waits until something reads from it, so an exporter that opened it
  // plainly would hang here.
  ASSERT_EQ(mkfifo(folder.File("pipe_phd.txt").c_str(), 0600), 0);
  if (std::filesystem::exists("/dev/full"))
    std::filesystem::create_symlink("/dev/full", folder.File("device_phd.txt"));
  for (const char* base : {"folder", "pipe", "device"}) {
    // On a system without /dev/full the link was not made, and that case is passed over.
    if (!std::filesystem::exists(folder.File(std::string(base) + "_phd.txt"))) continue;
    MessageRecorder yes(MessageAnswer::Yes);
    Export(folder.File(std::string(base) + ".txt"));
    // An existing name raises the overwrite question whatever kind of entry it is; after the Yes
    // comes the message that it cannot be opened.
    ASSERT_EQ(yes.shown.size(), 2u) << base;
    EXPECT_EQ(yes.shown[1].text, "Enable to open txt file!") << base;
    EXPECT_FALSE(std::filesystem::exists(folder.File(std::string(base) + "_ped.txt"))) << base;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(folder.File("pipe_phd.txt")));
  // No file was left beside them.
  EXPECT_EQ(Names(folder.File("")).size(), std::filesystem::exists("/dev/full") ? 5u : 4u);
}

// An energy file alone gives an energy export alone, and samples likewise. A dot in a folder's
// name is no extension: my.data/report becomes my.data/report_phd.txt and not my_phd.txt.
TEST_F(ExportTest, NamesFollowTheLoadedKindsAndCutOnlyTheFileExtension) {
  struct Case {
    std::string loaded;
    std::string chosen;
    std::string written;
    std::string notWritten;
  };
  const Case cases[] = {
      {"x.ped", "report.txt", "report_ped.txt", "report_phd.txt"},
      {"x.phd", "my.data/report.txt", "my.data/report_phd.txt", "my.data/report_ped.txt"},
      {"x.phd", "my.data/report", "my.data/report_phd.txt", "my_phd.txt"},
  };
  for (const Case& c : cases) {
    // Each case gets its own folder, so a file written by an earlier case cannot satisfy or spoil
    // the checks.
    TempFolder out;
    std::filesystem::create_directory(out.File("my.data"));
    Load(out.Write(c.loaded, c.loaded == "x.ped" ? EnergyLine(5, 17, 1) : SampleLine(5, 17, 9, 0)));
    Export(out.File(c.chosen));
    EXPECT_TRUE(std::filesystem::exists(out.File(c.written))) << c.chosen;
    EXPECT_FALSE(std::filesystem::exists(out.File(c.notWritten))) << c.chosen;
    EXPECT_EQ(proposedNames.back(), out.File("x"));
  }
  EXPECT_TRUE(messages.shown.empty());
}

// The dialog still appears, with an empty proposal, but even a confirmed name leads to no file
// when neither kind is loaded.
TEST_F(ExportTest, NothingLoadedWritesNothing) {
  Export(folder.File("report.txt"));
  ASSERT_EQ(proposedNames.size(), 1u);
  EXPECT_EQ(proposedNames[0], "");
  EXPECT_TRUE(std::filesystem::is_empty(folder.File("")));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ExportTest, ExportsEveryFilledSlotOfAFullArea) {
  std::string text;
  // 100 lines share a date and a time, so 1022 lines span 11 days with 10 changes of day, each
  // adding two fillers. The power is the line's number.
  for (int line = 0; line < 1022; ++line) text += SampleLine(5, 1 + line / 100, 12, 0, line);
  Load(folder.Write("x.phd", text));
  ASSERT_EQ(history.sampleRecords.size(), 1022u + 2 * 10);
  Export(folder.File("report.txt"));
  const std::string exported = ReadFile(folder.File("report_phd.txt"));
  // One header line and 1042 records. Samples with the same date and time are not merged, and the
  // last line carries power 1021, the last one loaded.
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 1 + 1042);
  EXPECT_TRUE(exported.ends_with("\t1021\t0\t\r\n"));
}

}  // namespace
