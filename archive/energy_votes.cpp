// SPDX-License-Identifier: GPL-3.0-or-later
#include <QByteArray>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "archive/archive_records.h"
#include "archive/history_archive.h"

namespace {

// Imports read at a time while their energy records become votes.
constexpr int kImportsPerRead = 16;

// The version of the record among a day's versions, added when missing.
EnergyVersion& VersionOf(std::vector<EnergyVersion>& versions, const QByteArray& record) {
  // Versions are told apart by their bytes alone. The reference returned points into the vector,
  // so it holds only until the next version is added.
  const auto found = std::find_if(versions.begin(), versions.end(),
                                  [&](const EnergyVersion& v) { return v.record == record; });
  if (found != versions.end()) return *found;
  // The lowest possible time lets the first std::max against newest take whatever time it is
  // given.
  return versions.emplace_back(EnergyVersion{record, 0, std::numeric_limits<qint64>::min(), 0});
}

}  // namespace

// Gathers, for each day of the range, the different records stored for it, with the votes for
// each. Two sources are merged: the votes of imports, counted by the server, and the records in
// energy_before_imports. A vote counts in votesAfterDay only if its download came once the day was
// over: for day 0, from second 86400 on.
bool HistoryArchive::EnergyVersionsOf(qint64 inverter, ClockDay first, ClockDay last,
                                      std::map<ClockDay, std::vector<EnergyVersion>>* versions) {
  versions->clear();
  QSqlQuery query(Database());
  query.setForwardOnly(true);
  // The server counts the votes: a row per day and record instead of one per import.
  if (!Run(query,
           "SELECT day, record,"
           " SUM(CASE WHEN downloaded >= (day + 1) * CAST(86400 AS BIGINT) THEN 1 ELSE 0 END),"
           " MAX(downloaded), MIN(from_import)"
           " FROM energy_votes WHERE inverter = ? AND day >= ? AND day <= ? GROUP BY day, record",
           {inverter, first, last})) {
    return false;
  }
  while (Next(query)) {
    (*versions)[query.value(0).toInt()].push_back(
        {query.value(1).toByteArray(), query.value(2).toInt(), query.value(3).toLongLong(),
         query.value(4).toLongLong()});
  }
  // The records of a version-1 archive are one download's, stored before every import.
  std::unordered_map<ClockDay, StoredEnergy> earlier;
  if (!StoredEnergyDays("SELECT day, record, downloaded FROM energy_before_imports"
                        " WHERE inverter = ? AND day >= ? AND day <= ?",
                        inverter, first, last, &earlier)) {
    return false;
  }
  for (const auto& [day, stored] : earlier) {
    // A record equal to one the imports brought adds to that version, and a day without any import
    // vote gets its entry here.
    EnergyVersion& version = VersionOf((*versions)[day], stored.record);
    // The same test as in the SQL above; the two must stay alike, or votes from the two sources
    // would be counted by different rules.
    if (stored.downloaded >= (qint64{day} + 1) * kSecondsPerDay) ++version.votesAfterDay;
    version.newest = std::max(version.newest, stored.downloaded);
    // 0 ranks this version before every import in the votes, as the migration takes only import
    // ids above 0.
    version.firstImport = 0;
  }
  return true;
}

// Brings the energy table in line with the votes for a range of days, writing only the days that
// differ. The caller gets the rows as they were in before and the versions decided on in shown. It
// opens no transaction itself, so after a failure some writes may stand until the caller rolls
// back.
bool HistoryArchive::SettleEnergyDays(qint64 inverter, ClockDay first, ClockDay last,
                                      std::unordered_map<ClockDay, StoredEnergy>* before,
                                      std::unordered_map<ClockDay, EnergyVersion>* shown,
                                      int* removed) {
  before->clear();
  shown->clear();
  std::map<ClockDay, std::vector<EnergyVersion>> versions;
  if (!StoredEnergyDays("SELECT day, record, downloaded FROM energy"
                        " WHERE inverter = ? AND day >= ? AND day <= ?",
                        inverter, first, last, before) ||
      !EnergyVersionsOf(inverter, first, last, &versions)) {
    return false;
  }
  std::vector<QVariant> inserts, updates, deletes;
  for (const auto& [day, held] : versions) {
    const EnergyVersion* version = ShownEnergyVersion(held);
    // Such a day stays out of shown, so a row that energy holds for it is deleted below.
    if (version == nullptr) continue;
    shown->emplace(day, *version);
    const auto was = before->find(day);
    if (was == before->end()) {
      inserts.insert(inserts.end(), {inverter, day, version->record, version->newest});
    } else if (was->second.record != version->record || was->second.downloaded != version->newest) {
      // The values follow the order of the placeholders: the new contents first, then the key of
      // the WHERE clause. A newer download time alone is enough for an update.
      updates.insert(updates.end(), {version->record, version->newest, inverter, day});
    }
  }
  for (const auto& [day, stored] : *before) {
    if (shown->count(day) != 0) continue;
    // Added to the caller's count, which is not reset here, so it can run on over several calls.
    ++*removed;
    deletes.insert(deletes.end(), {inverter, day});
  }
  // The numbers 4, 4 and 2 are the values per row and must match the lists filled above. No day is
  // in two of the lists, so the order of the three statements does not matter.
  return InsertRows("INSERT INTO energy (inverter, day, record, downloaded)", "", 4, inserts) &&
         RunEach("UPDATE energy SET record = ?, downloaded = ? WHERE inverter = ? AND day = ?", 4,
                 updates) &&
         RunEach("DELETE FROM energy WHERE inverter = ? AND day = ?", 2, deletes);
}

// Rebuilds the votes from the records kept with each import, then settles every inverter's days.
// It runs inside MigrateSchema's transaction, so returning false undoes all of it.
bool HistoryArchive::MigrateEnergyVotes() {
  // The imports a few at a time: a connection to PostgreSQL runs one statement at a time.
  for (qint64 after = 0;;) {
    QSqlQuery query(Database());
    if (!Run(query,
             "SELECT id, inverter, downloaded, imported_at, samples, energy_days, records"
             " FROM imports WHERE id > ? AND records IS NOT NULL AND energy_days > 0"
             " ORDER BY id LIMIT ?",
             {after, kImportsPerRead})) {
      return false;
    }
    std::vector<QVariant> votes;
    bool more = false;
    while (Next(query)) {
      more = true;
      // The id serves twice: as from_import of this import's votes and as the point the next read
      // goes on from.
      after = query.value(0).toLongLong();
      const qint64 stamp = CountedStamp(query.value(2).toLongLong(), query.value(3).toLongLong());
      KeyedSamples samples;
      KeyedEnergy energy;
      if (!SplitHeldRecords(query.value(6).toByteArray(), query.value(4).toInt(),
                            query.value(5).toInt(), &samples, &energy)) {
        // One import that cannot be split stops the whole migration rather than being left out of
        // the votes.
        lastError_ = "the records kept with an import are damaged";
        return false;
      }
      for (const KeyedRecord<ClockDay>& record : energy) {
        votes.insert(votes.end(),
                     {query.value(1).toLongLong(), record.key, after, record.bytes, stamp});
      }
    }
    query.finish();
    // The end is told by the rows read, not by the votes, as imports may yield none. With 40
    // imports the reads bring 16, 16, 8 and 0 rows, and the last ends the loop.
    if (!more) break;
    // An import has one vote a day: of two records with the same day in one import, the first is
    // kept.
    if (!InsertRows("INSERT INTO energy_votes (inverter, day, from_import, record, downloaded)",
                    " ON CONFLICT (inverter, day, from_import) DO NOTHING", 5, votes)) {
      return false;
    }
  }
  // Every energy day of every inverter shows what the votes decide.
  QSqlQuery query(Database());
  if (!Run(query,
           "SELECT inverter, MIN(day), MAX(day) FROM (SELECT inverter, day FROM energy"
           " UNION ALL SELECT inverter, day FROM energy_votes) AS days GROUP BY inverter",
           {})) {
    return false;
  }
  // The ranges are collected before any is settled, because SettleEnergyDays runs statements of
  // its own on the same connection.
  std::vector<std::tuple<qint64, ClockDay, ClockDay>> ranges;
  while (Next(query)) {
    ranges.emplace_back(query.value(0).toLongLong(), query.value(1).toInt(),
                        query.value(2).toInt());
  }
  query.finish();
  for (const auto& [inverter, first, last] : ranges) {
    std::unordered_map<ClockDay, StoredEnergy> before;
    std::unordered_map<ClockDay, EnergyVersion> shown;
    int removed = 0;
    // The migration needs only the changes to the table; what was there before and how many rows
    // went is not passed on.
    if (!SettleEnergyDays(inverter, first, last, &before, &shown, &removed)) return false;
  }
  return true;
}
