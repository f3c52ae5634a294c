// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/archive_stretch.h"

#include <chrono>
#include <limits>
#include <vector>

#include "archive/history_archive.h"

namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

// Reads one day, week, month or year of an inverter's archive into a history that can be shown,
// and puts such stretches into words. A stretch is a length and some day inside it; StretchDays
// turns that into first and last day, on which the names, the span check and the reading build.
// ReadArchiveStretch only collects into a StretchRead, and TakeStretchRead then decides whether it
// replaces the shown history, so a failed or empty read leaves that history as it was. Days are
// counted from 1970-01-01, as in sys_days.
year_month_day DateOfDay(ClockDay day) { return year_month_day{sys_days{std::chrono::days{day}}}; }

ClockDay DayOf(const year_month_day& date) {
  return static_cast<ClockDay>(sys_days{date}.time_since_epoch().count());
}

}  // namespace

// Both ends belong to the stretch, so a single day has first equal to last.
void StretchDays(const ArchiveStretch& stretch, ClockDay* first, ClockDay* last) {
  const year_month_day date = DateOfDay(stretch.day);
  switch (stretch.length) {
    case StretchLength::Day: *first = *last = stretch.day; break;
    // The second % 7 is for days before 1970, where C++ gives a negative remainder: day -4, a
    // Sunday, yields -1, then 6, so its week runs from -10 to -4.
    case StretchLength::Week: {
      // Day 0, 1970-01-01, was a Thursday.
      const ClockDay sinceMonday = ((stretch.day + 3) % 7 + 7) % 7;
      *first = stretch.day - sinceMonday;
      *last = *first + 6;
      break;
    }
    case StretchLength::Month:
      *first = DayOf(date.year() / date.month() / 1);
      *last = DayOf(date.year() / date.month() / std::chrono::last);
      break;
    case StretchLength::Year:
      *first = DayOf(date.year() / 1 / 1);
      *last = DayOf(date.year() / 12 / 31);
      break;
  }
}

ArchiveStretch StepStretch(const ArchiveStretch& stretch, int step) {
  ArchiveStretch moved = stretch;
  const year_month_day date = DateOfDay(stretch.day);
  switch (stretch.length) {
    case StretchLength::Day: moved.day += step; break;
    case StretchLength::Week: moved.day += 7 * step; break;
    // Steps from the first of the month, because 31 January plus one month would be a date that
    // does not exist. The day within the month is lost: 2024-01-31 moves to 2024-02-01. A year
    // steps from 1 January, which avoids the same trouble with 29 February.
    case StretchLength::Month:
      moved.day = DayOf(date.year() / date.month() / 1 + std::chrono::months{step});
      break;
    case StretchLength::Year:
      moved.day = DayOf(date.year() / 1 / 1 + std::chrono::years{step});
      break;
  }
  return moved;
}

std::string ArchiveStretchName(const ArchiveStretch& stretch, bool energyDisplay) {
  const std::string name = "archive: " + stretch.inverter;
  // Energy records are read for all days whatever the stretch, so the name gives no dates.
  if (energyDisplay) return name;
  ClockDay first, last;
  StretchDays(stretch, &first, &last);
  const std::string day = FormatDay(first);  // YYYY-MM-DD
  switch (stretch.length) {
    case StretchLength::Day: return name + ", " + day;
    case StretchLength::Week: return name + ", " + day + " to " + FormatDay(last);
    case StretchLength::Month: return name + ", " + day.substr(0, 7);
    case StretchLength::Year: return name + ", " + day.substr(0, 4);
  }
  return name;
}

std::string NoSamplesText(const ArchiveStretch& stretch) {
  ClockDay first, last;
  StretchDays(stretch, &first, &last);
  const std::string day = FormatDay(first);
  switch (stretch.length) {
    case StretchLength::Day: return "No samples on " + day;
    case StretchLength::Week: return "No samples from " + day + " to " + FormatDay(last);
    case StretchLength::Month: return "No samples in " + day.substr(0, 7);
    case StretchLength::Year: return "No samples in " + day.substr(0, 4);
  }
  return "No samples";
}

// Two inclusive ranges meet when each starts no later than the other ends: days 10 to 16 meet a
// span of 16 to 40. A span whose first lies after its last is empty and meets nothing.
bool StretchMeetsSpan(const ArchiveStretch& stretch, const SampleSpan& span) {
  ClockDay first, last;
  StretchDays(stretch, &first, &last);
  return span.first <= span.last && first <= span.last && last >= span.first;
}

namespace {

// Whether a new day starts is judged by what loaded holds before this sample is added, so the
// order of the samples matters.
void AppendSampleOfStretch(LoadedHistory& loaded, const DataSampleRecord& sample, bool noSample) {
  AppendSample(loaded, sample, StartsAnotherDay(loaded, sample, noSample));
}

}  // namespace

StretchRead ReadArchiveStretch(HistoryArchive& archive, const ArchiveStretch& stretch,
                               bool noSample, bool samplesOnly) {
  ClockDay first, last;
  StretchDays(stretch, &first, &last);
  StretchRead read;
  LoadedHistory& loaded = read.history;
  const auto appendEnergy = [&loaded](const EnergyRecord& record) {
    loaded.energyRecords.push_back(record);
    return true;
  };
  std::vector<ClockDay> sampleDays;
  // The samples asked for end one second before the day after last. With samplesOnly the || chain
  // skips the sample days and the energy, and the first failing read stops the rest.
  if ((!samplesOnly &&
       (!archive.SampleDays(stretch.inverter, &sampleDays) ||
        !archive.ForEachEnergyRecord(stretch.inverter, std::numeric_limits<ClockDay>::min(),
                                     std::numeric_limits<ClockDay>::max(), appendEnergy))) ||
      !archive.ForEachSample(stretch.inverter, first * kSecondsPerDay,
                             (last + 1) * kSecondsPerDay - 1,
                             [&loaded, noSample](const DataSampleRecord& sample) {
                               AppendSampleOfStretch(loaded, sample, noSample);
                               return true;
                             })) {
    read.error = archive.LastError();
    return read;
  }
  if (!samplesOnly) {
    loaded.samplesLoaded = !sampleDays.empty();
    loaded.energyLoaded = !loaded.energyRecords.empty();
    // Relies on SampleDays giving the days in ascending order.
    if (!sampleDays.empty()) read.span = {sampleDays.front(), sampleDays.back()};
  }
  read.read = true;
  return read;
}

// Sets neither the loaded flags nor energy or span, so the result is like that of a samplesOnly
// read.
StretchRead StretchOfSamples(const std::vector<DataSampleRecord>& samples, bool noSample) {
  StretchRead read;
  for (const DataSampleRecord& sample : samples)
    AppendSampleOfStretch(read.history, sample, noSample);
  read.read = true;
  return read;
}

StretchResult TakeStretchRead(StretchRead read, bool samplesOnly, LoadedHistory& history,
                              HistoryTables& tables, SampleSpan* span) {
  if (!read.read) return StretchResult::DatabaseFailed;
  LoadedHistory& loaded = read.history;
  // Such a read knows nothing of the energy or of the archive's other days, so the flags are
  // carried over from the history on show.
  if (samplesOnly) {
    loaded.samplesLoaded = history.samplesLoaded;
    loaded.energyLoaded = history.energyLoaded;
  }
  if (loaded.Empty()) return StretchResult::Empty;
  // Moved only after the last early return; any sooner, an empty read would strip the shown
  // history of its energy records.
  if (samplesOnly) loaded.energyRecords = std::move(history.energyRecords);
  if (span != nullptr && !samplesOnly) *span = read.span;
  history = std::move(loaded);
  // The archive holds only records with a calendar date.
  FillTables(history, tables);
  return StretchResult::Loaded;
}
