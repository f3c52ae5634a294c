// SPDX-License-Identifier: GPL-3.0-or-later
// Loads an arbitrary file pair as fuzz_history_loader does, exports it and reads the export
// files back: a header line, then exactly one row per non-empty slot in slot order, each
// "dd/mm/yy\thh:mm:ss\t" (bytes as two upper-case hexadecimal digits) and the thirteen raw
// words, or "dd/mm/yy\t" and two words, each word in decimal followed by a tab, every line
// ending in CR LF; no file for a kind that is not loaded, and no message box.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/history_fuzz_input.h"
#include "history/text_export.h"

namespace {

constexpr char kSampleHeader[] =
    "Date\tTime\tTEMP\tVSTR\tISTR\tVSTR2\tISTR2\tVOUT1\tIOUT1\tVOUT2\tIOUT2\tVOUT3\tIOUT3\tPOWER\t"
    "RESERVED\r\n";
constexpr char kEnergyHeader[] = "Date\tENER\tRES\r\n";

// Appends printf-formatted text.
template <typename... Values>
void Append(std::string& out, const char* format, Values... values) {
  char text[128];
  const int length = std::snprintf(text, sizeof text, format, values...);
  out.append(text, static_cast<size_t>(length));
}

unsigned Word(const uint8_t* bytes, int offset) { return bytes[offset] * 256u + bytes[offset + 1]; }

std::string ExpectedSampleFile(const LoadedHistory& history) {
  std::string file = kSampleHeader;
  for (const DataSampleRecord& record : history.sampleRecords) {
    const uint8_t* b = record.bytes;
    if (b[0] == 0 && b[1] == 0 && b[2] == 0) continue;
    Append(file,
           "%02X/%02X/%02X\t%02X:%02X:%02X\t"
           "%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t\r\n",
           b[2], b[1], b[0], b[3], b[4], b[5], Word(b, 6), Word(b, 8), Word(b, 10), Word(b, 12),
           Word(b, 14), Word(b, 16), Word(b, 18), Word(b, 20), Word(b, 22), Word(b, 24),
           Word(b, 26), Word(b, 28), Word(b, 30));
  }
  return file;
}

std::string ExpectedEnergyFile(const LoadedHistory& history) {
  std::string file = kEnergyHeader;
  for (const EnergyRecord& record : history.energyRecords) {
    const uint8_t* b = record.bytes;
    if ((b[0] == 0 && b[1] == 0 && b[2] == 0) || b[0] == 0xFF || b[1] == 0xFF || b[2] == 0xFF) {
      continue;
    }
    Append(file, "%02X/%02X/%02X\t%u\t%u\t\r\n", b[2], b[1], b[0], Word(b, 4), Word(b, 6));
  }
  return file;
}

bool ReadWholeFile(const std::string& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void CheckExportFile(const std::string& path, bool written, const std::string& expected) {
  std::string content;
  const bool exists = ReadWholeFile(path, &content);
  FUZZ_CHECK(exists == written);
  if (written) FUZZ_CHECK(content == expected);
  std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HistoryFuzzLoad load;
  load.LoadAndCheck(SplitHistoryInput(data, size));
  const LoadedHistory& history = load.History();
  const std::string base = load.Folder() + "export";

  int pendingEvents = 0;
  ExportHooks hooks;
  hooks.chooseSaveFile = [&base](const std::string&, std::string* chosen) {
    *chosen = base + ".txt";
    return true;
  };
  hooks.processPendingEvent = [&pendingEvents] { ++pendingEvents; };
  const size_t boxesBefore = load.MessageBoxes().size();
  ExportText(history, hooks);

  FUZZ_CHECK(load.MessageBoxes().size() == boxesBefore);
  const bool hasData = history.samplesLoaded;
  const bool hasEnergy = history.energyLoaded;
  FUZZ_CHECK(pendingEvents == (hasData ? 1 : 0));
  CheckExportFile(base + "_phd.txt", hasData, hasData ? ExpectedSampleFile(history) : "");
  CheckExportFile(base + "_ped.txt", hasEnergy, hasEnergy ? ExpectedEnergyFile(history) : "");
  return 0;
}
