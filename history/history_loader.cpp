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

void SetPath(char* field, const std::string& value) {
  std::memset(field, 0, kPathCapacity);
  value.copy(field, kPathCapacity - 1);
}

// A file that is to be read and cannot be is named to the user; the caller reads it as empty.
bool OpenForReading(platform::TextLineReader& reader, const char* path) {
  if (reader.Open(path)) return true;
  const std::string reason = errno == EISDIR   ? "it is a folder"
                             : errno == EINVAL ? "it is not a regular file"
                                               : std::strerror(errno);
  ShowError(std::string("Cannot read the history file ") + path + ": " + reason + ".");
  return false;
}

void ReadDataSamples(MainWindowState& state, bool noSample) {
  platform::TextLineReader reader;
  if (!OpenForReading(reader, state.dataFilePath)) return;
  char line[kLineBufferSize];
  int previousDay = 0;
  for (int linesRead = 0; linesRead < kDataFileLines && !reader.AtEnd(); ++linesRead) {
    const int length = reader.ReadLine(line, sizeof line);
    DataSampleRecord record{};
    const int numbers = ParseRecordLine(line, record.bytes, DataSampleRecord::kSize);
    if (IsTornLastLine(reader, line, length, numbers, DataSampleRecord::kSize)) {
      state.tornSampleLine = true;
      break;
    }
    // The day byte is compared as written, not decoded.
    const int day = record.bytes[2];
    const bool dayChanged = !noSample && previousDay != 0 && day != previousDay;
    // A line takes its slot and, at a change of day, two filler slots; the reading stops
    // before a line that would not fit.
    if (state.samplesRead + (dayChanged ? 3 : 1) > kSampleSlots) break;
    if (dayChanged) InsertFillerRecord(state, FillerDirection::Up);
    state.scratchRecord = record;
    if (dayChanged) InsertFillerRecord(state, FillerDirection::Down);
    state.sampleRecords[state.samplesRead++] = record;
    previousDay = day;
  }
}

void ReadEnergyRecords(MainWindowState& state) {
  platform::TextLineReader reader;
  if (!OpenForReading(reader, state.energyFilePath)) return;
  char line[kLineBufferSize];
  while (state.energyRecordsRead < kEnergySlots && !reader.AtEnd()) {
    const int length = reader.ReadLine(line, sizeof line);
    EnergyRecord record{};
    const int numbers = ParseRecordLine(line, record.bytes, EnergyRecord::kSize);
    if (IsTornLastLine(reader, line, length, numbers, EnergyRecord::kSize)) {
      state.tornEnergyLine = true;
      break;
    }
    state.energyRecords[state.energyRecordsRead++] = record;
  }
}

}  // namespace

void DefineTables(HistoryTables& tables) {
  using Type = DataTable::FieldType;
  DataTable& data = tables.ClientDataSetData;
  data.ClearFieldDefs();
  for (const char* name :
       {"DataID", "DateTime", "Temp", "Vstr1", "Istr1", "Vstr2", "Istr2", "Vgrid1", "Igrid1",
        "Vgrid2", "Igrid2", "Vgrid3", "Igrid3", "Power", "Reserved"}) {
    data.AddFieldDef(name, data.FieldCount() == kFieldDateTime ? Type::Timestamp : Type::Integer);
  }
  data.AddIndexDef("IntIndex", "DataID");

  DataTable& energy = tables.ClientDataSetEnergy;
  energy.ClearFieldDefs();
  energy.AddFieldDef("DataID", Type::Integer);
  energy.AddFieldDef("DateTime", Type::Timestamp);
  energy.AddFieldDef("EnergyH", Type::Integer);
  energy.AddFieldDef("Reserved", Type::Integer);
  energy.AddIndexDef("IntIndex", "DataID");

  data.CreateDataSet();
  energy.CreateDataSet();
  tables.sampleRowSlots.clear();
}

void ReadHistoryText(MainWindowState& state, const char* path, bool noSample) {
  const std::string named = path;
  std::string stem;
  std::string partner;
  state.tornSampleLine = false;
  state.tornEnergyLine = false;
  switch (KindOf(named, &stem)) {
    case FileKind::DataSamples:
      partner = stem + "ped";
      state.filesLoaded = FileExists(partner) ? 2 : 0;
      break;
    case FileKind::Energy:
      partner = stem + "phd";
      state.filesLoaded = FileExists(partner) ? 2 : 1;
      break;
    case FileKind::Other: break;
  }
  switch (state.filesLoaded) {
    case 0:
      SetPath(state.dataFilePath, named);
      SetPath(state.energyFilePath, "");
      break;
    case 1:
      SetPath(state.dataFilePath, "");
      SetPath(state.energyFilePath, named);
      break;
    default:
      SetPath(state.dataFilePath, stem + "phd");
      SetPath(state.energyFilePath, stem + "ped");
      break;
  }
  if (state.dataFilePath[0] != '\0') ReadDataSamples(state, noSample);
  if (state.energyFilePath[0] != '\0') ReadEnergyRecords(state);
}

void InsertFillerRecord(MainWindowState& state, FillerDirection direction) {
  const uint8_t* source = state.scratchRecord.bytes;
  uint8_t* filler = state.sampleRecords[state.samplesRead].bytes;
  std::memset(filler, 0, DataSampleRecord::kSize);
  for (int k : {0, 1, 2, 4, 5}) filler[k] = source[k];
  const int hour = DecodeBcd(source[3]);
  const int moved = (direction == FillerDirection::Up ? hour + 1 : hour + 255) % 256;
  filler[3] = static_cast<uint8_t>((moved / 10 % 16) * 16 + moved % 10);
  filler[kOffsetReserved] = filler[kOffsetReserved + 1] = 0xFF;
  ++state.samplesRead;
}

int FillSampleTable(const MainWindowState& state, HistoryTables& tables) {
  DataTable& table = tables.ClientDataSetData;
  bool dateError = false;
  int n = 0;
  for (int slot = 0; slot < kSampleSlots; ++slot) {
    const DataSampleRecord& record = state.sampleRecords[slot];
    if (IsSampleEmpty(record) || !IsSampleInRange(record)) continue;
    const uint8_t* b = record.bytes;
    DateTime when;
    if (!EncodeDateTime(2000 + DecodeBcd(b[0]), DecodeBcd(b[1]), DecodeBcd(b[2]), DecodeBcd(b[3]),
                        DecodeBcd(b[4]), DecodeBcd(b[5]), &when)) {
      dateError = true;
      continue;
    }
    auto word = [b](int offset) -> double { return RecordWord(b, offset); };
    table.AppendRecord({static_cast<double>(n), when, word(6), word(8), word(10), word(12),
                        word(14), word(16), word(18), word(20), word(22), word(24), word(26),
                        word(28), word(30)});
    tables.sampleRowSlots.push_back(slot);
    ++n;
  }
  if (table.ChangeCount() > 0) table.MergeChangeLog();
  return dateError ? kDateError : 0;
}

int FillEnergyTable(const MainWindowState& state, HistoryTables& tables) {
  DataTable& table = tables.ClientDataSetEnergy;
  bool dateError = false;
  int n = 0;
  for (const EnergyRecord& record : state.energyRecords) {
    if (IsEnergyEmpty(record)) continue;
    const uint8_t* b = record.bytes;
    DateTime day;
    if (!EncodeDateTime(2000 + DecodeBcd(b[0]), DecodeBcd(b[1]), DecodeBcd(b[2]), 0, 0, 0, &day)) {
      dateError = true;
      continue;
    }
    table.AppendRecord({static_cast<double>(n), day, static_cast<double>(RecordWord(b, 4)),
                        static_cast<double>(RecordWord(b, 6))});
    ++n;
  }
  if (table.ChangeCount() > 0) table.MergeChangeLog();
  return dateError ? kDateError : 0;
}

bool LoadHistoryFile(MainWindowState& state, HistoryTables& tables, const char* path,
                     bool noSample) {
  if (std::strlen(path) >= kPathCapacity) {
    ShowError(std::string("The path of the history file is too long (at most ") +
              std::to_string(kPathCapacity - 1) + " characters); nothing was loaded:\n" + path);
    return false;
  }
  // A file of another extension is read as itself, as a data-sample file: no other file is read.
  std::string stem;
  if (KindOf(path, &stem) == FileKind::Other) state.filesLoaded = 0;
  std::memset(state.sampleRecords, 0, sizeof state.sampleRecords);
  std::memset(state.energyRecords, 0, sizeof state.energyRecords);
  state.samplesRead = 0;
  state.energyRecordsRead = 0;
  ReadHistoryText(state, path, noSample);

  tables.ClientDataSetData.EmptyDataSet();
  tables.ClientDataSetEnergy.EmptyDataSet();
  tables.sampleRowSlots.clear();
  int result = 0;
  if (state.dataFilePath[0] != '\0') result = FillSampleTable(state, tables);
  if (state.energyFilePath[0] != '\0') result = std::max(result, FillEnergyTable(state, tables));
  if (result == kDateError) ShowError("Invalid argument to date encode");
  return true;
}

void ReleaseTables(HistoryTables& tables) {
  for (DataTable* table : {&tables.ClientDataSetData, &tables.ClientDataSetEnergy}) {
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
