// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/archive_reads.h"

#include <algorithm>

#include "archive/archive_location.h"
#include "archive/history_archive.h"
#include "archive/sample_read_ahead.h"
#include "history/history_messages.h"
#include "ui/archive_messages.h"

// Reads for the window which inverters and days an archive holds and the samples of a stretch. The
// days, the catalog and most stretches are read through a HistoryArchive opened for that one call
// by OpenFor, which leaves the reason in the answer when opening fails; ReadStepStretch goes
// through the caller's SampleReadAhead instead. Failures travel back as ArchiveNotice values, and
// showing one is a separate step.
void ShowArchiveNotice(const ArchiveNotice& notice) {
  platform::ShowMessageBox(notice.text, kHistoryMessageCaption, platform::MessageButtons::Ok,
                           notice.icon);
}

bool OpenArchiveToRead(HistoryArchive& archive, const std::string& url, ArchiveNotice* notice) {
  std::string error;
  if (OpenArchiveAt(archive, url, &error, ArchiveOpening::ExistingOnly)) return true;
  // An archive that does not exist yet is told as information, any other failure to open as an
  // error.
  if (archive.ArchiveMissing()) {
    ArchiveLocation location;
    // Parsed again only to name the archive in the text: by its path for SQLite, by
    // DescribeLocation otherwise.
    ParseArchiveUrl(url, &location, &error);
    *notice = {NoArchiveYetText(location.kind == ArchiveLocation::Kind::SQLite
                                    ? location.path
                                    : DescribeLocation(location)),
               platform::MessageIcon::Information};
  } else {
    *notice = CannotShowNotice(error);
  }
  return false;
}

ArchiveNotice CannotShowNotice(const std::string& error) {
  return {"The archive cannot be shown: " + ArchiveErrorReason(error) + ".",
          platform::MessageIcon::Error};
}

ArchiveNotice ReadFailureNotice(const std::string& error) {
  return {"Cannot read the archive: " + ArchiveErrorReason(error) + ".",
          platform::MessageIcon::Error};
}

namespace {

// Opens the archive at url to read it, or gives the answer's failure why it cannot.
template <typename Answer>
bool OpenFor(HistoryArchive& archive, const std::string& url, Answer* answer) {
  // Answer needs no more than a failure member that takes a notice, so the days, the catalog and
  // the stretches share this.
  ArchiveNotice notice;
  if (OpenArchiveToRead(archive, url, &notice)) return true;
  answer->failure = notice;
  return false;
}

void ReadDaysOf(HistoryArchive& archive, InverterDays* days) {
  // Without an inverter there is nothing to ask: the lists stay empty and no failure is set.
  if (days->inverter.empty()) return;
  if (!archive.SampleDays(days->inverter, &days->samples) ||
      !archive.EnergyDays(days->inverter, &days->energy)) {
    days->failure = ReadFailureNotice(archive.LastError());
    // The sample days may have been read before the energy days failed; both lists are emptied, so
    // a failure never comes with half the days.
    days->samples.clear();
    days->energy.clear();
  }
}

}  // namespace

InverterDays ReadInverterDays(const std::string& url, const std::string& inverter) {
  InverterDays days;
  days.inverter = inverter;
  HistoryArchive archive;
  if (!OpenFor(archive, url, &days)) return days;
  ReadDaysOf(archive, &days);
  return days;
}

ArchiveCatalog ReadArchiveCatalog(const std::string& url, const std::string& keptInverter) {
  ArchiveCatalog catalog;
  HistoryArchive archive;
  if (!OpenFor(archive, url, &catalog)) return catalog;
  catalog.opened = true;
  // The kept inverter stays proposed when the list cannot be read or no newest import is found.
  catalog.days.inverter = keptInverter;
  std::string newest;
  if (!archive.Inverters(&catalog.inverters)) {
    catalog.failure = ReadFailureNotice(archive.LastError());
  } else if (std::find(catalog.inverters.begin(), catalog.inverters.end(), keptInverter) ==
                 catalog.inverters.end() &&
             archive.NewestImportedInverter(&newest) && !newest.empty()) {
    // With A and B in the archive, C kept and B imported last, B is proposed.
    catalog.days.inverter = newest;
  }
  ReadDaysOf(archive, &catalog.days);
  // The first failure stands: one from listing the inverters is not replaced by one from reading
  // the days.
  if (!catalog.failure) catalog.failure = catalog.days.failure;
  return catalog;
}

StretchAnswer ReadStretchToShow(const std::string& url, const ArchiveStretch& stretch,
                                bool noSample) {
  StretchAnswer answer{stretch, std::nullopt, {}};
  HistoryArchive archive;
  if (!OpenFor(archive, url, &answer)) return answer;
  answer.read = ReadArchiveStretch(archive, stretch, noSample);
  if (!answer.read.read) answer.failure = ReadFailureNotice(answer.read.error);
  return answer;
}

StretchAnswer ReadStepStretch(const std::string& url, const ArchiveStretch& stretch, bool noSample,
                              SampleReadAhead& steps) {
  StretchAnswer answer{stretch, std::nullopt, {}};
  std::vector<DataSampleRecord> samples;
  std::string error;
  switch (steps.Read(url, stretch, &samples, &error)) {
    case SampleReadAhead::Outcome::kRead: answer.read = StretchOfSamples(samples, noSample); break;
    case SampleReadAhead::Outcome::kNotOpened: answer.failure = CannotShowNotice(error); break;
    case SampleReadAhead::Outcome::kNotRead: answer.failure = ReadFailureNotice(error); break;
  }
  return answer;
}

StretchAnswer ReadNewestStretch(const std::string& url, const std::string& inverter,
                                StretchLength length, bool noSample) {
  // Day 0 holds the place until the status is read, and stays in the answer if opening or reading
  // the status fails.
  StretchAnswer answer{{inverter, 0, length}, std::nullopt, {}};
  HistoryArchive archive;
  InverterStatus status;
  if (!OpenFor(archive, url, &answer)) return answer;
  if (!archive.Status(inverter, &status)) {
    answer.failure = ReadFailureNotice(archive.LastError());
    return answer;
  }
  // The later of the two last days wins, and a kind without records counts as 0. Samples up to day
  // 100 and energy up to day 102 give 102; without energy records the day is 100.
  answer.stretch.day = std::max(status.samples > 0 ? DayOfTime(status.lastSample) : 0,
                                status.energyDays > 0 ? status.lastEnergyDay : 0);
  answer.read = ReadArchiveStretch(archive, answer.stretch, noSample);
  if (!answer.read.read) answer.failure = ReadFailureNotice(answer.read.error);
  return answer;
}
