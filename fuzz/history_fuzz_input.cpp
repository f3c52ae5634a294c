// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/history_fuzz_input.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_folder.h"
#include "history/date_time.h"
#include "platform/message_box.h"

namespace {

// Turns a fuzz input into a pair of history files, loads them through LoadHistoryFile and compares
// the outcome with a model worked out here. SplitHistoryInput cuts the bytes into flags and two
// texts; LoadAndCheck writes or removes the files, loads, then checks kinds, paths, record counts,
// tables and message boxes. The expected record counts come from the input texts, the expected
// table rows from the raw bytes of the loaded records. Message boxes go into a list at file scope,
// which the hook set by the constructor fills and LoadAndCheck clears before loading.
constexpr std::string_view kSeparator = "====\n";
constexpr int kEnergyFieldReserved = 3;

// At file scope because the hook that fills it captures nothing; all HistoryFuzzLoad objects share
// it.
std::vector<std::string> messageBoxes;

// The reader's view of a text: CR LF reads as LF, and a line is taken in parts of at most 249
// characters, each part taking a slot.
int LineParts(std::string_view text) {
  int parts = 0;
  int partLength = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR before a line feed does not count towards the 249; a lone CR counts like any other
    // character.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    // A part counts from its first character, so an empty text has none and a final line feed
    // opens no further part.
    if (partLength == 0) ++parts;
    ++partLength;
    // A line feed right after 249 characters starts a part of its own: 249 characters and a line
    // feed make two parts.
    if (text[i] == '\n' || partLength == 249) partLength = 0;
  }
  return parts;
}

// The text ends in a part without a line feed that holds fewer numbers than a record: the parser
// takes one number per space up to a zero byte, so that is fewer such spaces than the record has
// bytes.
bool EndsInTornPart(std::string_view text, int recordSize) {
  if (text.empty() || text.back() == '\n') return false;
  size_t partStart = 0;
  int partLength = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    // After the loop this still points at the last part, even when that part was filled to exactly
    // 249 characters.
    if (partLength == 0) partStart = i;
    ++partLength;
    if (text[i] == '\n' || partLength == 249) partLength = 0;
  }
  std::string_view part = text.substr(partStart);
  // Spaces behind a zero byte must not count; without a zero byte, find gives npos and the whole
  // part stays.
  part = part.substr(0, part.find('\0'));
  // With a recordSize of 8, seven spaces make the part torn and eight make it complete.
  return std::count(part.begin(), part.end(), ' ') < recordSize;
}

// The records the loader takes from a text of at most capacity lines.
int RecordsRead(std::string_view text, int recordSize, int capacity) {
  // The torn part goes before the limit applies: eleven parts with the last one torn still give
  // ten records at a capacity of ten.
  return std::min(LineParts(text) - (EndsInTornPart(text, recordSize) ? 1 : 0), capacity);
}

// Bad digits do not fail: 0x59 gives 59, 0x5A keeps the high digit and gives 5, and 0xA5 gives 0.
int Bcd(uint8_t value) {
  const int high = value >> 4;
  const int low = value & 0x0F;
  return high > 9 ? 0 : low > 9 ? high : high * 10 + low;
}

// High byte first: 0x01 0x2C is 300.
int Word(const uint8_t* bytes, int offset) { return bytes[offset] * 256 + bytes[offset + 1]; }

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool IsCalendarDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be in range before it indexes kDays.
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// A sample slot that must become a table row: not empty, its date and time in range, and its
// date in the calendar. dateError tells whether it failed only by the calendar.
bool IsTableSample(const uint8_t* b, bool* dateError) {
  *dateError = false;
  // An empty slot returns with dateError still false, so it calls for no message box.
  if (b[0] == 0 && b[1] == 0 && b[2] == 0) return false;
  const int year = Bcd(b[0]);
  // These slots are left out silently. A month or day of 0, or 31 April, passes here and fails in
  // the calendar below, which sets dateError.
  if (year <= 3 || year >= 100 || Bcd(b[1]) >= 13 || Bcd(b[2]) >= 32 || Bcd(b[3]) >= 24 ||
      Bcd(b[4]) >= 60 || Bcd(b[5]) >= 60) {
    return false;
  }
  *dateError = !IsCalendarDate(2000 + year, Bcd(b[1]), Bcd(b[2]));
  return !*dateError;
}

// Unlike samples, energy dates get no range test first: month 13 is a date error here, and the
// years 2000 to 2003 are accepted.
bool IsTableEnergy(const uint8_t* b, bool* dateError) {
  *dateError = false;
  if ((b[0] == 0 && b[1] == 0 && b[2] == 0) || b[0] == 0xFF || b[1] == 0xFF || b[2] == 0xFF) {
    return false;
  }
  *dateError = !IsCalendarDate(2000 + Bcd(b[0]), Bcd(b[1]), Bcd(b[2]));
  return !*dateError;
}

// Only for slots that IsTableSample or IsTableEnergy accepted, since a date that cannot be encoded
// fails the check. Without withTime the result is the start of the day.
DateTime When(const uint8_t* b, bool withTime) {
  DateTime when = -1;
  FUZZ_CHECK(EncodeDateTime(2000 + Bcd(b[0]), Bcd(b[1]), Bcd(b[2]), withTime ? Bcd(b[3]) : 0,
                            withTime ? Bcd(b[4]) : 0, withTime ? Bcd(b[5]) : 0, &when));
  return when;
}

// Every valid sample slot is one row, in slot order, holding the slot's date-time and words;
// returns whether some slot was left out for its calendar date.
bool CheckSampleTable(const LoadedHistory& history, const HistoryTables& tables) {
  const DataTable& table = tables.sampleTable;
  // Makes each row below RecordCount a valid index into sampleRowSlots for the loop.
  FUZZ_CHECK(table.RecordCount() == static_cast<int>(tables.sampleRowSlots.size()));
  bool anyDateError = false;
  int row = 0;
  for (int slot = 0; slot < static_cast<int>(history.sampleRecords.size()); ++slot) {
    const uint8_t* b = history.sampleRecords[static_cast<size_t>(slot)].bytes;
    bool dateError = false;
    const bool tabled = IsTableSample(b, &dateError);
    anyDateError = anyDateError || dateError;
    if (!tabled) continue;
    // Comes before the row is read, so a missing row is reported here and not read out of bounds.
    FUZZ_CHECK(row < table.RecordCount());
    FUZZ_CHECK(tables.sampleRowSlots[static_cast<size_t>(row)] == slot);
    FUZZ_CHECK(table.FieldAt(row, kFieldDataId) == row);
    FUZZ_CHECK(table.FieldAt(row, kFieldDateTime) == When(b, true));
    // The words start at byte 6: field 2 is bytes 6 and 7, field 3 bytes 8 and 9.
    for (int field = 2; field <= kFieldReserved; ++field) {
      FUZZ_CHECK(table.FieldAt(row, field) == Word(b, 2 * field + 2));
    }
    ++row;
  }
  // Catches surplus rows, such as a slot that should have been skipped or rows left from the
  // previous load.
  FUZZ_CHECK(row == table.RecordCount());
  return anyDateError;
}

// Works like CheckSampleTable, but energy rows have no slot list to compare, carry a date without
// a time, and keep their words at bytes 4 and 6.
bool CheckEnergyTable(const LoadedHistory& history, const HistoryTables& tables) {
  const DataTable& table = tables.energyTable;
  bool anyDateError = false;
  int row = 0;
  for (const EnergyRecord& record : history.energyRecords) {
    const uint8_t* b = record.bytes;
    bool dateError = false;
    const bool tabled = IsTableEnergy(b, &dateError);
    anyDateError = anyDateError || dateError;
    if (!tabled) continue;
    FUZZ_CHECK(row < table.RecordCount());
    FUZZ_CHECK(table.FieldAt(row, kFieldDataId) == row);
    FUZZ_CHECK(table.FieldAt(row, kFieldDateTime) == When(b, false));
    FUZZ_CHECK(table.FieldAt(row, kFieldEnergyH) == Word(b, 4));
    FUZZ_CHECK(table.FieldAt(row, kEnergyFieldReserved) == Word(b, 6));
    ++row;
  }
  FUZZ_CHECK(row == table.RecordCount());
  return anyDateError;
}

// Only the beginning is compared, so the rest of a message may vary; a text shorter than start
// does not match.
int CountBoxesStartingWith(const std::string& start) {
  return static_cast<int>(std::count_if(
      messageBoxes.begin(), messageBoxes.end(),
      [&start](const std::string& text) { return text.compare(0, start.size(), start) == 0; }));
}

}  // namespace

// The texts in the result are views into data, which must outlive them.
HistoryInput SplitHistoryInput(const uint8_t* data, size_t size) {
  HistoryInput input;
  // Empty input keeps the defaults: both files present, both empty.
  if (size == 0) return input;
  const uint8_t flags = data[0];
  input.noSample = (flags & 1) != 0;
  input.openEnergyFile = (flags & 2) != 0;
  // The presence bits are inverted, so a flags byte of 0 means both files exist; 5 means noSample
  // with the data file absent.
  input.dataFilePresent = (flags & 4) == 0;
  input.energyFilePresent = (flags & 8) == 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t separator = text.find(kSeparator);
  // Only the first separator splits; later ones stay in the energy text. Without one, substr up to
  // npos takes everything.
  input.dataText = text.substr(0, separator);
  if (separator != std::string_view::npos) {
    input.energyText = text.substr(separator + kSeparator.size());
  }
  return input;
}

HistoryFuzzLoad::HistoryFuzzLoad() {
  folder_ = MakeScratchFolder("fuzz_history");
  dataPath_ = folder_ + "h.phd";
  energyPath_ = folder_ + "h.ped";
  platform::SetMessageBoxFunction([](const std::string& text, const std::string&,
                                     platform::MessageButtons buttons, platform::MessageIcon) {
    // Recorded and answered at once, so that no load waits for a user.
    messageBoxes.push_back(text);
    return buttons == platform::MessageButtons::YesNo ? platform::MessageAnswer::Yes
                                                      : platform::MessageAnswer::Ok;
  });
  DefineTables(tables_);
}

// Refers to the shared list itself, so the next LoadAndCheck empties what the caller holds.
const std::vector<std::string>& HistoryFuzzLoad::MessageBoxes() const { return messageBoxes; }

void HistoryFuzzLoad::LoadAndCheck(const HistoryInput& input) {
  for (const auto& [present, path, text] :
       {std::tuple{input.dataFilePresent, dataPath_, input.dataText},
        std::tuple{input.energyFilePresent, energyPath_, input.energyText}}) {
    if (present) {
      WriteScratchFile(path, text.data(), text.size());
    } else {
      // The previous input may have left this file behind; the result is ignored because it may
      // already be gone.
      std::remove(path.c_str());
    }
  }

  // What the input before left in the history and the tables must go, whatever this one holds.
  LoadedHistory& history = history_;
  messageBoxes.clear();
  const std::string& named = input.openEnergyFile ? energyPath_ : dataPath_;
  LoadHistoryFile(history, tables_, named.c_str(), input.noSample);

  const bool partnerPresent =
      input.openEnergyFile ? input.dataFilePresent : input.energyFilePresent;
  // The named kind counts as loaded even when its file is missing; only the partner's presence
  // decides the rest. With openEnergyFile set and neither file there, the result is kEnergyOnly.
  const LoadedKinds kinds = partnerPresent         ? LoadedKinds::kBoth
                            : input.openEnergyFile ? LoadedKinds::kEnergyOnly
                                                   : LoadedKinds::kSamplesOnly;
  FUZZ_CHECK(history.FilesLoaded() == kinds);
  FUZZ_CHECK(history.samplesLoaded == (kinds != LoadedKinds::kEnergyOnly));
  FUZZ_CHECK(history.energyLoaded == (kinds != LoadedKinds::kSamplesOnly));
  FUZZ_CHECK(history.dataFilePath == (kinds == LoadedKinds::kEnergyOnly ? "" : dataPath_));
  FUZZ_CHECK(history.energyFilePath == (kinds == LoadedKinds::kSamplesOnly ? "" : energyPath_));

  // A loaded kind may still have no file, so records are expected only when the file exists too.
  const bool dataRead = kinds != LoadedKinds::kEnergyOnly && input.dataFilePresent;
  const bool energyRead = kinds != LoadedKinds::kSamplesOnly && input.energyFilePresent;
  const int samplesRead = static_cast<int>(history.sampleRecords.size());
  FUZZ_CHECK(samplesRead <= kSampleSlots);
  if (!dataRead) FUZZ_CHECK(samplesRead == 0 && !history.tornSampleLine);
  // The exact sample count is compared only with noSample; otherwise just the kSampleSlots limit
  // above applies.
  if (input.noSample) {
    FUZZ_CHECK(
        samplesRead ==
        (dataRead ? RecordsRead(input.dataText, DataSampleRecord::kSize, kDataFileLines) : 0));
  }
  FUZZ_CHECK(static_cast<int>(history.energyRecords.size()) ==
             (energyRead ? RecordsRead(input.energyText, EnergyRecord::kSize, kEnergySlots) : 0));
  if (!energyRead) FUZZ_CHECK(!history.tornEnergyLine);

  const bool sampleDateError = CheckSampleTable(history, tables_);
  const bool energyDateError = CheckEnergyTable(history, tables_);
  const bool namedMissing =
      input.openEnergyFile ? !input.energyFilePresent : !input.dataFilePresent;
  FUZZ_CHECK(CountBoxesStartingWith("Cannot read the history file ") == (namedMissing ? 1 : 0));
  // One box covers a whole load, however many slots in either table have a bad date.
  FUZZ_CHECK(CountBoxesStartingWith("Invalid argument to date encode") ==
             (sampleDateError || energyDateError ? 1 : 0));
  // The total rules out boxes with any other text.
  FUZZ_CHECK(messageBoxes.size() ==
             (namedMissing ? 1u : 0u) + (sampleDateError || energyDateError ? 1u : 0u));
}
