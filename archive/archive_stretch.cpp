#include "archive/archive_stretch.h"

#include <QTemporaryDir>

#include <cstdio>

#include "archive/pair_writer.h"

std::string ArchiveStretchName(const ArchiveStretch& stretch) {
  return "archive: " + stretch.inverter + " to " + FormatDay(stretch.day);
}

StretchResult LoadArchiveStretch(HistoryArchive& archive, const ArchiveStretch& stretch,
                                 bool noSample, MainWindowState& state, HistoryTables& tables,
                                 std::string* error) {
  // Made readable by the user alone, and removed with everything in it at the end.
  QTemporaryDir folder;
  if (!folder.isValid()) {
    *error = "cannot make a temporary folder: " + folder.errorString().toStdString();
    return StretchResult::FileFailed;
  }
  WrittenPair written;
  switch (WriteArchivePair(archive, stretch.inverter, stretch.day,
                           folder.path().toLocal8Bit().toStdString(), &written, error)) {
    case PairResult::DatabaseFailed: return StretchResult::DatabaseFailed;
    case PairResult::FileFailed: return StretchResult::FileFailed;
    case PairResult::Done: break;
  }
  if (written.samples == 0 && written.energyDays == 0) return StretchResult::Empty;
  if (written.energyDays == 0) std::remove(written.energyPath.c_str());
  if (written.samples == 0) std::remove(written.dataPath.c_str());
  const std::string& loaded = written.samples > 0 ? written.dataPath : written.energyPath;
  return LoadHistoryFile(state, tables, loaded.c_str(), noSample) ? StretchResult::Loaded
                                                                  : StretchResult::Refused;
}
