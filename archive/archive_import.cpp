#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <unordered_map>

#include "archive/history_archive.h"

namespace {

// Rows per statement: few statements, and far below either database's limit on bound values.
constexpr int kRowsPerStatement = 200;

template <typename Record>
QByteArray BytesOf(const Record& record) {
  return QByteArray(reinterpret_cast<const char*>(record.bytes), Record::kSize);
}

// The records the window shows, each with its key (time or day), in file order; the others are
// counted as skipped.
template <typename Record, typename Key>
std::vector<std::pair<Key, QByteArray>> KeyedRecords(const std::vector<Record>& records,
                                                     bool (*keyOf)(const Record&, Key*),
                                                     int* skipped) {
  std::vector<std::pair<Key, QByteArray>> keyed;
  for (const Record& record : records) {
    Key key;
    if (keyOf(record, &key)) {
      keyed.emplace_back(key, BytesOf(record));
    } else {
      ++*skipped;
    }
  }
  return keyed;
}

struct StoredEnergy {
  QByteArray record;
  qint64 downloaded = 0;
};

}  // namespace

bool HistoryArchive::Import(const HistoryFileRecords& records, const std::string& inverter,
                            ImportCounts* counts) {
  *counts = ImportCounts{};
  counts->read =
      static_cast<int>(records.samples.size() + records.energy.size()) + records.tornRecords;
  counts->skipped = records.tornRecords;
  if (!Begin()) return false;
  qint64 id;
  if (InverterIdForImport(inverter, &id) && ImportSamples(id, records, counts) &&
      ImportEnergy(id, records, counts)) {
    return Commit();
  }
  Rollback();
  return false;
}

bool HistoryArchive::RunInChunks(const QString& head, const QString& row, const QString& tail,
                                 const std::vector<QVariant>& leading, int valuesPerRow,
                                 const std::vector<QVariant>& rowValues) {
  QSqlQuery query(Database());
  const int rows = static_cast<int>(rowValues.size()) / valuesPerRow;
  int preparedRows = 0;
  for (int start = 0; start < rows; start += kRowsPerStatement) {
    const int count = std::min(kRowsPerStatement, rows - start);
    if (count != preparedRows) {
      if (!Prepare(query, head + QStringList(count, row).join(", ") + tail)) return false;
      preparedRows = count;
    }
    std::vector<QVariant> values = leading;
    values.insert(values.end(), rowValues.begin() + start * valuesPerRow,
                  rowValues.begin() + (start + count) * valuesPerRow);
    if (!Execute(query, values)) return false;
  }
  return true;
}

bool HistoryArchive::ImportSamples(qint64 inverter, const HistoryFileRecords& records,
                                   ImportCounts* counts) {
  const auto incoming = KeyedRecords(records.samples, SampleTime, &counts->skipped);
  if (incoming.empty()) return true;
  const auto [first, last] = std::minmax_element(incoming.begin(), incoming.end());

  std::unordered_map<ClockSeconds, QByteArray> stored;
  {
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    if (!Run(query,
             "SELECT local_time, record FROM samples"
             " WHERE inverter = ? AND local_time >= ? AND local_time <= ?",
             {inverter, qint64{first->first}, qint64{last->first}})) {
      return false;
    }
    while (query.next()) stored.emplace(query.value(0).toLongLong(), query.value(1).toByteArray());
  }
  std::vector<QVariant> rows;
  for (const auto& [time, bytes] : incoming) {
    const auto [kept, added] = stored.emplace(time, bytes);
    if (added) {
      ++counts->added;
      rows.insert(rows.end(), {inverter, qint64{time}, DayOfTime(time), bytes});
    } else if (kept->second == bytes) {
      ++counts->alreadyStored;
    } else {
      ++counts->conflicts;
    }
  }
  return RunInChunks("INSERT INTO samples (inverter, local_time, day, record) VALUES ",
                     "(?, ?, ?, ?)", " ON CONFLICT (inverter, local_time) DO NOTHING", {}, 4, rows);
}

bool HistoryArchive::ImportEnergy(qint64 inverter, const HistoryFileRecords& records,
                                  ImportCounts* counts) {
  const auto incoming = KeyedRecords(records.energy, EnergyDay, &counts->skipped);
  if (incoming.empty()) return true;
  const auto [first, last] = std::minmax_element(incoming.begin(), incoming.end());

  std::unordered_map<ClockDay, StoredEnergy> stored;
  {
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    if (!Run(query,
             "SELECT day, record, downloaded FROM energy"
             " WHERE inverter = ? AND day >= ? AND day <= ?",
             {inverter, first->first, last->first})) {
      return false;
    }
    while (query.next()) {
      stored.emplace(query.value(0).toInt(),
                     StoredEnergy{query.value(1).toByteArray(), query.value(2).toLongLong()});
    }
  }
  const qint64 stamp = records.downloadTime;
  std::vector<QVariant> inserts, updates, laterDownloads;
  for (const auto& [day, bytes] : incoming) {
    const auto [kept, added] = stored.emplace(day, StoredEnergy{bytes, stamp});
    StoredEnergy& held = kept->second;
    if (added) {
      ++counts->added;
      inserts.insert(inserts.end(), {inverter, day, bytes, stamp});
    } else if (stamp > held.downloaded) {
      // The day as a later download holds it; the same bytes still take the later stamp, so that
      // an earlier download imported afterwards cannot replace them.
      if (held.record == bytes) {
        ++counts->alreadyStored;
        laterDownloads.push_back(day);
      } else {
        ++counts->updated;
        updates.insert(updates.end(), {bytes, stamp, inverter, day});
        held.record = bytes;
      }
      held.downloaded = stamp;
    } else if (stamp == held.downloaded && held.record != bytes) {
      ++counts->conflicts;
    } else {
      ++counts->alreadyStored;
    }
  }
  if (!RunInChunks("INSERT INTO energy (inverter, day, record, downloaded) VALUES ", "(?, ?, ?, ?)",
                   " ON CONFLICT (inverter, day) DO NOTHING", {}, 4, inserts)) {
    return false;
  }
  QSqlQuery update(Database());
  if (!updates.empty() &&
      !Prepare(update,
               "UPDATE energy SET record = ?, downloaded = ? WHERE inverter = ? AND day = ?")) {
    return false;
  }
  for (auto row = updates.begin(); row != updates.end(); row += 4) {
    if (!Execute(update, {row, row + 4})) return false;
  }
  return RunInChunks("UPDATE energy SET downloaded = ? WHERE inverter = ? AND day IN (", "?", ")",
                     {stamp, inverter}, 1, laterDownloads);
}
