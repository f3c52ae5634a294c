// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "history/data_table.h"
#include "history/loaded_history.h"
#include "platform/text_file.h"

// The two in-memory tables of the main window.
struct HistoryTables {
  DataTable sampleTable;            // DataID, DateTime, Temp .. Power, Reserved (15 fields)
  DataTable energyTable;            // DataID, DateTime, EnergyH, Reserved (4 fields)
  std::vector<int> sampleRowSlots;  // per row of sampleTable, the slot it was made from
};

// Field indexes of sampleTable: the word at sample offset b is field b / 2 - 1.
constexpr int kFieldDataId = 0;
constexpr int kFieldDateTime = 1;
constexpr int kFieldReserved = 14;
constexpr int kFieldEnergyH = 2;

enum class FillerDirection { Up, Down };

// The rule of a file pair, the capacities of the controller's areas: a data-sample file is read
// up to this many lines, and the filler records between days go into the spare slots of the
// 2000 a pair's samples fill at most; an energy file is read up to 730 lines. A history read
// from the archive has no such limits.
constexpr int kDataFileLines = 1022;
constexpr int kSampleSlots = 2000;
constexpr int kEnergySlots = 730;
constexpr int kPathCapacity = 250;  // a path of a pair is shorter
// FillSampleTable and FillEnergyTable: some record was left out because its date is no
// calendar date.
constexpr int kDateError = 4;

void DefineTables(HistoryTables& tables);
// Loads a ".phd" or ".ped" file and its partner into history and the tables; a file whose name
// ends in neither is read alone, as a data-sample file. Errors reach the user through
// platform::ShowMessageBox: a path of 250 characters or more is refused and leaves history as it
// was (the result is then false); a file that cannot be read is named in a box and its path stays
// set, so a refresh tries it again; records with no calendar date are left out and "Invalid
// argument to date encode" is shown once.
bool LoadHistoryFile(LoadedHistory& history, HistoryTables& tables, const char* path,
                     bool noSample);
void ReleaseTables(HistoryTables& tables);

// The steps of LoadHistoryFile. ReadHistoryText sets the paths and the kinds loaded from the kind
// of path and its partner and reads both files, with filler records at each change of day unless
// noSample. A last line without a line end that holds fewer numbers than its record is left out
// (tornSampleLine, tornEnergyLine).
void ReadHistoryText(LoadedHistory& history, const char* path, bool noSample);
// One file read as data samples or as energy records and appended to history, within the pair's
// limits, telling nothing: false when it cannot be opened (errno says why). The lines of an
// opened reader are read the same way.
bool ReadDataSampleFile(const std::string& path, bool noSample, LoadedHistory& history);
bool ReadEnergyFile(const std::string& path, LoadedHistory& history);
void ReadDataSampleLines(platform::TextLineReader& reader, bool noSample, LoadedHistory& history);
void ReadEnergyLines(platform::TextLineReader& reader, LoadedHistory& history);

// A filler record next to a sample: its date, minute and second, its hour moved up or down by
// one, zero values and the filler mark in the reserved word.
DataSampleRecord FillerRecord(const DataSampleRecord& neighbour, FillerDirection direction);
// Whether a sample read after the last one of history begins another day, compared by the day
// byte as written: then two filler records go between them, unless noSample.
bool StartsAnotherDay(const LoadedHistory& history, const DataSampleRecord& record, bool noSample);
// Appends a sample, with the filler records after the day before and before its own day when
// it starts another day.
void AppendSample(LoadedHistory& history, const DataSampleRecord& record, bool anotherDay);

// Empty both tables and append the valid records of every sample and energy slot of history;
// 0, or kDateError (the box is LoadHistoryFile's).
int FillTables(const LoadedHistory& history, HistoryTables& tables);
int FillSampleTable(const LoadedHistory& history, HistoryTables& tables);
int FillEnergyTable(const LoadedHistory& history, HistoryTables& tables);

// Table position -> slot of sampleRecords it was made from (-1 when out of range); the read-out
// shows the slot a chart point stands for.
int SampleSlotOfRow(const HistoryTables& tables, int row);
