// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/record_order.h"

#include <algorithm>
#include <cstring>

#include "history/history_records.h"

namespace {

// Both digits of a packed decimal byte are decimal digits.
bool IsPackedDecimal(uint8_t byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; }

}  // namespace

std::optional<DateTime> RecordTime(const HistoryRing& ring, const uint8_t* record) {
  // Any ring whose record size differs from a sample's is read as energy.
  const bool sample = ring.recordSize == DataSampleRecord::kSize;
  // Year, month and day; a sample adds hours, minutes and seconds.
  const int dateTimeBytes = sample ? 6 : 3;
  // Tested before the conversion: 0x31 passes as 31, 0x3A fails on its low digit 10.
  if (!std::all_of(record, record + dateTimeBytes, IsPackedDecimal)) return std::nullopt;
  DateTime when = 0;
  RecordDate date;
  if (sample) {
    DataSampleRecord sampleRecord;
    // The pointer carries no length, so the caller must supply a whole record.
    std::memcpy(sampleRecord.bytes, record, sizeof sampleRecord.bytes);
    date = SampleDateTime(sampleRecord, &when);
  } else {
    EnergyRecord energyRecord;
    std::memcpy(energyRecord.bytes, record, sizeof energyRecord.bytes);
    date = EnergyDateTime(energyRecord, &when);
  }
  if (date != RecordDate::Valid) return std::nullopt;
  return when;
}

bool FollowsInOrder(const HistoryRing& ring, const uint8_t* record, const uint8_t* before) {
  const std::optional<DateTime> time = RecordTime(ring, record);
  // Comes before the null test, so even a stretch's first record needs a valid time.
  if (!time) return false;
  if (before == nullptr) return true;
  const std::optional<DateTime> timeBefore = RecordTime(ring, before);
  // Equal times fail, so a record repeated by a stale reply is refused. After a record without a
  // time, any valid one passes.
  return !timeBefore || *time > *timeBefore;
}
