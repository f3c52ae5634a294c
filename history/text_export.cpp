#include "history/text_export.h"

#include <cstdio>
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

// The date bytes as written (BCD digits appear as they are): day/month/year.
int FormatDate(char* out, const uint8_t* b) {
  return std::snprintf(out, 10, "%02X/%02X/%02X\t", b[2], b[1], b[0]);
}

std::string SampleRows(const MainWindowState& state) {
  std::string rows;
  rows.reserve(static_cast<size_t>(kSampleSlots) * 16);
  char line[160];
  for (const DataSampleRecord& record : state.sampleRecords) {
    if (IsSampleEmpty(record)) continue;
    const uint8_t* b = record.bytes;
    int length = FormatDate(line, b);
    length += std::snprintf(line + length, 10, "%02X:%02X:%02X\t", b[3], b[4], b[5]);
    for (int offset = kOffsetTemperature; offset <= kOffsetReserved; offset += 2) {
      length +=
          std::snprintf(line + length, 7, "%u\t", static_cast<unsigned>(RecordWord(b, offset)));
    }
    line[length++] = '\n';
    rows.append(line, length);
  }
  return rows;
}

std::string EnergyRows(const MainWindowState& state) {
  std::string rows;
  rows.reserve(static_cast<size_t>(kEnergySlots) * 24);
  char line[32];
  for (const EnergyRecord& record : state.energyRecords) {
    if (IsEnergyEmpty(record)) continue;
    const uint8_t* b = record.bytes;
    int length = FormatDate(line, b);
    length += std::snprintf(line + length, sizeof line - length, "%u\t%u\t\n",
                            static_cast<unsigned>(RecordWord(b, 4)),
                            static_cast<unsigned>(RecordWord(b, 6)));
    rows.append(line, length);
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
