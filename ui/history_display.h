#pragma once

// What the actions that load a history (Open, Open Archive, Refresh, the start file, a download)
// need of the window that shows it.
class HistoryDisplay {
 public:
  virtual ~HistoryDisplay() = default;

  // After a load: the file chooser's state and the loaded history's name.
  virtual void DisplayUpdateAfterLoad() = 0;
  // Rebuilds the chart for the file kind chosen in the file chooser.
  virtual void ComboBoxFileChange() = 0;
  virtual void EnableExport() = 0;
  virtual void FocusChart() = 0;
};
