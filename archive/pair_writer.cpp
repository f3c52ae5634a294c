// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/pair_writer.h"

#include <QList>
#include <QString>

#include <cerrno>
#include <cstring>
#include <vector>

#include "archive/history_archive.h"
#include "history/history_loader.h"
#include "platform/program_paths.h"
#include "platform/text_file.h"

namespace {

// Each byte as an unsigned decimal number and a space, then the line end.
template <typename Record>
std::string HistoryText(const std::vector<Record>& records) {
  std::string text;
  // An upper bound that spares the string from growing: a byte takes at most three digits and a
  // space, and each record one line end. A record of 32 bytes needs at most 32 * 4 + 1 = 129
  // characters.
  text.reserve(records.size() * Record::kSize * 4 + records.size());
  for (const Record& record : records) {
    for (uint8_t byte : record.bytes) text += std::to_string(byte) + ' ';
    text += '\n';
  }
  return text;
}

bool WriteHistoryFile(const std::string& path, const std::string& text, std::string* error) {
  platform::TextFileWriter writer;
  if (!writer.Create(path)) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  // Passing a C string loses nothing, as the text holds only digits, spaces and line ends. No
  // records give an empty file.
  writer.Write(text.c_str());
  if (!writer.Close()) {
    *error = "cannot write " + path + " completely (is the disk full?)";
    return false;
  }
  return true;
}

}  // namespace

// Walks whole code points, so a character outside the basic plane becomes one underscore and not
// two. Replacing slashes keeps the name inside its folder: inverter "Roof 1/2" on 2024-03-05 gives
// "Archive_Roof_1_2_240305".
std::string ArchivePairBaseName(const std::string& inverter, ClockDay day) {
  QString name;
  for (char32_t c : QString::fromStdString(inverter).toUcs4()) {
    name += QChar::isLetterOrNumber(c) || c == '-' || c == '_' ? QString::fromUcs4(&c, 1)
                                                               : QString("_");
  }
  const std::string date = FormatDay(day);  // YYYY-MM-DD
  return "Archive_" + name.toStdString() + "_" + date.substr(2, 2) + date.substr(5, 2) +
         date.substr(8, 2);
}

PairResult WriteArchivePair(HistoryArchive& archive, const std::string& inverter, ClockDay day,
                            const std::string& folder, WrittenPair* written, std::string* error) {
  *written = WrittenPair{};
  std::vector<DataSampleRecord> samples;
  std::vector<EnergyRecord> energy;
  // The bound is the last second of the day, one before the next day starts, so the whole day is
  // included. Both queries come before any folder or file is made, and their failure leaves error
  // untouched.
  if (!archive.NewestSamples(inverter, (day + 1) * kSecondsPerDay - 1, kDataFileLines, &samples) ||
      !archive.NewestEnergyRecords(inverter, day, kEnergySlots, &energy)) {
    return PairResult::DatabaseFailed;
  }
  // Like the archive, the pair is the user's own history.
  if (!platform::DirectoryExists(folder) && !platform::MakeDirectories(folder, 0700)) {
    *error = "cannot make the folder " + folder + ": " + std::strerror(errno);
    return PairResult::FileFailed;
  }
  // "out" and "out/" lead to the same paths.
  const std::string base =
      (folder.ends_with('/') ? folder : folder + "/") + ArchivePairBaseName(inverter, day);
  written->dataPath = base + ".phd";
  written->energyPath = base + ".ped";
  if (!WriteHistoryFile(written->dataPath, HistoryText(samples), error) ||
      !WriteHistoryFile(written->energyPath, HistoryText(energy), error)) {
    return PairResult::FileFailed;
  }
  written->samples = static_cast<int>(samples.size());
  written->energyDays = static_cast<int>(energy.size());
  // The archive knows its own copies by their content: an import of them adds nothing.
  std::vector<FileIdentity> files;
  for (const std::string& path : {written->dataPath, written->energyPath}) {
    FileIdentity& file = files.emplace_back(FileIdentity{BaseNameOf(path), ""});
    // The digest is taken from the file on disk, the same bytes a later import would hash.
    if (!ReadFileSha256(path, &file.contentSha256)) {
      *error = "cannot read " + path + " again: " + std::strerror(errno);
      return PairResult::FileFailed;
    }
  }
  // An archive that cannot be written cannot import the pair either.
  if (!archive.RememberWrittenPair(inverter, files)) written->notRemembered = archive.LastError();
  // Failing to remember the pair does not undo it: the files stand, and notRemembered carries the
  // message.
  return PairResult::Done;
}
