// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <array>
#include <functional>
#include <vector>

#include "history/date_time.h"
#include "history/history_loader.h"
#include "history/loaded_history.h"
#include "ui/chart_image.h"
#include "ui/sample_display.h"
#include "ui/view_state.h"
#include "ui/window_settings.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QPushButton;
class QRadioButton;
class QWidget;
class ChartLayer;
class ReadoutPanel;
class TGradShape;

// The sample display: the panel of eight channels (swatch, tick and quantity each) with the
// choice between all samples and one day, the lines they draw on the chart, and the cursor line
// whose sample the read-out shows (chosen by a click on the chart or the arrow keys).
//
// Positions on the chart (firstShownIndex, lastShownIndex, cursorIndex) count rows of
// sampleTable; the read-out shows the slot of sampleRecords that such a row was made from.
class SampleChartController : public QObject {
 public:
  // The panel is made in panelParent; the channels start as the settings kept them.
  SampleChartController(QWidget* panelParent, ChartLayer& chart, ReadoutPanel& readout,
                        ViewState& view, const LoadedHistory& history, HistoryTables& tables,
                        WindowSettings& settings);

  QFrame* Panel() const { return panel_; }
  // Channel i (0..7) to its controls; any other index gives those of channel 0.
  TGradShape* ChannelSwatch(int channel) const;
  QCheckBox* ChannelCheck(int channel) const;
  QComboBox* ChannelCombo(int channel) const;
  static int ChannelSeries(int channel);

  // The file chooser switched to the sample display (or a load showed it): the panel, the axes
  // of the samples, the day list and every ticked line, the read-out where the cursor was.
  void ShowDisplay();
  // The energy display takes over: the panel and the read-out go.
  void HideDisplay();
  // A stretch of the archive is shown: Prev and Next under the channels call step (-1, +1), and
  // a day or more without samples breaks the lines. Null: a file pair, joined lines.
  void SetStretchSteps(std::function<void(int)> step);
  // The days of the stretch shown, from..to (the end of its last day): its time axis spans them
  // in whole hours, days, weeks, months or years.
  void SetStretchDays(DateTime from, DateTime to);
  // Prev and Next lead only where the archive holds samples.
  void EnableStretchSteps(bool previous, bool next);
  // The history was loaded anew: the day list and every ticked line again, in the mode shown.
  void RedrawKeepingView();
  // The days of the lines drawn, and each line's quantity in its colour.
  ShownOnChart WhatTheChartShows() const;

  void DrawChannel(int channel);
  void ClearReadoutIfNoChannel();
  void RadioButtonAllSamplesClick();
  void RadioButtonSingleDayClick();
  void ComboBoxSingleDayChange();

  // The read-out of table row index, with the cursor line at pixel x of the chart.
  void ShowReadout(int index, int x);
  void ClearReadout();
  void OnClickSeries(int series, int pointIndex, Qt::MouseButton button, QPoint pixel);
  void Chart1ClickBackground(Qt::MouseButton button, QPoint pixel);
  // The tooltip of the samples nearest the pointer: their time and each drawn line's value.
  void ShowHover(QPoint pixel);
  // Left and Right move the cursor by one sample; true when the key was taken (never while the
  // energy display is shown).
  bool KeyDown(int key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreatePanel(QWidget* panelParent);
  void CreateCursorLine();
  // The chart's axes as designed, before anything was loaded.
  void SetUpChartDesign();
  void RestoreChannels();
  // A first start's first load shows something at once: the power on the first channel and the
  // two string voltages on the next, kept as if chosen once the user changes a channel.
  void TickFirstStartChannels();
  // A channel as it is shown: ticked or not, with its quantity.
  WindowSettings::Channel ChannelShown(int channel) const;
  void RememberChannel(int channel);
  // After the time axis moved, the cursor line goes back to the time it marks.
  void KeepCursorLineOnItsTime();
  // The first active line series, -1 when none.
  int FirstActiveLineSeries() const;
  void BringCursorIntoShownRange();
  void DrawEveryChannel();

  ChartLayer& chart_;
  ReadoutPanel& readout_;
  ViewState& view_;
  const LoadedHistory& history_;
  HistoryTables& tables_;
  WindowSettings& settings_;
  // True while the energy display is shown: clicks and keys are not the read-out's then.
  bool hidden_ = false;
  bool firstStart_ = false;       // no channel kept yet, nothing shown yet
  bool keepAllChannels_ = false;  // the first start's channels are not kept yet
  std::vector<DayRun> dayRuns_;
  DateTime cursorTime_ = 0;   // the time the cursor line marks
  DateTime stretchFrom_ = 0;  // the days of the archive's stretch shown
  DateTime stretchTo_ = 0;

  QFrame* panel_ = nullptr;
  std::array<TGradShape*, kChannels> swatches_{};
  std::array<QCheckBox*, kChannels> ticks_{};
  std::array<QComboBox*, kChannels> quantityChoosers_{};
  QRadioButton* allSamples_ = nullptr;
  QWidget* stretchSteps_ = nullptr;
  QPushButton* previousStretch_ = nullptr;
  QPushButton* nextStretch_ = nullptr;
  std::function<void(int)> stepStretch_;
  QRadioButton* singleDay_ = nullptr;
  QComboBox* dayChooser_ = nullptr;
  TGradShape* cursorLine_ = nullptr;
};
