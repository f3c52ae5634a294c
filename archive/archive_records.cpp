// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/archive_records.h"

#include <cstring>
#include <set>
#include <tuple>

namespace {

// Each distinct record of the file once, in file order, appended to bytes; returns their count
// and widens the day range.
template <typename Key>
int AppendDistinct(const std::vector<KeyedRecord<Key>>& records, ClockDay (*dayOf)(Key),
                   HeldRecords* held) {
  // Keyed by time or day and bytes together: two different records at one key are both kept, only
  // exact repeats are dropped.
  std::set<std::pair<Key, QByteArray>> seen;
  int count = 0;
  for (const KeyedRecord<Key>& record : records) {
    if (!seen.emplace(record.key, record.bytes).second) continue;
    held->bytes += record.bytes;
    // The range starts inverted, so the first record sets both ends; samples and energy days widen
    // the same one.
    held->firstDay = std::min(held->firstDay, dayOf(record.key));
    held->lastDay = std::max(held->lastDay, dayOf(record.key));
    ++count;
  }
  return count;
}

// Gives energy keys, which are days already, the function AppendDistinct expects.
ClockDay SameDay(ClockDay day) { return day; }

// The caller must have checked that bytes holds count records. On a record without a valid key it
// returns false with keyed partly filled.
template <typename Record, typename Key>
bool SplitRecords(const char* bytes, int count, bool (*keyOf)(const Record&, Key*),
                  std::vector<KeyedRecord<Key>>* keyed) {
  keyed->clear();
  for (int line = 0; line < count; ++line) {
    Record record;
    std::memcpy(record.bytes, bytes + line * Record::kSize, Record::kSize);
    Key key;
    if (!keyOf(record, &key)) return false;
    keyed->push_back({key, BytesOf(record), line});
  }
  return true;
}

}  // namespace

const SampleVersion* ShownVersion(const std::vector<SampleVersion>& versions) {
  const SampleVersion* shown = nullptr;
  for (const SampleVersion& version : versions) {
    // With votes 3, 5 and 5, the 5 with the lower import wins, then the lower line. The result
    // points into versions.
    if (shown == nullptr || version.votes > shown->votes ||
        (version.votes == shown->votes && std::pair(version.firstImport, version.firstLine) <
                                              std::pair(shown->firstImport, shown->firstLine))) {
      shown = &version;
    }
  }
  return shown;
}

const EnergyVersion* ShownEnergyVersion(const std::vector<EnergyVersion>& versions) {
  const EnergyVersion* shown = nullptr;
  for (const EnergyVersion& version : versions) {
    if (shown == nullptr ||
        std::tuple(version.votesAfterDay, version.newest, -version.firstImport) >
            std::tuple(shown->votesAfterDay, shown->newest, -shown->firstImport)) {
      shown = &version;
    }
  }
  return shown;
}

std::unordered_map<ClockSeconds, QByteArray> ShownRecords(const SampleVersions& versions) {
  std::unordered_map<ClockSeconds, QByteArray> shown;
  for (const auto& [time, held] : versions) {
    if (const SampleVersion* version = ShownVersion(held)) shown.emplace(time, version->record);
  }
  return shown;
}

HeldRecords HeldRecordsOf(const KeyedSamples& samples, const KeyedEnergy& energy) {
  HeldRecords held;
  // Samples must be appended first: SplitHeldRecords finds the energy records right behind them.
  held.samples = AppendDistinct(samples, DayOfTime, &held);
  held.energyDays = AppendDistinct(energy, SameDay, &held);
  return held;
}

bool SplitHeldRecords(const QByteArray& bytes, int samples, int energyDays,
                      KeyedSamples* sampleRecords, KeyedEnergy* energyRecords) {
  // Widened before multiplying, so the product is not computed in int.
  const qsizetype sampleBytes = qsizetype{samples} * DataSampleRecord::kSize;
  // Negative counts are refused by themselves, as one could cancel out against the other in the
  // size.
  if (samples < 0 || energyDays < 0 ||
      bytes.size() != sampleBytes + qsizetype{energyDays} * EnergyRecord::kSize) {
    return false;
  }
  return SplitRecords(bytes.constData(), samples, SampleTime, sampleRecords) &&
         SplitRecords(bytes.constData() + sampleBytes, energyDays, EnergyDay, energyRecords);
}
