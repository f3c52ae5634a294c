// SPDX-License-Identifier: GPL-3.0-or-later
#include <QSqlQuery>
#include <QVariant>

#include <limits>
#include <map>
#include <set>
#include <unordered_set>

#include "archive/archive_records.h"
#include "archive/history_archive.h"

// Lists the imports recorded for an inverter and takes files back out of its archive. Forget opens
// one transaction and hands each file to ForgetFile, which picks imports by content or by name;
// ForgetImportsWhere reads the records kept with them, and ForgetImport withdraws their votes.
// What the archive shows for a time or a day is then settled from the votes left. One ForgetCounts
// per file is passed down through these calls and filled on the way. The methods below Forget
// start no transaction themselves, so their caller must hold one and roll it back on false.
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
  while (Next(query)) {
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
    // A negative id means the archive has no such inverter: there is nothing to forget, and the
    // transaction commits with the counts at zero.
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
  // Files handled before the failure have raised their counts already, but the rollback brought
  // their records back, so the counts return to zero as well.
  counts->assign(files.size(), ForgetCounts{});
  return false;
}

bool HistoryArchive::ForgetFile(qint64 inverter, const FileIdentity& file, ForgetCounts* counts) {
  // By content first: a file keeps it under any name; by name when none holds it.
  if (!file.contentSha256.empty()) {
    if (!ForgetImportsWhere(inverter, "content_sha256 = ?",
                            {QByteArray::fromStdString(file.contentSha256)}, counts)) {
      return false;
    }
    // A match by content ends the search, so an import that has the same name but other content
    // stays.
    if (counts->imports > 0) {
      counts->match = ForgetCounts::Match::ByContent;
      return true;
    }
  }
  if (!ForgetImportsWhere(inverter, "file_name = ?", {QString::fromStdString(file.fileName)},
                          counts)) {
    return false;
  }
  if (counts->imports > 0) counts->match = ForgetCounts::Match::ByName;
  return true;
}

// The condition is SQL text joined to the statement, and its placeholders take the values in
// order, after the inverter's own: "file_name = ? AND content_sha256 <> ?" needs the name, then
// the digest. The matching imports are all read and split before the first is deleted.
bool HistoryArchive::ForgetImportsWhere(qint64 inverter, const QString& condition,
                                        const std::vector<QVariant>& values, ForgetCounts* counts) {
  struct Import {
    qint64 id;
    KeyedSamples samples;
    KeyedEnergy energy;
  };
  std::vector<Import> imports;
  {
    // The block ends this query before the deletes below run on the same connection.
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    std::vector<QVariant> bound = {inverter};
    bound.insert(bound.end(), values.begin(), values.end());
    // An import without kept records is not matched, since nothing would tell which votes to
    // withdraw.
    if (!Run(query,
             "SELECT id, samples, energy_days, records, file_name FROM imports"
             " WHERE inverter = ? AND records IS NOT NULL AND " +
                 condition + " ORDER BY id",
             bound)) {
      return false;
    }
    while (Next(query)) {
      Import& import = imports.emplace_back();
      import.id = query.value(0).toLongLong();
      const std::string name = query.value(4).toString().toStdString();
      // The two counts stored beside the bytes tell how many samples and energy days to split them
      // into. Bytes that do not fit fail the whole call, as a partial withdrawal would leave votes
      // that belong to no import.
      if (!SplitHeldRecords(query.value(3).toByteArray(), query.value(1).toInt(),
                            query.value(2).toInt(), &import.samples, &import.energy)) {
        lastError_ = "the records kept with the import of " + name + " are damaged";
        return false;
      }
      // The lowest id comes first, so the name reported is that of the earliest matching import.
      if (counts->importedAs.empty()) counts->importedAs = name;
    }
  }
  for (const Import& import : imports) {
    if (!ForgetImport(inverter, import.id, import.samples, import.energy, counts)) return false;
  }
  counts->imports += static_cast<int>(imports.size());
  return true;
}

bool HistoryArchive::ForgetImport(qint64 inverter, qint64 import, const KeyedSamples& samples,
                                  const KeyedEnergy& energy, ForgetCounts* counts) {
  QSqlQuery query(Database());
  return Run(query, "DELETE FROM imports WHERE id = ?", {import}) &&
         ForgetSamples(inverter, samples, counts) && ForgetEnergy(inverter, import, energy, counts);
}

// Withdraws one vote for each record, then compares what is shown with what was shown before.
// Suppose a time holds A and B with one vote each and A is shown: forgetting A's file drops A from
// 1 to 0, A is erased, and the samples row is rewritten with B. Had A been the one version, the
// row would go and its day would count one sample fewer.
bool HistoryArchive::ForgetSamples(qint64 inverter, const KeyedSamples& samples,
                                   ForgetCounts* counts) {
  if (samples.empty()) return true;
  SampleVersions versions;
  if (!LoadSampleVersions(inverter, samples, &versions)) return false;
  // Taken before any vote changes, because the loop below alters the versions in place.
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
  std::vector<qint64> changedTimes;  // removed or showing another version
  std::map<ClockDay, int> removedPerDay;
  std::unordered_set<ClockSeconds> settled;
  for (const KeyedRecord<ClockSeconds>& sample : samples) {
    // An import can hold several records of one time. The votes are all withdrawn by now, so the
    // first visit gives the final answer and a removed time is counted once.
    if (!settled.insert(sample.key).second) continue;
    const SampleVersion* shown = ShownVersion(versions[sample.key]);
    if (shown == nullptr) {
      ++counts->samples;
      ++removedPerDay[DayOfTime(sample.key)];
      removed.insert(removed.end(), {inverter, qint64{sample.key}});
      changedTimes.push_back(sample.key);
    } else if (const auto before = shownBefore.find(sample.key);
               before == shownBefore.end() || before->second != shown->record) {
      changed.insert(changed.end(), {shown->record, inverter, qint64{sample.key}});
      changedTimes.push_back(sample.key);
    }
  }
  // A day whose every sample goes leaves the summary; the others count fewer.
  std::vector<QVariant> emptied, fewer;
  // Both lists get every day that lost samples, and the statements sort them out: a day with 5
  // samples that loses 5 matches the delete, one that loses 2 does not and is updated to 3. The
  // delete must run first. After the update, a day of 4 that lost 2 would hold 2 and be deleted by
  // mistake.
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
                 fewer) &&
         MarkChanged(ChangedRecords::Samples, inverter, changedTimes);
}

// Energy votes carry the import they came from, so they are deleted by its id and not counted down
// as samples are. SettleEnergyDays then works out the days from first to last again from the votes
// left in the table.
bool HistoryArchive::ForgetEnergy(qint64 inverter, qint64 import, const KeyedEnergy& energy,
                                  ForgetCounts* counts) {
  if (energy.empty()) return true;
  const auto [first, last] = KeyRange(energy);
  QSqlQuery query(Database());
  std::unordered_map<ClockDay, StoredEnergy> before;
  std::unordered_map<ClockDay, EnergyVersion> shown;
  if (!Run(query,
           "DELETE FROM energy_votes"
           " WHERE inverter = ? AND day >= ? AND day <= ? AND from_import = ?",
           {inverter, first, last, import}) ||
      !SettleEnergyDays(inverter, first, last, &before, &shown, &counts->energyDays)) {
    return false;
  }
  // Days that show the same record as before are left out, so they are not marked as changed.
  const std::vector<ClockDay> changedDays = ChangedEnergyDays(before, shown);
  return MarkChanged(ChangedRecords::EnergyDays, inverter,
                     std::vector<qint64>(changedDays.begin(), changedDays.end()));
}
