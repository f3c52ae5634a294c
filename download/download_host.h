#pragma once

#include "history/history_loader.h"
#include "history/window_state.h"

// What a download needs of the main window. The window implements it; tests use a fake.
class DownloadHost {
 public:
  virtual ~DownloadHost() = default;

  virtual MainWindowState& State() = 0;
  virtual HistoryTables& Tables() = 0;

  // The finish of a download, in this order, after the new pair has been loaded: the display
  // update after a load, ActionExport enabled, ComboBoxFileChange, keyboard focus to Chart1.
  virtual void UpdateDisplayAfterLoad() = 0;
  virtual void EnableExport() = 0;
  virtual void ComboBoxFileChange() = 0;
  virtual void FocusChart() = 0;

  // True once the user has asked to close the window while a download runs. The window keeps
  // itself open until ActionDownloadExecute has returned, then closes (see DownloadInProgress).
  virtual bool CloseRequested() const = 0;
};
