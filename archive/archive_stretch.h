#pragma once

#include <string>

#include "archive/clock_time.h"
#include "history/history_loader.h"

class HistoryArchive;

// A stretch of one inverter's archive as the window shows it: the newest samples and energy days
// up to a day, as `orvane-archive pair --to DAY` writes them.
struct ArchiveStretch {
  std::string inverter;
  ClockDay day = 0;
};

// What the window's "File loaded" field shows of a stretch: "archive: roof to 2014-04-01".
std::string ArchiveStretchName(const ArchiveStretch& stretch);

enum class StretchResult {
  Loaded,
  Empty,           // the archive holds no record of the inverter up to the day; nothing loaded
  DatabaseFailed,  // the driver's message is in the archive's LastError()
};

// Reads the stretch's records from the archive into history and the tables, with the filler
// records between days that a pair's loader puts there unless noSample. A part without records is
// left out, so the window shows a stretch without energy as it shows a data file alone. Only
// Loaded changes history and the tables.
StretchResult LoadArchiveStretch(HistoryArchive& archive, const ArchiveStretch& stretch,
                                 bool noSample, LoadedHistory& history, HistoryTables& tables);
