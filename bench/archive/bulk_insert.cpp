// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/archive/bulk_insert.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <map>
#include <string_view>
#include <variant>

#include "archive/archive_records.h"
#include "archive/history_file_reader.h"

namespace {

// Writes the records of one pair of history files into an archive by direct engine calls: prepared
// statements on SQLite, INSERT and COPY on PostgreSQL. PairRowsOf first reads the pair into plain
// rows, so that parsing is done before an inserter sees them. A factory opens the database and
// hands the connection to an inserter, which closes it when destroyed. Insert then runs one
// transaction in which the inverter and its imports go first, because the later rows carry their
// generated ids.
std::string BytesOfRecords(const QByteArray& bytes) { return bytes.toStdString(); }

class SqliteInserter : public BulkInserter {
 public:
  explicit SqliteInserter(sqlite3* database) : database_(database) {}
  // The statements go first, since sqlite3_close refuses to close a database that still has
  // unfinalized ones.
  ~SqliteInserter() override {
    for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
    sqlite3_close(database_);
  }

  // Compiles each statement once for all later inserts. The texts must stay in the order of the
  // enum below, whose values index statements_. Preparing fails when a table is missing, so the
  // archive's schema must exist beforehand.
  bool Prepare() {
    const char* sql[] = {
        "INSERT INTO inverters (name) VALUES (?)",
        "INSERT INTO imports (inverter, file_name, content_sha256, imported_at, downloaded, "
        "samples,"
        " energy_days, first_day, last_day, records) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?)",
        "INSERT INTO samples (inverter, local_time, day, record) VALUES (?, ?, ?, ?)",
        "INSERT INTO sample_versions (inverter, local_time, record, votes, first_import,"
        " first_line) VALUES (?, ?, ?, 1, ?, ?)",
        "INSERT INTO sample_days (inverter, day, samples) VALUES (?, ?, ?)",
        "INSERT INTO energy (inverter, day, record, downloaded) VALUES (?, ?, ?, ?)",
    };
    for (const char* text : sql) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(database_, text, -1, &statement, nullptr) != SQLITE_OK) return false;
      statements_.push_back(statement);
    }
    return true;
  }

  bool Insert(const PairRows& rows, const std::string& inverter, std::string* error) override {
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // not halfway through the rows.
    const bool done = Exec("BEGIN IMMEDIATE") && InsertAll(rows, inverter) && Exec("COMMIT");
    // The message is fetched before the rollback, because that call would replace it.
    if (!done) {
      *error = sqlite3_errmsg(database_);
      Exec("ROLLBACK");
    }
    return done;
  }

 private:
  enum { kInverter, kImport, kSample, kVersion, kDay, kEnergy };

  bool Exec(const char* sql) {
    return sqlite3_exec(database_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // Binds the values in order (integers, texts and blobs) and steps the statement once.
  using Value = std::variant<int64_t, std::string_view, const std::string*>;
  // The variant's type picks the binding: a string_view becomes text, a pointer to a string
  // becomes a blob. SQLITE_STATIC makes SQLite keep the caller's pointers without copying, so the
  // strings must outlive the step.
  bool Step(int which, std::initializer_list<Value> values) {
    sqlite3_stmt* statement = statements_[static_cast<size_t>(which)];
    // SQLite numbers parameters from 1.
    int at = 1;
    for (const Value& value : values) {
      if (const auto* number = std::get_if<int64_t>(&value)) {
        sqlite3_bind_int64(statement, at++, *number);
      } else if (const auto* text = std::get_if<std::string_view>(&value)) {
        sqlite3_bind_text(statement, at++, text->data(), static_cast<int>(text->size()),
                          SQLITE_STATIC);
      } else {
        const std::string* blob = std::get<const std::string*>(value);
        sqlite3_bind_blob(statement, at++, blob->data(), static_cast<int>(blob->size()),
                          SQLITE_STATIC);
      }
    }
    const bool stepped = sqlite3_step(statement) == SQLITE_DONE;
    // A statement must be reset before it can be bound and stepped again for the next row, whether
    // or not this step succeeded.
    sqlite3_reset(statement);
    return stepped;
  }

  // Rows without imports or samples, as PairRowsOf returns for an unreadable pair, store just the
  // inverter and still count as success.
  bool InsertAll(const PairRows& rows, const std::string& inverter) {
    if (!Step(kInverter, {std::string_view(inverter)})) return false;
    // The id has to be read before the next insert, which changes the connection's last rowid.
    const int64_t id = sqlite3_last_insert_rowid(database_);
    std::vector<int64_t> imports;
    for (const PairRows::Import& import : rows.imports) {
      if (!Step(kImport, {id, std::string_view(import.fileName), &import.contentSha256,
                          import.downloaded, int64_t{import.samples}, int64_t{import.energyDays},
                          int64_t{import.firstDay}, int64_t{import.lastDay}, &import.records})) {
        return false;
      }
      imports.push_back(sqlite3_last_insert_rowid(database_));
    }
    // Numbers the samples from 0 in the order of rows.samples; each version stores its number as
    // first_line.
    int64_t line = 0;
    for (const PairRows::Sample& sample : rows.samples) {
      // The data-sample file is the first import, so each version names imports.front() as its
      // origin.
      if (!Step(kSample, {id, sample.time, int64_t{sample.day}, &sample.record}) ||
          !Step(kVersion, {id, sample.time, &sample.record, imports.front(), line++})) {
        return false;
      }
    }
    for (const auto& [day, count] : rows.sampleDays) {
      if (!Step(kDay, {id, int64_t{day}, int64_t{count}})) return false;
    }
    for (const PairRows::Energy& energy : rows.energy) {
      // The energy file is the last import, and its download time goes into each energy row.
      if (!Step(kEnergy,
                {id, int64_t{energy.day}, &energy.record, rows.imports.back().downloaded})) {
        return false;
      }
    }
    return true;
  }

  sqlite3* database_;
  // In the order of the enum, and owned: the destructor finalizes them.
  std::vector<sqlite3_stmt*> statements_;
};

class PostgresqlInserter : public BulkInserter {
 public:
  explicit PostgresqlInserter(PGconn* connection) : connection_(connection) {}
  ~PostgresqlInserter() override { PQfinish(connection_); }

  bool Insert(const PairRows& rows, const std::string& inverter, std::string* error) override {
    // The chain keeps COMMIT from being sent after a failure. PostgreSQL would answer it in an
    // aborted transaction by rolling back, yet with a command-OK status.
    const bool done = Command("BEGIN") && InsertAll(rows, inverter) && Command("COMMIT");
    if (!done) {
      *error = PQerrorMessage(connection_);
      Command("ROLLBACK");
    }
    return done;
  }

 private:
  bool Command(const char* sql) {
    PGresult* result = PQexec(connection_, sql);
    const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return done;
  }

  // One row by INSERT ... RETURNING id, the values as text.
  bool InsertReturningId(const char* sql, const std::vector<std::string>& values, int64_t* id) {
    // These pointers refer into values, which must stay unchanged until the call returns.
    // Parameters in text form end at the first zero byte, so binary values have to arrive here as
    // hex.
    std::vector<const char*> texts;
    for (const std::string& value : values) texts.push_back(value.c_str());
    PGresult* result = PQexecParams(connection_, sql, static_cast<int>(texts.size()), nullptr,
                                    texts.data(), nullptr, nullptr, 0);
    // Because of RETURNING a successful insert yields a tuple result, not PGRES_COMMAND_OK.
    const bool done = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
    // The value belongs to the result and is gone after PQclear.
    if (done) *id = std::stoll(PQgetvalue(result, 0, 0));
    PQclear(result);
    return done;
  }

  // Goes through the three stages of a COPY: the server agrees to receive, the data and the end
  // mark are sent, and a final result tells whether the rows were accepted. The results are then
  // read until null, as libpq takes no new command on the connection before that.
  bool Copy(const std::string& sql, const std::string& data) {
    PGresult* result = PQexec(connection_, sql.c_str());
    const bool started = PQresultStatus(result) == PGRES_COPY_IN;
    PQclear(result);
    if (!started) return false;
    if (PQputCopyData(connection_, data.data(), static_cast<int>(data.size())) != 1 ||
        PQputCopyEnd(connection_, nullptr) != 1) {
      return false;
    }
    result = PQgetResult(connection_);
    const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    while ((result = PQgetResult(connection_)) != nullptr) PQclear(result);
    return done;
  }

  // Writes two digits per byte after the prefix: the bytes 0x0a 0xff with the prefix \x become
  // \x0aff, PostgreSQL's hex form of bytea.
  static std::string Hex(const std::string& bytes, const char* prefix) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text = prefix;
    for (const char c : bytes) {
      // A plain char may be signed; without the cast a byte from 0x80 up could give a negative
      // index.
      const auto byte = static_cast<unsigned char>(c);
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    }
    return text;
  }

  // COPY returns no ids, so the inverter and the imports are inserted singly and the bulk rows are
  // then built as text around their ids.
  bool InsertAll(const PairRows& rows, const std::string& inverter) {
    int64_t id;
    if (!InsertReturningId("INSERT INTO inverters (name) VALUES ($1) RETURNING id", {inverter},
                           &id)) {
      return false;
    }
    std::vector<int64_t> imports;
    for (const PairRows::Import& import : rows.imports) {
      int64_t importId;
      if (!InsertReturningId(
              "INSERT INTO imports (inverter, file_name, content_sha256, imported_at, downloaded,"
              " samples, energy_days, first_day, last_day, records)"
              " VALUES ($1, $2, $3, 0, $4, $5, $6, $7, $8, $9) RETURNING id",
              {std::to_string(id), import.fileName, Hex(import.contentSha256, "\\x"),
               std::to_string(import.downloaded), std::to_string(import.samples),
               std::to_string(import.energyDays), std::to_string(import.firstDay),
               std::to_string(import.lastDay), Hex(import.records, "\\x")},
              &importId)) {
        return false;
      }
      imports.push_back(importId);
    }
    const std::string inverterText = std::to_string(id) + "\t";
    std::string samples, versions, days, energy;
    int line = 0;
    for (const PairRows::Sample& sample : rows.samples) {
      // COPY's text format treats a backslash as an escape, so the prefix needs two of them for
      // one to reach the column.
      const std::string record = Hex(sample.record, "\\\\x");
      samples += inverterText + std::to_string(sample.time) + "\t" + std::to_string(sample.day) +
                 "\t" + record + "\n";
      versions += inverterText + std::to_string(sample.time) + "\t" + record + "\t1\t" +
                  std::to_string(imports.front()) + "\t" + std::to_string(line++) + "\n";
    }
    for (const auto& [day, count] : rows.sampleDays) {
      days += inverterText + std::to_string(day) + "\t" + std::to_string(count) + "\n";
    }
    for (const PairRows::Energy& record : rows.energy) {
      energy += inverterText + std::to_string(record.day) + "\t" + Hex(record.record, "\\\\x") +
                "\t" + std::to_string(rows.imports.back().downloaded) + "\n";
    }
    return Copy("COPY samples (inverter, local_time, day, record) FROM STDIN", samples) &&
           Copy(
               "COPY sample_versions (inverter, local_time, record, votes, first_import,"
               " first_line) FROM STDIN",
               versions) &&
           Copy("COPY sample_days (inverter, day, samples) FROM STDIN", days) &&
           Copy("COPY energy (inverter, day, record, downloaded) FROM STDIN", energy);
  }

  PGconn* connection_;
};

}  // namespace

// An unreadable file of either kind leaves all rows empty; the reason is not passed on.
PairRows PairRowsOf(const std::string& base) {
  PairRows rows;
  std::string error;
  HistoryFileRecords phd, ped;
  if (!ReadHistoryRecords(base + ".phd", HistoryFileKind::DataSamples, &phd, &error) ||
      !ReadHistoryRecords(base + ".ped", HistoryFileKind::Energy, &ped, &error)) {
    return rows;
  }
  int skipped = 0;
  const KeyedSamples samples = KeyedRecords(phd.samples, SampleTime, &skipped);
  const KeyedEnergy energy = KeyedRecords(ped.energy, EnergyDay, &skipped);
  // The map keeps the days in ascending order, and so sampleDays too; three samples on one day
  // become a single entry with the count 3.
  std::map<int32_t, int> perDay;
  for (const KeyedRecord<ClockSeconds>& sample : samples) {
    rows.samples.push_back({sample.key, DayOfTime(sample.key), sample.bytes.toStdString()});
    ++perDay[DayOfTime(sample.key)];
  }
  rows.sampleDays.assign(perDay.begin(), perDay.end());
  for (const KeyedRecord<ClockDay>& record : energy) {
    rows.energy.push_back({record.key, record.bytes.toStdString()});
  }
  // The order matters to the inserters, which take the first import for the samples and the last
  // for the energy. Each import is summarized from its own kind of records, with the other kind
  // left empty.
  for (const auto& [file, held] :
       {std::pair(&phd, HeldRecordsOf(samples, {})), std::pair(&ped, HeldRecordsOf({}, energy))}) {
    rows.imports.push_back({file->fileName, file->contentSha256, file->downloadTime, held.samples,
                            held.energyDays, held.firstDay, held.lastDay,
                            BytesOfRecords(held.bytes)});
  }
  return rows;
}

std::unique_ptr<BulkInserter> SqliteBulkInserter(const std::string& path, std::string* error) {
  sqlite3* database = nullptr;
  if (sqlite3_open(path.c_str(), &database) != SQLITE_OK) {
    *error = sqlite3_errmsg(database);
    // SQLite usually hands out a handle even when opening fails, and it has to be closed after its
    // message is read.
    sqlite3_close(database);
    return nullptr;
  }
  // Waits up to 30 seconds for a lock held by another connection before a statement fails as busy.
  sqlite3_busy_timeout(database, 30000);
  // From here on the inserter owns the database, so a failed Prepare needs no explicit close:
  // leaving the function destroys the inserter.
  auto inserter = std::make_unique<SqliteInserter>(database);
  if (!inserter->Prepare()) {
    *error = sqlite3_errmsg(database);
    return nullptr;
  }
  return inserter;
}

std::unique_ptr<BulkInserter> PostgresqlBulkInserter(const std::string& socket,
                                                     std::string* error) {
  // libpq takes a host that begins with a slash as the directory of a Unix socket.
  const std::string conninfo = "host=" + socket + " dbname=postgres";
  PGconn* connection = PQconnectdb(conninfo.c_str());
  if (PQstatus(connection) != CONNECTION_OK) {
    *error = PQerrorMessage(connection);
    // A failed connection attempt also leaves an object that must be released, once its message is
    // copied.
    PQfinish(connection);
    return nullptr;
  }
  return std::make_unique<PostgresqlInserter>(connection);
}
