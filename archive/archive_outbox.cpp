// SPDX-License-Identifier: GPL-3.0-or-later
#include <QByteArray>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <cstring>
#include <limits>
#include <type_traits>

#include "archive/history_archive.h"

namespace {

// Numbers the changes made to the archive and works out from those numbers what a sink has not yet
// received. MarkChanged stamps the touched keys with the change number of the transaction, Waiting
// compares these stamps with the sink's row in sink_marks, and Acknowledge moves that row's mark
// on. The upTo that Waiting reports is the number to acknowledge once its records are delivered;
// later changes carry higher numbers and go on waiting. RecordOf copies a stored blob into a
// record and needs at least kSize bytes in it.
template <typename Record>
Record RecordOf(const QByteArray& bytes) {
  Record record;
  std::memcpy(record.bytes, bytes.constData(), Record::kSize);
  return record;
}

}  // namespace

bool HistoryArchive::MarkChanged(ChangedRecords changed, qint64 inverter,
                                 const std::vector<qint64>& keys) {
  // Leaves before the counter is touched, so a call without keys uses up no change number.
  if (keys.empty()) return true;
  // 0 means that no number has been taken yet; once it is set, further calls stamp their keys with
  // the same one.
  if (change_ == 0) {
    // The counter's row stays locked until the transaction ends, so changes are numbered in the
    // order they commit and a reader of the counter has seen every change up to it.
    QSqlQuery* advance =
        Statement("UPDATE archive_changes SET latest = latest + 1 WHERE id = 1 RETURNING latest");
    if (advance == nullptr || !Execute(*advance, {})) return false;
    // No returned row means the counter's row is missing. change_ then stays 0 and the call fails
    // instead of stamping keys with a number no counter stands behind.
    change_ = Next(*advance) ? advance->value(0).toLongLong() : 0;
    // The value has been read by now; this ends the result set before the inserts below run.
    advance->finish();
    if (change_ == 0) {
      lastError_ = "the archive's change counter is missing";
      return false;
    }
  }
  std::vector<QVariant> rows;
  rows.reserve(keys.size() * 3);
  // Three values a key, in the column order of both tables: inverter 2, keys 100 and 160 and
  // change 7 give 2, 100, 7, 2, 160, 7. The 3 passed to InsertRows must match.
  for (const qint64 key : keys) rows.insert(rows.end(), {inverter, key, change_});
  // A key that changes again keeps its single row and takes the newer number, so it waits once,
  // and waits again for a sink that had acknowledged the older number.
  return changed == ChangedRecords::Samples
             ? InsertRows("INSERT INTO changed_samples (inverter, local_time, changed_in)",
                          " ON CONFLICT (inverter, local_time)"
                          " DO UPDATE SET changed_in = excluded.changed_in",
                          3, rows)
             : InsertRows("INSERT INTO changed_energy_days (inverter, day, changed_in)",
                          " ON CONFLICT (inverter, day)"
                          " DO UPDATE SET changed_in = excluded.changed_in",
                          3, rows);
}

// Reads the first row only. False means the query failed; true with an empty row means it found
// nothing, which callers must test before indexing. An SQL NULL becomes nullopt, not 0.
bool HistoryArchive::IntegersOf(const QString& sql, const std::vector<QVariant>& values,
                                std::vector<std::optional<qint64>>* row) {
  row->clear();
  QSqlQuery query(Database());
  if (!Run(query, sql, values)) return false;
  if (!Next(query)) return true;
  for (int column = 0; column < query.record().count(); ++column) {
    const QVariant value = query.value(column);
    row->push_back(value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong()));
  }
  return true;
}

bool HistoryArchive::Waiting(const std::string& sink, const std::string& inverter, OutboxRead read,
                             WaitingRecords* waiting) {
  *waiting = WaitingRecords{};
  qint64 id;
  if (!FindInverter(inverter, &id)) return false;
  // An id below 0 is not an error: the call succeeds with waiting as it was just reset, and upTo
  // is not filled in.
  if (id < 0) return true;
  // The counter before the records: what changes after it is read is sent now or next time.
  std::vector<std::optional<qint64>> counter, mark, changed;
  if (!IntegersOf("SELECT latest FROM archive_changes WHERE id = 1", {}, &counter) ||
      !IntegersOf("SELECT acknowledged, acknowledged_at, published_lifetime FROM sink_marks"
                  " WHERE sink = ? AND inverter = ?",
                  {QString::fromStdString(sink), id}, &mark)) {
    return false;
  }
  if (counter.empty() || !counter[0]) {
    lastError_ = "the archive's change counter is missing";
    return false;
  }
  waiting->upTo = *counter[0];
  std::optional<qint64> acknowledged;
  // A row in sink_marks means this sink has acknowledged this inverter before. Only changes
  // numbered above the mark count then: with mark 12, a key stamped 12 is done and one stamped 13
  // waits.
  if (!mark.empty()) {
    acknowledged = mark[0];
    waiting->acknowledgedAt = mark[1];
    waiting->publishedLifetimeHundredthsKWh = mark[2];
    if (!IntegersOf("SELECT (SELECT COUNT(*) FROM changed_samples"
                    " WHERE inverter = ? AND changed_in > ?),"
                    " (SELECT COUNT(*) FROM changed_energy_days"
                    " WHERE inverter = ? AND changed_in > ?)",
                    {id, *acknowledged, id, *acknowledged}, &changed)) {
      return false;
    }
  } else if (!IntegersOf("SELECT (SELECT SUM(samples) FROM sample_days WHERE inverter = ?),"
                         " (SELECT COUNT(*) FROM energy WHERE inverter = ?)",
                         {id, id}, &changed)) {
    return false;
  }
  // SUM over no rows is NULL in SQL, so an inverter without samples arrives here as nullopt and
  // counts as 0.
  for (const std::optional<qint64>& count : changed) waiting->count += count.value_or(0);
  waiting->waits = WhatWaits(acknowledged, waiting->count);
  // Read ahead of the StateOnly exit, so both kinds of read get the newest records and the
  // lifetime.
  if (!ReadState(id, waiting)) return false;
  if (read == OutboxRead::StateOnly) return true;
  switch (waiting->waits) {
    case SinkWaits::Nothing: return true;
    case SinkWaits::ChangesSinceMark: return ReadChanges(id, *acknowledged, waiting);
    // Goes on to the full read below, whose limits take in every time and day. It fills no removed
    // keys.
    case SinkWaits::Everything: break;
  }
  return ForEachSample(inverter, std::numeric_limits<ClockSeconds>::min(),
                       std::numeric_limits<ClockSeconds>::max(),
                       [waiting](const DataSampleRecord& record) {
                         waiting->records.samples.push_back(record);
                         return true;
                       }) &&
         ForEachEnergyRecord(inverter, std::numeric_limits<ClockDay>::min(),
                             std::numeric_limits<ClockDay>::max(),
                             [waiting](const EnergyRecord& record) {
                               waiting->records.energyDays.push_back(record);
                               return true;
                             });
}

bool HistoryArchive::ReadChanges(qint64 inverter, qint64 mark, WaitingRecords* waiting) {
  // The keys (times or days) of the table of changes after the mark with the records the table
  // of records holds at them now; a key that holds none was removed.
  const auto read = [&](const QString& changes, const QString& held, const QString& key,
                        auto& records, auto& removed) {
    using Record = typename std::decay_t<decltype(records)>::value_type;
    using Key = typename std::decay_t<decltype(removed)>::value_type;
    QSqlQuery query(Database());
    // Must be set before the query runs; it lets the driver skip caching rows that are read once,
    // in order.
    query.setForwardOnly(true);
    if (!Run(query,
             "SELECT changes." + key + ", held.record FROM " + changes + " AS changes LEFT JOIN " +
                 held + " AS held ON held.inverter = changes.inverter AND held." + key +
                 " = changes." + key +
                 " WHERE changes.inverter = ? AND changes.changed_in > ? ORDER BY changes." + key,
             {inverter, mark})) {
      return false;
    }
    while (Next(query)) {
      // The LEFT JOIN keeps a changed key that has no record any more and gives NULL for the
      // record. A key changed and then deleted is thus reported as removed.
      if (query.value(1).isNull()) {
        removed.push_back(static_cast<Key>(query.value(0).toLongLong()));
      } else {
        records.push_back(RecordOf<Record>(query.value(1).toByteArray()));
      }
    }
    return true;
  };
  return read("changed_samples", "samples", "local_time", waiting->records.samples,
              waiting->records.removedSamples) &&
         read("changed_energy_days", "energy", "day", waiting->records.energyDays,
              waiting->records.removedDays);
}

bool HistoryArchive::ReadState(qint64 inverter, WaitingRecords* waiting) {
  QSqlQuery query(Database());
  query.setForwardOnly(true);
  if (!Run(query, "SELECT record FROM samples WHERE inverter = ? ORDER BY local_time DESC LIMIT 1",
           {inverter})) {
    return false;
  }
  if (Next(query)) {
    waiting->records.newestSample = RecordOf<DataSampleRecord>(query.value(0).toByteArray());
  }
  if (!Run(query, "SELECT day, record FROM energy WHERE inverter = ? ORDER BY day", {inverter})) {
    return false;
  }
  int64_t lifetime = 0;
  while (Next(query)) {
    const EnergyRecord record = RecordOf<EnergyRecord>(query.value(1).toByteArray());
    // Adds one word of each day's record, in hundredths of a kWh: days of 1250 and 900 make 2150,
    // or 21.5 kWh.
    lifetime += RecordWord(record.bytes, 4);
    // Overwritten on each row; the order by day leaves the newest one.
    waiting->records.newestDay = record;
  }
  // Without energy days the lifetime stays unset, so that it is not mistaken for a measured 0.
  if (waiting->records.newestDay) waiting->records.lifetimeHundredthsKWh = lifetime;
  return true;
}

bool HistoryArchive::Acknowledge(const std::string& sink, const std::string& inverter, qint64 upTo,
                                 std::optional<int64_t> publishedLifetimeHundredthsKWh) {
  qint64 id;
  if (!FindInverter(inverter, &id)) return false;
  if (id < 0) return true;
  // A typed null binds as SQL NULL, which the COALESCE below reads as "keep the stored lifetime".
  const QVariant lifetime = publishedLifetimeHundredthsKWh
                                ? QVariant(qint64{*publishedLifetimeHundredthsKWh})
                                : QVariant(QMetaType::fromType<qlonglong>());
  QSqlQuery query(Database());
  // The mark never moves back: if 12 is stored and 9 arrives late, 12 stays, though
  // acknowledged_at is still renewed. Going back would make delivered changes wait again.
  return Run(query,
             "INSERT INTO sink_marks (sink, inverter, acknowledged, acknowledged_at,"
             " published_lifetime) VALUES (?, ?, ?, ?, ?)"
             " ON CONFLICT (sink, inverter) DO UPDATE SET"
             " acknowledged = CASE WHEN excluded.acknowledged > sink_marks.acknowledged"
             " THEN excluded.acknowledged ELSE sink_marks.acknowledged END,"
             " acknowledged_at = excluded.acknowledged_at,"
             " published_lifetime = COALESCE(excluded.published_lifetime,"
             " sink_marks.published_lifetime)",
             {QString::fromStdString(sink), id, upTo, qint64{LocalClockNow()}, lifetime});
}

// A sink with marks for several inverters is listed once, and one that has never acknowledged is
// not listed.
bool HistoryArchive::AcknowledgedSinks(std::vector<std::string>* sinks) {
  sinks->clear();
  QSqlQuery query(Database());
  if (!Run(query, "SELECT DISTINCT sink FROM sink_marks ORDER BY sink", {})) return false;
  while (Next(query)) sinks->push_back(query.value(0).toString().toStdString());
  return true;
}
