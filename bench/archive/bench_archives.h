// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive/history_file_reader.h"
#include "sim/history_generator.h"

// What the archive benchmarks share: where a run keeps its archives, and the long histories
// they are filled with.

// Where the run keeps its archives: a temporary folder for SQLite, and the maintenance database
// of a PostgreSQL server that the run starts there and stops at its end.
class BenchPlaces {
 public:
  BenchPlaces();
  ~BenchPlaces();
  // Empty when no PostgreSQL server could be started.
  std::string Url(bool postgresql, const std::string& name) const;
  std::string Folder() const { return folder_.string(); }
  const std::string& Socket() const { return socket_; }
  // True the first time a long history of the inverter is asked for on the backend: it is to
  // be stored then, once for the whole run.
  bool StoreOnce(int64_t backend, const std::string& inverter) {
    return longHistories_.emplace(backend, inverter).second;
  }
  // A name no inverter of this run had, so that its records are new to the archive.
  std::string NewInverter(const std::string& kind) {
    return kind + " " + std::to_string(inverters_++);
  }

 private:
  int inverters_ = 0;
  std::set<std::pair<int64_t, std::string>> longHistories_;
  std::filesystem::path folder_;
  std::string state_;
  std::string socket_;
};

// Downloads of one inverter from the first day on for the years: the samples of a download every
// nine days and the energy of one every 700 days, as their records.
std::vector<HistoryFileRecords> LongHistory(const sim::ClockTime& first, int years);

// Each benchmark runs on SQLite (0) and PostgreSQL (1), in milliseconds, and reports the median
// of its repetitions.
void OnBothBackends(benchmark::internal::Benchmark* benchmark);
