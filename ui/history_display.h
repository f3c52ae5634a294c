// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/chart_image.h"

// What the actions that load a history (Open, Open Archive, Refresh, the start file, a download)
// and those that picture the chart need of the window that shows it.
class HistoryDisplay {
 public:
  virtual ~HistoryDisplay() = default;

  // After a load: the file chooser's state and the loaded history's name.
  virtual void DisplayUpdateAfterLoad() = 0;
  // Rebuilds the chart for the file kind chosen in the file chooser.
  virtual void ComboBoxFileChange() = 0;
  // Draws the display shown again from the history loaded anew, keeping its view: the mode,
  // the channels and the energy view and period.
  virtual void RedrawKeepingView() = 0;
  // Whether the energy display is the one shown.
  virtual bool ShowsEnergy() const = 0;
  // A history is loaded: Refresh, Export, Save Chart As and Copy Chart become usable.
  virtual void EnableHistoryActions() = 0;
  virtual void FocusChart() = 0;
  // What the display shown draws on the chart now.
  virtual ShownOnChart WhatTheChartShows() = 0;
};
