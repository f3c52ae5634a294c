// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress_dialog.h"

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

// Each check runs without and with the cancel button, since the constructor's third argument may
// change only the button's visibility, its icon and the close button in the title bar, never the
// text, size or layout.
TEST(FormProgress, BuiltFromItsDesignWithTheConstructorsText) {
  for (bool showCancel : {false, true}) {
    ProgressDialog dialog(nullptr, QStringLiteral("Data records downloading"), showCancel);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Data records downloading"));
    EXPECT_EQ(dialog.phaseLabel->text(), QStringLiteral("Data records downloading"));
    EXPECT_EQ(dialog.size(), QSize(412, 81));
    // Equal limits are what stop the user resizing the dialog; the size check above fixes the
    // value they are equal at.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.phaseLabel->pos(), QPoint(16, 8));
    EXPECT_EQ(dialog.progressBar->geometry(), QRect(16, 26, 385, 17));
    EXPECT_EQ(dialog.progressBar->minimum(), 0);
    EXPECT_EQ(dialog.progressBar->value(), 0);
    // A hidden button keeps its place. Its right edge, 312 + 89 = 401, lines up with the bar's, 16
    // + 385.
    EXPECT_EQ(dialog.cancelButton->geometry(), QRect(312, 49, 89, 25));
    EXPECT_EQ(dialog.cancelButton->text(), QStringLiteral("Cancel"));
    // isVisible() is true only while the parent is shown too, so this depends on the show() above.
    EXPECT_EQ(dialog.cancelButton->isVisible(), showCancel);
    // The icon is looked up only for a dialog that shows its button.
    EXPECT_EQ(dialog.cancelButton->icon().isNull(), !showCancel);
    EXPECT_FALSE(dialog.CancelRequested);

    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    // The close button only where it can ask to cancel.
    EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), showCancel);
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinMaxButtonsHint));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The 3 pixels cover the horizontal and vertical offsets added together, which leaves room for
    // center() dropping the half pixel of an even size.
    EXPECT_LE((dialog.geometry().center() - screen.center()).manhattanLength(), 3);
  }
}

TEST(FormProgress, BelongsToItsOwnerAndOpensCentredOverIt) {
  QWidget owner;
  owner.setGeometry(100, 120, 818, 600);
  owner.show();
  ProgressDialog dialog(&owner, QStringLiteral("Data records downloading"), true);
  dialog.show();
  EXPECT_EQ(dialog.parentWidget(), &owner);
  // Qt embeds a widget that has a parent unless it carries a window flag, so ownership and being a
  // window are checked separately.
  EXPECT_TRUE(dialog.isWindow());
  // By the integer arithmetic of center(), the owner's centre is (508, 419).
  EXPECT_LE((dialog.geometry().center() - owner.geometry().center()).manhattanLength(), 3);
}

// Neither closing nor Escape closes it. Without the button nothing asks to cancel; with it, the
// button, the title bar's close button and Escape do.
TEST(FormProgress, UserCannotCloseItButCanAskToCancel) {
  ProgressDialog withoutButton(nullptr, QStringLiteral("Data records downloading"), false);
  withoutButton.show();
  withoutButton.close();
  QTest::keyClick(&withoutButton, Qt::Key_Escape);
  EXPECT_TRUE(withoutButton.isVisible());
  EXPECT_FALSE(withoutButton.CancelRequested);

  // Each way gets a fresh dialog, so CancelRequested starts out false and one way cannot hide the
  // failure of another.
  enum class Way { Button, Escape, CloseButton };
  for (const Way way : {Way::Button, Way::Escape, Way::CloseButton}) {
    ProgressDialog dialog(nullptr, QStringLiteral("Energy data records downloading"), true);
    dialog.show();
    int asked = 0;
    // The lambda is called directly during the emit, so asked is current without running the event
    // loop.
    QObject::connect(&dialog, &ProgressDialog::CancelAsked, [&] { ++asked; });
    EXPECT_FALSE(dialog.CancelRequested);
    switch (way) {
      case Way::Button: QTest::mouseClick(dialog.cancelButton, Qt::LeftButton); break;
      case Way::Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
      case Way::CloseButton: dialog.close(); break;
    }
    EXPECT_TRUE(dialog.CancelRequested);
    // One user action must give exactly one signal, even if it passes through several handlers.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialog.isVisible());
  }
}

}  // namespace
