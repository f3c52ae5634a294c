// The main window among the rest of the desktop: menus and popups, the screen it opens on. These
// tests also run on a real X server (xvfb-run).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include "tests/ui/history_files.h"
#include "tests/ui/window_test_fixture.h"

namespace {

using history_files::SampleLine;
using history_files::WriteLines;

class KeysAmongMenus : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    WriteLines(Path("day.phd"), {SampleLine({.minute = 0}), SampleLine({.minute = 10}),
                                 SampleLine({.minute = 20})});
    Open(Path("day.phd"));
    window_->ChannelCheck(0)->click();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    Chart()->setFocus();
  }
  int Cursor() const { return window_->State().cursorIndex; }
  // Sends a key to whatever takes keys now: the open popup, else the focused control.
  static void Press(Qt::Key key) {
    QWidget* target = QApplication::activePopupWidget();
    if (target == nullptr) target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key);
  }
};

TEST_F(KeysAmongMenus, ArrowKeysMoveBetweenOpenMenusNotTheReadout) {
  QMenuBar* bar = window_->menuBar();
  const QList<QAction*> menus = bar->actions();
  bar->setActiveAction(menus[0]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menus[0]->menu()->isVisible(); }));
  Press(Qt::Key_Right);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->activeAction() == menus[1]; }));
  Press(Qt::Key_Left);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->activeAction() == menus[0]; }));
  EXPECT_EQ(Cursor(), 0);

  Press(Qt::Key_Escape);
  Press(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
  Chart()->setFocus();
  Press(Qt::Key_Right);
  EXPECT_EQ(Cursor(), 1);
}

TEST_F(KeysAmongMenus, AnOpenListKeepsItsKeys) {
  QComboBox* quantities = window_->ChannelCombo(0);
  quantities->showPopup();
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
  Press(Qt::Key_Right);
  Press(Qt::Key_Right);
  EXPECT_EQ(Cursor(), 0);
  quantities->hidePopup();
}

// The window's frame lies on the screen and inside its available area: centred where it fits,
// from the area's start where it does not.
void ExpectPlacedOn(const QWidget& window, const QScreen* screen) {
  EXPECT_EQ(window.screen(), screen);
  const QRect area = screen->availableGeometry();
  const QRect frame = window.frameGeometry();
  auto expectAlong = [](int areaStart, int areaLength, int start, int length, const char* axis) {
    if (length > areaLength) {
      EXPECT_EQ(start, areaStart) << axis;
      return;
    }
    EXPECT_GE(start, areaStart) << axis;
    EXPECT_LE(start + length, areaStart + areaLength) << axis;
    EXPECT_LE(std::abs(2 * (start - areaStart) + length - areaLength), 1) << axis;
  };
  expectAlong(area.x(), area.width(), frame.x(), frame.width(), "x");
  expectAlong(area.y(), area.height(), frame.y(), frame.height(), "y");
}

using WindowPlacement = WindowTest;

TEST_F(WindowPlacement, OpensInsideTheAvailableAreaOfItsScreen) {
  ExpectPlacedOn(*window_, window_->screen());
  // A screen too small for the window (1366 x 768 at a scale factor of 1.5) keeps the menu bar
  // in view.
  EXPECT_GE(window_->menuBar()->mapToGlobal(QPoint(0, 0)).y(),
            window_->screen()->availableGeometry().y());
}

TEST_F(WindowPlacement, OpensOnTheScreenItStartsOn) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.size() < 2) GTEST_SKIP() << "one screen only";
  for (QScreen* screen : screens) {
    TFormDataView window;
    window.move(screen->availableGeometry().topLeft() + QPoint(20, 20));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ExpectPlacedOn(window, screen);
  }
}

}  // namespace
