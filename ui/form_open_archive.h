#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "archive/clock_time.h"

class QCalendarWidget;
class QComboBox;
class QDate;
class QPushButton;
class HistoryArchive;

// The Open Archive dialog: the inverter (one the archive knows, or a name typed in) and a
// calendar on which the days that hold samples of that inverter are marked, so the gaps show at
// a glance. It opens on the inverter's newest day with samples; a double-click on a day or Open
// chooses the day shown.
class TFormOpenArchive : public QDialog {
  Q_OBJECT

 public:
  TFormOpenArchive(QWidget* parent, HistoryArchive& archive, const std::string& inverter);

  std::string Inverter() const;
  ClockDay Day() const;
  // The days marked on the calendar, oldest first.
  const std::vector<ClockDay>& MarkedDays() const { return markedDays_; }

  static QDate DateOf(ClockDay day);
  static ClockDay DayOf(const QDate& date);

  QComboBox* ComboBoxInverter;
  QCalendarWidget* CalendarDays;
  QPushButton* BtnOpen;

 private:
  // Reads the inverter's days with samples, marks them instead of the former ones and shows the
  // newest; an inverter without samples leaves the calendar where it was.
  void MarkSampleDays();

  HistoryArchive& archive_;
  std::vector<ClockDay> markedDays_;
};
