// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/archive_program.h"

#include <algorithm>
#include <ostream>

#include "archive/archive_location.h"
#include "archive/history_archive.h"
#include "archive/schema_migrations.h"
#include "cli/archive_commands.h"
#include "shell/debug_log.h"
#include "shell/process_settings.h"
#include "shell/start_up.h"

namespace {

// The options every command takes, each with a value.
const std::vector<std::string> kCommonOptions = {"--database", "--inverter"};

// Builds the usage lines from the command table, so a new entry appears here and after every usage
// error without a change to this function.
std::string UsageText() {
  std::string text;
  for (const ArchiveCommand& command : ArchiveCommands()) {
    // The first line gets "usage: ", the later ones seven blanks, the same width, so the program
    // names stand in one column.
    text += (text.empty() ? "usage: orvane-archive " : "       orvane-archive ") +
            std::string(command.usage) + "\n";
  }
  return text + "       orvane-archive [--debug] COMMAND ...\n" +
         "       orvane-archive --help | --version\n";
}

// "status, export, pair, ...": the commands that never create an archive.
std::string ReadingCommandNames() {
  std::string names;
  for (const ArchiveCommand& command : ArchiveCommands()) {
    if (command.opening == ArchiveOpening::CreateWhenMissing) continue;
    // The separator goes before every name but the first, so neither end of the list has a stray
    // comma.
    names += (names.empty() ? "" : ", ") + std::string(command.name);
  }
  return names;
}

// The usage lines and the names of the reading commands follow the command table; the descriptions
// are fixed text, so a new command needs its own lines here.
std::string HelpText() {
  return UsageText() +
         "\n"
         "Keeps every download of an inverter's histories in one database, each record once.\n"
         "  import    stores the records of history files (.phd/.ped, each with its partner)\n"
         "  status    what the archive holds per inverter, and the days it misses\n"
         "  export    samples or energy as CSV (or TSV) on standard output, oldest first\n"
         "  pair      writes Archive_<inverter>_<YYMMDD>.phd/.ped of the records up to DATE\n"
         "  download  downloads a new pair from the inverter into the data folder, as the\n"
         "            window does (libtolvex.so in the program folder), and imports it;\n"
         "            --new reads only the records after those the archive holds, and all\n"
         "            of them when the memory does not continue the archive or the inverter\n"
         "            has had no full download for seven days; --if-due does nothing\n"
         "            when a download was imported today or the inverter sleeps now;\n"
         "            after it (and in watch) health's new findings are told once: a\n"
         "            line each and a desktop notification\n"
         "  imports   the files imported as the inverter's, oldest first\n"
         "  health    what the owner would miss: a dead string, a weak month, a day of\n"
         "            nothing, the grid, the heat, a download overdue, lost samples, the\n"
         "            controller's clock; over the last N days holding records (30), now\n"
         "            being --at; a line per finding (or a JSON array), oldest first\n"
         "  forget    takes back what files (each with its partner) contributed\n"
         "  upgrade   brings an archive of an older version up to date; the commands that\n"
         "            only read never change an archive\n"
         "  watch     a download of new records every MINUTES (10) while the inverter\n"
         "            answers, every 30 minutes while it does not, each imported and\n"
         "            published; the weekly full download at the first cycle after 12:00;\n"
         "            SIGINT or SIGTERM end it with 0\n"
         "  publish   sends each sink (InfluxDB, MQTT) what it has not acknowledged yet;\n"
         "            without --influxdb or --mqtt, the sinks of Publish/influxdb and\n"
         "            Publish/mqtt in ~/.config/orvane/orvane.conf; --status tells what\n"
         "            waits for each\n"
         "\n"
         "URL: sqlite:PATH, postgresql://[user@]host[:port]/dbname (or postgres://) or\n"
         "     postgresql:///dbname?host=/socket/dir; a URL carries no password (libpq reads\n"
         "     PGPASSWORD or ~/.pgpass); a connection gives up after 10 s unless\n"
         "     ?connect_timeout=SECONDS or PGCONNECT_TIMEOUT says otherwise (0: wait for ever).\n"
         "     Without --database: $ORVANE_ARCHIVE, else sqlite:<data folder>/archive.sqlite.\n"
         "     " +
         ReadingCommandNames() +
         " never create an archive.\n"
         "NAME: UTF-8 text; without --inverter the inverter chosen in the window, else\n"
         "     \"inverter\". status with --inverter shows that inverter only.\n"
         "DATE: YYYY-MM-DD; --at also YYYY-MM-DDTHH:MM, a date alone its 00:00.\n"
         "--debug: the trace of orvane -debug (start-up and all device traffic) goes to\n"
         "     debugdataview.log, and the transport's to debugusb.log, in the data folder.\n"
         "Exit codes: 0 done, 1 wrong usage, or an inverter or a stretch the archive does not\n"
         "hold, 2 a file or standard output that cannot be read or written, 3 the database\n"
         "cannot be opened or written or there is no archive, 4 the inverter could not be\n"
         "reached, its adapter was in use by another download, or the download ended early\n"
         "(what it wrote is imported all the same), 5 libtolvex.so is missing from the program\n"
         "folder or cannot be loaded, 6 health found something (every other code outranks it), 7 "
         "a\n"
         "sink did not take everything it was sent (1 and 3 come first).\n";
}

// The name must match exactly, case included. The pointer leads into the table that
// ArchiveCommands() returns by reference; nullptr means an unknown command, which the caller
// reports.
const ArchiveCommand* FindCommand(const std::string& name) {
  for (const ArchiveCommand& command : ArchiveCommands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A null command asks for the common options alone, which is how IsAnyOption tests them before it
// goes through the table.
bool IsOptionOf(const std::string& option, const ArchiveCommand* command) {
  if (Holds(kCommonOptions, option)) return true;
  return command != nullptr && (Holds(command->options, option) || Holds(command->flags, option));
}

// Options may stand before the command's name, so while parsing, a name passes when any command
// knows it. RunArchiveProgram checks it against the chosen command once that is known.
bool IsAnyOption(const std::string& option) {
  if (IsOptionOf(option, nullptr)) return true;
  for (const ArchiveCommand& command : ArchiveCommands()) {
    if (IsOptionOf(option, &command)) return true;
  }
  return false;
}

// An option without a value, of any command.
bool IsAnyFlag(const std::string& option) {
  // The command is not known yet when this is asked, so a name that is a flag of one command is
  // parsed as a flag for all: it cannot take a value in another.
  for (const ArchiveCommand& command : ArchiveCommands()) {
    if (Holds(command.flags, option)) return true;
  }
  return false;
}

// The URL of --database, else the archive used without it; empty when no data folder is known.
std::string DatabaseUrl(const CommandContext& context) {
  // An empty value does not get this far: LocateArchive has refused it, so an empty result can
  // only come from the path without the option.
  if (context.options.count("--database") != 0) return context.Option("--database");
  // The folders are settled before CommonDataFolder is read below; with --database given, this
  // step is not needed to find the archive.
  SettleFolders(Settings());
  return ArchiveUrlWithoutOption(Settings().CommonDataFolder.empty() ? "" : DataFolder(),
                                 context.opening);
}

// The exit code of a command whose output is now written out: kExitFile at least when standard
// output refused some of it.
int WithOutputWritten(CommandContext& context, int code) {
  // A write that failed earlier leaves the stream in its failed state, so this one test after the
  // flush also covers output lost while the command ran.
  if (context.out.flush()) return code;
  // The higher code wins: a command that ended with 0 now returns 2, one that ended with 3 keeps
  // 3. The message is written in both cases.
  return std::max(code, Report(context, kExitFile, "cannot write to standard output"));
}

}  // namespace

// The fallback stands in only for an option that was not given: "--to=" yields the empty string,
// not the fallback.
std::string CommandContext::Option(const std::string& name, const std::string& fallback) const {
  const auto found = options.find(name);
  return found == options.end() ? fallback : found->second;
}

// Handing the code back lets a caller report and return in one statement; with kExitDone it serves
// for plain messages too.
int Report(CommandContext& context, int code, const std::string& text) {
  context.err << "orvane-archive: " << text << "\n";
  return code;
}

int UsageError(CommandContext& context, const std::string& reason) {
  context.err << "orvane-archive: " << reason << "\n" << UsageText();
  return kExitUsage;
}

int LocateArchive(CommandContext& context, ArchiveLocation* location) {
  // Caught here because DatabaseUrl would return the empty value, and the test below would then
  // blame a missing data folder.
  if (context.options.count("--database") != 0 && context.Option("--database").empty()) {
    return UsageError(context, "--database needs a URL");
  }
  const std::string url = DatabaseUrl(context);
  if (url.empty()) {
    return Report(context, kExitDatabase,
                  "no data folder is known (neither XDG_DATA_HOME nor HOME is set); "
                  "give --database URL");
  }
  std::string error;
  // A malformed URL counts as wrong usage and brings the usage text with it, also when it did not
  // come from --database.
  if (!ParseArchiveUrl(url, location, &error)) return UsageError(context, error);
  return kExitDone;
}

int OpenArchive(CommandContext& context, HistoryArchive& archive) {
  ArchiveLocation location;
  // LocateArchive has already reported its failure, so only the code is passed on; a second
  // message would repeat it.
  if (const int located = LocateArchive(context, &location); located != kExitDone) return located;
  if (!archive.Open(location, context.opening)) {
    // For a missing or outdated archive the archive's own message is shown alone; any other
    // failure is prefixed with the location that was tried.
    if (archive.ArchiveMissing() || archive.Outdated()) {
      return Report(context, kExitDatabase, archive.LastError());
    }
    return Report(
        context, kExitDatabase,
        "cannot open the archive " + DescribeLocation(location) + ": " + archive.LastError());
  }
  return kExitDone;
}

// Works in two steps: the loop sorts the arguments into options and positionals, then the command
// is looked up, its options are checked and it runs. Nothing of the command happens before the
// whole line has been accepted.
int RunArchiveProgram(const std::vector<std::string>& arguments, std::ostream& out,
                      std::ostream& err, bool errorsToTerminal) {
  CommandContext context{out, err, errorsToTerminal, {}, {}};
  std::vector<std::string> positional;
  bool optionsEnded = false;
  bool debug = false;
  // Counted by index because an option may take the following argument as its value and step over
  // it.
  for (size_t k = 0; k < arguments.size(); ++k) {
    const std::string& argument = arguments[k];
    // A lone "-" is an operand, and so is everything after "--", which lets a file name begin with
    // a dash.
    if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
      positional.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      // Answered at once, without a command and without looking at later arguments; an error in an
      // earlier argument is still reported first.
      out << HelpText();
      return WithOutputWritten(context, kExitDone);
    } else if (argument == "--debug") {
      debug = true;
    } else if (argument == "--version") {
      out << "orvane-archive " ORVANE_VERSION " (archive schema version " << ArchiveSchemaVersion()
          << ")\n";
      return WithOutputWritten(context, kExitDone);
    } else {
      const size_t equals = argument.find('=');
      const std::string name = argument.substr(0, equals);
      if (!IsAnyOption(name)) return UsageError(context, "unknown option " + name);
      if (IsAnyFlag(name)) {
        if (equals != std::string::npos) return UsageError(context, name + " takes no value");
        // Given() looks only for the key, so the empty value is enough. Presence in the map is
        // what marks a flag as set.
        context.options[name] = "";
      } else if (equals != std::string::npos) {
        // An option given twice keeps its last value, in either spelling.
        context.options[name] = argument.substr(equals + 1);
      } else if (k + 1 < arguments.size()) {
        // The next argument is taken as it stands, even when it begins with a dash: "--at --new"
        // sets --at to "--new".
        context.options[name] = arguments[++k];
      } else {
        return UsageError(context, name + " needs a value");
      }
    }
  }
  if (positional.empty()) return UsageError(context, "no command given");
  const ArchiveCommand* command = FindCommand(positional[0]);
  if (command == nullptr) return UsageError(context, "unknown command " + positional[0]);
  for (const auto& [name, value] : context.options) {
    // The parser accepted options of any command; here one that belongs to another command is
    // refused. The map is sorted, so of several the first by name is reported.
    if (!IsOptionOf(name, command)) {
      return UsageError(context, name + " is no option of " + command->name);
    }
  }
  // Standard output carries the command's own output, so the trace goes to the log files only.
  Settings().DebugMode = debug;
  // Settled before the command runs, since the trace files lie in the data folder; otherwise the
  // code that needs the folders settles them.
  if (debug) SettleFolders(Settings());
  // The first positional is the command's name: "import a.phd b.phd" leaves two operands. The
  // check for an empty list above makes begin() + 1 valid.
  context.operands.assign(positional.begin() + 1, positional.end());
  // Must be set before run: DatabaseUrl and OpenArchive read it, and its default would let a
  // command that only reads create an archive.
  context.opening = command->opening;
  return WithOutputWritten(context, command->run(context));
}
