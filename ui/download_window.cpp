#include "ui/download_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <exception>
#include <utility>

#include "ui/download_progress_text.h"
#include "ui/file_actions.h"
#include "ui/form_progress.h"
#include "ui/history_display.h"
#include "ui/window_widgets.h"

namespace {

// Data samples, then energy records.
constexpr int kPhases = 2;

}  // namespace

DownloadResult DownloadWindow::Run() {
  phase_ = 0;
  return ::ActionDownloadExecute(*this);
}

DownloadResult DownloadWindow::RunNewRecords(const RememberedMemory& remembered) {
  phase_ = 0;
  return DownloadNewRecords(*this, remembered);
}

void DownloadWindow::UpdateDisplayAfterLoad() {
  fileActions_.ForgetArchiveStretch();
  display_.DisplayUpdateAfterLoad();
}

void DownloadWindow::EnableExport() { display_.EnableHistoryActions(); }

void DownloadWindow::ComboBoxFileChange() { display_.ComboBoxFileChange(); }

void DownloadWindow::FocusChart() { display_.FocusChart(); }

void DownloadWindow::PhaseBegun(const PhaseProgress& progress) {
  try {
    ReleaseFormProgress();
    ++phase_;
    phaseClock_.start();
    FormProgress = new TFormProgress(window_, QString::fromUtf8(progress.title), true);
    FormProgress->Label1->setText(
        QString::fromStdString(PhaseText(phase_, kPhases, progress.records)));
    FormProgress->ProgressBar1->setMinimum(0);
    FormProgress->ProgressBar1->setMaximum(progress.blocks);
    FormProgress->ProgressBar1->setValue(0);
    FormProgress->SetBarText(QString::fromStdString(BlocksText(0, progress.blocks, 0)));
    FormProgress->show();
  } catch (const std::exception& error) {
    platform::ShowMessageBox(error.what(), QCoreApplication::applicationName().toStdString(),
                             platform::MessageButtons::Ok, platform::MessageIcon::Error);
  }
}

// The bar, with its text, redraws itself at once whenever a step changes its look; the phase's
// line stays as it began.
void DownloadWindow::BlockRead(const PhaseProgress& progress) {
  if (FormProgress == nullptr) return;
  const double seconds = static_cast<double>(phaseClock_.elapsed()) / 1000;
  FormProgress->SetBarText(
      QString::fromStdString(BlocksText(progress.blocksDone, progress.blocks, seconds)));
  FormProgress->ProgressBar1->setValue(FormProgress->ProgressBar1->value() + 1);
}

void DownloadWindow::PhaseEnded() { ReleaseFormProgress(); }

void DownloadWindow::HandlePendingEvents() { ProcessPendingEvent(); }

bool DownloadWindow::CancelRequested() const {
  return FormProgress != nullptr && FormProgress->CancelRequested;
}

void DownloadWindow::ShowMessage(const std::string& text, const std::string& caption,
                                 platform::MessageIcon icon) {
  heldMessages_.push_back({text, caption, icon});
}

void DownloadWindow::ShowHeldMessages() {
  for (const Message& message : std::exchange(heldMessages_, {})) {
    platform::ShowMessageBox(message.text, message.caption, platform::MessageButtons::Ok,
                             message.icon);
  }
}

void DownloadWindow::ShowNotice(const std::string& text) {
  if (auto* main = qobject_cast<QMainWindow*>(window_)) {
    main->statusBar()->showMessage(QString::fromStdString(text));
  }
}
