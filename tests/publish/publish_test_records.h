// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <initializer_list>

#include "history/history_records.h"

// Records for the publishing tests, built from the history file's decimal bytes.
inline uint8_t Bcd(int value) { return static_cast<uint8_t>(value / 10 * 16 + value % 10); }

// The data sample of 17 May 2013 10:20:30: 35.2 °C, 350.0 V / 5.12 A and 348.0 V / 4.98 A on the
// strings, 230.1 V / 12.04 A, 229.9 V / 11.98 A and 231.0 V / 12.10 A on the grid, 8250 W.
inline DataSampleRecord ExampleSample() {
  DataSampleRecord record{};
  const std::initializer_list<int> bytes = {19, 5,   23,  16, 32,  48,  1,   96, 13,  172, 2,
                                            0,  13,  152, 1,  242, 8,   253, 4,  180, 8,   251,
                                            4,  174, 9,   6,  4,   186, 32,  58, 0,   0};
  int k = 0;
  for (int value : bytes) record.bytes[k++] = static_cast<uint8_t>(value);
  return record;
}

// The example sample's values at another time of the controller's clock, with its power.
inline DataSampleRecord SampleAt(int year, int month, int day, int hour, int minute, int second,
                                 uint16_t power) {
  DataSampleRecord record = ExampleSample();
  const int clock[] = {year - 2000, month, day, hour, minute, second};
  for (int k = 0; k < 6; ++k) record.bytes[k] = Bcd(clock[k]);
  record.bytes[kOffsetPower] = static_cast<uint8_t>(power >> 8);
  record.bytes[kOffsetPower + 1] = static_cast<uint8_t>(power & 0xff);
  return record;
}

// The energy of a day in hundredths of a kWh.
inline EnergyRecord EnergyOn(int year, int month, int day, uint16_t hundredths) {
  EnergyRecord record{};
  record.bytes[0] = Bcd(year - 2000);
  record.bytes[1] = Bcd(month);
  record.bytes[2] = Bcd(day);
  record.bytes[4] = static_cast<uint8_t>(hundredths >> 8);
  record.bytes[5] = static_cast<uint8_t>(hundredths & 0xff);
  return record;
}
