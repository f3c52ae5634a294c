#pragma once

#include <vector>

#include "history/data_table.h"
#include "history/window_state.h"

// The two in-memory tables of the main window.
struct HistoryTables {
  DataTable ClientDataSetData;      // DataID, DateTime, Temp .. Power, Reserved (15 fields)
  DataTable ClientDataSetEnergy;    // DataID, DateTime, EnergyH, Reserved (4 fields)
  std::vector<int> sampleRowSlots;  // per row of ClientDataSetData, the slot it was made from
};

// Field indexes of ClientDataSetData: the word at sample offset b is field b / 2 - 1.
constexpr int kFieldDataId = 0;
constexpr int kFieldDateTime = 1;
constexpr int kFieldReserved = 14;
constexpr int kFieldEnergyH = 2;

enum class FillerDirection { Up, Down };

// A data-sample file is read up to this many lines, the capacity of the controller's area;
// the filler records between days go into the spare slots.
constexpr int kDataFileLines = 1022;
// FillSampleTable and FillEnergyTable: some record was left out because its date is no
// calendar date.
constexpr int kDateError = 4;

void DefineTables(HistoryTables& tables);
// Loads a ".phd" or ".ped" file and its partner into the state's buffers and the tables; a file
// whose name ends in neither is read alone, as a data-sample file.
// Both counters start at 0. Errors reach the user through platform::ShowMessageBox: a path of
// 250 characters or more is refused and leaves the state as it was (the result is then false);
// a file that cannot be read is named in a box and its path stays set, so a refresh tries it
// again; records with no calendar date are left out and "Invalid argument to date encode" is
// shown once.
bool LoadHistoryFile(MainWindowState& state, HistoryTables& tables, const char* path,
                     bool noSample);
void ReleaseTables(HistoryTables& tables);

// The steps of LoadHistoryFile. ReadHistoryText sets the paths and filesLoaded from the kind of
// path and its partner and reads both files into the slots, with filler records at each change
// of day unless noSample; a name of another extension keeps filesLoaded as it is. A last line
// without a line end that holds fewer numbers than its record is left out (tornSampleLine,
// tornEnergyLine).
void ReadHistoryText(MainWindowState& state, const char* path, bool noSample);
// Writes slot samplesRead from the scratch record with its hour moved up or down by one, zero
// values and the filler mark in the reserved word; adds 1 to samplesRead.
void InsertFillerRecord(MainWindowState& state, FillerDirection direction);
// Append the valid records of every filled slot; 0, or kDateError (the box is LoadHistoryFile's).
int FillSampleTable(const MainWindowState& state, HistoryTables& tables);
int FillEnergyTable(const MainWindowState& state, HistoryTables& tables);

// Table position -> slot of sampleRecords it was made from (-1 when out of range); the read-out
// shows the slot a chart point stands for.
int SampleSlotOfRow(const HistoryTables& tables, int row);
