// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "archive/archive_stretch.h"
#include "archive/clock_time.h"
#include "ui/archive_reads.h"
#include "ui/background_read.h"

class QCalendarWidget;
class QComboBox;
class QDate;
class QLabel;
class QPushButton;

// The Open Archive dialog: the inverter (one the archive knows, or a name typed in) and a
// calendar on which the days of that inverter are marked, days with samples one way and days
// with energy alone another, so the gaps show at a glance; a legend under the calendar says which
// is which, a choice beside it of the length of samples shown about the day (a day, a week, a
// month, a year), and a line what choosing a day loads. It opens on the inverter's newest marked
// day; a double-click on a day or Open chooses the day shown.
// It opens at once and reads the archive at url on threads of Qt's pool, saying meanwhile that it
// reads; Cancel ends it while a read waits. An archive that cannot be opened is told, and the
// dialog closes as cancelled.
class OpenArchiveDialog : public QDialog {
  Q_OBJECT

 public:
  // inverter: the one kept in the settings.
  OpenArchiveDialog(QWidget* parent, const std::string& url, const std::string& inverter,
                    StretchLength length = StretchLength::Day);

  std::string Inverter() const;
  ClockDay Day() const;
  StretchLength Length() const;
  // The days marked on the calendar, oldest first: those with samples, and those with energy
  // but no samples.
  const std::vector<ClockDay>& SampleDays() const { return sampleDays_; }
  const std::vector<ClockDay>& EnergyOnlyDays() const { return energyOnlyDays_; }
  // Whether a read of the archive is under way.
  bool Reading() const { return catalog_.UnderWay() || days_.UnderWay(); }

  static QDate DateOf(ClockDay day);
  static ClockDay DayOf(const QDate& date);

  QComboBox* ComboBoxInverter;
  QCalendarWidget* CalendarDays;
  QComboBox* ComboBoxLength;  // "a day", "a week", "a month", "a year"
  QPushButton* BtnOpen;
  QLabel* LabelReading;  // "Reading the archive…", while a read is under way

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CatalogRead(ArchiveCatalog catalog);
  // Starts reading the inverter's days; the last inverter chosen is the one marked.
  void ReadDays(const std::string& inverter);
  // Marks the inverter's days instead of the former ones and shows the newest; an inverter
  // without records leaves the calendar where it was.
  void MarkDays(InverterDays days);
  void ShowReading();

  std::string url_;
  std::vector<ClockDay> sampleDays_;
  std::vector<ClockDay> energyOnlyDays_;
  BackgroundRead<ArchiveCatalog> catalog_;
  BackgroundRead<InverterDays> days_;
};
