// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The rows an import of one pair writes (besides its inverter), as plain values for the engines'
// own bulk inserts.
struct PairRows {
  struct Sample {
    int64_t time;
    int32_t day;
    std::string record;
  };
  struct Energy {
    int32_t day;
    std::string record;
  };
  struct Import {
    std::string fileName;
    std::string contentSha256;
    int64_t downloaded;
    int samples;
    int energyDays;
    int32_t firstDay;
    int32_t lastDay;
    std::string records;
  };
  std::vector<Sample> samples;  // each also one version with one vote
  std::vector<std::pair<int32_t, int>> sampleDays;
  std::vector<Energy> energy;   // of the energy file's download
  std::vector<Import> imports;  // the data-sample file's, then the energy file's

  size_t RowCount() const {
    return 1 + imports.size() + 2 * samples.size() + sampleDays.size() + energy.size();
  }
};

// The rows of the pair base.phd / base.ped; empty when it cannot be read.
PairRows PairRowsOf(const std::string& base);

// Stores the rows of a pair under a new inverter in one transaction, by the engine's own means.
class BulkInserter {
 public:
  virtual ~BulkInserter() = default;
  virtual bool Insert(const PairRows& rows, const std::string& inverter, std::string* error) = 0;
};

// For the SQLite archive at path, and for the maintenance database of the PostgreSQL server at
// socket; null with the reason in error when the database cannot be opened.
std::unique_ptr<BulkInserter> SqliteBulkInserter(const std::string& path, std::string* error);
std::unique_ptr<BulkInserter> PostgresqlBulkInserter(const std::string& socket, std::string* error);
