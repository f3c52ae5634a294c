#pragma once

#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "archive/archive_location.h"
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

// Runs one statement on an archive's database behind the archive's back and gives the first
// value of its first row, as text (empty when there is none); false when it fails.
inline bool QueryArchiveDatabase(const std::string& url, const std::string& statement,
                                 std::string* value) {
  ArchiveLocation location;
  std::string error;
  if (!ParseArchiveUrl(url, &location, &error)) return false;
  bool ran = false;
  const QString connection = QString("orvane-test-direct-%1").arg(getpid());
  {
    const bool postgresql = location.kind == ArchiveLocation::Kind::PostgreSQL;
    QSqlDatabase database = QSqlDatabase::addDatabase(postgresql ? "QPSQL" : "QSQLITE", connection);
    database.setHostName(QString::fromStdString(location.host));
    database.setDatabaseName(
        QString::fromStdString(postgresql ? location.database : location.path));
    if (database.open()) {
      QSqlQuery query(database);
      ran = query.exec(QString::fromStdString(statement));
      *value = ran && query.next() ? query.value(0).toString().toStdString() : "";
    }
    database.close();
  }
  QSqlDatabase::removeDatabase(connection);
  return ran;
}

}  // namespace testing_support
