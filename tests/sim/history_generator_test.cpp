// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/history_generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "history/history_loader.h"
#include "tests/history/test_support.h"

namespace {

using sim::HistoryArea;
using testing_support::MessageRecorder;
using testing_support::ReadFile;
using testing_support::TempFolder;

// Checks a simulated controller memory from several sides: its text against the bundled sample
// files, its records against physical limits, its ring pointers against slot arithmetic, and its
// written files against the history loader. A memory is generated or filled by hand, one area is
// turned into bytes or text, and the bytes are walked in records of 32 for samples or 8 for daily
// energy. Record words are big-endian, so the bytes 0x01 0x02 read as 258. Pointers 4 and 5 bound
// the sample ring, pointers 2 and 3 the energy ring, and the stop address is exclusive.
int Word(const uint8_t* record, int offset) { return record[offset] * 256 + record[offset + 1]; }

// The shown value of a word (above 32767 it counts as negative).
double Shown(const uint8_t* record, int offset, double scale) {
  // The offset goes along with the raw word because SampleValue converts by field; the scale then
  // divides the result.
  return SampleValue(static_cast<uint16_t>(Word(record, offset)), offset) / scale;
}

TEST(HistoryGenerator, TheBundledSampleIsTheDefaultHistory) {
  const sim::ControllerMemory memory = sim::GenerateControllerMemory();
  const std::string base = std::string(ORVANE_SOURCE_DIR) + "samples/" +
                           sim::DownloadBaseName(sim::HistoryOptions{}.downloadTime);
  EXPECT_EQ(sim::DownloadBaseName(sim::HistoryOptions{}.downloadTime), "Quarex_140401_18h30m00");
  // The whole text is compared, so a change to the generator's default output also needs both
  // bundled files made anew.
  EXPECT_EQ(ReadFile(base + ".phd"), sim::DownloadedText(memory, HistoryArea::DataSamples));
  EXPECT_EQ(ReadFile(base + ".ped"), sim::DownloadedText(memory, HistoryArea::Energy));
  // A second run with the same options must give the same bytes, or the comparison with stored
  // files could not hold.
  EXPECT_EQ(sim::GenerateControllerMemory().dataArea, memory.dataArea);
  // The default history fills both rings exactly from their first slot, so the stop pointers stand
  // at the end of each area instead of wrapping to its start.
  EXPECT_EQ(memory.pointers[4], sim::kDataAreaStart);
  EXPECT_EQ(memory.pointers[5], sim::kDataAreaEnd);
  EXPECT_EQ(memory.pointers[2], sim::kEnergyAreaStart);
  EXPECT_EQ(memory.pointers[3], sim::kEnergyAreaEnd);
}

TEST(HistoryGenerator, SamplesArePlausible) {
  const std::vector<uint8_t> bytes =
      sim::DownloadedBytes(sim::GenerateControllerMemory(), HistoryArea::DataSamples);
  ASSERT_EQ(bytes.size(), 1022u * 32);
  int previousTime = 0;
  for (size_t at = 0; at < bytes.size(); at += 32) {
    const uint8_t* r = &bytes[at];
    SCOPED_TRACE("sample " + std::to_string(at / 32));
    // Raw BCD bytes stay below 100 here, so the fields cannot run into each other. 14-04-01 18:20
    // gives (20 * 10000 + 4 * 100 + 1) * 10000 + 24 * 100 + 32 = 2004012432, which still fits a
    // 32-bit int.
    const int time = (r[0] * 10000 + r[1] * 100 + r[2]) * 10000 + r[3] * 100 + r[4];
    EXPECT_GT(time, previousTime);  // oldest first, raw BCD compares like the date
    previousTime = time;
    const int hour = DecodeBcd(r[3]), minute = DecodeBcd(r[4]);
    EXPECT_TRUE(hour >= 5 && hour <= 21 && minute % 10 == 0 && r[5] == 0);
    const double power = Shown(r, kOffsetPower, 1);
    EXPECT_TRUE(power >= 0 && power <= 8000) << power;
    EXPECT_TRUE(Shown(r, kOffsetTemperature, 1) > -20 && Shown(r, kOffsetTemperature, 1) < 70);
    double gridPower = 0;
    // Voltage and current of one phase are neighbouring fields, and the next phase follows 4 bytes
    // later.
    for (int phase = 0; phase < 3; ++phase) {
      const double volts = Shown(r, kOffsetGrid1Voltage + 4 * phase, 1);
      const double amps = Shown(r, kOffsetGrid1Current + 4 * phase, 1);
      EXPECT_TRUE(volts > 222 && volts < 240) << volts;
      EXPECT_TRUE(amps >= 0 && amps < 13) << amps;
      gridPower += volts * amps;
    }
    // The fixed 10 W covers rounding at low power, the 2 % covers it at high power: at 5000 W the
    // phases may differ from the total by 110 W.
    EXPECT_NEAR(gridPower, power, 10 + power * 0.02);
    double dcPower = 0;
    for (int offset : {kOffsetString1Voltage, kOffsetString2Voltage}) {
      const double volts = Shown(r, offset, 1), amps = Shown(r, offset + 2, 1);
      EXPECT_TRUE(volts > 400 && volts < 650) << volts;
      EXPECT_TRUE(amps >= 0 && amps < 10) << amps;
      dcPower += volts * amps;
    }
    // The strings must deliver more than the inverter gives out, but not by much: at 5000 W the
    // sum has to lie between 5000 and 5530 W. Samples without output are exempt.
    EXPECT_TRUE(power == 0 || (dcPower > power && dcPower < power * 1.1 + 30)) << dcPower;
    // Generated samples keep this word zero; the load-back test tells the loader's filler records
    // by the same word.
    EXPECT_EQ(Word(r, kOffsetReserved), 0);
  }
  // The newest sample comes before the download at 18:30 on 1 April 2014.
  const uint8_t* last = &bytes[bytes.size() - 32];
  EXPECT_EQ(std::vector<int>(last, last + 5), (std::vector<int>{0x14, 0x04, 0x01, 0x18, 0x20}));
}

TEST(HistoryGenerator, DailyEnergyFollowsTheSeasonsAndTheSamples) {
  const sim::ControllerMemory memory = sim::GenerateControllerMemory();
  const std::vector<uint8_t> energy = sim::DownloadedBytes(memory, HistoryArea::Energy);
  // 730 days reach from 1 April 2012 to 31 March 2014; the leap day of 2012 lies before them.
  ASSERT_EQ(energy.size(), 730u * 8);
  // 730 consecutive days up to the day before the download.
  EXPECT_EQ(std::vector<int>(energy.begin(), energy.begin() + 3), (std::vector<int>{0x12, 4, 1}));
  EXPECT_EQ(std::vector<int>(energy.end() - 8, energy.end() - 5),
            (std::vector<int>{0x14, 3, 0x31}));
  std::map<int, double> kwhByMonth;
  std::map<int, double> kwhByDay;
  for (size_t at = 0; at < energy.size(); at += 8) {
    // The energy word counts hundredths of a kWh, so 1234 means 12.34 kWh.
    const double kwh = Word(&energy[at], 4) / 100.0;
    EXPECT_TRUE(kwh > 1 && kwh < 70) << kwh;
    kwhByMonth[DecodeBcd(energy[at + 1])] += kwh;
    // The key is the raw BCD month and day without the year. Two years of records share it, and
    // since they come oldest first, the later year's value stays.
    kwhByDay[energy[at + 1] * 256 + energy[at + 2]] = kwh;
  }
  // Each month's sum holds the same two years on both sides, so the sums compare without
  // averaging.
  EXPECT_GT(kwhByMonth[6], 2.5 * kwhByMonth[12]);
  EXPECT_GT(kwhByMonth[7], 2.5 * kwhByMonth[1]);

  // A day wholly within the samples: its energy is the sum of its 10-minute samples.
  const std::vector<uint8_t> samples = sim::DownloadedBytes(memory, HistoryArea::DataSamples);
  double wattHours = 0;
  for (size_t at = 0; at < samples.size(); at += 32) {
    // A sample stands for ten minutes, a sixth of an hour: 3000 W adds 500 Wh. The day is matched
    // in BCD, hence 0x25 for the 25th.
    if (samples[at + 1] == 3 && samples[at + 2] == 0x25) wattHours += Word(&samples[at], 28) / 6.0;
  }
  // The tolerance is one step of the stored hundredths of a kWh.
  EXPECT_NEAR(kwhByDay[3 * 256 + 0x25], wattHours / 1000, 0.01);
}

TEST(HistoryGenerator, RingsWrapAndReadBackInOrder) {
  sim::HistoryOptions plain;
  plain.samples = 100;
  plain.energyDays = 50;
  sim::HistoryOptions wrapped = plain;
  // From slot 1000 of 1022, 22 samples fit before the end and 78 go to the start, so the stop is
  // slot 78. For energy, 700 + 50 - 730 gives slot 20.
  wrapped.dataRingStart = 1000;
  wrapped.energyRingStart = 700;
  const sim::ControllerMemory a = sim::GenerateControllerMemory(plain);
  const sim::ControllerMemory b = sim::GenerateControllerMemory(wrapped);
  EXPECT_EQ(b.pointers[4], 0x0040 + 1000 * 32);
  EXPECT_EQ(b.pointers[5], 0x0040 + 78 * 32);
  EXPECT_EQ(b.pointers[2], 0x0400 + 700 * 8);
  EXPECT_EQ(b.pointers[3], 0x0400 + 20 * 8);
  for (HistoryArea area : {HistoryArea::DataSamples, HistoryArea::Energy}) {
    // Where the records lie in the ring must not show in the text, line breaks included.
    EXPECT_EQ(sim::DownloadedText(a, area), sim::DownloadedText(b, area));
  }

  // A wrapped ring keeps one slot free, or its start and stop entries would meet.
  sim::HistoryOptions full;
  full.dataRingStart = 5;
  const sim::ControllerMemory c = sim::GenerateControllerMemory(full);
  // Starting at slot 5, 1021 samples end before slot 5 + 1021 - 1022 = 4, which stays free; the
  // sample that found no room is missing from the download.
  EXPECT_EQ(c.pointers[5], 0x0040 + 4 * 32);
  EXPECT_EQ(sim::DownloadedBytes(c, HistoryArea::DataSamples).size(), 1021u * 32);
}

TEST(HistoryGenerator, DownloadTextFollowsTheBlockRules) {
  sim::ControllerMemory memory;
  for (size_t address = 0; address < memory.dataArea.size(); ++address) {
    // Each 16-byte block is filled with its own number modulo 256, so a printed value tells which
    // block it came from: 0x7FE0 / 16 = 2046, stored as 254.
    memory.dataArea[address] = static_cast<uint8_t>(address / 16);
  }
  // Sets the sample pointers in the shared memory, where they stay after the call, and counts the
  // numbers on each line by the one space that follows each of them.
  auto lines = [&](uint16_t start, uint16_t stop) {
    memory.pointers[4] = start;
    memory.pointers[5] = stop;
    std::vector<size_t> numbersPerLine;
    const std::string text = sim::DownloadedText(memory, HistoryArea::DataSamples);
    size_t from = 0;
    for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
      numbersPerLine.push_back(
          static_cast<size_t>(std::count(text.data() + from, text.data() + end, ' ')));
    }
    // Nothing may be left after the last line break.
    EXPECT_EQ(from, text.size());
    return numbersPerLine;
  };
  // 64 bytes up to the area's end at 0x8000 and 64 more from its start at 0x0040 make four full
  // lines.
  EXPECT_EQ(lines(0x7FC0, 0x0080), (std::vector<size_t>{32, 32, 32, 32}));
  // Three blocks before the wrap: the numbering starts again, so one line holds 48 numbers.
  EXPECT_EQ(lines(0x7FD0, 0x0060), (std::vector<size_t>{32, 48}));
  // Equal pointers mean an empty ring, not a full one.
  EXPECT_TRUE(lines(0x1000, 0x1000).empty());
  memory.pointers[4] = 0x7FE0;
  memory.pointers[5] = 0x0050;
  EXPECT_EQ(sim::DownloadedText(memory, HistoryArea::DataSamples).substr(0, 8),
            "254 254 ");  // the byte at 0x7FE0

  TempFolder folder;
  // Empties the energy ring while the sample ring keeps its data: the write still succeeds, but no
  // .ped file is made.
  memory.pointers[2] = memory.pointers[3] = 0x0400;
  ASSERT_TRUE(sim::WriteDownloadedPair(memory, folder.File("pair")));
  EXPECT_TRUE(std::filesystem::exists(folder.File("pair.phd")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("pair.ped")));
  EXPECT_EQ(sim::DownloadBaseName({2013, 2, 7, 9, 5, 3}), "Quarex_130207_09h05m03");
}

TEST(HistoryGenerator, ItsFilesLoadBackToTheSameRecords) {
  TempFolder folder;
  const sim::ControllerMemory memory = sim::GenerateControllerMemory();
  ASSERT_TRUE(sim::WriteDownloadedPair(memory, folder.File("Quarex_140401_18h30m00")));
  MessageRecorder messages;
  LoadedHistory history;
  HistoryTables tables;
  DefineTables(tables);
  // Only the .ped path is passed, yet the samples are checked below too, so the loader has to find
  // the .phd beside it.
  LoadHistoryFile(history, tables, folder.File("Quarex_140401_18h30m00.ped").c_str(), false);
  EXPECT_TRUE(messages.shown.empty());

  const std::vector<uint8_t> samples = sim::DownloadedBytes(memory, HistoryArea::DataSamples);
  std::vector<uint8_t> loaded;
  for (const DataSampleRecord& record : history.sampleRecords) {
    const uint8_t* bytes = record.bytes;
    // Leaves out the filler records, so that what remains can be compared with the generated
    // bytes.
    if (RecordWord(bytes, kOffsetReserved) != kFillerReserved)
      loaded.insert(loaded.end(), bytes, bytes + 32);
  }
  EXPECT_EQ(loaded, samples);
  // The loader adds two fillers at each change of day: 1044 records would mean 11 changes.
  const int changesOfDay = (static_cast<int>(history.sampleRecords.size()) - 1022) / 2;
  EXPECT_GE(changesOfDay, 5);
  EXPECT_EQ(tables.sampleTable.RecordCount(), 1022 + 2 * changesOfDay);
  const std::vector<uint8_t> energy = sim::DownloadedBytes(memory, HistoryArea::Energy);
  // Compares the records as one run of 5840 bytes, which relies on their lying packed at 8 bytes
  // each.
  EXPECT_EQ(std::memcmp(history.energyRecords.data(), energy.data(), energy.size()), 0);
  EXPECT_EQ(tables.energyTable.RecordCount(), 730);
}

}  // namespace
