#pragma once

#include <memory>

#include "download/download_host.h"

// A DownloadHost without a window, for downloads run by tools and benchmarks: it keeps a window
// state and tables of its own, has no display to update, shows no progress, has no events to
// handle, is never asked to close or cancel, and passes its messages to platform::ShowMessageBox.
class WindowlessHost : public DownloadHost {
 public:
  WindowlessHost() : state_(std::make_unique<MainWindowState>()) {
    ResetWindowState(*state_);
    DefineTables(tables_);
  }
  ~WindowlessHost() override { ReleaseTables(tables_); }

  MainWindowState& State() override { return *state_; }
  HistoryTables& Tables() override { return tables_; }
  void UpdateDisplayAfterLoad() override {}
  void EnableExport() override {}
  void ComboBoxFileChange() override {}
  void FocusChart() override {}
  void PhaseBegun(const PhaseProgress&) override {}
  void BlockRead(const PhaseProgress&) override {}
  void PhaseEnded() override {}
  void HandlePendingEvents() override {}
  bool CloseRequested() const override { return false; }
  bool CancelRequested() const override { return false; }
  void ShowMessage(const std::string& text, const std::string& caption,
                   platform::MessageIcon icon) override {
    platform::ShowMessageBox(text, caption, platform::MessageButtons::Ok, icon);
  }

 private:
  std::unique_ptr<MainWindowState> state_;  // large: kept off the stack
  HistoryTables tables_;
};
