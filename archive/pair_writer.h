// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "archive/clock_time.h"

class HistoryArchive;

// "Archive_<inverter>_<YYMMDD>", where every character of the inverter's name other than a
// letter, a digit, '-' and '_' becomes '_'.
std::string ArchivePairBaseName(const std::string& inverter, ClockDay day);

struct WrittenPair {
  std::string dataPath;
  std::string energyPath;
  int samples = 0;
  int energyDays = 0;
  std::string notRemembered;  // why the archive could not remember the pair, empty when it did
};

enum class PairResult { Done, DatabaseFailed, FileFailed };

// Writes <folder>/<base name>.phd and .ped in the history file format, as a download writes
// them: the newest 1022 samples up to the end of the day and the newest 730 energy days up to
// it, oldest first, so the window opens any stretch of the archive. The folder is made when
// missing, for the user alone. The archive remembers the content of both, so that an import of
// them adds nothing (an archive that cannot be written leaves the reason in notRemembered).
// DatabaseFailed leaves the driver's message in the archive's
// LastError(); FileFailed puts the reason, naming the file, in error.
PairResult WriteArchivePair(HistoryArchive& archive, const std::string& inverter, ClockDay day,
                            const std::string& folder, WrittenPair* written, std::string* error);
