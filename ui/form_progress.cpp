// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form_progress.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// Builds a fixed-size window with a line of text, a percent bar and a Cancel button, centred over
// its owner. The button, Escape and a request to close the window all lead to BtnCancelClick,
// which raises CancelRequested for code that polls and emits CancelAsked for code that listens.
// None of them closes the window: that is left to the code running the phase.
Qt::WindowFlags DialogFlags(bool showCancel) {
  const Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  return showCancel ? flags | Qt::WindowCloseButtonHint : flags;
}

}  // namespace

TFormProgress::TFormProgress(QWidget* owner, const QString& text, bool ShowCancel)
    : QDialog(owner, DialogFlags(ShowCancel)),
      Label1(new QLabel(QStringLiteral("Please wait..."), this)),
      ProgressBar1(new QProgressBar(this)),
      BtnCancel(new QPushButton(QStringLiteral("Cancel"), this)) {
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  setFixedSize(412, 81);
  Label1->setGeometry(16, 8, 385, 16);
  ProgressBar1->setGeometry(16, 26, 385, 17);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  BtnCancel->setGeometry(312, 49, 89, 25);
  // The icon-theme lookup is a good part of the start-up's time, and the dialog made at start-up
  // has no button to show it on.
  if (ShowCancel) BtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  BtnCancel->setIconSize(QSize(16, 16));
  BtnCancel->setAutoDefault(false);
  connect(BtnCancel, &QPushButton::clicked, this, &TFormProgress::BtnCancelClick);

  setWindowTitle(text);
  Label1->setText(text);
  BtnCancel->setVisible(ShowCancel);
  CancelRequested = false;

  const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    // The owner may be a child widget, whose geometry is relative to its parent, so the top-level
    // window's is used. A centre of (960, 540) puts the 412 by 81 dialog at (754, 500).
    const QPoint centre = owner != nullptr ? owner->window()->geometry().center()
                                           : screen->availableGeometry().center();
    move(centre - QPoint(width() / 2, height() / 2));
  }
}

void TFormProgress::SetBarText(const QString& text) {
  ProgressBar1->setTextVisible(true);
  ProgressBar1->setFormat(text);
}

void TFormProgress::BtnCancelClick() {
  CancelRequested = true;
  emit CancelAsked();
}

void TFormProgress::reject() {
  // isHidden tells whether the button itself was hidden; isVisible would also be false while the
  // dialog is not shown. QDialog::reject is not called, as it would hide the dialog.
  if (!BtnCancel->isHidden()) BtnCancelClick();
}

void TFormProgress::closeEvent(QCloseEvent* event) {
  // The download ends the phase and releases the dialog itself.
  reject();
  event->ignore();
}
