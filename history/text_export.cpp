#include "history/text_export.h"

#include <filesystem>

#include "history/history_messages.h"
#include "platform/message_box.h"
#include "platform/text_file.h"

namespace {

constexpr char kSampleHeader[] =
    "Date\tTime\tTEMP\tVSTR\tISTR\tVSTR2\tISTR2\tVOUT1\tIOUT1\tVOUT2\tIOUT2\tVOUT3\tIOUT3\tPOWER\t"
    "RESERVED\n";
constexpr char kEnergyHeader[] = "Date\tENER\tRES\n";

// Cuts the extension of the file name only, so a dot in a folder name stays.
std::string WithoutExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

void AppendHex(std::string& out, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

// "%02X/%02X/%02X\t" of bytes 2, 1, 0 (day/month/year, so the BCD digits appear as written)
// or "%02X:%02X:%02X\t" of bytes 3, 4, 5.
void AppendByteTriple(std::string& out, uint8_t first, uint8_t second, uint8_t third,
                      char separator) {
  AppendHex(out, first);
  out += separator;
  AppendHex(out, second);
  out += separator;
  AppendHex(out, third);
  out += '\t';
}

// "%u\t" of the raw unsigned word at the offset.
void AppendWord(std::string& out, const uint8_t* bytes, int offset) {
  char digits[5];
  int count = 0;
  for (unsigned word = RecordWord(bytes, offset); count == 0 || word > 0; word /= 10) {
    digits[count++] = static_cast<char>('0' + word % 10);
  }
  while (count > 0) out += digits[--count];
  out += '\t';
}

std::string SampleRows(const MainWindowState& state) {
  std::string rows;
  rows.reserve(static_cast<size_t>(state.samplesRead) * 90);
  for (const DataSampleRecord& record : state.sampleRecords) {
    if (IsSampleEmpty(record)) continue;
    const uint8_t* b = record.bytes;
    AppendByteTriple(rows, b[2], b[1], b[0], '/');
    AppendByteTriple(rows, b[3], b[4], b[5], ':');
    for (int offset = kOffsetTemperature; offset <= kOffsetReserved; offset += 2) {
      AppendWord(rows, b, offset);
    }
    rows += '\n';
  }
  return rows;
}

std::string EnergyRows(const MainWindowState& state) {
  std::string rows;
  rows.reserve(static_cast<size_t>(state.energyRecordsRead) * 24);
  for (const EnergyRecord& record : state.energyRecords) {
    if (IsEnergyEmpty(record)) continue;
    const uint8_t* b = record.bytes;
    AppendByteTriple(rows, b[2], b[1], b[0], '/');
    AppendWord(rows, b, 4);
    AppendWord(rows, b, 6);
    rows += '\n';
  }
  return rows;
}

void ShowError(const std::string& text) {
  platform::ShowMessageBox(text, kHistoryMessageCaption, platform::MessageButtons::Ok,
                           platform::MessageIcon::Error);
}

// Writes one export file; false when the export is to stop there.
bool WriteExportFile(const std::string& path, const char* header, const std::string& rows,
                     const std::function<void()>& afterHeader) {
  std::error_code error;
  // A FIFO or a device as the target could block the window for good.
  if (std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error)) {
    ShowError("Enable to open txt file!");
    return false;
  }
  if (std::filesystem::exists(path, error) &&
      platform::ShowMessageBox(
          "The file exists, all data in the file were lost! Do you want to continue?",
          kHistoryMessageCaption, platform::MessageButtons::YesNo,
          platform::MessageIcon::Information) != platform::MessageAnswer::Yes) {
    return false;
  }
  platform::TextFileWriter writer;
  if (!writer.Create(path)) {
    ShowError("Enable to open txt file!");
    return false;
  }
  writer.Write(header);
  if (afterHeader) afterHeader();
  writer.Write(rows.c_str());
  if (!writer.Close()) {
    ShowError("Cannot write the txt file " + path +
              " completely (is the disk full?). The file is incomplete.");
    return false;
  }
  return true;
}

}  // namespace

void ExportText(const MainWindowState& state, const ExportHooks& hooks) {
  const bool hasData = state.dataFilePath[0] != '\0';
  const bool hasEnergy = state.energyFilePath[0] != '\0';
  const std::string loaded = hasData ? state.dataFilePath : state.energyFilePath;
  std::string chosen;
  if (!hooks.chooseSaveFile || !hooks.chooseSaveFile(WithoutExtension(loaded), &chosen)) return;
  const std::string base = WithoutExtension(chosen);
  if (hasData && !WriteExportFile(base + "_phd.txt", kSampleHeader, SampleRows(state),
                                  hooks.processPendingEvent)) {
    return;
  }
  if (hasEnergy) WriteExportFile(base + "_ped.txt", kEnergyHeader, EnergyRows(state), nullptr);
}
