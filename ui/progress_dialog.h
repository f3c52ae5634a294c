// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

// The small window that shows a download phase working: a line of text, a bar with the blocks
// done and an optional Cancel button. It belongs to its owner (the main window): it stays above
// it and opens centred over it, or on the screen without an owner. Where the button is shown,
// the title bar's close button and Escape ask to cancel as the button does; without it the user
// cannot close it.
class ProgressDialog : public QDialog {
  Q_OBJECT

 public:
  // Sets the window title and phaseLabel to text; cancelButton is shown only with ShowCancel.
  explicit ProgressDialog(QWidget* owner, const QString& text = QStringLiteral("Please wait..."),
                          bool ShowCancel = false);

  QLabel* phaseLabel;
  QProgressBar* progressBar;
  QPushButton* cancelButton;
  bool CancelRequested = false;

  // Sets CancelRequested and tells the download (CancelAsked).
  void CancelButtonClicked();
  // The text on the bar: the blocks done of all, the percentage, the time left.
  void SetBarText(const QString& text);

 public slots:
  void reject() override;  // Escape: never closes it

 signals:
  void CancelAsked();

 protected:
  void closeEvent(QCloseEvent* event) override;
};
