// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress_dialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// CustomizeWindowHint switches off the default title-bar controls, so the close button is there
// only when asked for along with Cancel.
Qt::WindowFlags DialogFlags(bool showCancel) {
  const Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  return showCancel ? flags | Qt::WindowCloseButtonHint : flags;
}

}  // namespace

ProgressDialog::ProgressDialog(QWidget* owner, const QString& text, bool ShowCancel)
    : QDialog(owner, DialogFlags(ShowCancel)),
      phaseLabel(new QLabel(QStringLiteral("Please wait..."), this)),
      progressBar(new QProgressBar(this)),
      cancelButton(new QPushButton(QStringLiteral("Cancel"), this)) {
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  // The children are placed by fixed coordinates and would not follow a resize.
  setFixedSize(412, 81);
  phaseLabel->setGeometry(16, 8, 385, 16);
  progressBar->setGeometry(16, 26, 385, 17);
  progressBar->setRange(0, 100);
  progressBar->setValue(0);
  progressBar->setTextVisible(false);
  cancelButton->setGeometry(312, 49, 89, 25);
  // The icon-theme lookup is a good part of the start-up's time, and the dialog made at start-up
  // has no button to show it on.
  if (ShowCancel) cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  cancelButton->setIconSize(QSize(16, 16));
  // Buttons in a dialog are auto-default, so Enter could press Cancel without this.
  cancelButton->setAutoDefault(false);
  connect(cancelButton, &QPushButton::clicked, this, &ProgressDialog::CancelButtonClicked);

  setWindowTitle(text);
  phaseLabel->setText(text);
  cancelButton->setVisible(ShowCancel);
  CancelRequested = false;

  const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QPoint centre = owner != nullptr ? owner->window()->geometry().center()
                                           : screen->availableGeometry().center();
    // Moves the top left corner by half the size, 206 to the left and 40 up, which puts the middle
    // on centre.
    move(centre - QPoint(width() / 2, height() / 2));
  }
}

// The bar treats the text as a format: %p, %v and %m in it are replaced by its own numbers.
void ProgressDialog::SetBarText(const QString& text) {
  progressBar->setTextVisible(true);
  progressBar->setFormat(text);
}

void ProgressDialog::CancelButtonClicked() {
  CancelRequested = true;
  emit CancelAsked();
}

void ProgressDialog::reject() {
  // The base class's reject is not called, so the dialog stays open. isHidden tells whether the
  // button itself was hidden, even while the dialog is not on the screen.
  if (!cancelButton->isHidden()) CancelButtonClicked();
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
  // The download ends the phase and releases the dialog itself.
  reject();
  // An accepted close event would hide the dialog.
  event->ignore();
}
