// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "archive/archive_location.h"
#include "archive/archive_records.h"
#include "archive/history_file_reader.h"
#include "archive/schema_migrations.h"
#include "tests/history/test_support.h"

namespace testing_support {

enum class Backend { SQLite, PostgreSQL };

inline void PrintTo(Backend backend, std::ostream* out) {
  *out << (backend == Backend::SQLite ? "SQLite" : "PostgreSQL");
}

// Names the cases "…/SQLite" and "…/PostgreSQL"; ctest runs the latter with the test server.
inline std::string BackendName(const testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

// The socket folder of the PostgreSQL server that ctest's fixture archive_postgresql started
// (scripts/postgresql-test-server.sh); empty when there is none.
inline std::string PostgresqlSocketFolder() {
  std::ifstream state(ORVANE_POSTGRESQL_STATE);
  for (std::string line; std::getline(state, line);) {
    if (line.starts_with("socket=")) return line.substr(7);
  }
  return {};
}

// Runs one statement on the test server's maintenance database.
inline bool RunOnServer(const std::string& socket, const std::string& statement,
                        std::string* error) {
  bool ran = false;
  const QString connection = QString("orvane-test-admin-%1").arg(getpid());
  {
    QSqlDatabase server = QSqlDatabase::addDatabase("QPSQL", connection);
    server.setHostName(QString::fromStdString(socket));
    server.setDatabaseName("postgres");
    if (server.open()) {
      QSqlQuery query(server);
      ran = query.exec(QString::fromStdString(statement));
      if (!ran) *error = query.lastError().text().toStdString();
    } else {
      *error = server.lastError().text().toStdString();
    }
    server.close();
  }
  QSqlDatabase::removeDatabase(connection);
  return ran;
}

// A new, empty archive database of one backend for one test, removed at its end: a file in a
// temporary folder, or a database of its own on the PostgreSQL test server.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(Backend backend) {
    if (backend == Backend::SQLite) {
      url_ = "sqlite:" + folder_.File("archive.sqlite");
      return;
    }
    socket_ = PostgresqlSocketFolder();
    if (socket_.empty()) {
      error_ =
          "no PostgreSQL test server runs: ctest starts one (fixture archive_postgresql, "
          "scripts/postgresql-test-server.sh)";
      return;
    }
    static int counter = 0;
    name_ = "orvane_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    if (!RunOnServer(socket_, "CREATE DATABASE " + name_, &error_)) {
      name_.clear();
      return;
    }
    url_ = "postgresql:///" + name_ + "?host=" + socket_;
  }
  ~ScratchDatabase() {
    std::string ignored;
    if (!name_.empty()) RunOnServer(socket_, "DROP DATABASE " + name_ + " WITH (FORCE)", &ignored);
  }
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  // Empty when the database could not be made (the reason is in Error()).
  const std::string& Url() const { return url_; }
  const std::string& Error() const { return error_; }
  const TempFolder& Folder() const { return folder_; }

 private:
  TempFolder folder_;
  std::string socket_;
  std::string name_;
  std::string url_;
  std::string error_;
};

// A connection of its own to an archive's database, behind the archive's back.
class DirectConnection {
 public:
  explicit DirectConnection(const std::string& url) {
    static int counter = 0;
    name_ = QString("orvane-test-direct-%1-%2").arg(getpid()).arg(counter++);
    ArchiveLocation location;
    std::string error;
    if (!ParseArchiveUrl(url, &location, &error)) return;
    const bool postgresql = location.kind == ArchiveLocation::Kind::PostgreSQL;
    QSqlDatabase database = QSqlDatabase::addDatabase(postgresql ? "QPSQL" : "QSQLITE", name_);
    database.setHostName(QString::fromStdString(location.host));
    database.setDatabaseName(
        QString::fromStdString(postgresql ? location.database : location.path));
    database.open();
  }
  ~DirectConnection() {
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
  }
  DirectConnection(const DirectConnection&) = delete;
  DirectConnection& operator=(const DirectConnection&) = delete;

  // Runs the statement with the values bound in order; the first value of its first row as text
  // in *first (empty when there is none). False, with the reason in Error(), when it fails.
  bool Run(const std::string& statement, const std::vector<QVariant>& values = {},
           std::string* first = nullptr) {
    QSqlQuery query(QSqlDatabase::database(name_, false));
    // PostgreSQL prepares only queries and data changes.
    bool ran = values.empty() ? query.exec(QString::fromStdString(statement))
                              : query.prepare(QString::fromStdString(statement));
    for (size_t k = 0; ran && k < values.size(); ++k) {
      query.bindValue(static_cast<int>(k), values[k]);
    }
    ran = ran && (values.empty() || query.exec());
    if (!ran) error_ = query.lastError().text().toStdString();
    if (first != nullptr)
      *first = ran && query.next() ? query.value(0).toString().toStdString() : "";
    return ran;
  }
  // Every row of a query, as the driver gives its values.
  std::vector<std::vector<QVariant>> Rows(const std::string& statement) {
    std::vector<std::vector<QVariant>> rows;
    QSqlQuery query(QSqlDatabase::database(name_, false));
    if (!query.exec(QString::fromStdString(statement))) {
      error_ = query.lastError().text().toStdString();
      return rows;
    }
    while (query.next()) {
      std::vector<QVariant>& row = rows.emplace_back();
      for (int k = 0; k < query.record().count(); ++k) row.push_back(query.value(k));
    }
    return rows;
  }
  const std::string& Error() const { return error_; }

 private:
  QString name_;
  std::string error_;
};

// Runs one statement on an archive's database behind the archive's back and gives the first
// value of its first row, as text (empty when there is none); false when it fails.
inline bool QueryArchiveDatabase(const std::string& url, const std::string& statement,
                                 std::string* value) {
  DirectConnection connection(url);
  return connection.Run(statement, {}, value);
}

// Makes the empty database at url an empty archive of an earlier schema version, as that
// version's program made it (its statements alone, as their code did nothing else on an empty
// archive).
inline bool MakeArchiveOfVersion(DirectConnection& connection, const std::string& url,
                                 int version) {
  const bool postgresql = url.starts_with("postgresql:");
  bool made = true;
  for (const SchemaMigration& step : SchemaMigrations()) {
    if (step.version > version) break;
    for (const std::string& statement : postgresql ? step.postgresql : step.sqlite) {
      made = made && connection.Run(statement);
    }
  }
  return made && connection.Run("CREATE TABLE archive_schema (version INTEGER NOT NULL)") &&
         connection.Run("INSERT INTO archive_schema (version) VALUES (?)", {version});
}

// Makes the empty database at url an archive of schema version 1 holding the records of the
// files as the inverter's, as that version stored them: each sample time once, the first
// record stored staying, and each energy day with its latest download's record.
inline bool MakeVersionOneArchive(const std::string& url, const std::string& inverter,
                                  const std::vector<std::string>& files, std::string* error) {
  DirectConnection connection(url);
  bool made =
      MakeArchiveOfVersion(connection, url, 1) &&
      connection.Run("INSERT INTO inverters (name) VALUES (?)", {QString::fromStdString(inverter)});
  std::string id;
  made = made && connection.Run("SELECT id FROM inverters", {}, &id);
  const qint64 inverterId = made ? std::stoll(id) : 0;
  for (const std::string& file : files) {
    HistoryFileRecords records;
    if (!made || !ReadHistoryRecords(file, KindOfHistoryFile(file), &records, error)) return false;
    for (const DataSampleRecord& sample : records.samples) {
      ClockSeconds time;
      if (!SampleTime(sample, &time)) continue;
      made = made && connection.Run(
                         "INSERT INTO samples (inverter, local_time, day, record) VALUES (?, ?, ?, "
                         "?) ON CONFLICT (inverter, local_time) DO NOTHING",
                         {inverterId, qint64{time}, DayOfTime(time), BytesOf(sample)});
    }
    for (const EnergyRecord& energy : records.energy) {
      ClockDay day;
      if (!EnergyDay(energy, &day)) continue;
      made = made && connection.Run(
                         "INSERT INTO energy (inverter, day, record, downloaded) VALUES (?, ?, ?, "
                         "?) ON CONFLICT (inverter, day) DO UPDATE SET record = excluded.record, "
                         "downloaded = excluded.downloaded WHERE excluded.downloaded > "
                         "energy.downloaded",
                         {inverterId, day, BytesOf(energy), qint64{records.downloadTime}});
    }
  }
  if (!made) *error = connection.Error();
  return made;
}

}  // namespace testing_support
