#pragma once

#include <cstdint>

#include "history/history_records.h"

constexpr int kPathCapacity = 250;
constexpr int kSampleSlots = 2000;
constexpr int kEnergySlots = 730;
constexpr int kChannels = 8;

// The state the main window, the loader, the download and the export share. One per window;
// everything that touches it runs on the window's thread.
struct MainWindowState {
  char dataFilePath[kPathCapacity];
  char energyFilePath[kPathCapacity];
  DataSampleRecord sampleRecords[kSampleSlots];
  DataSampleRecord scratchRecord;  // the loader's copy of the last sample read
  EnergyRecord energyRecords[kEnergySlots];
  int32_t cursorIndex;
  int32_t samplesRead;
  int32_t energyRecordsRead;
  int32_t firstShownIndex;
  int32_t lastShownIndex;
  int32_t channelQuantity[kChannels];  // -1: none chosen yet
  bool toolbarShown;
  bool allSamplesMode;
  uint8_t energyView;  // 0 Day, 1 Month, 2 Year, 3 Total
  uint16_t energyMonth;
  uint16_t energyYear;
  uint8_t filesLoaded;  // 0 data file only, 1 energy file only, 2 both
  bool tornSampleLine;  // the loader left out a torn last line of the data file
  bool tornEnergyLine;  // ... of the energy file
  uint16_t HistoryPointers[8];
};

// Zeroes everything and sets the start values of a new window.
void ResetWindowState(MainWindowState& state);
