// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "health/health_input.h"
#include "history/history_loader.h"
#include "tests/history/test_support.h"

namespace health_testing {

inline DateTime At(int year, int month, int day, int hour = 0, int minute = 0) {
  DateTime time = 0;
  EncodeDateTime(year, month, day, hour, minute, 0, &time);
  return time;
}

inline int Day(int year, int month, int day) { return DayNumber(At(year, month, day)); }

// The word that SampleValue shows as value at that offset (the sign rule's inverse).
inline uint16_t ShownWord(double value, int offset) {
  const double scale = SampleValue(1, offset);
  const long steps = std::lround(value / scale);
  return static_cast<uint16_t>(steps < 0 ? 65535 + steps : steps);
}

inline void SetShown(uint8_t* bytes, int offset, double value) {
  const uint16_t word = ShownWord(value, offset);
  bytes[offset] = static_cast<uint8_t>(word >> 8);
  bytes[offset + 1] = static_cast<uint8_t>(word & 0xFF);
}

// A sample at that time with every value zero.
inline HealthSample SampleAt(int year, int month, int day, int hour, int minute) {
  HealthSample sample{At(year, month, day, hour, minute), {}};
  const int date[6] = {year - 2000, month, day, hour, minute, 0};
  for (int k = 0; k < 6; ++k)
    sample.record.bytes[k] = static_cast<uint8_t>(testing_support::Bcd(date[k]));
  return sample;
}

// A plain day of a two-string plant: a sample every 10 minutes from 08:00 to 16:50 (54), both
// strings at 5 A, each phase at 230 V, 3000 W out, 40 °C; change(index, bytes) alters any sample.
constexpr int kPlainDaySamples = 54;
inline void AddPlainDay(HealthInput& input, int day,
                        const std::function<void(int index, uint8_t* bytes)>& change = {}) {
  const CalendarDate date = DecodeDate(day);
  for (int index = 0; index < kPlainDaySamples; ++index) {
    const int minute = 8 * 60 + index * 10;
    HealthSample sample = SampleAt(date.year, date.month, date.day, minute / 60, minute % 60);
    uint8_t* bytes = sample.record.bytes;
    SetShown(bytes, kOffsetString1Current, 5);
    SetShown(bytes, kOffsetString2Current, 5);
    for (const int offset : {kOffsetGrid1Voltage, kOffsetGrid2Voltage, kOffsetGrid3Voltage}) {
      SetShown(bytes, offset, 230);
    }
    SetShown(bytes, kOffsetPower, 3000);
    SetShown(bytes, kOffsetTemperature, 40);
    if (change) change(index, bytes);
    input.samples.push_back(sample);
  }
}

// The bundled sample pair as numbers, line by line, to put faults into and write as a copy.
class SamplePair {
 public:
  static constexpr const char* kBase = ORVANE_SOURCE_DIR "samples/Quarex_140401_18h30m00";

  SamplePair()
      : samples_(Read(std::string(kBase) + ".phd")), energy_(Read(std::string(kBase) + ".ped")) {}

  // The download's time, from the pair's name.
  static DateTime DownloadTime() { return At(2014, 4, 1, 18, 30); }

  // Calls change with the bytes of every sample of that day.
  void ChangeSamplesOn(int year, int month, int day,
                       const std::function<void(uint8_t* bytes)>& change) {
    for (std::vector<int>& line : samples_) {
      if (!IsOn(line, year, month, day)) continue;
      uint8_t bytes[DataSampleRecord::kSize];
      for (size_t k = 0; k < sizeof bytes; ++k) bytes[k] = static_cast<uint8_t>(line[k]);
      change(bytes);
      for (size_t k = 0; k < sizeof bytes; ++k) line[k] = bytes[k];
    }
  }
  void RemoveSamplesOn(int year, int month, int day) {
    std::erase_if(samples_,
                  [&](const std::vector<int>& line) { return IsOn(line, year, month, day); });
  }
  // Sets the energy of every day of that month (day 0) or of that day to what change makes of it.
  void ChangeEnergy(int year, int month, int day, const std::function<double(double kWh)>& change) {
    for (std::vector<int>& line : energy_) {
      if (!IsOn(line, year, month, day)) continue;
      const double kWh = (line[4] * 256 + line[5]) / 100.0;
      const long word = std::lround(change(kWh) * 100);
      line[4] = static_cast<int>(word >> 8);
      line[5] = static_cast<int>(word & 0xFF);
    }
  }

  // The pair written into the folder under the name (its download's stamp); the .phd's path.
  std::string Write(const testing_support::TempFolder& folder,
                    const std::string& name = "Quarex_140401_18h30m00") const {
    const std::string base = folder.File(name);
    WriteLines(base + ".phd", samples_);
    WriteLines(base + ".ped", energy_);
    return base + ".phd";
  }
  // The pair written into the folder and loaded as the window loads it.
  LoadedHistory Load(const testing_support::TempFolder& folder) const {
    LoadedHistory history;
    ReadHistoryText(history, Write(folder).c_str(), false);
    return history;
  }
  HealthInput Input(const testing_support::TempFolder& folder, DateTime now) const {
    return HealthInputOfPair(Load(folder), DownloadTime(), now);
  }

 private:
  static std::vector<std::vector<int>> Read(const std::string& path) {
    std::vector<std::vector<int>> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
      std::istringstream numbers(text);
      lines.emplace_back();
      for (int n; numbers >> n;) lines.back().push_back(n);
    }
    return lines;
  }
  static void WriteLines(const std::string& path, const std::vector<std::vector<int>>& lines) {
    std::string text;
    for (const std::vector<int>& line : lines) text += testing_support::Line(line);
    std::ofstream(path, std::ios::binary) << text;
  }
  static bool IsOn(const std::vector<int>& line, int year, int month, int day) {
    using testing_support::Bcd;
    return line[0] == Bcd(year - 2000) && line[1] == Bcd(month) &&
           (day == 0 || line[2] == Bcd(day));
  }

  std::vector<std::vector<int>> samples_;
  std::vector<std::vector<int>> energy_;
};

// What Python's json module reads from the text, written back with sorted keys.
inline std::string ParsedByPython(const std::string& json) {
  testing_support::TempFolder folder;
  const std::string path = folder.Write("findings.json", json);
  const std::string command =
      "python3 -c 'import json, sys; print(json.dumps(json.load(open(sys.argv[1])), "
      "sort_keys=True, ensure_ascii=False))' " +
      path;
  FILE* python = popen(command.c_str(), "r");
  if (!python) return "(python3 did not start)";
  std::string out;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, python)) > 0;) out.append(buffer, got);
  return pclose(python) == 0 ? out : "(not JSON) " + out;
}

}  // namespace health_testing
