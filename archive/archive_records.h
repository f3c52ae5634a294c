// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/clock_time.h"
#include "history/history_records.h"

// The archive's own view of a file's records while it imports or takes back a file.

// A record the window shows, with its key (time or day) and its place among the file's records.
template <typename Key>
struct KeyedRecord {
  Key key;
  QByteArray bytes;
  int line;
};
using KeyedSamples = std::vector<KeyedRecord<ClockSeconds>>;
using KeyedEnergy = std::vector<KeyedRecord<ClockDay>>;

template <typename Record>
QByteArray BytesOf(const Record& record) {
  return QByteArray(reinterpret_cast<const char*>(record.bytes), Record::kSize);
}

// The records the window shows, in file order; the others are counted as skipped.
template <typename Record, typename Key>
std::vector<KeyedRecord<Key>> KeyedRecords(const std::vector<Record>& records,
                                           bool (*keyOf)(const Record&, Key*), int* skipped) {
  std::vector<KeyedRecord<Key>> keyed;
  for (size_t line = 0; line < records.size(); ++line) {
    Key key;
    if (keyOf(records[line], &key)) {
      keyed.push_back({key, BytesOf(records[line]), static_cast<int>(line)});
    } else {
      ++*skipped;
    }
  }
  return keyed;
}

// The first and the last key of records that are not empty.
template <typename Key>
std::pair<Key, Key> KeyRange(const std::vector<KeyedRecord<Key>>& records) {
  const auto [first, last] = std::minmax_element(
      records.begin(), records.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  return {first->key, last->key};
}

// One distinct record seen at a sample's time, with the number of imported files that held it
// and the import and record that stored it first.
struct SampleVersion {
  QByteArray record;
  int votes = 0;
  qint64 firstImport = 0;
  int firstLine = 0;
  bool voted = false;  // the file being imported voted for it
};
using SampleVersions = std::unordered_map<ClockSeconds, std::vector<SampleVersion>>;

// The version the archive shows: the most votes, the earliest stored on a tie; null when none.
const SampleVersion* ShownVersion(const std::vector<SampleVersion>& versions);
// The record shown at each time that has versions.
std::unordered_map<ClockSeconds, QByteArray> ShownRecords(const SampleVersions& versions);

// An energy day's record with the stamp of the download it came from.
struct StoredEnergy {
  QByteArray record;
  qint64 downloaded = 0;
};

// One distinct record of an energy day with the downloads that held it: those made after the
// day's end vote for it; the newest stamp and the first import decide ties.
struct EnergyVersion {
  QByteArray record;
  int votesAfterDay = 0;
  qint64 newest = 0;       // the stamp of the newest download that held it
  qint64 firstImport = 0;  // 0 for the records of a version-1 archive
};
// The version a day shows: the most votes of downloads made after its end, the newest download
// on a tie (so, without any such vote, the newest download before its end), then the one
// stored first; null when none.
const EnergyVersion* ShownEnergyVersion(const std::vector<EnergyVersion>& versions);
// What a download's stamp counts as: no later than the moment of its import, so that a download
// made by a clock years ahead does not outrank every later one.
inline qint64 CountedStamp(qint64 stamp, qint64 importedAt) { return std::min(stamp, importedAt); }

// What one import holds, kept with it: each distinct record once, in file order, so that it can
// be taken back.
struct HeldRecords {
  int samples = 0;
  int energyDays = 0;
  ClockDay firstDay = std::numeric_limits<ClockDay>::max();  // of the records held; above
  ClockDay lastDay = std::numeric_limits<ClockDay>::min();   // lastDay when none
  QByteArray bytes;  // the samples' records, then the energy records
};
HeldRecords HeldRecordsOf(const KeyedSamples& samples, const KeyedEnergy& energy);

// The records of HeldRecords::bytes again, keyed; false when they are not such records.
bool SplitHeldRecords(const QByteArray& bytes, int samples, int energyDays,
                      KeyedSamples* sampleRecords, KeyedEnergy* energyRecords);
