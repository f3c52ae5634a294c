#pragma once

#include <vector>

#include "history/data_table.h"
#include "history/window_state.h"

// The two in-memory tables of the main window.
struct HistoryTables {
  DataTable ClientDataSetData;    // DataID, DateTime, Temp .. Power, Reserved (15 fields)
  DataTable ClientDataSetEnergy;  // DataID, DateTime, EnergyH, Reserved (4 fields)
  std::vector<int> sampleRowSlots;  // per row of ClientDataSetData, the slot it was made from
};

// Field indexes of ClientDataSetData: the word at sample offset b is field b / 2 - 1.
constexpr int kFieldDataId = 0;
constexpr int kFieldDateTime = 1;
constexpr int kFieldReserved = 14;
constexpr int kFieldEnergyH = 2;

enum class FillerDirection { Up, Down };

void DefineTables(HistoryTables& tables);
// Loads a ".phd" or ".ped" file and its partner into the state's buffers and the tables.
// Callers set samplesRead and energyRecordsRead to 0 first. Errors reach the user through
// platform::ShowMessageBox.
void LoadHistoryFile(MainWindowState& state, HistoryTables& tables, const char* path,
                     bool noSample);
void ReleaseTables(HistoryTables& tables);

// Table position -> slot of sampleRecords it was made from (-1 when out of range); the read-out
// shows the slot a chart point stands for.
int SampleSlotOfRow(const HistoryTables& tables, int row);
