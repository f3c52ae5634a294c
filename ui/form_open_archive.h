// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "archive/archive_stretch.h"
#include "archive/clock_time.h"

class QCalendarWidget;
class QComboBox;
class QDate;
class QPushButton;
class HistoryArchive;

// The Open Archive dialog: the inverter (one the archive knows, or a name typed in) and a
// calendar on which the days of that inverter are marked, days with samples one way and days
// with energy alone another, so the gaps show at a glance; a legend under the calendar says which
// is which, a choice beside it of the length of samples shown about the day (a day, a week, a
// month, a year), and a line what choosing a day loads. It opens on the inverter's newest marked
// day; a double-click on a day or Open chooses the day shown.
class TFormOpenArchive : public QDialog {
  Q_OBJECT

 public:
  TFormOpenArchive(QWidget* parent, HistoryArchive& archive, const std::string& inverter,
                   StretchLength length = StretchLength::Day);

  std::string Inverter() const;
  ClockDay Day() const;
  StretchLength Length() const;
  // The days marked on the calendar, oldest first: those with samples, and those with energy
  // but no samples.
  const std::vector<ClockDay>& SampleDays() const { return sampleDays_; }
  const std::vector<ClockDay>& EnergyOnlyDays() const { return energyOnlyDays_; }

  static QDate DateOf(ClockDay day);
  static ClockDay DayOf(const QDate& date);

  QComboBox* ComboBoxInverter;
  QCalendarWidget* CalendarDays;
  QComboBox* ComboBoxLength;  // "a day", "a week", "a month", "a year"
  QPushButton* BtnOpen;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Reads the inverter's days, marks them instead of the former ones and shows the newest; an
  // inverter without records leaves the calendar where it was.
  void MarkDays();
  // Tells the user why the archive could not be read.
  void ReadFailed();

  HistoryArchive& archive_;
  std::vector<ClockDay> sampleDays_;
  std::vector<ClockDay> energyOnlyDays_;
};
