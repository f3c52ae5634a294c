// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/text_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

std::string SampleRows(const LoadedHistory& history) {
  std::string rows;
  rows.reserve(history.sampleRecords.size() * 90);
  for (const DataSampleRecord& record : history.sampleRecords) {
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

std::string EnergyRows(const LoadedHistory& history) {
  std::string rows;
  rows.reserve(history.energyRecords.size() * 24);
  for (const EnergyRecord& record : history.energyRecords) {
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

// The file a path names once every link on the way is followed: a replaced file takes the place
// of the file a link points to, and the link stays.
std::filesystem::path LinkedFile(std::filesystem::path path) {
  constexpr int kMostLinks = 40;  // as the system follows them
  std::error_code error;
  for (int hop = 0; hop < kMostLinks && std::filesystem::is_symlink(path, error); ++hop) {
    const std::filesystem::path next = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

// Creates a new, empty file beside target, with target's permissions when it exists (else those a
// new file gets); its name, or "" when none could be made.
std::string CreateFileBeside(const std::filesystem::path& target, const struct stat* old) {
  static int made = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path name = target;
    name.replace_filename("." + target.filename().string() + "." + std::to_string(getpid()) + "-" +
                          std::to_string(made++) + ".tmp");
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return {};
    const bool permitted = old == nullptr || fchmod(fd, old->st_mode & 07777) == 0;
    const bool closed = close(fd) == 0;
    if (permitted && closed) return name.string();
    unlink(name.c_str());
    return {};
  }
  return {};
}

// Writes one export file; false when the export is to stop there. The rows go to a new file beside
// the target, which replaces the target only once it is complete, so a failed write (a full disk)
// leaves an existing file as it was.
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
  const std::filesystem::path target = LinkedFile(path);
  struct stat old {};
  const bool replacing = stat(target.c_str(), &old) == 0;
  // Only a regular file is replaced: not a folder, a device or a pipe.
  const std::string written = replacing && !S_ISREG(old.st_mode)
                                  ? std::string()
                                  : CreateFileBeside(target, replacing ? &old : nullptr);
  platform::TextFileWriter writer;
  if (written.empty() || !writer.Create(written)) {
    if (!written.empty()) unlink(written.c_str());
    ShowError("Enable to open txt file!");
    return false;
  }
  writer.Write(header);
  if (afterHeader) afterHeader();
  writer.Write(rows.c_str());
  const bool complete = writer.Close();
  if (!complete || std::rename(written.c_str(), target.c_str()) != 0) {
    const std::string reason = complete ? std::strerror(errno) : "is the disk full?";
    unlink(written.c_str());
    ShowError("Cannot write the txt file " + path + " completely (" + reason +
              "); the file was left as it was.");
    return false;
  }
  return true;
}

}  // namespace

void ExportText(const LoadedHistory& history, const ExportHooks& hooks) {
  const bool hasData = history.samplesLoaded;
  const bool hasEnergy = history.energyLoaded;
  const std::string& loaded = hasData ? history.dataFilePath : history.energyFilePath;
  std::string chosen;
  if (!hooks.chooseSaveFile || !hooks.chooseSaveFile(WithoutExtension(loaded), &chosen)) return;
  const std::string base = WithoutExtension(chosen);
  if (hasData && !WriteExportFile(base + "_phd.txt", kSampleHeader, SampleRows(history),
                                  hooks.processPendingEvent)) {
    return;
  }
  if (hasEnergy) WriteExportFile(base + "_ped.txt", kEnergyHeader, EnergyRows(history), nullptr);
}
