// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/controller_memory.h"

namespace sim {

constexpr int kSampleRecordSize = 32;
constexpr int kEnergyRecordSize = 8;
constexpr int kDataCapacity = (kDataAreaEnd - kDataAreaStart) / kSampleRecordSize;        // 1022
constexpr int kEnergyCapacity = (kEnergyAreaEnd - kEnergyAreaStart) / kEnergyRecordSize;  // 730

// The controller's clock, local time.
struct ClockTime {
  int year = 2014;
  int month = 4;
  int day = 1;
  int hour = 18;
  int minute = 30;
  int second = 0;
};

// A history as the controller holds it at downloadTime: the newest `samples` data samples
// (one every 10 minutes from sunrise to sunset of each day, the latest before downloadTime) and
// one energy record for each of the `energyDays` days before downloadTime's day. The weather,
// and so every value, depends only on the date, so histories of different options agree on
// the days they share.
struct HistoryOptions {
  ClockTime downloadTime;
  int samples = kDataCapacity;       // 0 .. kDataCapacity
  int energyDays = kEnergyCapacity;  // 0 .. kEnergyCapacity
  // Slot of the oldest record in its ring. Above 0 the ring wraps once it is filled past its
  // end, and then holds at most capacity - 1 records, because a stop entry equal to the start
  // entry reads nothing.
  int dataRingStart = 0;
  int energyRingStart = 0;
};

ControllerMemory GenerateControllerMemory(const HistoryOptions& options = {});

// The memory of a controller that goes on writing: every data sample into the ring slot after the
// one before, every day's energy record at the day's end likewise, over the oldest records. Each
// record stays in the slot it was written to, so the memories of two times hold the records they
// share at the same addresses, and a download at the later time finds the earlier one's records
// followed by the new ones. The start entry names the oldest record held, the stop entry the end
// of the newest. A ring keeps one slot free, as a stop entry equal to the start entry reads
// nothing, except while its newest record is in the last slot: it then holds every slot, from
// the area's beginning to its end. At the default history's download time both newest records
// are in their last slots, and the memory is the default history's.
struct ContinuingHistory {
  ClockTime writtenUntil;  // the samples before it and the days before its day are written
  // The latest clearing, when it came at or before writtenUntil: both pointers went back to the
  // areas' beginnings and writing started there again, with the first sample at or after it and
  // the first day that began at or after it. Slots not written since keep their old bytes.
  std::optional<ClockTime> clearedAt{};
};

ControllerMemory GenerateContinuingMemory(const ContinuingHistory& history);

// "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS" (years 2000 to 2099) as a clock time; nothing for
// null, for other text and for a time that is not on the calendar.
std::optional<ClockTime> ParseClockTime(const char* text);

enum class HistoryArea { DataSamples, Energy };

// The bytes a download of the area writes to its file on disk: the blocks from the start entry
// to the stop entry through the ring (16 bytes each in the data area, 8 in the energy area),
// every byte as "%u ", and "\r\n" after each energy block and after each even-numbered data
// block (the numbering starts again at 1 at the area's beginning after a wrap). Empty when the
// start entry equals the stop entry: a download then writes no file.
std::string DownloadedText(const ControllerMemory& memory, HistoryArea area);

// The record bytes of those blocks in download order, oldest first, without any text.
std::vector<uint8_t> DownloadedBytes(const ControllerMemory& memory, HistoryArea area);

// "Quarex_" and the stamp "%02u%02u%02u_%02uh%02um%02u" (year - 2000, month, day, hours,
// minutes, seconds), the base name a download started at that time gives its files.
std::string DownloadBaseName(const ClockTime& time);

// Writes basePath + ".phd" and basePath + ".ped" as a download of the memory does (no file for
// an area that reads nothing). False when a file cannot be written.
bool WriteDownloadedPair(const ControllerMemory& memory, const std::string& basePath);

// The clock time that many days later (earlier when negative), at the same time of day.
ClockTime DaysLater(const ClockTime& time, int days);

// One long history cut into overlapping downloads: count downloads of the options' history, the
// first at its downloadTime and each further one everyDays days after the one before. Writes
// each pair into folder under the name a download gives it and returns the base paths, oldest
// first (empty when a file cannot be written).
std::vector<std::string> WriteOverlappingDownloads(const std::string& folder,
                                                   const HistoryOptions& first, int everyDays,
                                                   int count);

}  // namespace sim
