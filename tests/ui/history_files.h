// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small .phd and .ped files written by the tests.

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "history/history_records.h"

namespace history_files {

inline int Bcd(int value) { return (value / 10) * 16 + value % 10; }

struct Sample {
  int year = 13;  // last two digits
  int month = 5;
  int day = 16;
  int hour = 10;
  int minute = 0;
  int second = 0;
  // Words by byte offset (6 = temperature .. 28 = power, 30 = reserved); the rest are 0.
  std::vector<std::pair<int, uint16_t>> words = {};
};

// One line of a .phd file: 32 numbers, each followed by a space.
inline std::string SampleLine(const Sample& sample) {
  uint8_t bytes[DataSampleRecord::kSize] = {};
  const int date[] = {sample.year, sample.month,  sample.day,
                      sample.hour, sample.minute, sample.second};
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<uint8_t>(Bcd(date[i]));
  for (const auto& [offset, word] : sample.words) {
    bytes[offset] = static_cast<uint8_t>(word >> 8);
    bytes[offset + 1] = static_cast<uint8_t>(word & 0xFF);
  }
  std::string line;
  for (uint8_t byte : bytes) line += std::to_string(byte) + " ";
  return line;
}

// One line of a .ped file: the BCD date, byte 3, the energy word and a reserved word of 0.
inline std::string EnergyLine(int year, int month, int day, uint16_t energy) {
  const int bytes[] = {Bcd(year), Bcd(month), Bcd(day), 0, energy >> 8, energy & 0xFF, 0, 0};
  std::string line;
  for (int byte : bytes) line += std::to_string(byte) + " ";
  return line;
}

inline void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream file(path, std::ios::binary);
  for (const std::string& line : lines) file << line << "\r\n";
}

}  // namespace history_files
