// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/download_host.h"
#include "download/history_download.h"

class QWidget;
class FileActions;
class HistoryDisplay;
class ProgressDialog;

// The window as a download's host. The download runs on a thread of its own and reaches the
// window only through queued calls: a progress dialog per phase, the status bar's notices, the
// new pair loaded and shown once it is written, the messages held until what was written has been
// imported (on the download's thread) so the user is told after the import. The window's thread
// never waits for the link; Cancel and closing set a stop request the waiting exchange sees at
// once.
class DownloadWindow : public DownloadHost {
 public:
  DownloadWindow(QWidget* window, LoadedHistory& history, HistoryTables& tables,
                 HistoryDisplay& display, FileActions& fileActions);
  // Stops a download under way and waits for its thread to end.
  ~DownloadWindow() override;
  DownloadWindow(const DownloadWindow&) = delete;
  DownloadWindow& operator=(const DownloadWindow&) = delete;

  // How a download ended, on the window's thread, after its pair was loaded and its messages
  // shown: its result, and whether the archive stored what it wrote.
  using Ended = std::function<void(const DownloadResult& result, bool stored)>;
  // Starts a download on its own thread: of everything, or of the records after those the
  // window's archive remembers of inverter (read there first: a download that cannot learn them
  // does not run, and the user is told why); what it writes is imported into the archive as
  // inverter. importStarts, where given, runs on the download's thread just before the import.
  enum class Read { kEverything, kNewRecords };
  void Start(Read read, const std::string& inverter, Ended ended,
             std::function<void()> importStarts = {});
  // Whether a download runs, from Start until its Ended has been called (window's thread).
  bool Running() const { return worker_.joinable(); }
  // The user asked to close the window: the download ends at once, its whole records kept.
  void RequestClose() { closeRequested_ = true; }
  // The window's downloads: the link stays open from one to the next. Not to be used while one
  // runs.
  DownloadSession& Session() { return session_; }
  // The current phase's progress dialog, null between phases (window's thread).
  ProgressDialog* Progress() const;

  // The download's side, called on its thread. LoadPair loads the pair into the window's history
  // and tables on the window's thread, then runs the four finishing steps there.
  void LoadPair(const std::string& path) override;
  LoadedHistory& History() override { return history_; }
  HistoryTables& Tables() override { return tables_; }
  void UpdateDisplayAfterLoad() override;
  void EnableExport() override;
  void ComboBoxFileChange() override;
  void FocusChart() override;
  void PhaseBegun(const PhaseProgress& progress) override;
  void BlockRead(const PhaseProgress& progress) override;
  void PhaseEnded() override;
  void HandlePendingEvents() override {}
  bool CloseRequested() const override { return closeRequested_; }
  bool CancelRequested() const override { return cancelRequested_; }
  void ShowMessage(const std::string& text, const std::string& caption,
                   platform::MessageIcon icon) override;
  void ShowNotice(const std::string& text) override;

 private:
  // Runs f on the window's thread, unless the window has gone by then.
  void OnWindowThread(std::function<void()> f);
  // The end of a download on the window's thread.
  void Finish(const DownloadResult& result, const std::string& importFailure);
  void ReleaseProgress();

  QWidget* window_;
  LoadedHistory& history_;
  HistoryTables& tables_;
  HistoryDisplay& display_;
  FileActions& fileActions_;
  DownloadSession session_;
  // Queued calls go to it; those still queued when it goes are dropped.
  QObject windowThread_;
  std::thread worker_;
  Ended ended_;
  std::atomic<bool> closeRequested_ = false;
  std::atomic<bool> cancelRequested_ = false;
  QPointer<ProgressDialog> progress_;
  // The download's thread's own, handed over at the end.
  struct Message {
    std::string text;
    std::string caption;
    platform::MessageIcon icon;
  };
  std::vector<Message> heldMessages_;
  int phase_ = 0;  // the phase under way, 1 for the data samples
  QElapsedTimer phaseClock_;
};
