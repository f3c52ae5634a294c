// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/download_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <exception>
#include <utility>

#include "history/history_loader.h"
#include "history/history_messages.h"
#include "shell/process_settings.h"
#include "ui/download_progress_text.h"
#include "ui/file_actions.h"
#include "ui/history_display.h"
#include "ui/progress_dialog.h"

namespace {

// Data samples, then energy records.
constexpr int kPhases = 2;

}  // namespace

// Must be constructed on the window's thread: windowThread_ belongs to the thread that makes it,
// and that is where OnWindowThread sends its calls. The window, history, tables, display and file
// actions are referred to and not owned, so they have to outlive this object.
DownloadWindow::DownloadWindow(QWidget* window, LoadedHistory& history, HistoryTables& tables,
                               HistoryDisplay& display, FileActions& fileActions)
    : window_(window),
      history_(history),
      tables_(tables),
      display_(display),
      fileActions_(fileActions) {}

// The stop request comes before the join, or the window would wait for the whole download. The
// join is needed because the thread uses this object's members and because destroying a joinable
// std::thread terminates the program. A Finish still queued by then is dropped, so Ended is not
// called.
DownloadWindow::~DownloadWindow() {
  closeRequested_ = true;
  if (worker_.joinable()) worker_.join();
  ReleaseProgress();
}

// The calls run in the order they were queued, once the window's event loop gets to them, and the
// caller does not wait. So f must own copies of whatever it needs from the caller.
void DownloadWindow::OnWindowThread(std::function<void()> f) {
  QMetaObject::invokeMethod(&windowThread_, std::move(f), Qt::QueuedConnection);
}

void DownloadWindow::Start(Read read, const std::string& inverter, Ended ended,
                           std::function<void()> importStarts) {
  // A second Start during a download is ignored and its Ended is never called.
  if (Running()) return;
  ended_ = std::move(ended);
  // This state is reset before the thread exists, so it needs no lock; from then on phase_,
  // phaseClock_ and heldMessages_ are the download thread's until Finish has joined it.
  closeRequested_ = false;
  cancelRequested_ = false;
  phase_ = 0;
  heldMessages_.clear();
  // read and inverter are copied into the thread, since the caller's string may be gone before the
  // thread uses it.
  worker_ = std::thread([this, read, inverter, importStarts = std::move(importStarts)] {
    DownloadResult result;
    if (read == Read::kEverything) {
      result = session_.Run(*this);
    } else {
      ArchiveNotice notice;
      if (const std::optional<RememberedDownloads> remembered =
              ReadRememberedDownloads(inverter, &notice)) {
        result = session_.RunNewRecords(*this, remembered->memory);
      } else {
        // Without remembered downloads no exchange is made and result keeps its default value. The
        // notice is held like any other message, and the steps below still run, so the download
        // ends through Finish as usual.
        ShowMessage(notice.text, kHistoryMessageCaption, notice.icon);
      }
    }
    if (importStarts) importStarts();
    std::string importFailure = ImportDownloadIntoArchive(result, inverter);
    // Queued last, Finish runs after the LoadPair and progress calls of this download, so the pair
    // is on show before the messages and Ended.
    OnWindowThread([this, result, importFailure = std::move(importFailure)] {
      Finish(result, importFailure);
    });
  });
}

// Ends a download in a fixed order: join, dialog, import warning, held messages, then Ended. The
// join makes Running() false, so Ended may start the next download, and it hands heldMessages_
// over to this thread.
void DownloadWindow::Finish(const DownloadResult& result, const std::string& importFailure) {
  // The download's thread has nothing left to do but end.
  worker_.join();
  ReleaseProgress();
  if (!importFailure.empty()) {
    platform::ShowMessageBox(importFailure, kHistoryMessageCaption, platform::MessageButtons::Ok,
                             platform::MessageIcon::Warning);
  }
  for (const Message& message : std::exchange(heldMessages_, {})) {
    platform::ShowMessageBox(message.text, message.caption, platform::MessageButtons::Ok,
                             message.icon);
  }
  // ended_ is emptied before the call, so a callback that calls Start can store a new Ended
  // without replacing the one being run.
  if (ended_) std::exchange(ended_, {})(result, importFailure.empty());
}

// Returns before anything is loaded. The four steps are called directly inside the queued function
// because it is already on the window's thread; they do no queueing of their own, so other callers
// must be on that thread too.
void DownloadWindow::LoadPair(const std::string& path) {
  OnWindowThread([this, path] {
    LoadHistoryFile(history_, tables_, path.c_str(), Settings().NoSample);
    UpdateDisplayAfterLoad();
    EnableExport();
    ComboBoxFileChange();
    FocusChart();
  });
}

void DownloadWindow::UpdateDisplayAfterLoad() {
  fileActions_.ForgetArchiveStretch();
  display_.DisplayUpdateAfterLoad();
}

void DownloadWindow::EnableExport() { display_.EnableHistoryActions(); }

void DownloadWindow::ComboBoxFileChange() { display_.ComboBoxFileChange(); }

void DownloadWindow::FocusChart() { display_.FocusChart(); }

ProgressDialog* DownloadWindow::Progress() const { return progress_; }

// Can be called when there is no dialog. deleteLater puts the deletion off to the event loop, so a
// signal handler of the dialog still running can return first, and the cleared pointer makes later
// BlockRead calls do nothing.
void DownloadWindow::ReleaseProgress() {
  if (progress_ == nullptr) return;
  progress_->hide();
  progress_->deleteLater();
  progress_ = nullptr;
}

// Runs on the download's thread. The texts and the block count are taken from progress here,
// because the queued function runs later, when the reference may no longer hold.
void DownloadWindow::PhaseBegun(const PhaseProgress& progress) {
  ++phase_;
  phaseClock_.start();
  const QString title = QString::fromUtf8(progress.title);
  const QString label = QString::fromStdString(PhaseText(phase_, kPhases, progress.records));
  // With no blocks done the text has no time left, for example "0 of 2044 blocks (0 %)".
  const QString bar = QString::fromStdString(BlocksText(0, progress.blocks, 0));
  const int blocks = progress.blocks;
  OnWindowThread([this, title, label, bar, blocks] {
    // An exception must not leave a function run by Qt's event loop, so it is shown in a message
    // box and the download goes on.
    try {
      ReleaseProgress();
      progress_ = new ProgressDialog(window_, title, true);
      // Cancel just sets the atomic flag that the download's thread reads through CancelRequested.
      // With windowThread_ as context the connection ends with this object, so the lambda cannot
      // run on a destroyed one.
      QObject::connect(progress_, &ProgressDialog::CancelAsked, &windowThread_,
                       [this] { cancelRequested_ = true; });
      progress_->phaseLabel->setText(label);
      progress_->progressBar->setMinimum(0);
      progress_->progressBar->setMaximum(blocks);
      progress_->progressBar->setValue(0);
      progress_->SetBarText(bar);
      progress_->show();
    } catch (const std::exception& error) {
      platform::ShowMessageBox(error.what(), QCoreApplication::applicationName().toStdString(),
                               platform::MessageButtons::Ok, platform::MessageIcon::Error);
    }
  });
}

// The bar, with its text, redraws itself at once whenever a step changes its look; the phase's
// line stays as it began.
void DownloadWindow::BlockRead(const PhaseProgress& progress) {
  // The clock gives milliseconds since this phase began, so the time left does not count earlier
  // phases.
  const double seconds = static_cast<double>(phaseClock_.elapsed()) / 1000;
  const QString bar =
      QString::fromStdString(BlocksText(progress.blocksDone, progress.blocks, seconds));
  const int done = progress.blocksDone;
  OnWindowThread([this, bar, done] {
    // The dialog may be missing by the time this runs, for instance when making it failed.
    if (progress_ == nullptr) return;
    progress_->SetBarText(bar);
    progress_->progressBar->setValue(done);
  });
}

void DownloadWindow::PhaseEnded() {
  // Queued behind the phase's BlockRead calls, so the last step is drawn before the dialog goes.
  OnWindowThread([this] { ReleaseProgress(); });
}

void DownloadWindow::ShowMessage(const std::string& text, const std::string& caption,
                                 platform::MessageIcon icon) {
  // No lock is needed: the download's thread appends here, and Finish reads the list after joining
  // it.
  heldMessages_.push_back({text, caption, icon});
}

void DownloadWindow::ShowNotice(const std::string& text) {
  OnWindowThread([this, text] {
    // A window that is not a QMainWindow has no status bar to use, and the notice is dropped.
    if (auto* main = qobject_cast<QMainWindow*>(window_)) {
      main->statusBar()->showMessage(QString::fromStdString(text));
    }
  });
}
