#pragma once

#include <QElapsedTimer>
#include <string>
#include <vector>

#include "download/download_host.h"
#include "download/history_download.h"

class QWidget;
class FileActions;
class HistoryDisplay;

// The window as a download sees it: a progress dialog per phase owned by the window, the
// window's events handled between blocks and while a reply is awaited, message boxes, and the
// display of the new pair at the end.
class DownloadWindow : public DownloadHost {
 public:
  DownloadWindow(QWidget* window, LoadedHistory& history, HistoryTables& tables,
                 HistoryDisplay& display, FileActions& fileActions)
      : window_(window),
        history_(history),
        tables_(tables),
        display_(display),
        fileActions_(fileActions) {}

  // Runs a download with this host: of everything, or of the records after those the archive
  // remembers.
  DownloadResult Run();
  DownloadResult RunNewRecords(const RememberedMemory& remembered);
  // Set when the user asks to close the window while a download runs: the download ends after
  // the exchange under way.
  void SetCloseRequested(bool requested) { closeRequested_ = requested; }

  LoadedHistory& History() override { return history_; }
  HistoryTables& Tables() override { return tables_; }
  void UpdateDisplayAfterLoad() override;
  void EnableExport() override;
  void ComboBoxFileChange() override;
  void FocusChart() override;

  void PhaseBegun(const PhaseProgress& progress) override;
  void BlockRead(const PhaseProgress& progress) override;
  void PhaseEnded() override;

  void HandlePendingEvents() override;
  bool CloseRequested() const override { return closeRequested_; }
  bool CancelRequested() const override;
  // Held until ShowHeldMessages, so that what a download wrote is imported before the user is
  // told how it ended.
  void ShowMessage(const std::string& text, const std::string& caption,
                   platform::MessageIcon icon) override;
  void ShowHeldMessages();
  // In the window's status bar.
  void ShowNotice(const std::string& text) override;

 private:
  QWidget* window_;
  LoadedHistory& history_;
  HistoryTables& tables_;
  HistoryDisplay& display_;
  FileActions& fileActions_;
  bool closeRequested_ = false;
  struct Message {
    std::string text;
    std::string caption;
    platform::MessageIcon icon;
  };
  std::vector<Message> heldMessages_;
  int phase_ = 0;  // the phase under way, 1 for the data samples
  QElapsedTimer phaseClock_;
};
