// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "download/download_host.h"
#include "platform/message_box.h"

// A DownloadHost without a window, for downloads run by tools and benchmarks: it keeps a loaded
// history and tables of its own, has no display to update, shows no progress, has no events to
// handle, is never asked to close or cancel, passes its messages to platform::ShowMessageBox and
// writes its notices to standard error.
class WindowlessHost : public DownloadHost {
 public:
  WindowlessHost() { DefineTables(tables_); }
  ~WindowlessHost() override { ReleaseTables(tables_); }

  LoadedHistory& History() override { return history_; }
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
  void ShowNotice(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }

 private:
  LoadedHistory history_;
  HistoryTables tables_;
};

// For tools that run a download without a window: every message box, the host's or any other,
// goes to standard error as "caption: text" and sets *shown, which tells that something went
// wrong.
inline void ReportMessagesOnStandardError(bool* shown) {
  platform::SetMessageBoxFunction([shown](const std::string& text, const std::string& caption,
                                          platform::MessageButtons, platform::MessageIcon) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    *shown = true;
    return platform::MessageAnswer::Ok;
  });
}
