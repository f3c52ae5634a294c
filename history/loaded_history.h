// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "history/history_records.h"

// Which kinds of records a history holds: data samples only (or nothing), energy records only, or
// both, a pair.
enum class LoadedKinds { kSamplesOnly, kEnergyOnly, kBoth };

// A history as it was loaded, from a file pair or from the archive: the raw records of both kinds
// in the order they were read (filler records included), any count of them, and what the loader
// tells of the files. Nothing of a window: the view and the download keep their own state.
struct LoadedHistory {
  // The files read, empty when none (and for a history read from the archive).
  std::string dataFilePath;
  std::string energyFilePath;
  // Which kinds are loaded: a data-sample part (a file, or samples of the archive) and an
  // energy part. A kind not loaded has no records.
  bool samplesLoaded = false;
  bool energyLoaded = false;
  std::vector<DataSampleRecord> sampleRecords;
  std::vector<EnergyRecord> energyRecords;
  bool tornSampleLine = false;  // the loader left out a torn last line of the data file
  bool tornEnergyLine = false;  // ... of the energy file

  LoadedKinds FilesLoaded() const {
    if (energyLoaded) return samplesLoaded ? LoadedKinds::kBoth : LoadedKinds::kEnergyOnly;
    return LoadedKinds::kSamplesOnly;
  }
  bool Empty() const { return !samplesLoaded && !energyLoaded; }
};
