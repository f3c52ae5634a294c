#include "archive/archive_stretch.h"

#include <vector>

#include "archive/history_archive.h"

std::string ArchiveStretchName(const ArchiveStretch& stretch) {
  return "archive: " + stretch.inverter + " to " + FormatDay(stretch.day);
}

StretchResult LoadArchiveStretch(HistoryArchive& archive, const ArchiveStretch& stretch,
                                 bool noSample, LoadedHistory& history, HistoryTables& tables) {
  std::vector<DataSampleRecord> samples;
  std::vector<EnergyRecord> energy;
  if (!archive.NewestSamples(stretch.inverter, (stretch.day + 1) * kSecondsPerDay - 1,
                             kDataFileLines, &samples) ||
      !archive.NewestEnergyRecords(stretch.inverter, stretch.day, kEnergySlots, &energy)) {
    return StretchResult::DatabaseFailed;
  }
  if (samples.empty() && energy.empty()) return StretchResult::Empty;
  LoadedHistory loaded;
  loaded.samplesLoaded = !samples.empty();
  loaded.energyLoaded = !energy.empty();
  loaded.sampleRecords.reserve(samples.size());
  for (const DataSampleRecord& sample : samples)
    AppendSample(loaded, sample, StartsAnotherDay(loaded, sample, noSample));
  loaded.energyRecords = std::move(energy);
  history = std::move(loaded);
  // The archive holds only records with a calendar date.
  FillTables(history, tables);
  return StretchResult::Loaded;
}
