// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/archive_commands.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <algorithm>

#include "archive/history_archive.h"
#include "archive/pair_import.h"
#include "archive/pair_writer.h"
#include "archive/record_export.h"
#include "archive/schema_migrations.h"
#include "cli/archive_program.h"
#include "cli/download_command.h"
#include "cli/health_command.h"
#include "cli/watch_command.h"
#include "publish/archive_publisher.h"

namespace {

// The last resort of InverterOf, reached when --inverter is not given and the window's settings
// name no inverter either.
constexpr char kDefaultInverter[] = "inverter";

// The inverter chosen in the window ("Archive/inverter" of its settings file, which the window
// writes with QSettings), so the window's and the timer's downloads land under one name; empty
// when none was chosen.
std::string WindowInverter() {
  // The settings are opened only when their file is there. An empty result, whether from a missing
  // file or a missing key, lets InverterOf go on to its default.
  const QString path = SharedSettingsPath();
  if (!QFileInfo(path).isFile()) return "";
  return QSettings(path, QSettings::IniFormat)
      .value(QStringLiteral("Archive/inverter"))
      .toString()
      .toStdString();
}

// Checks by a round trip: fromUtf8 puts U+FFFD in place of bytes it cannot decode, so wrong input
// comes back different. The lone byte E9, for example, returns as the three bytes EF BF BD and the
// comparison fails.
bool IsUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString() == text;
}

// Works byte by byte, which is enough for UTF-8: the bytes of a multi-byte character are 0x80 or
// higher and so match neither test. The cast matters where char is signed, since such bytes would
// then be negative and count as below 0x20.
bool HoldsControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// The inverter of --inverter, else the one chosen in the window, else "inverter"; kExitDone, or
// kExitUsage after reporting a wrong name (empty, or not UTF-8: two such names would merge; or
// holding a control character, which no line of a sink's protocol can carry).
int InverterOf(CommandContext& context, std::string* inverter) {
  // An option that is given wins even when its value is empty, so an empty --inverter is refused
  // below and does not quietly become the window's name or the default.
  if (context.options.count("--inverter") != 0) {
    *inverter = context.Option("--inverter");
  } else {
    *inverter = WindowInverter();
    if (inverter->empty()) *inverter = kDefaultInverter;
  }
  if (inverter->empty()) return UsageError(context, "--inverter needs a name");
  // These two checks also cover a name read from the window's settings, so a wrong name there
  // stops a command just as a wrong --inverter does.
  if (!IsUtf8(*inverter)) return Report(context, kExitUsage, "an inverter's name is UTF-8 text");
  if (HoldsControlCharacter(*inverter)) {
    return Report(context, kExitUsage, "an inverter's name holds no control character");
  }
  return kExitDone;
}

// A DATE option, or fallback when it is not given; false when it is no YYYY-MM-DD date.
bool DateOption(const CommandContext& context, const std::string& name, ClockDay fallback,
                ClockDay* day) {
  // The fallback is taken as it is and never parsed, so it may be a day that no DATE on the
  // command line has to express.
  if (context.options.count(name) == 0) {
    *day = fallback;
    return true;
  }
  return ParseDate(context.Option(name), day);
}

// Hands ImportFiles an archive that is still closed and leaves the opening to it. The code
// returned is that of the import alone: what comes of publishing is printed but does not change
// it.
int Import(CommandContext& context) {
  std::string inverter;
  if (const int named = InverterOf(context, &inverter); named != kExitDone) return named;
  if (context.operands.empty()) return UsageError(context, "import needs at least one FILE");
  HistoryArchive archive;
  const int code = ImportFiles(context, archive, context.operands, inverter);
  // The archive may still be closed here, for instance when opening it failed, and then there is
  // nothing to publish from. Files that failed do not prevent publishing; it depends only on the
  // archive being open.
  if (archive.IsOpen()) PublishAfterImport(context, archive, inverter);
  return code;
}

// Joins the ranges with commas and writes a range of a single day as that day alone. The ranges 3
// to 5 and 9 to 9 of a month come out as "first..last, day", and an empty list as "none".
std::string RangesText(const std::vector<DayRange>& ranges) {
  if (ranges.empty()) return "none";
  std::string text;
  for (const DayRange& range : ranges) {
    if (!text.empty()) text += ", ";
    text += FormatDay(range.first);
    if (range.last != range.first) text += ".." + FormatDay(range.last);
  }
  return text;
}

int Status(CommandContext& context) {
  if (!context.operands.empty()) return UsageError(context, "status takes no operands");
  // Without --inverter every inverter is shown, not only the window's.
  const bool one = context.options.count("--inverter") != 0;
  std::string inverter;
  if (one) {
    if (const int named = InverterOf(context, &inverter); named != kExitDone) return named;
  }
  HistoryArchive archive;
  if (const int opened = OpenArchive(context, archive); opened != kExitDone) return opened;
  std::vector<std::string> inverters;
  if (one) {
    // Without this check a mistyped name would get a report of its own, as if it were an inverter
    // without records, where it should be a usage error.
    if (const int known = KnownInverter(context, archive, inverter); known != kExitDone) {
      return known;
    }
    inverters.push_back(inverter);
  } else if (!archive.Inverters(&inverters)) {
    return Report(context, kExitDatabase, archive.LastError());
  }
  // Only the listing of every inverter can end up empty here, because a name given with --inverter
  // has just been added. An empty archive is no failure: the loop does nothing and the command
  // ends with kExitDone.
  if (inverters.empty()) context.out << "the archive is empty\n";
  for (const std::string& name : inverters) {
    // Declared inside the loop so that each inverter starts from a new status and carries over no
    // counts or missing days from the one before.
    InverterStatus status;
    if (!archive.Status(name, &status)) {
      return Report(context, kExitDatabase, archive.LastError());
    }
    context.out << "inverter " << name << "\n  samples: ";
    // The first and last times are printed only when there are samples to take them from; the
    // energy days below follow the same rule.
    if (status.samples == 0) {
      context.out << "none";
    } else {
      context.out << FormatTime(status.firstSample) << ".." << FormatTime(status.lastSample) << ", "
                  << status.samples;
    }
    context.out << "\n  energy: ";
    if (status.energyDays == 0) {
      context.out << "none";
    } else {
      context.out << FormatDay(status.firstEnergyDay) << ".." << FormatDay(status.lastEnergyDay)
                  << ", " << status.energyDays;
    }
    context.out << "\n  missing sample days: " << RangesText(status.missingSampleDays)
                << "\n  missing energy days: " << RangesText(status.missingEnergyDays) << "\n";
  }
  return kExitDone;
}

// Checks the operand, the dates and the format before it opens the archive, so a mistyped command
// ends as a usage error without touching the database.
int Export(CommandContext& context) {
  std::string inverter;
  if (const int named = InverterOf(context, &inverter); named != kExitDone) return named;
  // The count is tested first, because operands[0] may be read only when there is an operand.
  if (context.operands.size() != 1 ||
      (context.operands[0] != "samples" && context.operands[0] != "energy")) {
    return UsageError(context, "export needs samples or energy");
  }
  ClockDay from, to;
  // Without --from the range begins at day 0, and without --to it ends on the last date that a
  // four-digit year can write, so leaving out both sets no practical limit.
  if (!DateOption(context, "--from", 0, &from) ||
      !DateOption(context, "--to", DayOfDate(9999, 12, 31), &to)) {
    return UsageError(context, "a DATE is written YYYY-MM-DD and is a calendar date");
  }
  // Equal dates pass, which is how a single day is asked for.
  if (from > to) return UsageError(context, "--from is later than --to");
  const std::string format = context.Option("--format", "csv");
  if (format != "csv" && format != "tsv") return UsageError(context, "--format is csv or tsv");
  // The format is known to be csv or tsv by now, so anything but csv means a tab.
  const char separator = format == "csv" ? ',' : '\t';

  HistoryArchive archive;
  if (const int opened = OpenArchive(context, archive); opened != kExitDone) return opened;
  if (const int known = KnownInverter(context, archive, inverter); known != kExitDone) {
    return known;
  }
  // Writes by length, so the text goes out whole whatever characters it holds, and returns the
  // state of the stream so that the exporter learns when the output no longer takes text.
  const TextSink sink = [&context](const std::string& text) {
    context.out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return context.out.good();
  };
  const ExportResult result = context.operands[0] == "samples"
                                  ? ExportSamples(archive, inverter, from, to, separator, sink)
                                  : ExportEnergy(archive, inverter, from, to, separator, sink);
  if (result == ExportResult::DatabaseFailed) {
    return Report(context, kExitDatabase, archive.LastError());
  }
  // A refused standard output is reported once the command ends, as for every command.
  return result == ExportResult::OutputFailed ? kExitFile : kExitDone;
}

// Writes the archive's records up to a day as a pair of files, one of samples and one of energy
// days. Unlike export it has no default for the day or the folder: both must be given, and both
// are checked before the archive is opened.
int Pair(CommandContext& context) {
  std::string inverter;
  if (const int named = InverterOf(context, &inverter); named != kExitDone) return named;
  if (!context.operands.empty()) return UsageError(context, "pair takes no operands");
  ClockDay day;
  if (context.options.count("--to") == 0 || !ParseDate(context.Option("--to"), &day)) {
    return UsageError(context, "pair needs --to DATE, written YYYY-MM-DD");
  }
  const std::string folder = context.Option("--out");
  if (folder.empty()) return UsageError(context, "pair needs --out FOLDER");

  HistoryArchive archive;
  if (const int opened = OpenArchive(context, archive); opened != kExitDone) return opened;
  if (const int known = KnownInverter(context, archive, inverter); known != kExitDone) {
    return known;
  }
  // A pair without a single record would only open as an empty history.
  std::vector<DataSampleRecord> newestSample;
  std::vector<EnergyRecord> newestEnergy;
  // The sample limit is a time and the energy limit a day, so the day is turned into its last
  // second: with 86400 seconds to a day, day 10 gives 11 * 86400 - 1 = 950399, and 950400 would
  // already belong to day 11. One record of each kind is enough, since only their presence counts.
  if (!archive.NewestSamples(inverter, (day + 1) * kSecondsPerDay - 1, 1, &newestSample) ||
      !archive.NewestEnergyRecords(inverter, day, 1, &newestEnergy)) {
    return Report(context, kExitDatabase, archive.LastError());
  }
  // Refused only when both kinds are missing; an archive with samples but no energy days, or the
  // other way round, still gives a pair.
  if (newestSample.empty() && newestEnergy.empty()) {
    return Report(context, kExitUsage,
                  "the archive holds no record of \"" + inverter + "\" up to " + FormatDay(day) +
                      "; no pair written");
  }
  WrittenPair written;
  std::string error;
  switch (WriteArchivePair(archive, inverter, day, folder, &written, &error)) {
    case PairResult::DatabaseFailed: return Report(context, kExitDatabase, archive.LastError());
    case PairResult::FileFailed: return Report(context, kExitFile, error);
    case PairResult::Done: break;
  }
  context.out << written.dataPath << ": " << written.samples << " samples\n"
              << written.energyPath << ": " << written.energyDays << " energy days\n";
  // The pair is already written at this point, so this is a warning: the result of Report is
  // dropped and the command still ends with kExitDone.
  if (!written.notRemembered.empty()) {
    Report(context, kExitDone,
           "the archive cannot note the pair as its own (" + written.notRemembered +
               "), so an archive that can be written would count its records again");
  }
  return kExitDone;
}

int Imports(CommandContext& context) {
  std::string inverter;
  if (const int named = InverterOf(context, &inverter); named != kExitDone) return named;
  if (!context.operands.empty()) return UsageError(context, "imports takes no operands");
  HistoryArchive archive;
  if (const int opened = OpenArchive(context, archive); opened != kExitDone) return opened;
  if (const int known = KnownInverter(context, archive, inverter); known != kExitDone) {
    return known;
  }
  std::vector<ImportedFile> files;
  if (!archive.Imports(inverter, &files)) {
    return Report(context, kExitDatabase, archive.LastError());
  }
  for (const ImportedFile& file : files) {
    context.out << FormatTime(file.importedAt) << " " << file.fileName << " " << file.samples
                << " samples, " << file.energyDays << " energy days\n";
  }
  return kExitDone;
}

// How a file taken back was found, when not by its name and content.
std::string ForgetNote(const FileForgetReport& report) {
  // The order matters: a changed file is reported as changed whatever its name, and only then are
  // the names compared. The folder is cut off for that, because importedAs is compared as a bare
  // file name: a file imported as a.phd and given as old/a.phd needs no note, given as b.phd it
  // does.
  if (report.changed) return " (changed since its import: found by its name)";
  if (report.counts.importedAs != BaseNameOf(report.path)) {
    return " (imported as " + report.counts.importedAs + ": found by its content)";
  }
  return "";
}

int Forget(CommandContext& context) {
  std::string inverter;
  if (const int named = InverterOf(context, &inverter); named != kExitDone) return named;
  if (context.operands.empty()) return UsageError(context, "forget needs at least one FILE");
  HistoryArchive archive;
  if (const int opened = OpenArchive(context, archive); opened != kExitDone) return opened;
  if (const int known = KnownInverter(context, archive, inverter); known != kExitDone) {
    return known;
  }
  // One failed file does not end the loop, so every report gets its line. Taking the maximum keeps
  // the highest code met, and a later success cannot hide an earlier failure; this relies on
  // kExitDone being the lowest of the codes.
  int code = kExitDone;
  for (const FileForgetReport& report : ForgetHistoryFiles(archive, context.operands, inverter)) {
    switch (report.outcome) {
      case FileForgetReport::Outcome::Forgotten:
        context.out << report.path << ": forgotten, " << report.counts.samples << " samples and "
                    << report.counts.energyDays << " energy days no longer held by any file"
                    << ForgetNote(report) << "\n";
        break;
      case FileForgetReport::Outcome::NeverImported:
        code = std::max(
            code, Report(context, kExitFile,
                         report.path + ": never imported as the inverter \"" + inverter + "\""));
        break;
      case FileForgetReport::Outcome::DatabaseFailed:
        code = std::max(code, Report(context, kExitDatabase,
                                     report.path + ": cannot take it back: " + report.error));
        break;
    }
  }
  return code;
}

// Does no migration step of its own: it opens the archive and then compares the version found
// there with the program's schema version to choose the message. VersionFound therefore has to be
// read after OpenArchive.
int Upgrade(CommandContext& context) {
  if (!context.operands.empty()) return UsageError(context, "upgrade takes no operands");
  HistoryArchive archive;
  if (const int opened = OpenArchive(context, archive); opened != kExitDone) return opened;
  const std::string latest = std::to_string(ArchiveSchemaVersion());
  if (archive.VersionFound() == ArchiveSchemaVersion()) {
    context.out << "the archive is version " << latest << " already: nothing to do\n";
  } else {
    context.out << "the archive is version " << latest << " now (it was version "
                << archive.VersionFound() << ")\n";
  }
  return kExitDone;
}

int Watch(CommandContext& context) {
  std::string inverter;
  if (const int named = InverterOf(context, &inverter); named != kExitDone) return named;
  if (!context.operands.empty()) return UsageError(context, "watch takes no operands");
  int minutes = 10;
  if (context.Given("--every")) {
    const std::string every = context.Option("--every");
    // Guards std::stoi, which throws on text without a number and on one too large for an int. One
    // to four digits can do neither; leading zeros are allowed, so "0010" means 10.
    const bool digits =
        !every.empty() && every.size() <= 4 &&
        std::all_of(every.begin(), every.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Text that is no number becomes 0 and so fails the same range check as a number out of range:
    // "1h" and "-5" give 0, "1441" stays 1441, and all three end in the one message.
    minutes = digits ? std::stoi(every) : 0;
    if (minutes < 1 || minutes > 1440) {
      return UsageError(context, "--every needs a whole number of minutes from 1 to 1440");
    }
  }
  return WatchArchive(context, inverter, std::chrono::minutes(minutes));
}

int Download(CommandContext& context) {
  std::string inverter;
  if (const int named = InverterOf(context, &inverter); named != kExitDone) return named;
  if (!context.operands.empty()) return UsageError(context, "download takes no operands");
  return DownloadIntoArchive(context, inverter,
                             {context.Given("--new"), false, context.Given("--if-due")});
}

}  // namespace

// Fills the publisher from the command line or from the settings, never from both: naming a single
// sink with --influxdb or --mqtt leaves all configured ones out. It stops at the first wrong sink,
// and those added before it stay in the publisher.
int SinksOf(CommandContext& context, ArchivePublisher& publisher, MqttSink::Lifetime lifetime) {
  std::vector<std::pair<std::string, SinkUrl::Kind>> named;
  if (context.Given("--influxdb")) {
    named.emplace_back(context.Option("--influxdb"), SinkUrl::Kind::InfluxDb);
  }
  if (context.Given("--mqtt")) named.emplace_back(context.Option("--mqtt"), SinkUrl::Kind::Mqtt);
  if (named.empty()) {
    const ConfiguredSinks configured = SinksOfSettings();
    // Only a warning: its result is dropped and the configured sinks are still added.
    if (configured.passwordReadableByOthers) Report(context, kExitDone, ReadablePasswordWarning());
    for (const std::string& url : configured.urls) {
      std::string error;
      if (!publisher.AddSink(url, lifetime, &error)) {
        return Report(context, kExitUsage, "orvane.conf names a wrong sink: " + error);
      }
    }
    return kExitDone;
  }
  for (const auto& [url, kind] : named) {
    SinkUrl parsed;
    std::string error;
    if (!ParseSinkUrl(url, &parsed, &error)) return UsageError(context, error);
    if (parsed.kind != kind) {
      return UsageError(context, kind == SinkUrl::Kind::InfluxDb
                                     ? "--influxdb names an http:// or https:// URL"
                                     : "--mqtt names an mqtt:// or mqtts:// URL");
    }
    if (!publisher.AddSink(url, lifetime, &error)) return UsageError(context, error);
  }
  return kExitDone;
}

namespace {

// The inverters a command publishes: NAME's with --inverter, else every one of the archive.
int InvertersToPublish(CommandContext& context, HistoryArchive& archive,
                       std::vector<std::string>* inverters) {
  inverters->clear();
  if (!context.Given("--inverter")) {
    // An archive without inverters gives an empty list and kExitDone; only a failed query is an
    // error.
    return archive.Inverters(inverters) ? kExitDone
                                        : Report(context, kExitDatabase, archive.LastError());
  }
  std::string inverter;
  if (const int named = InverterOf(context, &inverter); named != kExitDone) return named;
  if (const int known = KnownInverter(context, archive, inverter); known != kExitDone) {
    return known;
  }
  inverters->push_back(inverter);
  return kExitDone;
}

// Tells what became of each sink; kExitSink when one did not take everything.
int ReportOutcomes(CommandContext& context, const std::vector<SinkOutcome>& outcomes) {
  // Notes go to standard output even for a sink that failed. The closing line goes there only when
  // the sink took everything, else to standard error, and one such sink is enough to make the
  // whole result kExitSink.
  int code = kExitDone;
  for (const SinkOutcome& outcome : outcomes) {
    for (const std::string& note : outcome.notes)
      context.out << outcome.sink << ": " << note << "\n";
    if (outcome.Complete()) {
      context.out << OutcomeLine(outcome) << "\n";
    } else {
      context.err << OutcomeLine(outcome) << "\n";
      code = kExitSink;
    }
  }
  return code;
}

}  // namespace

// Publishes one inverter through the publisher of the context if it has one, else through one
// built here from the options or settings for this single use. It returns nothing, because the
// import before it is already stored: trouble with a sink is printed but cannot turn the import
// into a failure.
void PublishAfterImport(CommandContext& context, HistoryArchive& archive,
                        const std::string& inverter) {
  ArchivePublisher configured;
  ArchivePublisher* publisher = context.publisher;
  if (publisher == nullptr) {
    // The result is dropped on purpose of that rule: a wrong sink has been reported by SinksOf,
    // and the sinks added before it are still published to.
    SinksOf(context, configured, MqttSink::Lifetime::OneShot);
    publisher = &configured;
  }
  // Having no sink is normal after an import, so this ends without a message, where the publish
  // command reports a usage error.
  if (publisher->Empty()) return;
  std::vector<SinkOutcome> outcomes;
  const bool published = publisher->Publish(archive, {inverter}, &outcomes);
  // The outcomes are told before the failure, so that what the sinks did take is still reported
  // when the archive could not be read to the end.
  ReportOutcomes(context, outcomes);
  if (!published) Report(context, kExitDone, "cannot publish: " + archive.LastError());
}

namespace {

int Publish(CommandContext& context) {
  if (!context.operands.empty()) return UsageError(context, "publish takes no operands");
  // The name is only checked here and then thrown away; InvertersToPublish reads it again later.
  // Checking early reports a wrong name before any sink is set up or the archive opened.
  if (context.Given("--inverter")) {
    std::string inverter;
    if (const int named = InverterOf(context, &inverter); named != kExitDone) return named;
  }
  ArchivePublisher publisher;
  if (const int sinks = SinksOf(context, publisher, MqttSink::Lifetime::OneShot);
      sinks != kExitDone) {
    return sinks;
  }
  const bool status = context.Given("--status");
  HistoryArchive archive;
  // With --status an empty publisher may pass, because the sinks can still come from the marks in
  // the archive, which must be opened first.
  if (publisher.Empty() && !status) {
    return Report(context, kExitUsage,
                  "no sink: name --influxdb or --mqtt, or set Publish/influxdb or Publish/mqtt in "
                  "orvane.conf");
  }
  if (const int opened = OpenArchive(context, archive); opened != kExitDone) return opened;
  std::vector<std::string> inverters;
  if (const int chosen = InvertersToPublish(context, archive, &inverters); chosen != kExitDone) {
    return chosen;
  }
  if (status) {
    // Without a sink named, those the archive has marks of.
    if (publisher.Empty()) {
      std::vector<std::string> known;
      if (!archive.AcknowledgedSinks(&known)) {
        return Report(context, kExitDatabase, archive.LastError());
      }
      // A remembered sink that AddSink refuses is skipped without a message, so one unusable mark
      // does not keep the others from being shown.
      for (const std::string& sink : known) {
        std::string ignored;
        publisher.AddSink(sink, MqttSink::Lifetime::OneShot, &ignored);
      }
    }
    // Asked a second time because the archive may hold no marks, or none that AddSink accepted.
    if (publisher.Empty()) {
      return Report(context, kExitUsage,
                    "no sink: name --influxdb or --mqtt, or set Publish/influxdb or Publish/mqtt "
                    "in orvane.conf");
    }
    std::vector<SinkBacklog> backlogs;
    if (!publisher.Backlogs(archive, inverters, &backlogs)) {
      return Report(context, kExitDatabase, archive.LastError());
    }
    for (const SinkBacklog& backlog : backlogs) context.out << BacklogLine(backlog) << "\n";
    return kExitDone;
  }
  std::vector<SinkOutcome> outcomes;
  // A failed call can still have outcomes, so they are printed first; the exit code is then that
  // of the database, whatever the sinks returned.
  if (!publisher.Publish(archive, inverters, &outcomes)) {
    ReportOutcomes(context, outcomes);
    return Report(context, kExitDatabase, archive.LastError());
  }
  return ReportOutcomes(context, outcomes);
}

// The line of a file imported: its counts, or why it counted nothing.
std::string StoredText(const FileImportReport& report) {
  // A file that was not counted gets a line with the reason in place of its counts, which would
  // say nothing about why. Only NotCounted::No leaves the switch and reaches the counts.
  const ImportCounts& n = report.counts;
  switch (n.notCounted) {
    case ImportCounts::NotCounted::WrittenByPair:
      return report.path + ": written by orvane-archive pair from this archive; nothing to import";
    case ImportCounts::NotCounted::SameContent:
      return report.path + ": the same content as " + n.sameContent.fileName + ", imported on " +
             FormatTime(n.sameContent.importedAt) + "; counted once";
    case ImportCounts::NotCounted::No: break;
  }
  return report.path + ": " + std::to_string(n.read) + " read, " + std::to_string(n.added) +
         " new, " + std::to_string(n.alreadyStored) + " already stored, " +
         std::to_string(n.updated) + " updated, " + std::to_string(n.conflicts) + " conflicts, " +
         std::to_string(n.skipped) + " skipped" +
         (n.replaced > 0 ? " (replacing its earlier import of other content)" : "");
}

int Health(CommandContext& context) {
  std::string inverter;
  if (const int named = InverterOf(context, &inverter); named != kExitDone) return named;
  return CheckHealth(context, inverter);
}

}  // namespace

// Needs an open archive. Names are compared exactly, so "Roof" does not find "roof". An unknown
// name is a usage error and an unreadable list a database error, which lets callers pass the code
// straight on.
int KnownInverter(CommandContext& context, HistoryArchive& archive, const std::string& inverter) {
  std::vector<std::string> names;
  if (!archive.Inverters(&names)) return Report(context, kExitDatabase, archive.LastError());
  if (std::find(names.begin(), names.end(), inverter) != names.end()) return kExitDone;
  return Report(context, kExitUsage, "the archive holds no inverter named \"" + inverter + "\"");
}

// Prints a line for each file as ImportHistoryFiles settles it and gathers the exit code through
// the two lambdas, which both change code by reference. The result is the highest code met, so one
// unreadable file among good ones still makes the command fail.
int ImportFiles(CommandContext& context, HistoryArchive& archive,
                const std::vector<std::string>& named, const std::string& inverter) {
  int code = kExitDone;
  const auto settled = [&](const FileImportReport& report) {
    switch (report.outcome) {
      case FileImportReport::Outcome::Stored: context.out << StoredText(report) << "\n"; break;
      case FileImportReport::Outcome::Unreadable:
      case FileImportReport::Outcome::Refused:
        code = std::max(code, Report(context, kExitFile, ImportFailureText(report)));
        break;
      case FileImportReport::Outcome::DatabaseFailed:
        code = std::max(code, Report(context, kExitDatabase, ImportFailureText(report)));
        break;
    }
  };
  // Records a failed opening in code as well as returning false; the caller would otherwise see
  // kExitDone when no file was reported.
  const auto open = [&]() {
    const int opened = OpenArchive(context, archive);
    code = std::max(code, opened);
    return opened == kExitDone;
  };
  // An archive that is already open gets an empty opener, so the caller's connection is used as it
  // is; a closed one is opened through the lambda above.
  ImportHistoryFiles(archive, named, inverter, settled,
                     archive.IsOpen() ? ArchiveOpener() : ArchiveOpener(open));
  return code;
}

// The table that ties each command's name to its usage text, its own options, its function and the
// way it opens the archive. Options followed by a value stand in the first list and plain switches
// such as --new in the last. It is built on the first call and lives until the program ends, so
// references into it stay valid. An entry that names no ArchiveOpening, such as import, takes the
// default of ArchiveCommand.
const std::vector<ArchiveCommand>& ArchiveCommands() {
  static const std::vector<ArchiveCommand> commands = {
      {"import", "[--database URL] [--inverter NAME] import FILE...", {}, Import},
      {"status",
       "[--database URL] [--inverter NAME] status",
       {},
       Status,
       ArchiveOpening::ExistingOnly},
      {"export",
       "[--database URL] [--inverter NAME] export samples|energy [--from DATE] [--to DATE] "
       "[--format csv|tsv]",
       {"--from", "--to", "--format"},
       Export,
       ArchiveOpening::ExistingOnly},
      {"pair",
       "[--database URL] [--inverter NAME] pair --to DATE --out FOLDER",
       {"--to", "--out"},
       Pair,
       ArchiveOpening::ExistingOnly},
      {"download",
       "[--database URL] [--inverter NAME] download [--new] [--if-due]",
       {},
       Download,
       ArchiveOpening::CreateWhenMissing,
       {"--new", "--if-due"}},
      {"imports",
       "[--database URL] [--inverter NAME] imports",
       {},
       Imports,
       ArchiveOpening::ExistingOnly},
      {"health",
       "[--database URL] [--inverter NAME] health [--days N] [--at DATE[THH:MM]] "
       "[--format text|json]",
       {"--days", "--at", "--format"},
       Health,
       ArchiveOpening::ExistingOnly},
      {"forget",
       "[--database URL] [--inverter NAME] forget FILE...",
       {},
       Forget,
       ArchiveOpening::ExistingToChange},
      {"upgrade", "[--database URL] upgrade", {}, Upgrade, ArchiveOpening::ExistingToChange},
      {"watch", "[--database URL] [--inverter NAME] watch [--every MINUTES]", {"--every"}, Watch},
      {"publish",
       "[--database URL] [--inverter NAME] publish [--influxdb URL] [--mqtt URL] [--status]",
       {"--influxdb", "--mqtt"},
       Publish,
       ArchiveOpening::CreateWhenMissing,
       {"--status"}},
  };
  return commands;
}
