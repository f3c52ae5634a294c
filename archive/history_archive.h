// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QSqlQuery>
#include <QString>

#include "archive/archive_location.h"
#include "archive/archive_records.h"
#include "archive/clock_time.h"
#include "archive/history_file_reader.h"
#include "archive/outbox.h"
#include "archive/server_deadline.h"
#include "health/health_findings.h"
#include "history/history_records.h"
#include "history/remembered_memory.h"

class QSqlDatabase;
class QVariant;

// What the import of one file did with its records: read = added + alreadyStored + updated +
// conflicts + skipped.
struct ImportCounts {
  // Why none of the file's records counted, when none did.
  enum class NotCounted {
    No,
    WrittenByPair,  // the archive's own copy, written by a pair of it
    SameContent,    // imported before under another name (sameContent)
  };
  NotCounted notCounted = NotCounted::No;
  struct SameContentImport {
    std::string fileName;
    ClockSeconds importedAt = 0;
  } sameContent;
  int replaced = 0;  // earlier imports of the file's name with other content, taken back first
  int read = 0;
  int added = 0;
  int alreadyStored = 0;
  int updated = 0;    // energy days replaced by the record of a later download
  int conflicts = 0;  // other bytes than those stored for the same time (or day and download)
  int skipped = 0;    // records the window does not show, and a torn last record
};

// One imported file, as `imports` lists it.
struct ImportedFile {
  ClockSeconds importedAt = 0;  // the computer's local time
  std::string fileName;
  int samples = 0;  // the distinct records it held
  int energyDays = 0;
};

// A file as the archive tells it from others: its name without its folder and the SHA-256 of its
// content (empty when it cannot be read).
struct FileIdentity {
  std::string fileName;
  std::string contentSha256;
};

// What taking back the imports of a file did.
struct ForgetCounts {
  enum class Match { NeverImported, ByContent, ByName };
  Match match = Match::NeverImported;
  std::string importedAs;  // the name of the (first) import taken back
  int imports = 0;         // imports taken back; 0 when the file was never imported
  int samples = 0;         // samples no longer held by any file, removed
  int energyDays = 0;      // energy days no longer held by any file, removed
};

// What the archive remembers of an inverter's downloads, for a download of only what it lacks.
struct RememberedDownloads {
  // Of the latest download imported that read the area to its end; an area with no check
  // record continues nothing.
  RememberedMemory memory;
  std::optional<ClockSeconds> lastFullDownload;  // the computer's local time, as imports keep it
  // Of the latest download of either kind that did not end early, in the same time.
  std::optional<ClockSeconds> lastCompleteDownload;
};

// The earliest and the latest time of day (seconds after midnight) of something.
struct TimesOfDay {
  int first = 0;
  int last = 0;
};

// One download as the imports of its files tell it: the stamp they share (when it started on the
// computer's clock, no later than its import) and the newest sample they held, where read.
struct ArchivedDownload {
  ClockSeconds time = 0;
  std::optional<DataSampleRecord> newestSample;
};

struct DayRange {
  ClockDay first = 0;
  ClockDay last = 0;
};

// What the archive holds of one inverter; the first and last values mean something only when the
// count is above 0. The missing days lie between the first and the last and hold no record.
struct InverterStatus {
  std::string inverter;
  int64_t samples = 0;
  ClockSeconds firstSample = 0;
  ClockSeconds lastSample = 0;
  int64_t energyDays = 0;
  ClockDay firstEnergyDay = 0;
  ClockDay lastEnergyDay = 0;
  std::vector<DayRange> missingSampleDays;
  std::vector<DayRange> missingEnergyDays;
};

// The history archive: every data sample and energy record of every import, kept once, per
// inverter, in SQLite or PostgreSQL through Qt SQL. One object is one connection, used on the
// thread that opened it. Every operation that reaches the database returns false when the
// database fails, with the driver's message in LastError().
// The imports of one inverter as a reader saw them: how many and the newest.
struct ImportsSeen {
  qint64 count = 0;
  qint64 newest = 0;
  bool operator==(const ImportsSeen&) const = default;
};

class HistoryArchive {
 public:
  HistoryArchive();
  HistoryArchive(const HistoryArchive&) = delete;
  HistoryArchive& operator=(const HistoryArchive&) = delete;
  ~HistoryArchive();

  // Opens the database and creates its schema on first use, or brings an older one up to date.
  // ExistingOnly and ExistingToChange create nothing: a missing SQLite file or a database without
  // the archive's schema fails with "no archive at <where>" and ArchiveMissing() set. ExistingOnly
  // reads only: an older archive fails with Outdated() set.
  bool Open(const ArchiveLocation& location,
            ArchiveOpening opening = ArchiveOpening::CreateWhenMissing);
  // Whether Open succeeded.
  bool IsOpen() const { return open_; }
  const std::string& LastError() const { return lastError_; }
  bool ArchiveMissing() const { return archiveMissing_; }
  // Whether a reader found an archive of an older version, which it does not bring up to date.
  bool Outdated() const { return outdated_; }
  // The version of the schema Open found: 0 for none, the latest when it was up to date.
  int VersionFound() const { return versionFound_; }

  // Stores the records of a file read by ReadHistoryRecords as the inverter's, in one
  // transaction. Each distinct record of a sample's time is kept with its votes, and the one
  // most files hold is shown; an energy day shows the record most downloads made after its end
  // hold (see ShownEnergyVersion). A file the archive's pair wrote, or one of the same content
  // as an import of another name, counts nothing; one of the same name as an earlier import
  // with other content takes that import back first.
  bool Import(const HistoryFileRecords& records, const std::string& inverter, ImportCounts* counts);
  // Remembers the content of the files of a pair written from the archive, so that an import of
  // them adds nothing.
  bool RememberWrittenPair(const std::string& inverter, const std::vector<FileIdentity>& files);
  // Whether a pair written from the archive held a file of that content.
  bool WrittenByPair(const std::string& contentSha256, bool* written);

  // The files imported as the inverter's, oldest first.
  bool Imports(const std::string& inverter, std::vector<ImportedFile>* files);
  // Takes back the imports of the inverter's files (a pair), all in one transaction: each file's
  // imports of its content under any name, else (a file renamed, or changed since) those of its
  // name. Their votes go, a sample no other file held is removed, an energy day falls back to
  // what the remaining downloads hold, and they leave the list of imports. The imports of a
  // version-1 archive cannot be taken back. What the archive remembers of the inverter's
  // downloads goes with them, as it may describe records no longer held. counts holds one entry
  // per file.
  bool Forget(const std::string& inverter, const std::vector<FileIdentity>& files,
              std::vector<ForgetCounts>* counts);

  // What the archive remembers of the inverter's downloads: nothing for an inverter it does not
  // hold or that has had no download remembered.
  bool Remembered(const std::string& inverter, RememberedDownloads* remembered);
  // After the archive imported what a download wrote, in one transaction: the areas it read to
  // their ends replace what was remembered of them (an area not given keeps it), a complete
  // download of the whole memory (fullDownloadAt) becomes the inverter's last one, and so does
  // one of either kind that did not end early (completeAt, which a full one implies).
  bool RememberDownload(const std::string& inverter,
                        const std::optional<RememberedArea>& dataSamples,
                        const std::optional<RememberedArea>& energy,
                        std::optional<ClockSeconds> fullDownloadAt,
                        std::optional<ClockSeconds> completeAt = std::nullopt);
  // The earliest and the latest time of day of a sample with power_W above 0 over the
  // inverter's newest days that hold samples; none when it holds fewer such days.
  bool PoweredTimesOfDay(const std::string& inverter, int days, std::optional<TimesOfDay>* times);

  // The inverters the archive knows, in the order of their names.
  bool Inverters(std::vector<std::string>* names);
  // The inverter of the latest import still held; empty when nothing was imported.
  bool NewestImportedInverter(std::string* name);
  bool Status(const std::string& inverter, InverterStatus* status);
  // The days that hold samples, oldest first.
  bool SampleDays(const std::string& inverter, std::vector<ClockDay>* days);
  // The days that hold an energy record, oldest first.
  bool EnergyDays(const std::string& inverter, std::vector<ClockDay>* days);
  // The inverter's downloads, oldest first, one per stamp of its imports; the newest sample only
  // of those from newestSampleSince on, whose held records alone are read.
  bool Downloads(const std::string& inverter, ClockSeconds newestSampleSince,
                 std::vector<ArchivedDownload>* downloads);
  // The days of the inverter's findings reported after unattended downloads, from firstDay to
  // lastDay (days of the checks, as HealthFinding's), in no order.
  bool ReportedFindingDays(const std::string& inverter, int firstDay, int lastDay,
                           std::vector<FindingDay>* days);
  // Remembers the days as reported at that time (the computer's local time), in one
  // transaction; a day reported before keeps its first time. Nothing for an unknown inverter.
  bool RememberReportedFindings(const std::string& inverter, const std::vector<FindingDay>& days,
                                ClockSeconds at);
  // What the inverter's imports are now: every import and every file taken back changes it, so
  // records read before it changed may be out of date.
  bool ImportsOf(const std::string& inverter, ImportsSeen* seen);

  // What waits for the sink (its URL without credentials) of the inverter: everything the
  // archive holds when the sink has no mark, else what changed after it (see outbox.h). An
  // inverter the archive does not hold has nothing waiting.
  bool Waiting(const std::string& sink, const std::string& inverter, OutboxRead read,
               WaitingRecords* waiting);
  // After the sink acknowledged what Waiting gave: its mark moves to upTo (never back), with
  // the lifetime energy it was sent, where one was.
  bool Acknowledge(const std::string& sink, const std::string& inverter, qint64 upTo,
                   std::optional<int64_t> publishedLifetimeHundredthsKWh);
  // The sinks that acknowledged anything, in the order of their names.
  bool AcknowledgedSinks(std::vector<std::string>* sinks);

  // Visit the samples from..to (times) and the energy records from..to (days), both ends
  // included, oldest first; a visitor returning false ends the walk (the result is still true).
  bool ForEachSample(const std::string& inverter, ClockSeconds from, ClockSeconds to,
                     const std::function<bool(const DataSampleRecord&)>& visit);
  bool ForEachEnergyRecord(const std::string& inverter, ClockDay from, ClockDay to,
                           const std::function<bool(const EnergyRecord&)>& visit);
  // The newest count samples up to the time and the newest count energy days up to the day,
  // oldest first.
  bool NewestSamples(const std::string& inverter, ClockSeconds upTo, int count,
                     std::vector<DataSampleRecord>* samples);
  bool NewestEnergyRecords(const std::string& inverter, ClockDay upTo, int count,
                           std::vector<EnergyRecord>* records);

 private:
  QSqlDatabase Database() const;
  // With write-ahead logging a reader (an export paused in a pipe, the window) never holds up a
  // writer of a SQLite archive; it needs the file on a local disk.
  bool UseWriteAheadLog();
  bool MigrateSchema(ArchiveOpening opening, const std::string& where);
  bool FailMissing(const std::string& where);
  bool FailNewer(int version);
  // Opens the SQLite file at path read-only, as an immutable file in a folder it cannot write.
  bool ReadOnlySqlite(const std::string& path, QSqlDatabase* database, QString* options);
  bool Begin();
  bool Commit();
  void Rollback();
  // Keeps the reason the query failed in one sentence; false.
  bool Fail(const QSqlQuery& query);
  // The query's next row, waiting for the server within its deadline.
  bool Next(QSqlQuery& query);
  // Watches the connection's waits for the server, silences its notices and sets how long
  // it waits for a lock.
  bool WatchServer(std::chrono::milliseconds deadline, std::chrono::milliseconds lockTimeout);
  // Prepares sql, whose values are marked "?", with each mark named after its place.
  bool Prepare(QSqlQuery& query, const QString& sql);
  // Binds the values, in order, to a statement made by Prepare, and runs it.
  bool Execute(QSqlQuery& query, const std::vector<QVariant>& values);
  const QString& PlaceholderName(size_t place);
  // Prepares and runs sql with the values bound in order.
  bool Run(QSqlQuery& query, const QString& sql, const std::vector<QVariant>& values);
  // The statement prepared once for this connection; null when it cannot be prepared.
  QSqlQuery* Statement(const QString& sql);
  // Runs the prepared sql once for each row of valuesPerRow values.
  bool RunEach(const QString& sql, int valuesPerRow, const std::vector<QVariant>& values);
  // Runs head + rows + tail for the rows in chunks, each row valuesPerRow of rowValues written as
  // row (such as "(?, ?)") and the leading values bound before the rows.
  bool RunInChunks(const QString& head, const QString& row, const QString& tail,
                   const std::vector<QVariant>& leading, int valuesPerRow,
                   const std::vector<QVariant>& rowValues);
  // Inserts the rows of valuesPerRow values (integers and byte arrays) into the table and its
  // columns ("INSERT INTO t (a, b)"), followed by tail (an ON CONFLICT clause).
  bool InsertRows(const QString& into, const QString& tail, int valuesPerRow,
                  const std::vector<QVariant>& rowValues);
  // Marks the samples (times) or energy days of the inverter as changed by the transaction
  // under way; its first mark advances the archive's change counter.
  enum class ChangedRecords { Samples, EnergyDays };
  bool MarkChanged(ChangedRecords changed, qint64 inverter, const std::vector<qint64>& keys);
  // The changed samples and days after the mark, with the records they show now.
  bool ReadChanges(qint64 inverter, qint64 mark, WaitingRecords* waiting);
  // The inverter's newest sample and day and the sum of its energy days.
  bool ReadState(qint64 inverter, WaitingRecords* waiting);
  // The first row's integers of the query (values), none when it has no row.
  bool IntegersOf(const QString& sql, const std::vector<QVariant>& values,
                  std::vector<std::optional<qint64>>* row);
  // The inverter's id (-1 when the archive holds no such inverter); on PostgreSQL its row stays
  // locked until the end of the transaction, so the writers of one inverter take turns.
  bool LockInverter(const std::string& inverter, qint64* id);
  // The inverter's id, created when missing, and locked as by LockInverter.
  bool InverterIdForImport(const std::string& inverter, qint64* id);
  // The inverter's id, or -1 when the archive holds no such inverter.
  bool FindInverter(const std::string& inverter, qint64* id);
  // Records the import of the file as downloaded at stamp, unless one of the same name and
  // content was imported before: then import is 0 and the file's records do not vote again. A
  // file whose records count not at all is told in counts->notCounted.
  bool RecordImport(qint64 inverter, const HistoryFileRecords& records, qint64 stamp,
                    const KeyedSamples& samples, const KeyedEnergy& energy, ImportCounts* counts,
                    qint64* import);
  // The versions of every sample time from the first to the last of the samples.
  bool LoadSampleVersions(qint64 inverter, const KeyedSamples& samples, SampleVersions* versions);
  bool ImportSamples(qint64 inverter, qint64 import, const KeyedSamples& incoming,
                     ImportCounts* counts);
  bool ImportEnergy(qint64 inverter, qint64 import, qint64 stamp, const KeyedEnergy& incoming,
                    ImportCounts* counts);
  // Takes back the imports of one file, as Forget finds them.
  bool ForgetFile(qint64 inverter, const FileIdentity& file, ForgetCounts* counts);
  // Takes back the inverter's imports that condition (on imports, with its values) finds.
  bool ForgetImportsWhere(qint64 inverter, const QString& condition,
                          const std::vector<QVariant>& values, ForgetCounts* counts);
  // Takes back one import: its samples' votes and its energy votes.
  bool ForgetImport(qint64 inverter, qint64 import, const KeyedSamples& samples,
                    const KeyedEnergy& energy, ForgetCounts* counts);
  bool ForgetSamples(qint64 inverter, const KeyedSamples& samples, ForgetCounts* counts);
  bool ForgetEnergy(qint64 inverter, qint64 import, const KeyedEnergy& energy,
                    ForgetCounts* counts);
  // The versions of the energy days first..last, from the votes of the imports and the records
  // of a version-1 archive.
  bool EnergyVersionsOf(qint64 inverter, ClockDay first, ClockDay last,
                        std::map<ClockDay, std::vector<EnergyVersion>>* versions);
  // Makes the energy days first..last show what their versions decide: before holds the days as
  // they were, shown the version each day shows now; removed counts the days no file holds any
  // longer.
  bool SettleEnergyDays(qint64 inverter, ClockDay first, ClockDay last,
                        std::unordered_map<ClockDay, StoredEnergy>* before,
                        std::unordered_map<ClockDay, EnergyVersion>* shown, int* removed);
  // The migration's work of version 4: each import's energy records as its votes.
  bool MigrateEnergyVotes();
  // The energy days first..last of the inverter that sql (selecting day, record and downloaded
  // of one table, with the inverter and both days as its values) finds.
  bool StoredEnergyDays(const QString& sql, qint64 inverter, qint64 first, qint64 last,
                        std::unordered_map<ClockDay, StoredEnergy>* stored);
  bool EnergyDaysOf(qint64 inverter, std::vector<ClockDay>* days);
  // The days of the query (inverter) in its first column, and the sum of its second in total
  // unless that is null.
  bool DayColumn(const QString& sql, qint64 inverter, std::vector<ClockDay>* days, int64_t* total);
  // The newest count records of the query (inverter, upTo, count), oldest first.
  template <typename Record>
  bool NewestRecords(const QString& sql, const std::string& inverter, qint64 upTo, int count,
                     std::vector<Record>* records);
  template <typename Record>
  bool VisitRecords(const QString& sql, const std::vector<QVariant>& values,
                    const std::function<bool(const Record&)>& visit,
                    bool (*timeOf)(const Record&, ClockSeconds*) = nullptr);

  // The change counter's value the transaction under way marks with; 0 until its first mark.
  qint64 change_ = 0;
  ServerDeadline serverDeadline_;
  std::chrono::milliseconds sqliteBusyTimeout_{0};
  std::string connectionName_;
  std::map<QString, QSqlQuery> statements_;
  std::vector<QString> placeholderNames_;
  bool postgresql_ = false;
  bool archiveMissing_ = false;
  bool outdated_ = false;
  bool open_ = false;
  int versionFound_ = 0;
  ArchiveLocation location_;
  ArchiveOpening opening_ = ArchiveOpening::CreateWhenMissing;
  std::string lastError_;
};

// Opens the archive at url (see ParseArchiveUrl); false with the reason, naming the archive, in
// error. An empty url names no archive: no data folder is known.
bool OpenArchiveAt(HistoryArchive& archive, const std::string& url, std::string* error,
                   ArchiveOpening opening = ArchiveOpening::CreateWhenMissing);

// The days first..last that are not in days (sorted, oldest first), as ranges.
std::vector<DayRange> MissingDays(const std::vector<ClockDay>& days);
