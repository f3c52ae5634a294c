// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_location.h"
#include "publish/mqtt_sink.h"

class ArchivePublisher;
class HistoryArchive;

// What a command is given: the options of the command line by name ("--to"), its operands
// after the command's name, and where its output and errors go.
struct CommandContext {
  std::ostream& out;
  std::ostream& err;
  bool errorsToTerminal;
  std::map<std::string, std::string> options;
  std::vector<std::string> operands;
  // That of the command's entry: a command that only reads never creates an archive.
  ArchiveOpening opening = ArchiveOpening::CreateWhenMissing;
  // The sinks an import publishes to; none: those the settings file names, for one run.
  ArchivePublisher* publisher = nullptr;

  // The option's value, or fallback when it was not given.
  std::string Option(const std::string& name, const std::string& fallback = "") const;
  // Whether the option (a flag, without a value) was given.
  bool Given(const std::string& name) const { return options.count(name) != 0; }
};

// One command of orvane-archive. A new command is a new entry of ArchiveCommands().
struct ArchiveCommand {
  const char* name;
  const char* usage;                 // its line of the usage text, after "orvane-archive "
  std::vector<std::string> options;  // the options of its own, each with a value
  int (*run)(CommandContext& context);
  // ExistingOnly for a command that only reads: a missing archive is an error, not made.
  ArchiveOpening opening = ArchiveOpening::CreateWhenMissing;
  std::vector<std::string> flags = {};  // the options of its own without a value
};

const std::vector<ArchiveCommand>& ArchiveCommands();

// Writes "orvane-archive: text" to err and returns code.
int Report(CommandContext& context, int code, const std::string& text);
// Writes the reason and the usage text to err; returns the exit code of wrong usage.
int UsageError(CommandContext& context, const std::string& reason);
// kExitDone when the archive knows the inverter; else kExitUsage (or kExitDatabase), reported.
int KnownInverter(CommandContext& context, HistoryArchive& archive, const std::string& inverter);
// Imports the named files (each with its partner) as the inverter's: a line of counts per file on
// out as soon as it is stored, and each file that cannot be read or stored reported; the exit
// code of the worst. An archive not open yet is opened for the first file worth storing.
int ImportFiles(CommandContext& context, HistoryArchive& archive,
                const std::vector<std::string>& named, const std::string& inverter);
// The sinks a command publishes to: those of --influxdb and --mqtt, else those the settings file
// names, each added to the publisher; kExitDone, or kExitUsage after reporting a wrong URL. The
// settings file is read once, and a password others can read in it is told then.
int SinksOf(CommandContext& context, ArchivePublisher& publisher, MqttSink::Lifetime lifetime);
// After an import into the open archive: publishes the inverter's records to the context's sinks
// or those the settings file names. What each sink took goes to out; a sink that failed is one
// line on err, and its records wait for the next publish: it changes no exit code.
void PublishAfterImport(CommandContext& context, HistoryArchive& archive,
                        const std::string& inverter);
// Where the database the command line names is (kExitUsage for a wrong URL, kExitDatabase when no
// data folder is known, reported); kExitDone when it is known.
int LocateArchive(CommandContext& context, ArchiveLocation* location);
// Opens the database the command line names as the command's opening says (as LocateArchive, and
// kExitDatabase when it cannot be opened or is missing, reported); kExitDone when it is open.
int OpenArchive(CommandContext& context, HistoryArchive& archive);
