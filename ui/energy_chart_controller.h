// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <cstdint>

#include "history/history_loader.h"
#include "ui/chart_image.h"
#include "ui/view_state.h"

class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;
class ChartLayer;
class HealthDayMarkers;

// The energy display: the panel with the four views (Day, Month, Year, Total), Prev and Next
// for the day and month views and the title of the period shown, and the bars it draws on the
// chart from energyTable.
class EnergyChartController : public QObject {
 public:
  // The panel is made in panelParent, hidden.
  EnergyChartController(QWidget* panelParent, ChartLayer& chart, ViewState& view,
                        HistoryTables& tables);

  QFrame* Panel() const { return panel_; }
  // The marks of flagged days above the day view's bars.
  HealthDayMarkers& Markers() const { return *markers_; }

  // The file chooser switched to the energy display (or a load showed it): its axes and the day
  // view of the newest month.
  void ShowDisplay();
  // The sample display takes over: the panel goes and the next showing starts at the newest
  // period.
  void HideDisplay();
  // The days of the records the bars are made of.
  ShownOnChart WhatTheChartShows() const { return {shownDays_, {}}; }

  void DrawEnergyChart();
  void RadioButtonDayClick();
  void RadioButtonMonthClick();
  void RadioButtonYearClick();
  void RadioButtonTotalClick();
  // The months of every year side by side, one colour per year and a legend.
  void RadioButtonCompareClick();
  // Whether the energy records are the whole archive's: the total view is then one bar per
  // year with the lifetime energy below, and the years can be compared.
  void SetWholeArchive(bool wholeArchive);
  // The tooltip of the bar under the pointer, while the energy display is shown.
  void ShowHover(QPoint pixel);
  void PngBitBtnPrevClick();
  void PngBitBtnNextClick();

 private:
  void CreatePanel(QWidget* panelParent);
  // The newest period of the view, its navigation and its time labels.
  void SelectEnergyView(uint8_t view);
  void StepEnergyChart(int step);
  void DrawYearComparison();

  ChartLayer& chart_;
  ViewState& view_;
  HistoryTables& tables_;

  QFrame* panel_ = nullptr;
  QRadioButton* dayView_ = nullptr;
  QRadioButton* monthView_ = nullptr;
  QRadioButton* yearView_ = nullptr;
  QRadioButton* totalView_ = nullptr;
  QRadioButton* compareView_ = nullptr;
  bool wholeArchive_ = false;
  QPushButton* previousPeriod_ = nullptr;
  QPushButton* nextPeriod_ = nullptr;
  QLabel* periodTitle_ = nullptr;
  ShownDays shownDays_;
  HealthDayMarkers* markers_ = nullptr;  // a child of the chart
};
