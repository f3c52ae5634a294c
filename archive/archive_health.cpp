// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/archive_health.h"

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "archive/archive_records.h"
#include "archive/history_archive.h"
#include "health/health_checks.h"

namespace {

// The day of the checks (DayNumber) of a day of the clock, and the first second of one.
int HealthDay(ClockDay day) { return DayNumber(DateTimeOfDay(day)); }
// A whole day number is also the DateTime of that day's midnight, so a cast is enough.
ClockSeconds StartOfHealthDay(int day) { return ClockSecondsOf(static_cast<DateTime>(day)); }

// The samples of the health days first..last, appended to samples oldest first.
bool ReadSamples(HistoryArchive& archive, const std::string& inverter, int first, int last,
                 std::vector<HealthSample>* samples) {
  // Both ends of the range are included, hence the second taken off: with first and last both day
  // 10, it runs from the start of day 10 to one second before day 11.
  return archive.ForEachSample(inverter, StartOfHealthDay(first), StartOfHealthDay(last + 1) - 1,
                               [samples](const DataSampleRecord& record) {
                                 // A record that gives no health sample is passed over without an
                                 // error.
                                 if (const auto sample = HealthSampleOf(record)) {
                                   samples->push_back(*sample);
                                 }
                                 return true;
                               });
}

}  // namespace

// The table stores days of the clock while the checks count in their own day numbers, so the
// bounds are converted on the way in and each day on the way out. Both bounds are included. An
// unknown inverter gives an empty list and true.
bool HistoryArchive::ReportedFindingDays(const std::string& inverter, int firstDay, int lastDay,
                                         std::vector<FindingDay>* days) {
  days->clear();
  qint64 id;
  if (!FindInverter(inverter, &id)) return false;
  if (id < 0) return true;
  QSqlQuery query(Database());
  query.setForwardOnly(true);
  if (!Run(query,
           "SELECT kind, string_number, phase_number, day FROM reported_findings"
           " WHERE inverter = ? AND day >= ? AND day <= ?",
           {id, qint64{DayOfTime(StartOfHealthDay(firstDay))},
            qint64{DayOfTime(StartOfHealthDay(lastDay))}})) {
    return false;
  }
  while (Next(query)) {
    FindingDay day;
    // A kind a later program added is no kind this one checks.
    if (!HealthKindNamed(query.value(0).toString().toStdString(), &day.kind)) continue;
    day.string = query.value(1).toInt();
    day.phase = query.value(2).toInt();
    day.day = HealthDay(query.value(3).toInt());
    days->push_back(day);
  }
  return query.lastError().type() == QSqlError::NoError || Fail(query);
}

// A finding already in the table keeps its row and its first reported_at, so the same days may be
// handed in again. The rows go in together or, on a failure, not at all. For an unknown inverter
// nothing is stored and the result is still true.
bool HistoryArchive::RememberReportedFindings(const std::string& inverter,
                                              const std::vector<FindingDay>& days,
                                              ClockSeconds at) {
  if (days.empty()) return true;
  qint64 id;
  if (!FindInverter(inverter, &id)) return false;
  if (id < 0) return true;
  std::vector<QVariant> rows;
  // Six values per finding, in the order of the columns below; the 6 given to RunEach must agree.
  rows.reserve(days.size() * 6);
  for (const FindingDay& day : days) {
    rows.insert(rows.end(), {id, QString::fromLatin1(HealthKindName(day.kind)), day.string,
                             day.phase, qint64{DayOfTime(StartOfHealthDay(day.day))}, qint64{at}});
  }
  if (!Begin()) return false;
  if (!RunEach("INSERT INTO reported_findings"
               " (inverter, kind, string_number, phase_number, day, reported_at)"
               " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
               6, rows)) {
    Rollback();
    return false;
  }
  return Commit();
}

// Builds one entry per download stamp, oldest first, from the rows of its files. Files stamped
// 100, 100 and 200 give two entries, the first fed by two files.
bool HistoryArchive::Downloads(const std::string& inverter, ClockSeconds newestSampleSince,
                               std::vector<ArchivedDownload>* downloads) {
  downloads->clear();
  qint64 id;
  if (!FindInverter(inverter, &id)) return false;
  QSqlQuery query(Database());
  query.setForwardOnly(true);
  // The files of one download share its stamp; the records they hold are read only where asked.
  if (!Run(query,
           "SELECT downloaded, samples, energy_days,"
           " CASE WHEN downloaded >= ? AND samples > 0 THEN records END"
           " FROM imports WHERE inverter = ? ORDER BY downloaded, id",
           {qint64{newestSampleSince}, id})) {
    return false;
  }
  while (query.next()) {
    const ClockSeconds stamp = query.value(0).toLongLong();
    // Comparing with the last entry is enough because the rows come ordered by stamp.
    if (downloads->empty() || downloads->back().time != stamp) downloads->push_back({stamp, {}});
    KeyedSamples samples;
    KeyedEnergy energy;
    // A file whose records were not asked for, or cannot be split, still leaves its download in
    // the list; it just adds no newest sample. Forgetting such a file fails instead, since there
    // the records are needed.
    if (query.value(3).isNull() ||
        !SplitHeldRecords(query.value(3).toByteArray(), query.value(1).toInt(),
                          query.value(2).toInt(), &samples, &energy)) {
      continue;
    }
    std::optional<DataSampleRecord>& newest = downloads->back().newestSample;
    // The search goes on from the newest sample an earlier file of the same download gave. If that
    // was at 500 and this file holds 480 and 510, 480 is passed over and 510 takes its place.
    ClockSeconds newestTime = std::numeric_limits<ClockSeconds>::min();
    if (newest) SampleTime(*newest, &newestTime);
    for (const KeyedRecord<ClockSeconds>& sample : samples) {
      if (sample.key <= newestTime) continue;
      newestTime = sample.key;
      newest.emplace();
      std::copy(sample.bytes.begin(), sample.bytes.end(), newest->bytes);
    }
  }
  // next() returns false both at the end of the rows and on a failure, and the last error tells
  // the two apart.
  return query.lastError().type() == QSqlError::NoError || Fail(query);
}

// The days holding samples and energy are read first, as they fix the checked stretch, and that
// stretch then limits which samples and download records are read. On false the input may be
// partly filled.
bool ReadHealthInput(HistoryArchive& archive, const std::string& inverter, int days, DateTime now,
                     HealthInput* input) {
  *input = HealthInput{};
  input->now = now;
  std::vector<ClockDay> clockDays;
  if (!archive.SampleDays(inverter, &clockDays)) return false;
  std::vector<int> sampleDays;
  sampleDays.reserve(clockDays.size());
  for (const ClockDay day : clockDays) sampleDays.push_back(HealthDay(day));
  // Every energy day counts: a month is compared with the same month of every other year.
  if (!archive.ForEachEnergyRecord(inverter, std::numeric_limits<ClockDay>::min(),
                                   std::numeric_limits<ClockDay>::max(),
                                   [input](const EnergyRecord& record) {
                                     if (const auto day = HealthEnergyDayOf(record)) {
                                       input->energyDays.push_back(*day);
                                     }
                                     return true;
                                   })) {
    return false;
  }
  std::vector<int> energyDays;
  energyDays.reserve(input->energyDays.size());
  for (const HealthEnergyDay& day : input->energyDays) energyDays.push_back(day.day);

  const CheckedStretch checked = CheckedDays(sampleDays, energyDays, days);
  if (!sampleDays.empty()) {
    // front() and back() stand for the oldest and newest day, so this relies on SampleDays giving
    // the days in ascending order.
    input->firstSampleDay = sampleDays.front();
    // The plant's sample rate is that of the two weeks up to its newest sample, which may lie
    // before the checked days when only energy was recorded since.
    const int rateFirst = sampleDays.back() - kSampleRateDays + 1;
    const int rateLast = sampleDays.back();
    // The two stretches are read apart only when whole days lie between them. With the newest
    // sample on day 100 and a rate stretch of 14 days from day 87, a check from day 105 reads 87
    // to 100 here and its own days below. A check from day 101 or earlier takes one joined read,
    // so no sample is appended twice.
    if (checked.Empty() || rateLast + 1 < checked.firstDay) {
      if (!ReadSamples(archive, inverter, rateFirst, rateLast, &input->samples)) return false;
    }
    if (!checked.Empty()) {
      const int first = rateLast + 1 < checked.firstDay ? checked.firstDay
                                                        : std::min(rateFirst, checked.firstDay);
      if (!ReadSamples(archive, inverter, first, checked.lastDay, &input->samples)) return false;
    }
  }

  std::vector<ArchivedDownload> downloads;
  // With no day to check, no stamp passes the comparison in Downloads unless it equals the largest
  // value, so the downloads are listed by time without reading their records.
  const ClockSeconds since = checked.Empty() ? std::numeric_limits<ClockSeconds>::max()
                                             : StartOfHealthDay(checked.firstDay);
  if (!archive.Downloads(inverter, since, &downloads)) return false;
  for (const ArchivedDownload& download : downloads) {
    HealthDownload& into = input->downloads.emplace_back();
    into.time = DateTimeOfClock(download.time);
    if (download.newestSample) into.newestSample = HealthSampleOf(*download.newestSample);
  }
  return true;
}
