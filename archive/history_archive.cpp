// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/history_archive.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "archive/schema_migrations.h"

namespace {

// Held for the transaction that creates or migrates the schema on PostgreSQL, so two first
// uses at once do not both create it ("orvane" in ASCII).
constexpr qint64 kSchemaLockKey = 0x6f7276616e65;
// How long the archive waits for an answer of the server, and in proportion for a lock.
constexpr std::chrono::milliseconds kServerDeadline(30000);
// For tests only: the deadline in milliseconds instead, so that a test of it waits briefly.
constexpr char kTestDeadlineVariable[] = "ORVANE_TEST_ARCHIVE_DEADLINE_MS";

std::chrono::milliseconds ServerDeadlineOfProcess() {
  const char* test = std::getenv(kTestDeadlineVariable);
  if (test == nullptr || *test == '\0') return kServerDeadline;
  return std::chrono::milliseconds(std::max(1, std::atoi(test)));
}

// What the archive waits for before it gives up, in proportion to the server's deadline: a row
// another PostgreSQL session holds locked (25 s, so that its own message comes before the
// deadline), another SQLite writer (30 s) and, for a command that only reads, a SQLite archive
// another program holds locked (5 s).
struct WaitLimits {
  std::chrono::milliseconds server, postgresqlLock, sqliteWriter, sqliteReader;
};

WaitLimits WaitLimitsOfProcess() {
  const std::chrono::milliseconds server = ServerDeadlineOfProcess();
  return {server, server * 5 / 6, server, server / 6};
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Whether the statement failed because another session or program holds what it needs.
bool IsLockedError(const QSqlError& error, bool postgresql) {
  const QString code = error.nativeErrorCode();
  if (postgresql) return code == "55P03";  // lock_not_available
  const int sqlite = code.toInt() & 0xFF;
  return sqlite == 5 || sqlite == 6;  // SQLITE_BUSY, SQLITE_LOCKED
}

// Whether the statement failed for a table the database does not hold.
bool IsMissingTable(const QSqlError& error, bool postgresql) {
  if (postgresql) return error.nativeErrorCode() == "42P01";  // undefined_table
  return error.databaseText().startsWith("no such table");
}

// The reason a statement or connection failed, in the words of the database: the driver's own
// text ("Unable to fetch row") left out, and PostgreSQL's severity and any further lines.
std::string ReasonOf(const QSqlError& error) {
  QString reason = error.databaseText().trimmed();
  if (reason.isEmpty()) reason = error.driverText().trimmed();
  reason = reason.section('\n', 0, 0).trimmed();
  for (const char* severity : {"FATAL:", "ERROR:"}) {
    if (reason.startsWith(QLatin1String(severity))) reason = reason.mid(6).trimmed();
  }
  return reason.toStdString();
}

}  // namespace

HistoryArchive::HistoryArchive() {
  static std::atomic<int> connections{0};
  connectionName_ = "orvane-archive-" + std::to_string(connections++);
}

HistoryArchive::~HistoryArchive() {
  statements_.clear();
  if (QSqlDatabase::contains(Text(connectionName_))) {
    QSqlDatabase::database(Text(connectionName_), false).close();
    QSqlDatabase::removeDatabase(Text(connectionName_));
  }
}

bool HistoryArchive::Open(const ArchiveLocation& location, ArchiveOpening opening) {
  archiveMissing_ = false;
  outdated_ = false;
  location_ = location;
  opening_ = opening;
  const bool reading = opening == ArchiveOpening::ExistingOnly;
  const WaitLimits waits = WaitLimitsOfProcess();
  postgresql_ = location.kind == ArchiveLocation::Kind::PostgreSQL;
  const QString driver = postgresql_ ? "QPSQL" : "QSQLITE";
  QSqlDatabase database = QSqlDatabase::addDatabase(driver, Text(connectionName_));
  if (!database.isValid()) {
    lastError_ = "the Qt SQL driver " + driver.toStdString() + " is not installed (package " +
                 (postgresql_ ? "libqt6sql6-psql" : "libqt6sql6-sqlite") + ")";
    return false;
  }
  if (postgresql_) {
    if (!location.host.empty()) database.setHostName(Text(location.host));
    if (location.port > 0) database.setPort(location.port);
    if (!location.user.empty()) database.setUserName(Text(location.user));
    database.setDatabaseName(Text(location.database));
    database.setConnectOptions(Text(PostgresqlConnectOptions(location)));
  } else {
    // SQLite would create a missing file on open.
    if (opening != ArchiveOpening::CreateWhenMissing && !QFileInfo(Text(location.path)).isFile()) {
      return FailMissing(location.path);
    }
    sqliteBusyTimeout_ = reading ? waits.sqliteReader : waits.sqliteWriter;
    QString options = "QSQLITE_BUSY_TIMEOUT=" + QString::number(sqliteBusyTimeout_.count());
    database.setDatabaseName(Text(location.path));
    if (reading && !ReadOnlySqlite(location.path, &database, &options)) return false;
    database.setConnectOptions(options);
  }
  if (!database.open()) {
    lastError_ = ReasonOf(database.lastError());
    return false;
  }
  if (postgresql_ && !WatchServer(waits.server, waits.postgresqlLock)) return false;
  QSqlQuery query(database);
  if (postgresql_ && reading &&
      !Run(query, "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", {})) {
    return false;
  }
  if (!MigrateSchema(opening, postgresql_ ? DescribeLocation(location) : location.path)) {
    return false;
  }
  // Once the schema is there, so that a reader never writes into a file that holds no archive.
  open_ = postgresql_ || reading || UseWriteAheadLog();
  return open_;
}

bool HistoryArchive::ReadOnlySqlite(const std::string& path, QSqlDatabase* database,
                                    QString* options) {
  *options += ";QSQLITE_OPEN_READONLY";
  const QFileInfo file(Text(path));
  // A reader of a file with write-ahead logging writes its -shm file beside it; in a folder it
  // cannot write, it reads the file as one that nothing changes, which holds every commit only
  // when no -wal file lies beside it (every commit checkpointed, as after a clean close).
  if (QFileInfo(file.absolutePath()).isWritable()) return true;
  if (QFileInfo::exists(Text(path + "-wal"))) {
    lastError_ = "the folder " + file.absolutePath().toStdString() +
                 " cannot be written and holds the archive's write-ahead log, whose commits a "
                 "reader can only read through files of its own there";
    return false;
  }
  database->setDatabaseName("file:" + QUrl::toPercentEncoding(file.absoluteFilePath(), "/") +
                            "?immutable=1");
  *options += ";QSQLITE_OPEN_URI";
  return true;
}

bool HistoryArchive::WatchServer(std::chrono::milliseconds deadline,
                                 std::chrono::milliseconds lockTimeout) {
  // The driver's handle is libpq's connection (its type named after libpq's struct pg_conn).
  const QVariant handle = Database().driver()->handle();
  if (handle.isValid() &&
      (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0)) {
    if (PGconn* connection = *static_cast<PGconn* const*>(handle.constData())) {
      serverDeadline_.Watch(PQsocket(connection), deadline);
      // The server's notices ("relation … already exists, skipping") tell the user nothing.
      PQsetNoticeProcessor(
          connection, [](void*, const char*) {}, nullptr);
    }
  }
  QSqlQuery query(Database());
  return Run(query, "SET lock_timeout = " + QString::number(lockTimeout.count()), {});
}

bool HistoryArchive::FailNewer(int version) {
  lastError_ = "the archive has schema version " + std::to_string(version) +
               ", newer than this program's " + std::to_string(ArchiveSchemaVersion());
  return false;
}

bool HistoryArchive::FailMissing(const std::string& where) {
  archiveMissing_ = true;
  lastError_ = "no archive at " + where;
  return false;
}

bool HistoryArchive::UseWriteAheadLog() {
  // The switch takes the file for itself and does not wait for another connection the way a
  // write does, so two first opens at once try again until the busy time-out.
  constexpr QLatin1StringView kBusy("5");  // SQLITE_BUSY
  const auto giveUp = std::chrono::steady_clock::now() + sqliteBusyTimeout_;
  QSqlQuery query(Database());
  while (!query.exec("PRAGMA journal_mode = WAL")) {
    if (query.lastError().nativeErrorCode() != kBusy || std::chrono::steady_clock::now() > giveUp) {
      return Fail(query);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

QSqlDatabase HistoryArchive::Database() const {
  return QSqlDatabase::database(Text(connectionName_), false);
}

bool HistoryArchive::Fail(const QSqlQuery& query) {
  if (serverDeadline_.Expired()) {
    lastError_ = "the database server did not answer for " +
                 std::to_string((serverDeadline_.Deadline().count() + 999) / 1000) + " s";
  } else if (IsLockedError(query.lastError(), postgresql_)) {
    lastError_ = "the archive is locked by another program";
  } else {
    lastError_ = ReasonOf(query.lastError());
  }
  return false;
}

bool HistoryArchive::Next(QSqlQuery& query) {
  ServerDeadline::Waiting waiting(serverDeadline_);
  return query.next();
}

// Qt makes and looks up a name for every value bound by its place; values bound by names made
// once cost the look-up alone (binding by place took a fifth of an import's time on SQLite).
bool HistoryArchive::Prepare(QSqlQuery& query, const QString& sql) {
  QString named;
  named.reserve(sql.size() + sql.size() / 2);
  size_t place = 0;
  bool quoted = false;
  for (const QChar c : sql) {
    if (c == u'\'') quoted = !quoted;
    if (c == u'?' && !quoted) {
      named += PlaceholderName(place++);
    } else {
      named += c;
    }
  }
  ServerDeadline::Waiting waiting(serverDeadline_);
  return query.prepare(named) || Fail(query);
}

const QString& HistoryArchive::PlaceholderName(size_t place) {
  while (placeholderNames_.size() <= place)
    placeholderNames_.push_back(QStringLiteral(":v%1").arg(placeholderNames_.size()));
  return placeholderNames_[place];
}

bool HistoryArchive::Execute(QSqlQuery& query, const std::vector<QVariant>& values) {
  for (size_t k = 0; k < values.size(); ++k) query.bindValue(PlaceholderName(k), values[k]);
  ServerDeadline::Waiting waiting(serverDeadline_);
  return query.exec() || Fail(query);
}

bool HistoryArchive::Run(QSqlQuery& query, const QString& sql,
                         const std::vector<QVariant>& values) {
  // PostgreSQL prepares only queries and data changes, so a statement without values runs as it is.
  if (values.empty()) {
    ServerDeadline::Waiting waiting(serverDeadline_);
    return query.exec(sql) || Fail(query);
  }
  return Prepare(query, sql) && Execute(query, values);
}

QSqlQuery* HistoryArchive::Statement(const QString& sql) {
  auto found = statements_.find(sql);
  if (found != statements_.end()) return &found->second;
  QSqlQuery query(Database());
  if (!Prepare(query, sql)) return nullptr;
  return &statements_.emplace(sql, std::move(query)).first->second;
}

bool HistoryArchive::RunEach(const QString& sql, int valuesPerRow,
                             const std::vector<QVariant>& values) {
  if (values.empty()) return true;
  QSqlQuery* query = Statement(sql);
  if (query == nullptr) return false;
  for (auto row = values.begin(); row != values.end(); row += valuesPerRow) {
    if (!Execute(*query, {row, row + valuesPerRow})) return false;
  }
  query->finish();
  return true;
}

bool HistoryArchive::Begin() {
  change_ = 0;
  QSqlQuery query(Database());
  // SQLite takes the write lock at once, waiting out another writer, rather than failing when a
  // read has to become a write.
  return Run(query, postgresql_ ? "BEGIN" : "BEGIN IMMEDIATE", {});
}

bool HistoryArchive::Commit() {
  QSqlQuery query(Database());
  if (Run(query, "COMMIT", {})) return true;
  Rollback();
  return false;
}

void HistoryArchive::Rollback() {
  ServerDeadline::Waiting waiting(serverDeadline_);
  QSqlQuery(Database()).exec("ROLLBACK");
}

bool HistoryArchive::MigrateSchema(ArchiveOpening opening, const std::string& where) {
  const bool mayCreate = opening == ArchiveOpening::CreateWhenMissing;
  const QSqlDatabase database = Database();
  const int latest = ArchiveSchemaVersion();
  {
    QSqlQuery query(database);
    ServerDeadline::Waiting waiting(serverDeadline_);
    const bool read = query.exec("SELECT version FROM archive_schema");
    versionFound_ = read && query.next() ? query.value(0).toInt() : 0;
    if (versionFound_ == latest) return true;
    // Waited out already: a second wait for the same lock would only double it.
    if (!read && IsLockedError(query.lastError(), postgresql_)) return Fail(query);
    // A reader changes nothing: an older archive is brought up to date by a command that writes.
    if (opening == ArchiveOpening::ExistingOnly) {
      if (!read && !IsMissingTable(query.lastError(), postgresql_)) return Fail(query);
      if (versionFound_ == 0) return FailMissing(where);
      if (versionFound_ > latest) return FailNewer(versionFound_);
      outdated_ = true;
      lastError_ = "this archive is version " + std::to_string(versionFound_) +
                   ": run `orvane-archive upgrade` once";
      return false;
    }
  }
  if (!Begin()) return false;
  auto migrate = [&]() {
    QSqlQuery query(database);
    if (postgresql_ && !Run(query, "SELECT pg_advisory_xact_lock(?)", {kSchemaLockKey})) {
      return false;
    }
    if (mayCreate &&
        !Run(query, "CREATE TABLE IF NOT EXISTS archive_schema (version INTEGER NOT NULL)", {})) {
      return false;
    }
    if (!Run(query, "SELECT version FROM archive_schema", {})) {
      return mayCreate ? false : FailMissing(where);
    }
    const int version = Next(query) ? query.value(0).toInt() : 0;
    query.finish();
    versionFound_ = version;
    if (version == 0 && !mayCreate) return FailMissing(where);
    if (version > latest) return FailNewer(version);
    for (const SchemaMigration& migration : SchemaMigrations()) {
      if (migration.version <= version) continue;
      for (const std::string& statement : postgresql_ ? migration.postgresql : migration.sqlite) {
        if (!Run(query, Text(statement), {})) return false;
      }
      switch (migration.work) {
        case MigrationWork::None: break;
        case MigrationWork::EnergyVotesOfImports:
          if (!MigrateEnergyVotes()) return false;
          break;
      }
    }
    return Run(query, "DELETE FROM archive_schema", {}) &&
           Run(query, "INSERT INTO archive_schema (version) VALUES (?)", {latest});
  };
  if (migrate()) return Commit();
  Rollback();
  return false;
}

bool HistoryArchive::FindInverter(const std::string& inverter, qint64* id) {
  QSqlQuery query(Database());
  if (!Run(query, "SELECT id FROM inverters WHERE name = ?", {Text(inverter)})) return false;
  *id = Next(query) ? query.value(0).toLongLong() : -1;
  return true;
}

bool HistoryArchive::LockInverter(const std::string& inverter, qint64* id) {
  QSqlQuery query(Database());
  // On PostgreSQL two writers of one inverter take turns on its row; SQLite's write lock already
  // makes every writer wait for the one before.
  if (!Run(query,
           postgresql_ ? "SELECT id FROM inverters WHERE name = ? FOR UPDATE"
                       : "SELECT id FROM inverters WHERE name = ?",
           {Text(inverter)})) {
    return false;
  }
  *id = Next(query) ? query.value(0).toLongLong() : -1;
  return true;
}

bool HistoryArchive::InverterIdForImport(const std::string& inverter, qint64* id) {
  QSqlQuery query(Database());
  if (!Run(query, "INSERT INTO inverters (name) VALUES (?) ON CONFLICT (name) DO NOTHING",
           {Text(inverter)}) ||
      !LockInverter(inverter, id)) {
    return false;
  }
  if (*id < 0) {
    lastError_ = "the inverter \"" + inverter + "\" was not stored";
    return false;
  }
  return true;
}

bool HistoryArchive::Inverters(std::vector<std::string>* names) {
  names->clear();
  QSqlQuery query(Database());
  if (!Run(query, "SELECT name FROM inverters ORDER BY name", {})) return false;
  while (Next(query)) names->push_back(query.value(0).toString().toStdString());
  return true;
}

bool HistoryArchive::NewestImportedInverter(std::string* name) {
  name->clear();
  QSqlQuery query(Database());
  if (!query.exec("SELECT inverters.name FROM imports JOIN inverters"
                  " ON inverters.id = imports.inverter ORDER BY imports.id DESC LIMIT 1"))
    return Fail(query);
  if (query.next()) *name = query.value(0).toString().toStdString();
  return true;
}

bool HistoryArchive::SampleDays(const std::string& inverter, std::vector<ClockDay>* days) {
  days->clear();
  qint64 id;
  return FindInverter(inverter, &id) &&
         DayColumn("SELECT day FROM sample_days WHERE inverter = ? ORDER BY day", id, days,
                   nullptr);
}

bool HistoryArchive::ImportsOf(const std::string& inverter, ImportsSeen* seen) {
  *seen = {};
  qint64 id;
  if (!FindInverter(inverter, &id)) return false;
  QSqlQuery* query =
      Statement("SELECT count(*), coalesce(max(id), 0) FROM imports WHERE inverter = ?");
  if (query == nullptr || !Execute(*query, {id})) return false;
  if (query->next()) *seen = {query->value(0).toLongLong(), query->value(1).toLongLong()};
  query->finish();
  return true;
}

bool HistoryArchive::EnergyDays(const std::string& inverter, std::vector<ClockDay>* days) {
  days->clear();
  qint64 id;
  return FindInverter(inverter, &id) && EnergyDaysOf(id, days);
}

bool HistoryArchive::EnergyDaysOf(qint64 inverter, std::vector<ClockDay>* days) {
  return DayColumn("SELECT day FROM energy WHERE inverter = ? ORDER BY day", inverter, days,
                   nullptr);
}

bool HistoryArchive::DayColumn(const QString& sql, qint64 inverter, std::vector<ClockDay>* days,
                               int64_t* total) {
  days->clear();
  QSqlQuery query(Database());
  query.setForwardOnly(true);
  if (!Run(query, sql, {inverter})) return false;
  while (Next(query)) {
    days->push_back(query.value(0).toInt());
    if (total != nullptr) *total += query.value(1).toLongLong();
  }
  return true;
}

bool HistoryArchive::Status(const std::string& inverter, InverterStatus* status) {
  *status = InverterStatus{};
  status->inverter = inverter;
  qint64 id;
  if (!FindInverter(inverter, &id)) return false;
  QSqlQuery query(Database());
  // The first and the last are each one step down the key; the count and the gaps come from the
  // summary of days the import keeps and from the energy days, a row a day each, so the status
  // reads no sample beyond the first and the last. (Walking the days here is quicker than a
  // window function over them in SQLite.)
  if (!Run(query,
           "SELECT (SELECT MIN(local_time) FROM samples WHERE inverter = ?),"
           " (SELECT MAX(local_time) FROM samples WHERE inverter = ?)",
           {id, id})) {
    return false;
  }
  if (Next(query)) {
    status->firstSample = query.value(0).toLongLong();
    status->lastSample = query.value(1).toLongLong();
  }
  std::vector<ClockDay> days;
  if (!DayColumn("SELECT day, samples FROM sample_days WHERE inverter = ? ORDER BY day", id, &days,
                 &status->samples)) {
    return false;
  }
  status->missingSampleDays = MissingDays(days);
  if (!EnergyDaysOf(id, &days)) return false;
  status->energyDays = static_cast<int64_t>(days.size());
  if (!days.empty()) {
    status->firstEnergyDay = days.front();
    status->lastEnergyDay = days.back();
  }
  status->missingEnergyDays = MissingDays(days);
  return true;
}

template <typename Record>
bool HistoryArchive::VisitRecords(const QString& sql, const std::vector<QVariant>& values,
                                  const std::function<bool(const Record&)>& visit,
                                  bool (*timeOf)(const Record&, ClockSeconds*)) {
  QSqlQuery query(Database());
  query.setForwardOnly(true);
  if (!Run(query, sql, values)) return false;
  // A row holds one record, or several one after another; given timeOf, those of a row are
  // visited in time order.
  std::vector<std::pair<ClockSeconds, Record>> row;
  for (bool going = true; going && Next(query);) {
    const QByteArray bytes = query.value(0).toByteArray();
    row.clear();
    for (qsizetype at = 0; at + Record::kSize <= bytes.size(); at += Record::kSize) {
      auto& [time, record] = row.emplace_back();
      std::memcpy(record.bytes, bytes.constData() + at, Record::kSize);
      if (timeOf != nullptr) timeOf(record, &time);
    }
    if (timeOf != nullptr) {
      std::stable_sort(row.begin(), row.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    for (size_t k = 0; going && k < row.size(); ++k) going = visit(row[k].second);
  }
  return query.lastError().type() == QSqlError::NoError || Fail(query);
}

bool HistoryArchive::ForEachSample(const std::string& inverter, ClockSeconds from, ClockSeconds to,
                                   const std::function<bool(const DataSampleRecord&)>& visit) {
  qint64 id;
  if (!FindInverter(inverter, &id)) return false;
  if (!postgresql_) {
    return VisitRecords<DataSampleRecord>(
        "SELECT record FROM samples WHERE inverter = ? AND local_time >= ? AND local_time <= ?"
        " ORDER BY local_time",
        {id, qint64{from}, qint64{to}}, visit);
  }
  // PostgreSQL hands over a day's samples in one row: far fewer rows to pass and convert. They
  // come in no particular order and are put in time order here, since ordering them in the
  // aggregate costs the server more than the rest of the query.
  return VisitRecords<DataSampleRecord>(
      "SELECT string_agg(record, ''::bytea) FROM samples"
      " WHERE inverter = ? AND local_time >= ? AND local_time <= ? GROUP BY day ORDER BY day",
      {id, qint64{from}, qint64{to}}, visit, SampleTime);
}

bool HistoryArchive::ForEachEnergyRecord(const std::string& inverter, ClockDay from, ClockDay to,
                                         const std::function<bool(const EnergyRecord&)>& visit) {
  qint64 id;
  if (!FindInverter(inverter, &id)) return false;
  return VisitRecords<EnergyRecord>(
      "SELECT record FROM energy WHERE inverter = ? AND day >= ? AND day <= ? ORDER BY day",
      {id, from, to}, visit);
}

template <typename Record>
bool HistoryArchive::NewestRecords(const QString& sql, const std::string& inverter, qint64 upTo,
                                   int count, std::vector<Record>* records) {
  records->clear();
  qint64 id;
  if (!FindInverter(inverter, &id)) return false;
  const bool read = VisitRecords<Record>(sql, {id, upTo, count}, [records](const Record& record) {
    records->push_back(record);
    return true;
  });
  std::reverse(records->begin(), records->end());
  return read;
}

bool HistoryArchive::NewestSamples(const std::string& inverter, ClockSeconds upTo, int count,
                                   std::vector<DataSampleRecord>* samples) {
  return NewestRecords(
      "SELECT record FROM samples WHERE inverter = ? AND local_time <= ?"
      " ORDER BY local_time DESC LIMIT ?",
      inverter, upTo, count, samples);
}

bool HistoryArchive::NewestEnergyRecords(const std::string& inverter, ClockDay upTo, int count,
                                         std::vector<EnergyRecord>* records) {
  return NewestRecords(
      "SELECT record FROM energy WHERE inverter = ? AND day <= ? ORDER BY day DESC LIMIT ?",
      inverter, upTo, count, records);
}

bool OpenArchiveAt(HistoryArchive& archive, const std::string& url, std::string* error,
                   ArchiveOpening opening) {
  if (url.empty()) {
    *error =
        "no data folder is known (neither XDG_DATA_HOME nor HOME is set) and ORVANE_ARCHIVE "
        "names no archive";
    return false;
  }
  ArchiveLocation location;
  std::string reason;
  if (!ParseArchiveUrl(url, &location, &reason)) {
    *error = "cannot open the archive: " + reason;
    return false;
  }
  if (archive.Open(location, opening)) return true;
  *error = "cannot open the archive " + DescribeLocation(location) + ": " + archive.LastError();
  return false;
}

std::vector<DayRange> MissingDays(const std::vector<ClockDay>& days) {
  std::vector<DayRange> missing;
  for (size_t k = 1; k < days.size(); ++k) {
    if (days[k] > days[k - 1] + 1) missing.push_back({days[k - 1] + 1, days[k] - 1});
  }
  return missing;
}
