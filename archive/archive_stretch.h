#pragma once

#include <string>

#include "archive/clock_time.h"
#include "history/history_loader.h"
#include "history/window_state.h"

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
  Refused,         // the loader refused the pair's path and told the user; nothing loaded
  DatabaseFailed,  // the driver's message is in the archive's LastError()
  FileFailed,      // the reason is in error
};

// Writes the stretch's pair into a private temporary folder and loads it through LoadHistoryFile,
// as a file is loaded; the folder is removed again. A part without records is left out, so the
// window shows a stretch without energy as it shows a data file alone. Only Loaded changes the
// state and the tables.
StretchResult LoadArchiveStretch(HistoryArchive& archive, const ArchiveStretch& stretch,
                                 bool noSample, MainWindowState& state, HistoryTables& tables,
                                 std::string* error);
