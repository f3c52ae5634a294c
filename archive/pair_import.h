// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "archive/history_archive.h"
#include "archive/history_file_reader.h"

struct FileToImport {
  std::string path;
  HistoryFileKind kind;
};

// The named files, each with its partner when that exists, a pair's data-sample file first,
// and every file once (by its real path) even when both of a pair or one file twice are named.
std::vector<FileToImport> FilesToImport(const std::vector<std::string>& named);

struct FileImport {
  bool read = false;     // false: the file cannot be read or is refused, for the reason in error
  bool refused = false;  // not of its kind (HistoryFileRecords::refusal); nothing of it stored
  std::string error;
  ImportCounts counts;
};

// Reads one file and imports its records as the inverter's. False only when the database
// fails (the driver's message in the archive's LastError()).
bool ImportHistoryFile(HistoryArchive& archive, const FileToImport& file,
                       const std::string& inverter, FileImport* result);

// What became of one file of ImportHistoryFiles.
struct FileImportReport {
  enum class Outcome { Stored, Unreadable, Refused, DatabaseFailed };
  std::string path;
  Outcome outcome = Outcome::Stored;
  std::string error;    // why, unless stored: the reader's reason or the driver's message
  ImportCounts counts;  // of a stored file
  std::vector<std::string> notTried;  // after a database failure: the files not tried
};

// Told of each file of ImportHistoryFiles as soon as it is settled: a stored file right after
// its commit, so that a program ended meanwhile has told of every file it stored.
using FileImportListener = std::function<void(const FileImportReport&)>;
// Opens the archive for the first file worth storing; false ends the import (the opener tells
// why), so that files that cannot be read or are refused create no archive.
using ArchiveOpener = std::function<bool()>;

// Imports FilesToImport(named) one after the other as the inverter's; a file that cannot be read
// does not stop the others, the first database failure ends the import (its report is the last).
// Without an opener the archive is open already.
std::vector<FileImportReport> ImportHistoryFiles(HistoryArchive& archive,
                                                 const std::vector<std::string>& named,
                                                 const std::string& inverter,
                                                 const FileImportListener& settled = {},
                                                 const ArchiveOpener& open = {});
// Why a file was not stored: "cannot read PATH: reason", "PATH: refused, reason; nothing of it
// is stored" or "PATH: cannot store its records: message" (with the files left untried, if
// any); empty for a stored one.
std::string ImportFailureText(const FileImportReport& report);

// What became of one file of ForgetHistoryFiles.
struct FileForgetReport {
  enum class Outcome { Forgotten, NeverImported, DatabaseFailed };
  std::string path;
  Outcome outcome = Outcome::Forgotten;
  std::string error;  // the driver's message when the database failed
  ForgetCounts counts;
  bool changed = false;  // found by its name: its content is not the one imported
};

// Takes back, as the inverter's, the imports of the named files and of their partners, each pair
// in one transaction: a file matches the imports of its content under any name, else those of
// its name. Each file of a pair that was imported is reported; a pair of which neither was is
// reported once, by the name given. The first database failure ends the work (its report is the
// last).
std::vector<FileForgetReport> ForgetHistoryFiles(HistoryArchive& archive,
                                                 const std::vector<std::string>& named,
                                                 const std::string& inverter);
