#include "ui/form_progress.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(FormProgress, BuiltFromItsDesignWithTheConstructorsText) {
  for (bool showCancel : {false, true}) {
    TFormProgress dialog(nullptr, QStringLiteral("Data records downloading"), showCancel);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Data records downloading"));
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Data records downloading"));
    EXPECT_EQ(dialog.size(), QSize(412, 81));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.Label1->pos(), QPoint(16, 8));
    EXPECT_EQ(dialog.ProgressBar1->geometry(), QRect(16, 26, 385, 17));
    EXPECT_EQ(dialog.ProgressBar1->minimum(), 0);
    EXPECT_EQ(dialog.ProgressBar1->value(), 0);
    EXPECT_EQ(dialog.BtnCancel->geometry(), QRect(312, 49, 89, 25));
    EXPECT_EQ(dialog.BtnCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.BtnCancel->isVisible(), showCancel);
    // The icon is looked up only for a dialog that shows its button.
    EXPECT_EQ(dialog.BtnCancel->icon().isNull(), !showCancel);
    EXPECT_FALSE(dialog.CancelRequested);

    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinMaxButtonsHint));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((dialog.geometry().center() - screen.center()).manhattanLength(), 3);
  }
}

// Neither closing nor Escape closes it; the button and, where the button is shown, Escape ask
// to cancel.
TEST(FormProgress, UserCannotCloseItButCanAskToCancel) {
  TFormProgress withoutButton(nullptr, QStringLiteral("Data records downloading"), false);
  withoutButton.show();
  withoutButton.close();
  QTest::keyClick(&withoutButton, Qt::Key_Escape);
  EXPECT_TRUE(withoutButton.isVisible());
  EXPECT_FALSE(withoutButton.CancelRequested);

  for (const bool byEscape : {false, true}) {
    TFormProgress dialog(nullptr, QStringLiteral("Energy data records downloading"), true);
    dialog.show();
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.CancelRequested);
    if (byEscape) {
      QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
      QTest::mouseClick(dialog.BtnCancel, Qt::LeftButton);
    }
    EXPECT_TRUE(dialog.CancelRequested);
    EXPECT_TRUE(dialog.isVisible());
  }
}

TEST(FormProgress, ReleaseHidesEmptiesAndDestroysTheCurrentDialog) {
  FormProgress = new TFormProgress(nullptr, QStringLiteral("Data records downloading"));
  FormProgress->show();
  QPointer<TFormProgress> released = FormProgress;
  ReleaseFormProgress();
  EXPECT_EQ(FormProgress, nullptr);
  ASSERT_FALSE(released.isNull());
  EXPECT_FALSE(released->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(released.isNull());
  ReleaseFormProgress();  // nothing to release
  EXPECT_EQ(FormProgress, nullptr);
}

}  // namespace
