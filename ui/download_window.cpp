#include "ui/download_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <exception>

#include "ui/file_actions.h"
#include "ui/form_progress.h"
#include "ui/history_display.h"
#include "ui/window_widgets.h"

void DownloadWindow::UpdateDisplayAfterLoad() {
  fileActions_.ForgetArchiveStretch();
  display_.DisplayUpdateAfterLoad();
}

void DownloadWindow::EnableExport() { display_.EnableExport(); }

void DownloadWindow::ComboBoxFileChange() { display_.ComboBoxFileChange(); }

void DownloadWindow::FocusChart() { display_.FocusChart(); }

void DownloadWindow::PhaseBegun(const PhaseProgress& progress) {
  try {
    ReleaseFormProgress();
    FormProgress = new TFormProgress(nullptr, QString::fromUtf8(progress.title), true);
    FormProgress->ProgressBar1->setMinimum(0);
    FormProgress->ProgressBar1->setMaximum(progress.blocks);
    FormProgress->ProgressBar1->setValue(0);
    FormProgress->show();
  } catch (const std::exception& error) {
    platform::ShowMessageBox(error.what(), QCoreApplication::applicationName().toStdString(),
                             platform::MessageButtons::Ok, platform::MessageIcon::Error);
  }
}

// The bar redraws itself at once whenever a step changes its look; the label is redrawn when
// its text changes. Redrawing unchanged pixels after every block would only slow the download.
void DownloadWindow::BlockRead(const PhaseProgress& progress) {
  if (FormProgress == nullptr) return;
  FormProgress->ProgressBar1->setValue(FormProgress->ProgressBar1->value() + 1);
  const QString waitText = QString::fromUtf8(progress.waitText);
  if (FormProgress->Label1->text() != waitText) {
    FormProgress->Label1->setText(waitText);
    FormProgress->Label1->repaint();
  }
}

void DownloadWindow::PhaseEnded() { ReleaseFormProgress(); }

void DownloadWindow::HandlePendingEvents() { ProcessPendingEvent(); }

bool DownloadWindow::CancelRequested() const {
  return FormProgress != nullptr && FormProgress->CancelRequested;
}

void DownloadWindow::ShowMessage(const std::string& text, const std::string& caption,
                                 platform::MessageIcon icon) {
  platform::ShowMessageBox(text, caption, platform::MessageButtons::Ok, icon);
}
