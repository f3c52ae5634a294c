// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/record_order.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A data sample of that packed-decimal date and time, its values all 0x11.
Bytes Sample(const Bytes& dateTime) {
  Bytes record(32, 0x11);
  std::copy(dateTime.begin(), dateTime.end(), record.begin());
  return record;
}
Bytes Energy(const Bytes& date) { return {date[0], date[1], date[2], 0, 0x04, 0xD2, 0, 0}; }

struct OrderCase {
  const char* name;
  Bytes record;
  Bytes before;  // empty: the first of its stretch
  bool follows;
};

TEST(RecordOrder, ARecordFollowsWhenItIsARealTimeLaterThanTheOneBefore) {
  const Bytes noon = Sample({0x14, 0x04, 0x01, 0x12, 0x00, 0x00});
  const Bytes day = Energy({0x14, 0x04, 0x01});
  const OrderCase cases[] = {
      {"sample ten minutes on", Sample({0x14, 0x04, 0x01, 0x12, 0x10, 0x00}), noon, true},
      {"sample a second on", Sample({0x14, 0x04, 0x01, 0x12, 0x00, 0x01}), noon, true},
      {"sample next year", Sample({0x15, 0x01, 0x01, 0x00, 0x00, 0x00}), noon, true},
      {"first sample of a stretch", noon, {}, true},
      {"sample at the same time", noon, noon, false},
      {"sample earlier", Sample({0x14, 0x04, 0x01, 0x11, 0x59, 0x59}), noon, false},
      {"empty slot", Sample({0, 0, 0, 0, 0, 0}), noon, false},
      {"31 April", Sample({0x14, 0x04, 0x31, 0x12, 0x00, 0x00}), {}, false},
      {"hour 24", Sample({0x14, 0x04, 0x02, 0x24, 0x00, 0x00}), {}, false},
      {"no packed decimal", Sample({0x14, 0x04, 0x01, 0x12, 0x1A, 0x00}), {}, false},
      // A sample's second half as its first: grid voltage and current words.
      {"values for a time", Sample({0x08, 0xFD, 0x04, 0xB4, 0x08, 0xFB}), noon, false},
      // After a record that names no time only the record's own time counts.
      {"after a record without time", noon, Sample({0, 0, 0, 0, 0, 0}), true},
      {"energy next day", Energy({0x14, 0x04, 0x02}), day, true},
      {"energy a few days on", Energy({0x14, 0x04, 0x09}), day, true},
      {"energy same day", day, day, false},
      {"energy day before", Energy({0x14, 0x03, 0x31}), day, false},
      {"energy empty slot", Energy({0xFF, 0xFF, 0xFF}), day, false},
      {"energy 30 February", Energy({0x14, 0x02, 0x30}), {}, false},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HistoryRing& ring = c.record.size() == 32 ? kDataSampleRing : kEnergyRing;
    EXPECT_EQ(FollowsInOrder(ring, c.record.data(), c.before.empty() ? nullptr : c.before.data()),
              c.follows);
  }
}

}  // namespace
