// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "archive/clock_time.h"
#include "history/history_records.h"

enum class HistoryFileKind { DataSamples, Energy };

// The records of one history file as the loader reads it without filler records (as with
// "-nosample"), each line a record, empty and invalid ones included.
struct HistoryFileRecords {
  std::vector<DataSampleRecord> samples;  // of a data-sample file
  std::vector<EnergyRecord> energy;       // of an energy file
  int tornRecords = 0;  // 1 when a torn last line was left out: it counts as read and skipped
  ClockSeconds downloadTime = 0;  // the stamp of a "Quarex_YYMMDD_HHhMMmSS" name, else the
                                  // file's modification time (local)
  // What tells one file from another, however often it is imported: its name without its
  // folder and the SHA-256 of its content (32 bytes).
  std::string fileName;
  std::string contentSha256;
  // Why the file is no history of its kind, empty when it is: over 16 MiB, empty, beginning
  // with a byte-order mark, a number above 255, or a line other than the last without the width
  // of its kind's record (a short last line is a torn record). Such a file holds no records here
  // and is read no further than its refusal needs.
  std::string refusal;
};

// Reads path as a file of that kind, and nothing else (its partner is read on its own). False,
// with the reason in error, when it cannot be read; only a regular file is read, and a pipe or
// device is refused at once.
bool ReadHistoryRecords(const std::string& path, HistoryFileKind kind, HistoryFileRecords* records,
                        std::string* error);

// The name of a file without its folder.
std::string BaseNameOf(const std::string& path);
// The SHA-256 of a regular file's content; false when it cannot be read.
bool ReadFileSha256(const std::string& path, std::string* digest);

// The stamp of a download's name "Quarex_YYMMDD_HHhMMmSS" (the file name without its
// extension); false for any other name.
bool DownloadStampOfName(const std::string& path, ClockSeconds* stamp);

// The kind a file is read as: by its extension "phd" or "ped" in any case; any other file is
// read as data samples.
HistoryFileKind KindOfHistoryFile(const std::string& path);
// The path with the extension of the other kind in the same case, empty for a file of neither
// extension.
std::string PartnerOfHistoryFile(const std::string& path);
