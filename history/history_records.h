// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "history/date_time.h"

// One data sample as the controller stores it: BCD date and time in bytes 0..5, then thirteen
// big-endian 16-bit words (temperature, string and grid values, power, reserved).
struct DataSampleRecord {
  static constexpr int kSize = 32;
  uint8_t bytes[kSize];
};

// One day's energy: BCD date in bytes 0..2, byte 3 carried as read, energy word (0.01 kWh) at 4,
// reserved word at 6.
struct EnergyRecord {
  static constexpr int kSize = 8;
  uint8_t bytes[kSize];
};

// Byte offsets of the words in a DataSampleRecord.
enum SampleOffset : int {
  kOffsetTemperature = 6,
  kOffsetString1Voltage = 8,
  kOffsetString1Current = 10,
  kOffsetString2Voltage = 12,
  kOffsetString2Current = 14,
  kOffsetGrid1Voltage = 16,
  kOffsetGrid1Current = 18,
  kOffsetGrid2Voltage = 20,
  kOffsetGrid2Current = 22,
  kOffsetGrid3Voltage = 24,
  kOffsetGrid3Current = 26,
  kOffsetPower = 28,
  kOffsetReserved = 30,
};

constexpr uint16_t kFillerReserved = 0xFFFF;

// A BCD byte read the way the controller's tools read it: formatted as two hex digits and read
// as a decimal number up to the first non-digit (0x23 -> 23, 0x1A -> 1, 0xA1 -> 0).
int DecodeBcd(uint8_t value);

// Big-endian word at byte offset of a record's bytes.
uint16_t RecordWord(const uint8_t* bytes, int offset);

// Bytes 0, 1 and 2 all zero.
bool IsSampleEmpty(const DataSampleRecord& record);
// Decoded 3 < year < 100, month < 13, day < 32, hour < 24, minute < 60, second < 60.
// (Whether the date exists in the calendar is checked when the table is filled.)
bool IsSampleInRange(const DataSampleRecord& record);
// Bytes 0, 1 and 2 all zero, or any of them 0xFF.
bool IsEnergyEmpty(const EnergyRecord& record);

// Where a record's date and time are decoded and checked, for the tables and the archive alike.
enum class RecordDate {
  NotShown,        // an empty slot, or a sample out of range: left out without a word
  NoCalendarDate,  // in range, but the date is none of the calendar's (31 April)
  Valid,
};
// The date-time of a sample; of an energy record, its day at midnight.
RecordDate SampleDateTime(const DataSampleRecord& record, DateTime* when);
RecordDate EnergyDateTime(const EnergyRecord& record, DateTime* day);

// The shown value of a raw word: above 32767 it counts as raw - 65535, then x0.1 for the
// voltages and the temperature, x0.01 for the currents, unchanged for power.
double SampleValue(uint16_t raw, int offset);
// The same for the word at that offset of a record.
double SampleValue(const DataSampleRecord& record, int offset);
