// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_loader.h"
#include "history/loaded_history.h"

// The input of the history fuzzers: one flags byte, then the text of the data-sample file, the
// separator line "====", and the text of the energy file (without a separator, all of it is the
// data-sample file).
struct HistoryInput {
  bool noSample = false;          // flags bit 0
  bool openEnergyFile = false;    // flags bit 1: the .ped path is the one opened
  bool dataFilePresent = true;    // flags bit 2 clear
  bool energyFilePresent = true;  // flags bit 3 clear
  std::string_view dataText;
  std::string_view energyText;
};

HistoryInput SplitHistoryInput(const uint8_t* data, size_t size);

// The pair of files of one input in a scratch folder, loaded as the window loads them, into a
// loaded history and tables that live from one input to the next. LoadAndCheck aborts when the
// load breaks one of its invariants: the record counts within the pair's limits, nothing left of
// the input before, the tables made of exactly the valid slots in slot order, the paths, the
// kinds loaded and the message boxes as the files say.
class HistoryFuzzLoad {
 public:
  HistoryFuzzLoad();
  void LoadAndCheck(const HistoryInput& input);

  const LoadedHistory& History() const { return history_; }
  const std::string& Folder() const { return folder_; }
  // The texts of the message boxes shown since the last LoadAndCheck began.
  const std::vector<std::string>& MessageBoxes() const;

 private:
  std::string folder_;
  std::string dataPath_;
  std::string energyPath_;
  LoadedHistory history_;
  HistoryTables tables_;
};
