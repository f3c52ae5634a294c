// SPDX-License-Identifier: GPL-3.0-or-later
#include <QByteArray>
#include <QMetaType>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <vector>

#include "archive/history_archive.h"

namespace {

// Keeps for each inverter what a later download needs to know of the earlier ones, and finds
// between which times of day it delivered power. RememberDownload stores the areas and the
// download stamps in one transaction, and Remembered reads them back, both telling the areas apart
// by the numbers here. PoweredTimesOfDay uses none of that state and walks the stored samples
// instead. Each method returns false when a statement it runs fails.
constexpr int kDataSampleArea = 0;
// Both numbers are stored in download_areas, whose CHECK admits only 0 and 1, so changing them
// would misread existing archives.
constexpr int kEnergyArea = 1;
// The word of a data sample that holds its power (W).
constexpr int kPowerOffset = 28;

}  // namespace

// An inverter the archive does not know gives true and an empty result. After false the result may
// be half filled, as the stamps are read before the areas.
bool HistoryArchive::Remembered(const std::string& inverter, RememberedDownloads* remembered) {
  *remembered = RememberedDownloads{};
  QSqlQuery query(Database());
  if (!Run(query, "SELECT last_full_download, last_complete_download FROM inverters WHERE name = ?",
           {QString::fromStdString(inverter)})) {
    return false;
  }
  if (Next(query)) {
    // A null column must be skipped: toLongLong would turn it into 0, a download in 1970.
    if (!query.isNull(0)) remembered->lastFullDownload = query.value(0).toLongLong();
    if (!query.isNull(1)) remembered->lastCompleteDownload = query.value(1).toLongLong();
  }
  // Only one row was fetched, so the result is released before the same query object runs the next
  // statement.
  query.finish();
  if (!Run(query,
           "SELECT area, start_entry, stop_entry, check_address, check_record"
           " FROM download_areas JOIN inverters ON inverters.id = download_areas.inverter"
           " WHERE inverters.name = ?",
           {QString::fromStdString(inverter)})) {
    return false;
  }
  while (Next(query)) {
    RememberedArea& area = query.value(0).toInt() == kDataSampleArea
                               ? remembered->memory.dataSamples
                               : remembered->memory.energy;
    area.start = static_cast<uint16_t>(query.value(1).toUInt());
    area.stop = static_cast<uint16_t>(query.value(2).toUInt());
    area.checkAddress = static_cast<uint16_t>(query.value(3).toUInt());
    const QByteArray record = query.value(4).toByteArray();
    // A null check record arrives as an empty one, the counterpart of how RememberDownload stores
    // it.
    area.checkRecord.assign(record.begin(), record.end());
  }
  return true;
}

// Whatever is passed as nullopt keeps its stored value, and a failure at any step undoes the whole
// call.
bool HistoryArchive::RememberDownload(const std::string& inverter,
                                      const std::optional<RememberedArea>& dataSamples,
                                      const std::optional<RememberedArea>& energy,
                                      std::optional<ClockSeconds> fullDownloadAt,
                                      std::optional<ClockSeconds> completeAt) {
  // A full download counts as a complete one too, so its stamp fills both columns unless
  // completeAt is given.
  if (fullDownloadAt && !completeAt) completeAt = fullDownloadAt;
  if (!Begin()) return false;
  // The steps sit in a lambda so that each early return of false reaches the single Rollback
  // below.
  auto remember = [&]() {
    qint64 id;
    if (!InverterIdForImport(inverter, &id)) return false;
    QSqlQuery query(Database());
    for (const auto& [area, read] :
         {std::pair{kDataSampleArea, &dataSamples}, std::pair{kEnergyArea, &energy}}) {
      if (!read->has_value()) continue;
      const RememberedArea& kept = **read;
      // An area without a check record is kept as such: it continues nothing.
      const QVariant record =
          kept.checkRecord.empty()
              ? QVariant(QMetaType(QMetaType::QByteArray))
              : QVariant(QByteArray(reinterpret_cast<const char*>(kept.checkRecord.data()),
                                    static_cast<qsizetype>(kept.checkRecord.size())));
      // There is one row per inverter and area, so a later download overwrites the earlier one's
      // values.
      if (!Run(query,
               "INSERT INTO download_areas"
               " (inverter, area, start_entry, stop_entry, check_address, check_record)"
               " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (inverter, area) DO UPDATE SET"
               " start_entry = excluded.start_entry, stop_entry = excluded.stop_entry,"
               " check_address = excluded.check_address, check_record = excluded.check_record",
               {id, area, int{kept.start}, int{kept.stop}, int{kept.checkAddress}, record})) {
        return false;
      }
    }
    return (!fullDownloadAt ||
            Run(query, "UPDATE inverters SET last_full_download = ? WHERE id = ?",
                {qint64{*fullDownloadAt}, id})) &&
           (!completeAt ||
            Run(query, "UPDATE inverters SET last_complete_download = ? WHERE id = ?",
                {qint64{*completeAt}, id}));
  };
  if (remember()) return Commit();
  Rollback();
  return false;
}

// True with times left empty means too few days hold samples, or none of the samples shows power.
// days must be at least 1, since the first and last day found are used below.
bool HistoryArchive::PoweredTimesOfDay(const std::string& inverter, int days,
                                       std::optional<TimesOfDay>* times) {
  times->reset();
  qint64 id;
  if (!FindInverter(inverter, &id)) return false;
  QSqlQuery query(Database());
  // sample_days has rows only for days that hold samples, so gaps in the calendar are passed over
  // and not counted.
  if (!Run(query, "SELECT day FROM sample_days WHERE inverter = ? ORDER BY day DESC LIMIT ?",
           {id, days})) {
    return false;
  }
  std::vector<ClockDay> newest;
  while (Next(query)) newest.push_back(query.value(0).toInt());
  if (static_cast<int>(newest.size()) < days) return true;
  std::optional<TimesOfDay> found;
  // The days come newest first, so back() is the oldest. They are widened before multiplying
  // because day 24856 times 86400 is 2147558400, more than a 32-bit int holds.
  const bool walked = ForEachSample(
      inverter, qint64{newest.back()} * kSecondsPerDay,
      (qint64{newest.front()} + 1) * kSecondsPerDay - 1, [&found](const DataSampleRecord& sample) {
        ClockSeconds time;
        // Returning true skips this sample and goes on with the walk.
        if (SampleValue(sample, kPowerOffset) <= 0 || !SampleTime(sample, &time)) return true;
        const int second = static_cast<int>(time % kSecondsPerDay);
        if (!found) found = TimesOfDay{second, second};
        // The span covers all the days together: 06:10 to 20:20 on one and 06:05 to 20:00 on
        // another give 06:05 to 20:20.
        found->first = std::min(found->first, second);
        found->last = std::max(found->last, second);
        return true;
      });
  // A walk that broke off has seen only some of the samples, so its partial span is not handed
  // out.
  if (walked) *times = found;
  return walked;
}
