#include <QSqlQuery>
#include <QVariant>

#include <limits>
#include <map>
#include <set>
#include <unordered_set>

#include "archive/archive_records.h"
#include "archive/history_archive.h"

namespace {

// Imports read at a time while looking for the latest download that holds a day.
constexpr int kImportsPerRead = 8;

}  // namespace

bool HistoryArchive::Imports(const std::string& inverter, std::vector<ImportedFile>* files) {
  files->clear();
  qint64 id;
  if (!FindInverter(inverter, &id)) return false;
  QSqlQuery query(Database());
  query.setForwardOnly(true);
  if (!Run(query,
           "SELECT imported_at, file_name, samples, energy_days FROM imports WHERE inverter = ?"
           " ORDER BY id",
           {id})) {
    return false;
  }
  while (query.next()) {
    files->push_back({query.value(0).toLongLong(), query.value(1).toString().toStdString(),
                      query.value(2).toInt(), query.value(3).toInt()});
  }
  return true;
}

bool HistoryArchive::Forget(const std::string& inverter, const std::vector<FileIdentity>& files,
                            std::vector<ForgetCounts>* counts) {
  counts->assign(files.size(), ForgetCounts{});
  if (!Begin()) return false;
  auto forget = [&]() {
    qint64 id;
    if (!LockInverter(inverter, &id)) return false;
    if (id < 0) return true;
    bool forgotten = false;
    for (size_t k = 0; k < files.size(); ++k) {
      if (!ForgetFile(id, files[k], &(*counts)[k])) return false;
      forgotten = forgotten || (*counts)[k].imports > 0;
    }
    // The archive may no longer hold what its latest download read: the next download of new
    // records reads everything.
    QSqlQuery query(Database());
    return !forgotten || Run(query, "DELETE FROM download_areas WHERE inverter = ?", {id});
  };
  if (forget()) return Commit();
  Rollback();
  counts->assign(files.size(), ForgetCounts{});
  return false;
}

bool HistoryArchive::ForgetFile(qint64 inverter, const FileIdentity& file, ForgetCounts* counts) {
  struct Import {
    qint64 id;
    ClockSeconds stamp;
    KeyedSamples samples;
    KeyedEnergy energy;
  };
  std::vector<Import> imports;
  // By content first: a file keeps it under any name; by name when none holds it.
  for (const ForgetCounts::Match match :
       {ForgetCounts::Match::ByContent, ForgetCounts::Match::ByName}) {
    const bool byContent = match == ForgetCounts::Match::ByContent;
    if (byContent && file.contentSha256.empty()) continue;
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    if (!Run(query,
             QString("SELECT id, downloaded, samples, energy_days, records, file_name FROM imports"
                     " WHERE inverter = ? AND records IS NOT NULL AND ") +
                 (byContent ? "content_sha256 = ?" : "file_name = ?") + " ORDER BY id",
             {inverter, byContent ? QVariant(QByteArray::fromStdString(file.contentSha256))
                                  : QVariant(QString::fromStdString(file.fileName))})) {
      return false;
    }
    while (query.next()) {
      Import& import = imports.emplace_back();
      import.id = query.value(0).toLongLong();
      import.stamp = query.value(1).toLongLong();
      if (!SplitHeldRecords(query.value(4).toByteArray(), query.value(2).toInt(),
                            query.value(3).toInt(), &import.samples, &import.energy)) {
        lastError_ = "the records kept with the import of " + file.fileName + " are damaged";
        return false;
      }
      if (counts->importedAs.empty()) counts->importedAs = query.value(5).toString().toStdString();
    }
    if (!imports.empty()) {
      counts->match = match;
      break;
    }
  }
  for (const Import& import : imports) {
    if (!ForgetImport(inverter, import.id, import.stamp, import.samples, import.energy, counts)) {
      return false;
    }
  }
  counts->imports = static_cast<int>(imports.size());
  return true;
}

bool HistoryArchive::ForgetImport(qint64 inverter, qint64 import, ClockSeconds stamp,
                                  const KeyedSamples& samples, const KeyedEnergy& energy,
                                  ForgetCounts* counts) {
  QSqlQuery query(Database());
  // Gone from the list first, so that it is no candidate for the days it held.
  return Run(query, "DELETE FROM imports WHERE id = ?", {import}) &&
         ForgetSamples(inverter, samples, counts) && ForgetEnergy(inverter, stamp, energy, counts);
}

bool HistoryArchive::ForgetSamples(qint64 inverter, const KeyedSamples& samples,
                                   ForgetCounts* counts) {
  if (samples.empty()) return true;
  SampleVersions versions;
  if (!LoadSampleVersions(inverter, samples, &versions)) return false;
  const std::unordered_map<ClockSeconds, QByteArray> shownBefore = ShownRecords(versions);

  std::vector<QVariant> lessVotes, noVotes;
  for (const KeyedRecord<ClockSeconds>& sample : samples) {
    std::vector<SampleVersion>& held = versions[sample.key];
    const auto version = std::find_if(
        held.begin(), held.end(), [&](const SampleVersion& v) { return v.record == sample.bytes; });
    if (version == held.end()) continue;
    if (--version->votes > 0) {
      lessVotes.insert(lessVotes.end(),
                       {version->votes, inverter, qint64{sample.key}, sample.bytes});
    } else {
      noVotes.insert(noVotes.end(), {inverter, qint64{sample.key}, sample.bytes});
      held.erase(version);
    }
  }
  std::vector<QVariant> removed, changed;
  std::map<ClockDay, int> removedPerDay;
  std::unordered_set<ClockSeconds> settled;
  for (const KeyedRecord<ClockSeconds>& sample : samples) {
    if (!settled.insert(sample.key).second) continue;
    const SampleVersion* shown = ShownVersion(versions[sample.key]);
    if (shown == nullptr) {
      ++counts->samples;
      ++removedPerDay[DayOfTime(sample.key)];
      removed.insert(removed.end(), {inverter, qint64{sample.key}});
    } else if (const auto before = shownBefore.find(sample.key);
               before == shownBefore.end() || before->second != shown->record) {
      changed.insert(changed.end(), {shown->record, inverter, qint64{sample.key}});
    }
  }
  // A day whose every sample goes leaves the summary; the others count fewer.
  std::vector<QVariant> emptied, fewer;
  for (const auto& [day, count] : removedPerDay) {
    emptied.insert(emptied.end(), {inverter, day, count});
    fewer.insert(fewer.end(), {count, inverter, day});
  }
  return RunEach(
             "UPDATE sample_versions SET votes = ?"
             " WHERE inverter = ? AND local_time = ? AND record = ?",
             4, lessVotes) &&
         RunEach("DELETE FROM sample_versions WHERE inverter = ? AND local_time = ? AND record = ?",
                 3, noVotes) &&
         RunEach("DELETE FROM samples WHERE inverter = ? AND local_time = ?", 2, removed) &&
         RunEach("UPDATE samples SET record = ? WHERE inverter = ? AND local_time = ?", 3,
                 changed) &&
         RunEach("DELETE FROM sample_days WHERE inverter = ? AND day = ? AND samples = ?", 3,
                 emptied) &&
         RunEach("UPDATE sample_days SET samples = samples - ? WHERE inverter = ? AND day = ?", 3,
                 fewer);
}

bool HistoryArchive::ForgetEnergy(qint64 inverter, ClockSeconds stamp, const KeyedEnergy& energy,
                                  ForgetCounts* counts) {
  if (energy.empty()) return true;
  const auto [first, last] = KeyRange(energy);
  // Only a day shown as this download held it can change.
  std::unordered_map<ClockDay, QByteArray> held;
  for (const KeyedRecord<ClockDay>& record : energy) held.emplace(record.key, record.bytes);
  std::vector<ClockDay> days;
  {
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    if (!Run(query,
             "SELECT day, record FROM energy WHERE inverter = ? AND day >= ? AND day <= ?"
             " AND downloaded = ?",
             {inverter, first, last, qint64{stamp}})) {
      return false;
    }
    while (query.next()) {
      const auto mine = held.find(query.value(0).toInt());
      if (mine != held.end() && mine->second == query.value(1).toByteArray()) {
        days.push_back(mine->first);
      }
    }
  }
  std::unordered_map<ClockDay, StoredEnergy> latest;
  if (!LatestRemainingEnergy(inverter, days, &latest)) return false;
  std::vector<QVariant> removed, replaced;
  for (const ClockDay day : days) {
    const auto found = latest.find(day);
    if (found == latest.end()) {
      ++counts->energyDays;
      removed.insert(removed.end(), {inverter, day});
    } else {
      replaced.insert(replaced.end(),
                      {found->second.record, found->second.downloaded, inverter, day});
    }
  }
  return RunEach("DELETE FROM energy WHERE inverter = ? AND day = ?", 2, removed) &&
         RunEach("UPDATE energy SET record = ?, downloaded = ? WHERE inverter = ? AND day = ?", 4,
                 replaced);
}

bool HistoryArchive::LatestRemainingEnergy(qint64 inverter, const std::vector<ClockDay>& days,
                                           std::unordered_map<ClockDay, StoredEnergy>* latest) {
  latest->clear();
  std::set<ClockDay> open(days.begin(), days.end());
  if (open.empty()) return true;
  // The records of a version-1 archive were stored before every import: they win a tie.
  std::unordered_map<ClockDay, StoredEnergy> earlier;
  if (!StoredEnergyDays("SELECT day, record, downloaded FROM energy_before_imports"
                        " WHERE inverter = ? AND day >= ? AND day <= ?",
                        inverter, *open.begin(), *open.rbegin(), &earlier)) {
    return false;
  }
  auto settleEarlier = [&](qint64 stamp) {
    for (auto day = open.begin(); day != open.end();) {
      const auto found = earlier.find(*day);
      if (found != earlier.end() && found->second.downloaded >= stamp) {
        latest->emplace(*day, found->second);
        day = open.erase(day);
      } else {
        ++day;
      }
    }
  };
  // The imports that may hold an open day, latest download first, a few at a time, each time
  // within the days still open.
  qint64 afterStamp = std::numeric_limits<qint64>::max(), afterId = 0;
  for (bool more = true; more && !open.empty();) {
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    if (!Run(query,
             "SELECT id, downloaded, samples, energy_days, records FROM imports"
             " WHERE inverter = ? AND records IS NOT NULL AND energy_days > 0"
             " AND first_day <= ? AND last_day >= ?"
             " AND (downloaded < ? OR (downloaded = ? AND id > ?))"
             " ORDER BY downloaded DESC, id LIMIT ?",
             {inverter, qint64{*open.rbegin()}, qint64{*open.begin()}, afterStamp, afterStamp,
              afterId, kImportsPerRead})) {
      return false;
    }
    more = false;
    while (query.next() && !open.empty()) {
      more = true;
      afterId = query.value(0).toLongLong();
      afterStamp = query.value(1).toLongLong();
      settleEarlier(afterStamp);
      KeyedSamples samples;
      KeyedEnergy energy;
      if (!SplitHeldRecords(query.value(4).toByteArray(), query.value(2).toInt(),
                            query.value(3).toInt(), &samples, &energy)) {
        lastError_ = "the records kept with an import are damaged";
        return false;
      }
      for (const KeyedRecord<ClockDay>& record : energy) {
        if (open.erase(record.key) > 0) {
          latest->emplace(record.key, StoredEnergy{record.bytes, afterStamp});
        }
      }
    }
  }
  settleEarlier(std::numeric_limits<qint64>::min());
  return true;
}
