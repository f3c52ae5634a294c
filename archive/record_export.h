// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include "archive/clock_time.h"
#include "history/history_records.h"

class HistoryArchive;

// Takes the next part of an export; false when it cannot be written.
using TextSink = std::function<bool(const std::string& text)>;

enum class ExportResult { Done, DatabaseFailed, OutputFailed };

// The header lines and rows of the export, with CR LF line ends and separator between the
// fields (',' for CSV, '\t' for TSV). A sample row: its time as "YYYY-MM-DDTHH:MM:SS" and its
// twelve values as the window shows them, temperature and voltages with one decimal, currents
// with two, power whole; an energy row: its date and kWh with two decimals.
std::string SampleExportHeader(char separator);
std::string EnergyExportHeader(char separator);
void AppendSampleRow(const DataSampleRecord& record, char separator, std::string& out);
void AppendEnergyRow(const EnergyRecord& record, char separator, std::string& out);

// Writes the header and every record of the inverter from..to (days, both included), oldest
// first. DatabaseFailed leaves the driver's message in the archive's LastError().
ExportResult ExportSamples(HistoryArchive& archive, const std::string& inverter, ClockDay from,
                           ClockDay to, char separator, const TextSink& sink);
ExportResult ExportEnergy(HistoryArchive& archive, const std::string& inverter, ClockDay from,
                          ClockDay to, char separator, const TextSink& sink);
