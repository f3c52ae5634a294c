// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFutureWatcher>
#include <QWidget>
#include <string>
#include <vector>

#include "health/health_findings.h"
#include "ui/health_dialog.h"

class ChartLayer;
struct LoadedHistory;

// The energy day view's marks of flagged days: a small triangle above each bar of a day that a
// finding covers, the findings' lines on hover. A layer over the chart that takes no click: the
// chart's own clicks and keys pass through it. The findings are those of the history shown,
// the archive's read on a thread of Qt's pool.
class HealthDayMarkers : public QWidget {
 public:
  explicit HealthDayMarkers(ChartLayer& chart);

  // The findings of the archive's inverter, read in the background; of a pair, checked at once.
  void ReadArchive(const std::string& url, const std::string& inverter, DateTime now);
  void CheckPair(const LoadedHistory& history, DateTime now);
  // The bars of the energy day view, by their times; none outside the day view.
  void ShowBars(const std::vector<DateTime>& bars);

  // The marks drawn, left to right: where each is and the lines it tells.
  struct Mark {
    QRect area;
    QString lines;
  };
  std::vector<Mark> Marks() const;
  // The lines of the mark under a point of the screen; empty where there is none.
  QString LinesAt(QPoint globalPosition) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetFindings(const std::vector<HealthFinding>& findings);

  ChartLayer& chart_;
  std::vector<FlaggedDay> flagged_;
  std::vector<DateTime> bars_;
  QFutureWatcher<ArchiveHealth> watcher_;
  bool readingArchive_ = false;  // the archive's findings are still to come
};
