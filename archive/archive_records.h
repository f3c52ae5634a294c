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
