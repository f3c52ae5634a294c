// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_stretch.h"
#include "archive/clock_time.h"
#include "platform/message_box.h"

class HistoryArchive;
class SampleReadAhead;

// The window's reads of its archive, free of any window. Each opens a connection of its own on
// the thread it runs on (Qt's connections stay on the thread that made them), so they run on
// threads of Qt's pool and a server that stopped answering holds up no window.

// What to tell the user of an archive that could not be read.
struct ArchiveNotice {
  std::string text;
  platform::MessageIcon icon = platform::MessageIcon::Error;
};
void ShowArchiveNotice(const ArchiveNotice& notice);

// Opens the archive at url to read it, creating nothing; false, with what to tell the user, when
// it is missing (no error: downloads and imports fill it) or cannot be opened.
bool OpenArchiveToRead(HistoryArchive& archive, const std::string& url, ArchiveNotice* notice);
// "The archive cannot be shown: <the database's reason>." of an archive that cannot be opened.
ArchiveNotice CannotShowNotice(const std::string& error);
// "Cannot read the archive: <the database's reason>."
ArchiveNotice ReadFailureNotice(const std::string& error);

// The days of one inverter that Open Archive's calendar marks.
struct InverterDays {
  std::string inverter;
  std::vector<ClockDay> samples;  // the days with samples, oldest first
  std::vector<ClockDay> energy;   // the days with energy, oldest first
  std::optional<ArchiveNotice> failure;
};
InverterDays ReadInverterDays(const std::string& url, const std::string& inverter);

// What Open Archive's dialog offers: the inverters the archive holds, the one it proposes (the
// inverter kept in the settings while the archive holds it, else the one the archive imported
// last) and that inverter's days.
struct ArchiveCatalog {
  bool opened = false;
  std::optional<ArchiveNotice> failure;  // the archive could not be opened, or a read failed
  std::vector<std::string> inverters;
  InverterDays days;  // of the proposed inverter, days.inverter
};
ArchiveCatalog ReadArchiveCatalog(const std::string& url, const std::string& keptInverter);

// A stretch to show, read; a failure leaves nothing to take.
struct StretchAnswer {
  ArchiveStretch stretch;
  std::optional<ArchiveNotice> failure;
  StretchRead read;
};
// The stretch's samples and every energy day of its inverter.
StretchAnswer ReadStretchToShow(const std::string& url, const ArchiveStretch& stretch,
                                bool noSample);
// The samples alone of the stretch a step leads to, through steps: read ahead, or read on its
// connection.
StretchAnswer ReadStepStretch(const std::string& url, const ArchiveStretch& stretch, bool noSample,
                              SampleReadAhead& steps);
// The stretch of the given length about the inverter's newest day that holds a sample or an
// energy record.
StretchAnswer ReadNewestStretch(const std::string& url, const std::string& inverter,
                                StretchLength length, bool noSample);
