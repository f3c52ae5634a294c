// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "history/date_time.h"
#include "tests/history/test_support.h"
#include "tests/platform/file_faults.h"

namespace {

using testing_support::EnergyLine;
using testing_support::MessageRecorder;
using testing_support::SampleLine;
using testing_support::TempFolder;

// Drives LoadHistoryFile with small files in a temporary folder and compares the results of a
// load: the raw records in history, the rows of the sample and energy tables, and the messages
// shown. SetUp defines the tables before the first load; a further load in the same test uses the
// same history and tables and has to replace what the last one left there. Record slots and table
// rows count apart: a record without a valid date keeps its slot but gets no row, and
// tables.sampleRowSlots leads from a row back to its slot. Messages add up over a test.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { DefineTables(tables); }
  void Load(const std::string& path, bool noSample = false) {
    LoadHistoryFile(history, tables, path.c_str(), noSample);
  }
  int DataRows() const { return tables.sampleTable.RecordCount(); }
  int EnergyRows() const { return tables.energyTable.RecordCount(); }
  // The raw bytes of one record. Nothing here checks the range, so slot must lie below
  // SamplesRead().
  const uint8_t* Slot(int slot) const {
    return history.sampleRecords[static_cast<size_t>(slot)].bytes;
  }
  int SamplesRead() const { return static_cast<int>(history.sampleRecords.size()); }
  int EnergyRecordsRead() const { return static_cast<int>(history.energyRecords.size()); }

  TempFolder folder;
  MessageRecorder messages;
  LoadedHistory history;
  HistoryTables tables;
};

// The date bytes are decimal digits packed into hex: 19 5 23 is 0x13 0x05 0x17, 17 May 2013, and
// 16 32 48 is 10:20:30. An energy line has no time, so its row is dated at midnight.
TEST_F(LoaderTest, ExampleLinesFillBothTables) {
  folder.Write("x.phd",
               "19 5 23 16 32 48 1 96 13 172 2 0 13 152 1 242 8 253 4 180 8 251 4 174 9 6 4 186 "
               "32 58 0 0 \r\n");
  Load(folder.Write("x.ped", "19 5 23 0 4 210 0 0 \r\n"));
  ASSERT_EQ(DataRows(), 1);
  ASSERT_EQ(EnergyRows(), 1);
  const DataTable& data = tables.sampleTable;
  DateTime expected;
  ASSERT_TRUE(EncodeDateTime(2013, 5, 17, 10, 20, 30, &expected));
  EXPECT_NEAR(data.FieldAt(0, kFieldDateTime), expected, 1e-9);
  // Each word is high byte times 256 plus low byte: 1 96 gives 352 and 13 172 gives 3500. The
  // table holds these raw numbers, not scaled ones, in the fields after the data id and the date,
  // hence k + 2.
  const int words[13] = {352, 3500, 512, 3480, 498, 2301, 1204, 2299, 1198, 2310, 1210, 8250, 0};
  for (int k = 0; k < 13; ++k) EXPECT_EQ(data.FieldAt(0, k + 2), words[k]) << "field " << k + 2;
  ASSERT_TRUE(EncodeDateTime(2013, 5, 17, 0, 0, 0, &expected));
  EXPECT_EQ(tables.energyTable.FieldAt(0, kFieldDateTime), expected);
  EXPECT_EQ(tables.energyTable.FieldAt(0, kFieldEnergyH), 1234);
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(LoaderTest, FindsThePartnerByTheExactExtension) {
  struct Case {
    std::vector<std::string> files;
    std::string opened;
    uint8_t filesLoadedBefore;
    LoadedKinds filesLoaded;
    std::string dataPath, energyPath;
    int dataRows, energyRows;
  };
  const Case cases[] = {
      {{"x.phd", "x.ped"}, "x.phd", 0, LoadedKinds::kBoth, "x.phd", "x.ped", 1, 1},
      {{"x.phd", "x.ped"}, "x.ped", 0, LoadedKinds::kBoth, "x.phd", "x.ped", 1, 1},
      {{"x.ped"}, "x.ped", 0, LoadedKinds::kEnergyOnly, "", "x.ped", 0, 1},
      {{"x.phd"}, "x.phd", 1, LoadedKinds::kSamplesOnly, "x.phd", "", 1, 0},
      // Any other extension, whatever was loaded before, is a data-sample file read alone; so is
      // a file without extension in a folder with a dot.
      {{"x.PHD", "x.ped"}, "x.PHD", 0, LoadedKinds::kSamplesOnly, "x.PHD", "", 1, 0},
      {{"x.PHD", "x.ped"}, "x.PHD", 1, LoadedKinds::kSamplesOnly, "x.PHD", "", 1, 0},
      {{"x.PHD", "x.phd", "x.ped"}, "x.PHD", 2, LoadedKinds::kSamplesOnly, "x.PHD", "", 1, 0},
      {{"pair.d/x", "pair.phd", "pair.ped"},
       "pair.d/x",
       2,
       LoadedKinds::kSamplesOnly,
       "pair.d/x",
       "",
       1,
       0},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so that no partner file of an earlier case can be found. The
    // folder pair.d has to exist before a file can be written into it.
    TempFolder pair;
    std::filesystem::create_directory(pair.File("pair.d"));
    for (const std::string& name : c.files) {
      pair.Write(name, name.ends_with("ped") ? EnergyLine(5, 17, 1234) : SampleLine(5, 17, 10, 0));
    }
    history = LoadedHistory{};
    // Sets up what an earlier load left: 0 means samples alone, 1 energy alone, 2 both. The
    // expected kinds differ from this state in several cases, which shows that the new load
    // decides them.
    history.samplesLoaded = c.filesLoadedBefore != 1;
    history.energyLoaded = c.filesLoadedBefore != 0;
    Load(pair.File(c.opened));
    SCOPED_TRACE(c.opened + " with " + std::to_string(c.files.size()) + " files");
    EXPECT_EQ(history.FilesLoaded(), c.filesLoaded);
    EXPECT_EQ(history.dataFilePath, c.dataPath.empty() ? "" : pair.File(c.dataPath));
    EXPECT_EQ(history.energyFilePath, c.energyPath.empty() ? "" : pair.File(c.energyPath));
    EXPECT_EQ(DataRows(), c.dataRows);
    EXPECT_EQ(EnergyRows(), c.energyRows);
  }
  EXPECT_TRUE(messages.shown.empty());
}

// The first filler is the last line of the old day plus one hour, the second the first line of the
// new day minus one hour: 22:10 gives 23:10 and 06:00 gives 05:00. Each keeps the date of the line
// it was made from, has no power and is marked by 0xFFFF in the reserved word.
TEST_F(LoaderTest, InsertsTwoFillersAtEachChangeOfDay) {
  const std::string path =
      folder.Write("x.phd", SampleLine(5, 16, 22, 10) + SampleLine(5, 17, 6, 0));
  Load(path);
  ASSERT_EQ(SamplesRead(), 4);
  const uint8_t expectedDates[4][6] = {{0x13, 0x05, 0x16, 0x22, 0x10, 0},
                                       {0x13, 0x05, 0x16, 0x23, 0x10, 0},
                                       {0x13, 0x05, 0x17, 0x05, 0x00, 0},
                                       {0x13, 0x05, 0x17, 0x06, 0x00, 0}};
  for (int slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(std::memcmp(Slot(slot), expectedDates[slot], 6), 0) << "slot " << slot;
    const bool filler = slot == 1 || slot == 2;
    EXPECT_EQ(RecordWord(Slot(slot), kOffsetReserved), filler ? 0xFFFF : 0) << "slot " << slot;
    EXPECT_EQ(RecordWord(Slot(slot), kOffsetPower), filler ? 0 : 1000) << "slot " << slot;
  }
  EXPECT_EQ(DataRows(), 4);
  EXPECT_EQ(tables.sampleTable.FieldAt(1, kFieldReserved), 65535);

  // With noSample set the fillers are left out, so two lines give two slots.
  Load(path, /*noSample=*/true);
  EXPECT_EQ(SamplesRead(), 2);
  EXPECT_EQ(DataRows(), 2);
}

// The hour steps on without a change of date: 23:50 plus one hour gets the hour byte 0x24, and
// 00:10 minus one hour gets 0x95. Neither is an hour of the day, so the fillers keep slots 1 and 2
// but get no rows. Row 1 therefore belongs to slot 3, and a row past the end gives -1.
TEST_F(LoaderTest, FillersAcrossMidnightStayOutOfTheTable) {
  Load(folder.Write("x.phd", SampleLine(5, 16, 23, 50) + SampleLine(5, 17, 0, 10)));
  ASSERT_EQ(SamplesRead(), 4);
  EXPECT_EQ(Slot(1)[3], 0x24);
  EXPECT_EQ(Slot(2)[3], 0x95);
  EXPECT_EQ(DataRows(), 2);
  EXPECT_EQ(tables.sampleRowSlots, (std::vector<int>{0, 3}));
  EXPECT_EQ(SampleSlotOfRow(tables, 1), 3);
  EXPECT_EQ(SampleSlotOfRow(tables, 2), -1);
}

TEST_F(LoaderTest, ReadsAFullDataAreaAndTablesEverySample) {
  // 85 samples a day from 06:00 to 20:00, 1030 lines: the first 1022 hold 12 changes of day.
  std::string text;
  for (int line = 0; line < 1030; ++line) {
    const int minutes = 6 * 60 + line % 85 * 10;
    // The line's number is stored as its power, so a check of the power tells which line reached a
    // slot.
    text += SampleLine(5, 1 + line / 85, minutes / 60, minutes % 60, line);
  }
  Load(folder.Write("x.phd", text));
  ASSERT_EQ(SamplesRead(), 1022 + 2 * 12);
  EXPECT_EQ(RecordWord(Slot(1045), kOffsetPower), 1021);  // the 1022nd line is the last one
  EXPECT_EQ(DataRows(), 1046);                            // fillers at 21:00 and 05:00 count
  EXPECT_EQ(SampleSlotOfRow(tables, 1045), 1045);
  EXPECT_EQ(tables.sampleTable.FieldAt(1045, kFieldDataId), 1045);
  // The words start at byte 6 and at field 2, so the word at byte offset n is in field n / 2 - 1;
  // power at byte 28 is in field 13.
  EXPECT_EQ(tables.sampleTable.FieldAt(1045, kOffsetPower / 2 - 1), 1021);
}

TEST_F(LoaderTest, StopsBeforeTheSlotsRunOutWhenEveryLineIsANewDay) {
  std::string text;
  for (int line = 0; line < 1022; ++line)
    text += SampleLine(1 + line / 28 % 12, 1 + line % 28, 12, 0, line);
  Load(folder.Write("x.phd", text));
  // One slot for the first line and three for every further one: 667 lines fit into 1999 slots.
  ASSERT_EQ(SamplesRead(), 1999);
  EXPECT_EQ(RecordWord(Slot(1998), kOffsetPower), 666);
  EXPECT_EQ(DataRows(), 1999);
  EXPECT_TRUE(messages.shown.empty());
}

// A change of day takes three slots: a line that starts a day is read only while all three fit
// into the 2000.
TEST_F(LoaderTest, ALineThatStartsADayIsReadOnlyWhileItsFillersFit) {
  // Powers tell the lines apart: 1 for the first 601, 2 for those that fill up the slots and 3 for
  // the last one, which starts a new day.
  struct Case {
    int slotsBefore;
    int slotsRead;
    bool lastLineRead;
  };
  for (const Case c : {Case{1997, 2000, true}, Case{1998, 1998, false}, Case{1999, 1999, false}}) {
    // 601 lines of a day each fill 1801 slots; then lines of the last of those days up to
    // slotsBefore, then one of another day.
    constexpr int kDays = 601;
    std::string text;
    for (int line = 0; line < kDays; ++line)
      text += SampleLine(1 + line / 28 % 12, 1 + line % 28, 12, 0, 1);
    const int lastMonth = 1 + (kDays - 1) / 28 % 12, lastDay = 1 + (kDays - 1) % 28;
    // The 601 daily lines take 1 + 600 * 3 = 1801 slots. Further lines of the same day need no
    // fillers and take one slot each, so 196 of them reach 1997. The files stay at 800 lines or
    // fewer, below the 1022 that a load reads, so the slot limit alone decides.
    for (int slot = 3 * (kDays - 1) + 1; slot < c.slotsBefore; ++slot)
      text += SampleLine(lastMonth, lastDay, 13, 0, 2);
    // The day after the last one, or the 1st when that would pass 28; what counts is that the date
    // differs, so that the line needs fillers.
    text += SampleLine(lastMonth, lastDay + 1 > 28 ? 1 : lastDay + 1, 9, 0, 3);
    Load(folder.Write("x.phd", text));
    SCOPED_TRACE(c.slotsBefore);
    ASSERT_EQ(SamplesRead(), c.slotsRead);
    EXPECT_EQ(RecordWord(Slot(c.slotsRead - 1), kOffsetPower), c.lastLineRead ? 3 : 2);
    if (c.lastLineRead) {
      // From 1997 used slots the fillers go to 1997 and 1998 and the line itself to 1999, the last
      // of the 2000. From 1998 the same three would end one slot too far.
      EXPECT_EQ(RecordWord(Slot(1997), kOffsetReserved), 0xFFFF);
      EXPECT_EQ(RecordWord(Slot(1998), kOffsetReserved), 0xFFFF);
    }
  }
}

// 31 April has a month and a day within their ranges but is no calendar date, so the failure shows
// up only when the date is encoded. Both files hold such a record, yet one message covers the
// whole load.
TEST_F(LoaderTest, ARecordWithNoCalendarDateIsLeftOutAndReportedOnce) {
  folder.Write("x.phd",
               SampleLine(4, 30, 12, 0) + SampleLine(4, 31, 12, 0) + SampleLine(5, 1, 12, 0));
  Load(folder.Write("x.ped",
                    EnergyLine(4, 30, 100) + EnergyLine(4, 31, 200) + EnergyLine(5, 1, 300)),
       /*noSample=*/true);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "Invalid argument to date encode");
  EXPECT_EQ(messages.shown[0].icon, platform::MessageIcon::Error);
  EXPECT_EQ(DataRows(), 2);
  // The bad record keeps slot 1, so the second row points to slot 2.
  EXPECT_EQ(tables.sampleRowSlots, (std::vector<int>{0, 2}));
  ASSERT_EQ(EnergyRows(), 2);
  EXPECT_EQ(tables.energyTable.FieldAt(1, kFieldEnergyH), 300);
  // Data ids number the rows and not the records, so they have no gap where a record was left out.
  EXPECT_EQ(tables.energyTable.FieldAt(1, kFieldDataId), 1);
}

// The energy value is the line's number, so 729 in the last record shows that the first 730 lines
// were kept and the later ones ignored. Dates repeat after 336 lines; the repeated ones still get
// rows of their own.
TEST_F(LoaderTest, ReadsAtMost730EnergyLines) {
  std::string text;
  for (int line = 0; line < 800; ++line)
    text += EnergyLine(1 + line / 28 % 12, 1 + line % 28, line);
  Load(folder.Write("x.ped", text));
  EXPECT_EQ(EnergyRecordsRead(), 730);
  EXPECT_EQ(RecordWord(history.energyRecords[729].bytes, 4), 729);
  EXPECT_EQ(EnergyRows(), 730);
}

TEST_F(LoaderTest, MalformedLinesReadAsFarAsTheyGo) {
  struct Case {
    const char* line;
    uint8_t bytes[8];
  };
  // A number ends at a space and keeps its low byte: 466 gives 466 - 256 = 210 and -1 gives 255.
  // Text without leading digits gives 0, 7x gives 7, and a number too large for the parser gives
  // 255. A second space in a row counts as an empty number, 0. Numbers past the eighth are ignored
  // and absent ones stay 0.
  const Case cases[] = {
      {"019 05 023 0 4 210 0 0 \r\n", {19, 5, 23, 0, 4, 210, 0, 0}},
      {"19 5 23 0 4 466 \n", {19, 5, 23, 0, 4, 210, 0, 0}},
      {"19 5 23 1 2 3 4 5 99 98 \n", {19, 5, 23, 1, 2, 3, 4, 5}},
      {"19 5 23  1 \n", {19, 5, 23, 0, 1, 0, 0, 0}},
      {"x 5 23 -1 7x 99999999999999999999 \n", {0, 5, 23, 255, 7, 255, 0, 0}},
      {"\n", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"19 5 23 0 4 210 7 9\n", {19, 5, 23, 0, 4, 210, 7, 0}},  // the last number has no space
  };
  std::string text;
  for (const Case& c : cases) text += c.line;
  Load(folder.Write("x.ped", text));
  ASSERT_EQ(EnergyRecordsRead(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(std::memcmp(history.energyRecords[i].bytes, cases[i].bytes, 8), 0) << cases[i].line;
  }

  std::string longLine = SampleLine(5, 17, 10, 0);
  // Goes in before the line end, so the line has 34 numbers; the two beyond the 32 of a sample
  // record must not spill into another record.
  longLine.insert(longLine.size() - 2, "1 2 ");
  Load(folder.Write("y.phd", longLine));
  EXPECT_EQ(SamplesRead(), 1);
  EXPECT_EQ(RecordWord(Slot(0), kOffsetPower), 1000);
  EXPECT_TRUE(messages.shown.empty());
}

// An interrupted download can end a file with part of a record and no line end; that part is no
// record, while a short line with its line end, or a whole record without one, still counts.
TEST_F(LoaderTest, ATornLastLineIsNoRecord) {
  const std::string sample = SampleLine(5, 17, 10, 0);
  const std::string nextDay = SampleLine(5, 18, 10, 0);
  // Cuts the line at a space some way into the record, so both the rest of the numbers and the
  // line end are absent.
  const std::string halfOfNextDay = nextDay.substr(0, nextDay.find(' ', 40));
  const std::string energy = EnergyLine(5, 17, 1234);
  const std::string nextEnergy = EnergyLine(5, 18, 999);
  struct Case {
    std::string phd, ped;
    int samplesRead, energyRead;
    bool tornSample, tornEnergy;
  };
  // A half line with its line end counts as a sample of 18 May, and so does a whole record without
  // one. Either starts a new day and brings two fillers, hence 4 slots from two lines. The torn
  // flags go from true to false between the first two cases, so each load has to set them afresh.
  const Case cases[] = {
      {sample + halfOfNextDay, energy + "19 5 24 0 ", 1, 1, true, true},
      {sample + halfOfNextDay + "\r\n", energy + "19 5 24 0 \n", 4, 2, false, false},
      {sample + nextDay.substr(0, nextDay.size() - 2),
       energy + nextEnergy.substr(0, nextEnergy.size() - 2), 4, 2, false, false},
      {halfOfNextDay, "19", 0, 0, true, true},
  };
  for (const Case& c : cases) {
    TempFolder pair;
    pair.Write("x.ped", c.ped);
    LoadHistoryFile(history, tables, pair.Write("x.phd", c.phd).c_str(), false);
    SCOPED_TRACE(c.phd + " | " + c.ped);
    EXPECT_EQ(SamplesRead(), c.samplesRead);
    EXPECT_EQ(EnergyRecordsRead(), c.energyRead);
    EXPECT_EQ(history.tornSampleLine, c.tornSample);
    EXPECT_EQ(history.tornEnergyLine, c.tornEnergy);
    EXPECT_EQ(DataRows(), c.samplesRead);
  }
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(LoaderTest, ANamedFileThatCannotBeReadIsReportedAndTriedAgain) {
  const std::string path = folder.File("missing.phd");
  Load(path);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_NE(messages.shown[0].text.find(path), std::string::npos);
  EXPECT_NE(messages.shown[0].text.find("No such file"), std::string::npos);
  EXPECT_EQ(messages.shown[0].caption, "Kelsa Data View");
  EXPECT_EQ(messages.shown[0].icon, platform::MessageIcon::Error);
  // The path is kept although the load failed; without it a refresh would have nothing to try
  // again.
  EXPECT_EQ(history.dataFilePath, path);

  folder.Write("missing.phd", SampleLine(5, 17, 10, 0));
  // The argument points into history.dataFilePath, which a load itself sets, so the path has to
  // survive the loader's own changes to history.
  LoadHistoryFile(history, tables, history.dataFilePath.c_str(), false);  // as a refresh does
  EXPECT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(DataRows(), 1);

  // A folder with the name of an energy file exists but cannot be read as one; it is reported with
  // its path, like the file that was not there.
  std::filesystem::create_directory(folder.File("folder.ped"));
  Load(folder.File("folder.ped"));
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_NE(messages.shown[1].text.find(folder.File("folder.ped")), std::string::npos);
}

// A FIFO, opened or as the partner, would block the window for good; it is reported as a file
// that cannot be read, and the rest of the pair still loads.
TEST_F(LoaderTest, AFifoIsReportedAndNotOpened) {
  file_faults::GuardedFifo opened(folder.File("opened.phd"));
  Load(opened.Path());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text,
            "Cannot read the history file " + opened.Path() + ": it is not a regular file.");

  folder.Write("pair.phd", SampleLine(5, 17, 10, 0));
  file_faults::GuardedFifo partner(folder.File("pair.ped"));
  Load(folder.File("pair.phd"));
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[1].text,
            "Cannot read the history file " + partner.Path() + ": it is not a regular file.");
  // FilesLoaded tells which files belong to the pair, not which gave records: the FIFO counts as
  // the energy file although no energy row came from it.
  EXPECT_EQ(history.FilesLoaded(), LoadedKinds::kBoth);
  EXPECT_EQ(DataRows(), 1);
  EXPECT_EQ(EnergyRows(), 0);
}

// A slash, 245 letters and the four characters of the extension make 250. The load returns false
// before it touches anything, so paths, kinds, records and rows are still those of the pair loaded
// first.
TEST_F(LoaderTest, APathOf250CharactersIsRefusedAndNothingChanges) {
  folder.Write("x.phd", SampleLine(5, 17, 10, 0));
  EXPECT_TRUE(LoadHistoryFile(history, tables,
                              folder.Write("x.ped", EnergyLine(5, 17, 1234)).c_str(), false));
  const std::string longPath = "/" + std::string(245, 'a') + ".phd";
  ASSERT_EQ(longPath.size(), 250u);
  EXPECT_FALSE(LoadHistoryFile(history, tables, longPath.c_str(), false));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_NE(messages.shown[0].text.find("too long"), std::string::npos);
  EXPECT_EQ(history.dataFilePath, folder.File("x.phd"));
  EXPECT_EQ(history.energyFilePath, folder.File("x.ped"));
  EXPECT_EQ(history.FilesLoaded(), LoadedKinds::kBoth);
  EXPECT_EQ(SamplesRead(), 1);
  EXPECT_EQ(DataRows(), 1);
  EXPECT_EQ(EnergyRows(), 1);
}

// SetUp has defined the tables once already. After ReleaseTables a second DefineTables must give
// the same 15 fields, the data id, the date and 13 words, and not add them to the old ones.
TEST_F(LoaderTest, ReleaseTablesClosesBoth) {
  ReleaseTables(tables);
  EXPECT_FALSE(tables.sampleTable.Active());
  EXPECT_FALSE(tables.energyTable.Active());
  DefineTables(tables);
  EXPECT_EQ(tables.sampleTable.FieldCount(), 15);
  EXPECT_EQ(tables.sampleTable.FieldName(14), "Reserved");
  EXPECT_EQ(tables.sampleTable.FieldTypeOf(1), DataTable::FieldType::Timestamp);
  EXPECT_EQ(tables.energyTable.FieldCount(), 4);
  EXPECT_TRUE(tables.energyTable.Active());
}

}  // namespace
