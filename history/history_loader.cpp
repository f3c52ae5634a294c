// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "history/date_time.h"
#include "history/history_messages.h"
#include "platform/message_box.h"
#include "platform/text_file.h"

namespace {

constexpr int kLineBufferSize = 250;  // a line is read in parts of at most 249 characters

enum class FileKind { Other, DataSamples, Energy };

void ShowError(const std::string& text) {
  platform::ShowMessageBox(text, kHistoryMessageCaption, platform::MessageButtons::Ok,
                           platform::MessageIcon::Error);
}

// Splits the line at single spaces: the k-th number followed by a space goes to byte k; bytes
// without such a number are left as they are (zero in a cleared slot). A number reads the way
// atoi reads it (leading white space, a sign, digits up to the first other character), keeping
// only its low 8 bits however long it is (unsigned arithmetic wraps, which keeps them).
// Returns how many bytes were set.
int ParseRecordLine(const char* line, uint8_t* bytes, int count) {
  const char* c = line;
  for (int k = 0; k < count; ++k) {
    while (*c == '\t' || *c == '\n' || *c == '\v' || *c == '\f' || *c == '\r') ++c;
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+') ++c;
    unsigned value = 0;
    for (; *c >= '0' && *c <= '9'; ++c) value = value * 10 + static_cast<unsigned>(*c - '0');
    while (*c != ' ') {
      if (*c == '\0') return k;
      ++c;
    }
    ++c;
    bytes[k] = static_cast<uint8_t>(negative ? 0u - value : value);
  }
  return count;
}

// An interrupted write leaves a last line without its line end and with only part of its
// numbers; such a line is no record. A complete record stays one even without a line end.
bool IsTornLastLine(platform::TextLineReader& reader, const char* line, int length, int numbers,
                    int recordSize) {
  const bool lineEnded = length > 0 && line[length - 1] == '\n';
  return !lineEnded && numbers < recordSize && reader.AtEnd();
}

// The kind by the text after the last dot (exact case); stem is the path up to and including
// that dot (the whole path and a dot when there is none), to which a partner's extension goes.
FileKind KindOf(const std::string& path, std::string* stem) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) {
    *stem = path + ".";
    return FileKind::Other;
  }
  *stem = path.substr(0, dot + 1);
  const std::string extension = path.substr(dot + 1);
  if (extension == "phd") return FileKind::DataSamples;
  if (extension == "ped") return FileKind::Energy;
  return FileKind::Other;
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// A file that is to be read and cannot be is named to the user; it is read as empty.
void TellUnreadable(const std::string& path) {
  const std::string reason = errno == EISDIR   ? "it is a folder"
                             : errno == EINVAL ? "it is not a regular file"
                                               : std::strerror(errno);
  ShowError("Cannot read the history file " + path + ": " + reason + ".");
}

}  // namespace

void DefineTables(HistoryTables& tables) {
  using Type = DataTable::FieldType;
  DataTable& data = tables.sampleTable;
  data.ClearFieldDefs();
  for (const char* name :
       {"DataID", "DateTime", "Temp", "Vstr1", "Istr1", "Vstr2", "Istr2", "Vgrid1", "Igrid1",
        "Vgrid2", "Igrid2", "Vgrid3", "Igrid3", "Power", "Reserved"}) {
    data.AddFieldDef(name, data.FieldCount() == kFieldDateTime ? Type::Timestamp : Type::Integer);
  }

  DataTable& energy = tables.energyTable;
  energy.ClearFieldDefs();
  energy.AddFieldDef("DataID", Type::Integer);
  energy.AddFieldDef("DateTime", Type::Timestamp);
  energy.AddFieldDef("EnergyH", Type::Integer);
  energy.AddFieldDef("Reserved", Type::Integer);

  data.CreateDataSet();
  energy.CreateDataSet();
  tables.sampleRowSlots.clear();
}

bool ReadDataSampleFile(const std::string& path, bool noSample, LoadedHistory& history) {
  platform::TextLineReader reader;
  if (!reader.Open(path)) return false;
  ReadDataSampleLines(reader, noSample, history);
  return true;
}

bool ReadEnergyFile(const std::string& path, LoadedHistory& history) {
  platform::TextLineReader reader;
  if (!reader.Open(path)) return false;
  ReadEnergyLines(reader, history);
  return true;
}

void ReadDataSampleLines(platform::TextLineReader& reader, bool noSample, LoadedHistory& history) {
  char line[kLineBufferSize];
  for (int linesRead = 0; linesRead < kDataFileLines && !reader.AtEnd(); ++linesRead) {
    const int length = reader.ReadLine(line, sizeof line);
    DataSampleRecord record{};
    const int numbers = ParseRecordLine(line, record.bytes, DataSampleRecord::kSize);
    if (IsTornLastLine(reader, line, length, numbers, DataSampleRecord::kSize)) {
      history.tornSampleLine = true;
      break;
    }
    const bool anotherDay = StartsAnotherDay(history, record, noSample);
    // A line takes its slot and, at a change of day, two filler slots; the reading stops
    // before a line that would not fit.
    if (history.sampleRecords.size() + (anotherDay ? 3 : 1) > kSampleSlots) break;
    AppendSample(history, record, anotherDay);
  }
}

void ReadEnergyLines(platform::TextLineReader& reader, LoadedHistory& history) {
  char line[kLineBufferSize];
  while (history.energyRecords.size() < kEnergySlots && !reader.AtEnd()) {
    const int length = reader.ReadLine(line, sizeof line);
    EnergyRecord record{};
    const int numbers = ParseRecordLine(line, record.bytes, EnergyRecord::kSize);
    if (IsTornLastLine(reader, line, length, numbers, EnergyRecord::kSize)) {
      history.tornEnergyLine = true;
      break;
    }
    history.energyRecords.push_back(record);
  }
}

void ReadHistoryText(LoadedHistory& history, const char* path, bool noSample) {
  const std::string named = path;
  std::string stem;
  history = LoadedHistory{};
  switch (KindOf(named, &stem)) {
    case FileKind::DataSamples:
      history.samplesLoaded = true;
      history.energyLoaded = FileExists(stem + "ped");
      break;
    case FileKind::Energy:
      history.samplesLoaded = FileExists(stem + "phd");
      history.energyLoaded = true;
      break;
    case FileKind::Other: history.samplesLoaded = true; break;
  }
  if (history.FilesLoaded() == LoadedKinds::kBoth) {
    history.dataFilePath = stem + "phd";
    history.energyFilePath = stem + "ped";
  } else if (history.samplesLoaded) {
    history.dataFilePath = named;
  } else {
    history.energyFilePath = named;
  }
  if (history.samplesLoaded && !ReadDataSampleFile(history.dataFilePath, noSample, history))
    TellUnreadable(history.dataFilePath);
  if (history.energyLoaded && !ReadEnergyFile(history.energyFilePath, history))
    TellUnreadable(history.energyFilePath);
}

DataSampleRecord FillerRecord(const DataSampleRecord& neighbour, FillerDirection direction) {
  const uint8_t* source = neighbour.bytes;
  DataSampleRecord filler{};
  for (int k : {0, 1, 2, 4, 5}) filler.bytes[k] = source[k];
  const int hour = DecodeBcd(source[3]);
  const int moved = (direction == FillerDirection::Up ? hour + 1 : hour + 255) % 256;
  filler.bytes[3] = static_cast<uint8_t>((moved / 10 % 16) * 16 + moved % 10);
  filler.bytes[kOffsetReserved] = filler.bytes[kOffsetReserved + 1] = 0xFF;
  return filler;
}

bool StartsAnotherDay(const LoadedHistory& history, const DataSampleRecord& record, bool noSample) {
  // The last record is the sample read before (the fillers go before a sample); its day byte
  // 0 means none was read yet, as for an empty line.
  if (noSample || history.sampleRecords.empty()) return false;
  const int previousDay = history.sampleRecords.back().bytes[2];
  return previousDay != 0 && record.bytes[2] != previousDay;
}

void AppendSample(LoadedHistory& history, const DataSampleRecord& record, bool anotherDay) {
  std::vector<DataSampleRecord>& samples = history.sampleRecords;
  if (anotherDay) {
    const DataSampleRecord before = samples.back();
    samples.push_back(FillerRecord(before, FillerDirection::Up));
    samples.push_back(FillerRecord(record, FillerDirection::Down));
  }
  samples.push_back(record);
}

int FillSampleTable(const LoadedHistory& history, HistoryTables& tables) {
  DataTable& table = tables.sampleTable;
  bool dateError = false;
  int n = 0;
  int slot = 0;
  for (const DataSampleRecord& record : history.sampleRecords) {
    DateTime when;
    switch (SampleDateTime(record, &when)) {
      case RecordDate::NotShown: break;
      case RecordDate::NoCalendarDate: dateError = true; break;
      case RecordDate::Valid: {
        const uint8_t* b = record.bytes;
        auto word = [b](int offset) -> double { return RecordWord(b, offset); };
        table.AppendRecord({static_cast<double>(n), when, word(6), word(8), word(10), word(12),
                            word(14), word(16), word(18), word(20), word(22), word(24), word(26),
                            word(28), word(30)});
        tables.sampleRowSlots.push_back(slot);
        ++n;
        break;
      }
    }
    ++slot;
  }
  if (table.ChangeCount() > 0) table.MergeChangeLog();
  return dateError ? kDateError : 0;
}

int FillEnergyTable(const LoadedHistory& history, HistoryTables& tables) {
  DataTable& table = tables.energyTable;
  bool dateError = false;
  int n = 0;
  for (const EnergyRecord& record : history.energyRecords) {
    DateTime day;
    switch (EnergyDateTime(record, &day)) {
      case RecordDate::NotShown: break;
      case RecordDate::NoCalendarDate: dateError = true; break;
      case RecordDate::Valid:
        table.AppendRecord({static_cast<double>(n), day,
                            static_cast<double>(RecordWord(record.bytes, 4)),
                            static_cast<double>(RecordWord(record.bytes, 6))});
        ++n;
        break;
    }
  }
  if (table.ChangeCount() > 0) table.MergeChangeLog();
  return dateError ? kDateError : 0;
}

int FillTables(const LoadedHistory& history, HistoryTables& tables) {
  tables.sampleTable.EmptyDataSet();
  tables.energyTable.EmptyDataSet();
  tables.sampleRowSlots.clear();
  int result = 0;
  if (history.samplesLoaded) result = FillSampleTable(history, tables);
  if (history.energyLoaded) result = std::max(result, FillEnergyTable(history, tables));
  return result;
}

bool LoadHistoryFile(LoadedHistory& history, HistoryTables& tables, const char* path,
                     bool noSample) {
  if (std::strlen(path) >= kPathCapacity) {
    ShowError(std::string("The path of the history file is too long (at most ") +
              std::to_string(kPathCapacity - 1) + " characters); nothing was loaded:\n" + path);
    return false;
  }
  ReadHistoryText(history, path, noSample);
  if (FillTables(history, tables) == kDateError) ShowError("Invalid argument to date encode");
  return true;
}

void ReleaseTables(HistoryTables& tables) {
  for (DataTable* table : {&tables.sampleTable, &tables.energyTable}) {
    if (table->Active()) {
      table->EmptyDataSet();
      table->Close();
    }
    table->ClearFieldDefs();
  }
  tables.sampleRowSlots.clear();
}

int SampleSlotOfRow(const HistoryTables& tables, int row) {
  if (row < 0 || row >= static_cast<int>(tables.sampleRowSlots.size())) return -1;
  return tables.sampleRowSlots[static_cast<size_t>(row)];
}
