// SPDX-License-Identifier: GPL-3.0-or-later
#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "archive/archive_records.h"
#include "archive/history_archive.h"

namespace {

// Rows per statement. Qt's SQLite driver names every placeholder, which makes preparing a long
// statement dear; short ones, prepared once per connection, cost little per row. On PostgreSQL
// each statement is a round trip to the server: longer ones are cheaper.
constexpr int kSqliteRowsPerStatement = 32;
constexpr int kPostgresqlRowsPerStatement = 256;

// How many of the times fall on each day.
std::map<ClockDay, int> CountPerDay(const std::vector<ClockSeconds>& times) {
  // Every entry counts, repeated ones too, so the caller must hand in distinct times.
  std::map<ClockDay, int> perDay;
  for (const ClockSeconds time : times) ++perDay[DayOfTime(time)];
  return perDay;
}

}  // namespace

// Runs in one transaction: the file is recorded first, then its samples and energy days vote under
// the new import's id. An id of 0 means the same file was counted before; its records are then
// compared with the archive but cast no votes.
bool HistoryArchive::Import(const HistoryFileRecords& records, const std::string& inverter,
                            ImportCounts* counts) {
  *counts = ImportCounts{};
  // Torn records count both as read and as skipped: 100 samples, 5 energy records and 2 torn ones
  // make 107 read, with skipped starting at 2. KeyedRecords goes on with the same skipped counter.
  counts->read =
      static_cast<int>(records.samples.size() + records.energy.size()) + records.tornRecords;
  counts->skipped = records.tornRecords;
  const auto samples = KeyedRecords(records.samples, SampleTime, &counts->skipped);
  const auto energy = KeyedRecords(records.energy, EnergyDay, &counts->skipped);
  // One stamp serves the whole import: it is stored with the imports row and with each energy
  // vote, so the two agree.
  const qint64 stamp = CountedStamp(records.downloadTime, LocalClockNow());
  if (!Begin()) return false;
  qint64 id, import;
  // The order matters: RecordImport needs the inverter's id and sets the import's id that the
  // votes carry. A file marked as not counted is still a success and commits without touching
  // samples or energy days.
  if (InverterIdForImport(inverter, &id) &&
      RecordImport(id, records, stamp, samples, energy, counts, &import) &&
      (counts->notCounted != ImportCounts::NotCounted::No ||
       (ImportSamples(id, import, samples, counts) &&
        ImportEnergy(id, import, stamp, energy, counts)))) {
    return Commit();
  }
  Rollback();
  return false;
}

// Ends in one of four ways: a file written by a pair or content known under another name is marked
// in notCounted, a file already recorded leaves *import at 0, and anything else gets a new row
// whose id is returned. It needs the caller's transaction, as an older import of the same name may
// be forgotten on the way.
bool HistoryArchive::RecordImport(qint64 inverter, const HistoryFileRecords& records, qint64 stamp,
                                  const KeyedSamples& samples, const KeyedEnergy& energy,
                                  ImportCounts* counts, qint64* import) {
  *import = 0;
  const QByteArray digest = QByteArray::fromStdString(records.contentSha256);
  const QString name = QString::fromStdString(records.fileName);
  bool own = false;
  if (!WrittenByPair(records.contentSha256, &own)) return false;
  if (own) {
    counts->notCounted = ImportCounts::NotCounted::WrittenByPair;
    return true;
  }
  QSqlQuery query(Database());
  // The same file again counts before; the same content under another name counts as that one.
  if (!Run(query,
           "SELECT file_name, imported_at FROM imports WHERE inverter = ? AND content_sha256 = ?"
           " ORDER BY file_name <> ?, id LIMIT 1",
           {inverter, digest, name})) {
    return false;
  }
  // False sorts before true in the ORDER BY, so a row with this very file name comes first even if
  // its id is higher. Without that, a file imported again could be reported as a copy of another
  // name.
  if (Next(query)) {
    const std::string other = query.value(0).toString().toStdString();
    if (other == records.fileName) return true;  // its records vote no second time
    counts->notCounted = ImportCounts::NotCounted::SameContent;
    counts->sameContent = {other, query.value(1).toLongLong()};
    return true;
  }
  // Ends the lookup before the same connection starts to write.
  query.finish();
  // A file of that name with other content grew or was changed since: this one replaces it.
  ForgetCounts replaced;
  // The old votes go before ImportSamples loads the versions. So when a file grows from 100
  // samples to 120 and no other import holds them, the counts show 120 added, not 20.
  if (!ForgetImportsWhere(inverter, "file_name = ? AND content_sha256 <> ?", {name, digest},
                          &replaced)) {
    return false;
  }
  counts->replaced = replaced.imports;
  const HeldRecords held = HeldRecordsOf(samples, energy);
  // A file without records holds no days.
  const bool holdsDays = held.firstDay <= held.lastDay;
  // A null of type int, bound as NULL for the day columns.
  const QVariant none(QMetaType::fromType<int>());
  const QVariant firstDay = holdsDays ? QVariant(held.firstDay) : none;
  const QVariant lastDay = holdsDays ? QVariant(held.lastDay) : none;
  QSqlQuery* insert = Statement(
      "INSERT INTO imports (inverter, file_name, content_sha256, imported_at, downloaded, samples,"
      " energy_days, first_day, last_day, records) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
      " RETURNING id");
  if (insert == nullptr ||
      !Execute(*insert, {inverter, name, digest, qint64{LocalClockNow()}, stamp, held.samples,
                         held.energyDays, firstDay, lastDay, held.bytes})) {
    return false;
  }
  const bool returned = insert->next();
  *import = returned ? insert->value(0).toLongLong() : 0;
  // The statement is kept for later use, so it is released here. The id has to be read before
  // this, because finish() gives up the row.
  insert->finish();
  if (returned) return true;
  lastError_ = "the import of " + records.fileName + " was not recorded";
  return false;
}

// Looks the content up for all inverters, so the file is recognised whichever inverter it is
// imported for.
bool HistoryArchive::WrittenByPair(const std::string& contentSha256, bool* written) {
  QSqlQuery query(Database());
  if (!Run(query, "SELECT 1 FROM written_pairs WHERE content_sha256 = ?",
           {QByteArray::fromStdString(contentSha256)})) {
    return false;
  }
  *written = Next(query);
  return true;
}

// Records the content of files written out, so that RecordImport can tell them from downloads and
// give them no votes. The files are stored together or not at all.
bool HistoryArchive::RememberWrittenPair(const std::string& inverter,
                                         const std::vector<FileIdentity>& files) {
  // A reader writes through a connection of its own.
  if (opening_ == ArchiveOpening::ExistingOnly) {
    // The second connection is opened with another mode, so the call on it takes the path below
    // and does not come back here.
    HistoryArchive writer;
    if (writer.Open(location_, ArchiveOpening::ExistingToChange) &&
        writer.RememberWrittenPair(inverter, files)) {
      return true;
    }
    // The writer goes away with this block, so its message is copied to the archive the caller
    // asks.
    lastError_ = writer.LastError();
    return false;
  }
  if (!Begin()) return false;
  auto remember = [&]() {
    qint64 id;
    if (!FindInverter(inverter, &id)) return false;
    if (id < 0) return true;
    QSqlQuery query(Database());
    for (const FileIdentity& file : files) {
      // Content remembered earlier keeps its first row, so writing the same file again is no
      // failure.
      if (!Run(query,
               "INSERT INTO written_pairs (content_sha256, inverter, file_name, written_at)"
               " VALUES (?, ?, ?, ?) ON CONFLICT (content_sha256) DO NOTHING",
               {QByteArray::fromStdString(file.contentSha256), id,
                QString::fromStdString(file.fileName), qint64{LocalClockNow()}})) {
        return false;
      }
    }
    return true;
  };
  if (remember()) return Commit();
  Rollback();
  return false;
}

// Repeats the row text for each row of a chunk and puts the leading values before those of every
// chunk. On SQLite, 70 rows run as 32, 32 and 6, which takes two statement texts. No rows means no
// statement and true.
bool HistoryArchive::RunInChunks(const QString& head, const QString& row, const QString& tail,
                                 const std::vector<QVariant>& leading, int valuesPerRow,
                                 const std::vector<QVariant>& rowValues) {
  // The values lie flat, row after row, so their number must be a multiple of valuesPerRow; a
  // remainder would be dropped by the division.
  const int rows = static_cast<int>(rowValues.size()) / valuesPerRow;
  const int perStatement = postgresql_ ? kPostgresqlRowsPerStatement : kSqliteRowsPerStatement;
  for (int start = 0; start < rows; start += perStatement) {
    const int count = std::min(perStatement, rows - start);
    QSqlQuery* query = Statement(head + QStringList(count, row).join(", ") + tail);
    if (query == nullptr) return false;
    std::vector<QVariant> values = leading;
    values.insert(values.end(), rowValues.begin() + start * valuesPerRow,
                  rowValues.begin() + (start + count) * valuesPerRow);
    if (!Execute(*query, values)) return false;
    query->finish();
  }
  return true;
}

// Takes the values row after row, each column holding either bytes or whole numbers, as the
// PostgreSQL path knows no other array type. The tail is put after the rows as it is, so it must
// begin with a space.
bool HistoryArchive::InsertRows(const QString& into, const QString& tail, int valuesPerRow,
                                const std::vector<QVariant>& rowValues) {
  if (rowValues.empty()) return true;
  if (!postgresql_) {
    QStringList row(valuesPerRow, "?");
    return RunInChunks(into + " VALUES ", "(" + row.join(", ") + ")", tail, {}, valuesPerRow,
                       rowValues);
  }
  // PostgreSQL takes all the rows in one statement, each column as one array: far fewer values
  // for the server to parse and plan than rows of placeholders.
  QStringList columns;
  std::vector<QVariant> arrays;
  const size_t rows = rowValues.size() / static_cast<size_t>(valuesPerRow);
  for (int column = 0; column < valuesPerRow; ++column) {
    // The first row decides the type of the column, so each later row must hold the same type
    // there.
    const bool bytes = rowValues[static_cast<size_t>(column)].typeId() == QMetaType::QByteArray;
    QStringList elements;
    for (size_t row = 0; row < rows; ++row) {
      const QVariant& value =
          rowValues[row * static_cast<size_t>(valuesPerRow) + static_cast<size_t>(column)];
      // The array literal uses up one level of backslashes: the bytes 01 FF are written as
      // "\\x01ff" with quotes, and the bytea cast then reads \x01ff.
      elements.push_back(bytes ? "\"\\\\x" + value.toByteArray().toHex() + "\"" : value.toString());
    }
    // The arrays are equally long, so the unnest calls advance together and the n-th elements form
    // the n-th row.
    columns.push_back(bytes ? "unnest(?::bytea[])" : "unnest(?::bigint[])");
    arrays.push_back("{" + elements.join(",") + "}");
  }
  // The text does not depend on the number of rows, so one prepared statement fits every size of
  // import.
  QSqlQuery* query = Statement(into + " SELECT " + columns.join(", ") + tail);
  if (query == nullptr || !Execute(*query, arrays)) return false;
  query->finish();
  return true;
}

// Loads everything from the first to the last key, so times between them that the file lacks are
// in the map too. The samples must not be empty, as the range is taken from them.
bool HistoryArchive::LoadSampleVersions(qint64 inverter, const KeyedSamples& samples,
                                        SampleVersions* versions) {
  versions->clear();
  const auto [first, last] = KeyRange(samples);
  QSqlQuery query(Database());
  query.setForwardOnly(true);
  if (!Run(query,
           "SELECT local_time, record, votes, first_import, first_line FROM sample_versions"
           " WHERE inverter = ? AND local_time >= ? AND local_time <= ?",
           {inverter, qint64{first}, qint64{last}})) {
    return false;
  }
  while (Next(query)) {
    (*versions)[query.value(0).toLongLong()].push_back(
        {query.value(1).toByteArray(), query.value(2).toInt(), query.value(3).toLongLong(),
         query.value(4).toInt()});
  }
  return true;
}

// Casts the file's votes on a copy in memory, sorts each line into a count by what is shown
// afterwards, and then writes the same votes and results to the tables. If a time holds A and the
// file brings B, B counts as updated when it now wins and as a conflict when A stays.
bool HistoryArchive::ImportSamples(qint64 inverter, qint64 import, const KeyedSamples& incoming,
                                   ImportCounts* counts) {
  if (incoming.empty()) return true;
  SampleVersions versions;
  if (!LoadSampleVersions(inverter, incoming, &versions)) return false;
  const std::unordered_map<ClockSeconds, QByteArray> shownBefore = ShownRecords(versions);

  // Each distinct record of the file is one vote, unless the file was counted before.
  std::vector<QVariant> votes;
  // A file counted before skips this, so the loop further down just compares its lines with what
  // is shown.
  if (import != 0) {
    for (const KeyedRecord<ClockSeconds>& line : incoming) {
      std::vector<SampleVersion>& held = versions[line.key];
      const auto same = std::find_if(held.begin(), held.end(), [&](const SampleVersion& version) {
        return version.record == line.bytes;
      });
      if (same == held.end()) {
        held.push_back({line.bytes, 1, import, line.line, true});
      } else if (same->voted) {
        // Leaving repeats out also matters for the insert: PostgreSQL refuses an ON CONFLICT DO
        // UPDATE that meets the same row twice in one statement.
        continue;  // the same record again within the file
      } else {
        ++same->votes;
        same->voted = true;
      }
      votes.insert(votes.end(), {inverter, qint64{line.key}, line.bytes, 1, import, line.line});
    }
  }

  std::vector<QVariant> inserts, updates;
  std::vector<ClockSeconds> newTimes;
  std::vector<qint64> changedTimes;
  std::unordered_set<ClockSeconds> settled;  // times counted as new or updated by this file
  // Runs after all votes are cast, as a later line can change which version is shown. Each line
  // raises exactly one count: if a new time comes with A and B and A is shown, A is added and B is
  // a conflict.
  for (const KeyedRecord<ClockSeconds>& line : incoming) {
    const auto held = versions.find(line.key);
    const SampleVersion* shown = held == versions.end() ? nullptr : ShownVersion(held->second);
    const auto before = shownBefore.find(line.key);
    if (shown == nullptr || shown->record != line.bytes) {
      ++counts->conflicts;
    } else if (!settled.insert(line.key).second) {
      ++counts->alreadyStored;
    } else if (before == shownBefore.end()) {
      ++counts->added;
      newTimes.push_back(line.key);
      changedTimes.push_back(line.key);
      inserts.insert(inserts.end(), {inverter, qint64{line.key}, DayOfTime(line.key), line.bytes});
    } else if (before->second != line.bytes) {
      ++counts->updated;
      updates.insert(updates.end(), {line.bytes, inverter, qint64{line.key}});
      changedTimes.push_back(line.key);
    } else {
      ++counts->alreadyStored;
    }
  }
  // settled lets a time into newTimes once, so the day totals grow by the rows really inserted.
  std::vector<QVariant> days;
  for (const auto& [day, count] : CountPerDay(newTimes))
    days.insert(days.end(), {inverter, day, count});
  // The update adds the one vote already added in memory and leaves first_import and first_line of
  // a known version as they were.
  return InsertRows(
             "INSERT INTO sample_versions (inverter, local_time, record, votes,"
             " first_import, first_line)",
             " ON CONFLICT (inverter, local_time, record)"
             " DO UPDATE SET votes = sample_versions.votes + 1",
             6, votes) &&
         InsertRows("INSERT INTO samples (inverter, local_time, day, record)", "", 4, inserts) &&
         RunEach("UPDATE samples SET record = ? WHERE inverter = ? AND local_time = ?", 3,
                 updates) &&
         InsertRows("INSERT INTO sample_days (inverter, day, samples)",
                    " ON CONFLICT (inverter, day)"
                    " DO UPDATE SET samples = sample_days.samples + excluded.samples",
                    3, days) &&
         MarkChanged(ChangedRecords::Samples, inverter, changedTimes);
}

// The statement must take inverter, first and last in that order and select the day, its record
// and a number. For a day with several rows the first one counts, since emplace does not
// overwrite. Entries already in the map stay.
bool HistoryArchive::StoredEnergyDays(const QString& sql, qint64 inverter, qint64 first,
                                      qint64 last,
                                      std::unordered_map<ClockDay, StoredEnergy>* stored) {
  QSqlQuery query(Database());
  query.setForwardOnly(true);
  if (!Run(query, sql, {inverter, first, last})) return false;
  while (Next(query)) {
    stored->emplace(query.value(0).toInt(),
                    StoredEnergy{query.value(1).toByteArray(), query.value(2).toLongLong()});
  }
  return true;
}

// Stores the file's votes and lets SettleEnergyDays work out the days from first to last; the
// counts then come from comparing each line with what was and is now shown.
bool HistoryArchive::ImportEnergy(qint64 inverter, qint64 import, qint64 stamp,
                                  const KeyedEnergy& incoming, ImportCounts* counts) {
  if (incoming.empty()) return true;
  const auto [first, last] = KeyRange(incoming);
  // A file votes once a day, for the first record of the day it holds.
  std::vector<QVariant> votes;
  if (import != 0) {
    std::unordered_set<ClockDay> voted;
    for (const KeyedRecord<ClockDay>& line : incoming) {
      // Here a second, different record of the same day gets no vote, unlike samples, where each
      // distinct record of a time votes. It is still counted below.
      if (voted.insert(line.key).second) {
        votes.insert(votes.end(), {inverter, line.key, import, line.bytes, stamp});
      }
    }
  }
  std::unordered_map<ClockDay, StoredEnergy> before;
  std::unordered_map<ClockDay, EnergyVersion> shown;
  int removed = 0;
  // The votes must be in the table first: SettleEnergyDays is given just the inverter and the
  // range, not the votes.
  if (!InsertRows("INSERT INTO energy_votes (inverter, day, from_import, record, downloaded)", "",
                  5, votes) ||
      !SettleEnergyDays(inverter, first, last, &before, &shown, &removed)) {
    return false;
  }
  const std::vector<ClockDay> changedDays = ChangedEnergyDays(before, shown);
  if (!MarkChanged(ChangedRecords::EnergyDays, inverter,
                   std::vector<qint64>(changedDays.begin(), changedDays.end()))) {
    return false;
  }
  std::unordered_set<ClockDay> settled;  // days counted as new or updated by this file
  for (const KeyedRecord<ClockDay>& line : incoming) {
    const auto now = shown.find(line.key);
    const auto was = before.find(line.key);
    // With the shown record's newest download at 200, a differing line stamped 150 counts as
    // already stored and one stamped 200 as a conflict.
    if (now == shown.end() || now->second.record != line.bytes) {
      // Outvoted: a download older than the one shown changes nothing, one as new conflicts.
      if (now != shown.end() && stamp < now->second.newest) {
        ++counts->alreadyStored;
      } else {
        ++counts->conflicts;
      }
    } else if (!settled.insert(line.key).second) {
      ++counts->alreadyStored;
    } else if (was == before.end()) {
      ++counts->added;
    } else if (was->second.record != line.bytes) {
      ++counts->updated;
    } else {
      ++counts->alreadyStored;
    }
  }
  return true;
}
