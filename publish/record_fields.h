// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "archive/clock_time.h"
#include "history/history_records.h"

// A sample's columns exactly as the CSV export writes them: the names of its header and the
// values of its row, decimal text that line protocol and JSON read as numbers as it stands.
class SampleColumns {
 public:
  explicit SampleColumns(const DataSampleRecord& record);
  size_t Count() const { return values_.size(); }
  const std::string& Name(size_t column) const;
  std::string_view Value(size_t column) const { return values_[column]; }

 private:
  std::string row_;
  std::vector<std::string_view> values_;
};

// An energy day's kWh as the export writes it ("12.34").
std::string EnergyValueText(const EnergyRecord& record);

// The instant a time of the controller's clock stands for in the process's time zone (TZ
// honoured). A time in the hour a change back from summer time repeats is its first occurrence;
// one in the hour a change to summer time skips moves forward, as mktime moves it.
std::time_t LocalInstant(ClockSeconds clockTime);

// LocalInstant for many times, a few per day: a day whose midnights lie exactly a day apart has
// one UTC offset throughout (no change of summer time in it), so its times follow from its
// midnight. Remembers the last day it converted; days with a change are converted time by time.
class LocalInstants {
 public:
  std::time_t Of(ClockSeconds clockTime);

 private:
  ClockDay day_ = 0;
  bool known_ = false;
  bool uniform_ = false;
  std::time_t midnight_ = 0;
};
// The instant as local ISO 8601 with its UTC offset: "2014-04-01T18:20:00+02:00".
std::string IsoLocalTime(std::time_t instant);
