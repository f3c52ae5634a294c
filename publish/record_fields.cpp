// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/record_fields.h"

#include <algorithm>
#include <cstdio>

#include "archive/record_export.h"

namespace {

// The sample columns' names, read once from the export's header (its first column is the time).
const std::vector<std::string>& SampleColumnNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> columns;
    const std::string header = SampleExportHeader(',');
    size_t start = header.find(',') + 1;
    while (start < header.size()) {
      const size_t end = std::min(header.find_first_of(",\r", start), header.size());
      columns.push_back(header.substr(start, end - start));
      // At the header's end the index reads the string's terminating NUL, so a '\r' and a missing
      // line end both finish the loop.
      start = header[end] == ',' ? end + 1 : header.size();
    }
    return columns;
  }();
  return names;
}

// The fields of an export row after its first, up to its line end.
std::vector<std::string_view> RowValues(std::string_view row) {
  std::vector<std::string_view> values;
  size_t start = row.find(',') + 1;
  const size_t rowEnd = row.find('\r');
  // Equality still counts, so an empty last field is kept. For "t,1,2\r" start is 2 and rowEnd 5:
  // the fields are "1" and "2", then start is 6 and the loop ends. The row must have its '\r', and
  // the views live only as long as its text.
  while (start <= rowEnd) {
    const size_t end = std::min(row.find(',', start), rowEnd);
    values.push_back(row.substr(start, end - start));
    start = end + 1;
  }
  return values;
}

bool SameWallTime(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

}  // namespace

SampleColumns::SampleColumns(const DataSampleRecord& record) {
  // The row must be complete before it is split, as the values are views into row_.
  AppendSampleRow(record, ',', row_);
  values_ = RowValues(row_);
}

const std::string& SampleColumns::Name(size_t column) const { return SampleColumnNames()[column]; }

std::string EnergyValueText(const EnergyRecord& record) {
  std::string row;
  AppendEnergyRow(record, ',', row);
  const std::vector<std::string_view> values = RowValues(row);
  // Copied out, since the views end with the local row.
  return std::string(values.front());
}

std::time_t LocalInstant(ClockSeconds clockTime) {
  const std::time_t asUtc = static_cast<std::time_t>(clockTime);
  std::tm wall{};
  gmtime_r(&asUtc, &wall);
  // A wall time that both standard and summer time read is the earlier of the two instants;
  // one that neither reads (skipped) is left to mktime's own choice.
  std::time_t chosen = 0;
  bool found = false;
  for (int isDst : {0, 1}) {
    std::tm candidate = wall;
    candidate.tm_isdst = isDst;
    // mktime shifts a time whose flag does not fit the date, so only readings that convert back to
    // the same wall time count. In Central Europe 02:30 on the autumn change is 00:30 UTC as
    // summer time and 01:30 UTC as standard time; the first is chosen.
    const std::time_t instant = std::mktime(&candidate);
    std::tm back{};
    if (instant == -1 || localtime_r(&instant, &back) == nullptr || !SameWallTime(back, wall))
      continue;
    if (!found || instant < chosen) chosen = instant;
    found = true;
  }
  if (found) return chosen;
  std::tm skipped = wall;
  skipped.tm_isdst = -1;
  return std::mktime(&skipped);
}

std::time_t LocalInstants::Of(ClockSeconds clockTime) {
  const ClockDay day = DayOfTime(clockTime);
  if (!known_ || day != day_) {
    // known_ is needed because day_ starts at 0, itself a valid day.
    day_ = day;
    known_ = true;
    midnight_ = LocalInstant(day * kSecondsPerDay);
    // On a spring change the midnights lie 23 h apart, 82800 s instead of 86400, so that day is
    // not uniform.
    uniform_ = LocalInstant((day + 1) * kSecondsPerDay) - midnight_ == kSecondsPerDay;
  }
  if (!uniform_) return LocalInstant(clockTime);
  return midnight_ + static_cast<std::time_t>(clockTime - day * kSecondsPerDay);
}

std::string IsoLocalTime(std::time_t instant) {
  std::tm local{};
  localtime_r(&instant, &local);
  const long offsetMinutes = local.tm_gmtoff / 60;
  // The sign is printed separately, so the division must not see a negative: -12600 s is -210
  // minutes and reads "-03:30".
  const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}
