// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "history/history_loader.h"
#include "platform/message_box.h"

// Where one phase of a download stands, as its host shows it.
struct PhaseProgress {
  const char* title;     // "Data records downloading": the dialog's title and first label
  const char* waitText;  // "Please wait ...  data records downloading": its label after a block
  const char* records;   // "data samples", "energy records"
  int blocksDone = 0;
  int blocks = 0;  // all the phase reads
};

// What a download needs of the one who runs it: the main window, or a program without a window.
// The session calls it only on the thread the download runs on; the window runs it on a thread of
// its own, so its stop requests (CloseRequested, CancelRequested) are read there while the
// window's thread sets them.
class DownloadHost {
 public:
  virtual ~DownloadHost() = default;

  // The new pair has been written: path is its energy file, or its data file where no energy
  // was written. By default it is loaded here into History() and Tables(), and the finishing
  // steps below follow; a host whose display lives on another thread loads it there instead.
  virtual void LoadPair(const std::string& path);
  // Where the new pair is loaded.
  virtual LoadedHistory& History() = 0;
  virtual HistoryTables& Tables() = 0;

  // The finish of a download, in this order, after the new pair has been loaded: the display
  // update after a load, ActionExport enabled, ComboBoxFileChange, keyboard focus to Chart1.
  virtual void UpdateDisplayAfterLoad() = 0;
  virtual void EnableExport() = 0;
  virtual void ComboBoxFileChange() = 0;
  virtual void FocusChart() = 0;

  // Each phase begins (blocksDone 0), advances once per block read, and ends however it ends.
  virtual void PhaseBegun(const PhaseProgress& progress) = 0;
  virtual void BlockRead(const PhaseProgress& progress) = 0;
  virtual void PhaseEnded() = 0;

  // Called before each block and, about every 10 ms, while an exchange waits for its reply, for a
  // host that runs the download on the thread of its events (a test's). A download asked for
  // meanwhile does nothing; no other exchange may start.
  virtual void HandlePendingEvents() = 0;
  // Asked before each block, after HandlePendingEvents. True once the user has asked to close
  // the window while a download runs: the window keeps itself open until ActionDownloadExecute
  // has returned, then closes (see DownloadSession::InProgress).
  virtual bool CloseRequested() const = 0;
  // True once the user has asked to cancel the download.
  virtual bool CancelRequested() const = 0;
  // Asked each time the host's events have been handled while an exchange waits: true ends the
  // exchange under way at once, and the download as a close or Cancel ends it.
  virtual bool StopRequested() const { return CloseRequested() || CancelRequested(); }

  // A message for the user: why the download could not run or ended early, and what it left.
  virtual void ShowMessage(const std::string& text, const std::string& caption,
                           platform::MessageIcon icon) = 0;
  // One line for the user that needs no answer and does not stop the download: the window's
  // status bar, a program's standard error.
  virtual void ShowNotice(const std::string& text) = 0;
};
