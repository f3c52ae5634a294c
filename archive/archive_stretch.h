// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "archive/clock_time.h"
#include "history/history_loader.h"

class HistoryArchive;

// How much of the samples the window shows from the archive: the day chosen, its week (Monday
// to Sunday), its calendar month or its calendar year.
enum class StretchLength { Day, Week, Month, Year };

// A stretch of one inverter's archive as the window shows it: the samples of the length about a
// day, and every energy day of the inverter.
struct ArchiveStretch {
  std::string inverter;
  ClockDay day = 0;
  StretchLength length = StretchLength::Day;
};

// The first and the last day of the stretch's samples.
void StretchDays(const ArchiveStretch& stretch, ClockDay* first, ClockDay* last);
// The stretch step lengths later (step > 0) or earlier.
ArchiveStretch StepStretch(const ArchiveStretch& stretch, int step);

// What the window's "File loaded" field shows of a stretch: in the sample display what is shown,
// "archive: roof, 2013-06-14", "archive: roof, 2013-06-10 to 2013-06-16", "archive: roof,
// 2013-06" or "archive: roof, 2013"; in the energy display, which covers everything,
// "archive: roof".
std::string ArchiveStretchName(const ArchiveStretch& stretch, bool energyDisplay);

// What the chart says of a stretch without samples: "No samples on 2014-05-06", "No samples
// from 2013-06-10 to 2013-06-16", "No samples in 2013-06", "No samples in 2013".
std::string NoSamplesText(const ArchiveStretch& stretch);

// The first and the last day that hold samples of an inverter; none while first > last.
struct SampleSpan {
  ClockDay first = 0;
  ClockDay last = -1;
};
// Whether any day of the stretch lies within the span: Prev and Next lead no further than that.
bool StretchMeetsSpan(const ArchiveStretch& stretch, const SampleSpan& span);

enum class StretchResult {
  Loaded,
  Empty,           // the archive holds no record of the inverter; nothing loaded
  DatabaseFailed,  // the driver's message is in the read's error
};

// A stretch as read from the archive, before a window takes it into its history.
struct StretchRead {
  bool read = false;
  std::string error;      // the database's, when not read
  LoadedHistory history;  // the samples, with fillers; unless samplesOnly the energy days too
  SampleSpan span;        // the days of the inverter's samples, unless samplesOnly
};

// Reads the stretch's samples and all the inverter's energy days from the archive, with the
// filler records between days that a pair's loader puts there unless noSample. The samples count
// as loaded when the inverter has any, also when the stretch holds none (an empty chart of its
// days), and the energy likewise. A step through the archive (samplesOnly) reads the stretch's
// samples alone. Touches nothing but the archive, so it runs on any thread that opened it.
StretchRead ReadArchiveStretch(HistoryArchive& archive, const ArchiveStretch& stretch,
                               bool noSample, bool samplesOnly = false);
// A step's read of the stretch's samples (oldest first), read elsewhere, with the fillers.
StretchRead StretchOfSamples(const std::vector<DataSampleRecord>& samples, bool noSample);
// Takes a read into history and the tables. A step's read (samplesOnly) keeps the energy days
// and the kinds loaded of history as they are; otherwise span is given the days of the
// inverter's samples. Only Loaded changes history, the tables and span.
StretchResult TakeStretchRead(StretchRead read, bool samplesOnly, LoadedHistory& history,
                              HistoryTables& tables, SampleSpan* span = nullptr);
