#pragma once

#include <QDialog>
#include <QString>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

// The small window that shows a download phase working: a line of text, a bar and an optional
// Cancel button. It has a fixed border and no title-bar buttons, so the user cannot close it;
// Escape asks to cancel as the button does, where the button is shown.
class TFormProgress : public QDialog {
  Q_OBJECT

 public:
  // Sets the window title and Label1 to text; BtnCancel is shown only with ShowCancel.
  explicit TFormProgress(QWidget* owner, const QString& text = QStringLiteral("Please wait..."),
                         bool ShowCancel = false);

  QLabel* Label1;
  QProgressBar* ProgressBar1;
  QPushButton* BtnCancel;
  bool CancelRequested = false;

  void BtnCancelClick();

 public slots:
  void reject() override;  // Escape: never closes it

 protected:
  void closeEvent(QCloseEvent* event) override;
};

// The current progress dialog; empty between phases.
extern TFormProgress* FormProgress;

// Hides the current dialog, destroys it once the events under way have been handled, and
// empties FormProgress.
void ReleaseFormProgress();
