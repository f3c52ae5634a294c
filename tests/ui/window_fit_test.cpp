// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the screens it must fit: 1366 x 768 at a scale factor of 1.5 and 1920 x 1080
// at 2, where every part is inside and usable, and 1366 x 768 at 2, where even the smallest layout
// does not fit and the content scrolls (ORVANE_EXPECT_SCROLLING). They run on the offscreen
// platform and on a real X server with a window manager, which frames the window itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "tests/ui/history_files.h"
#include "tests/ui/window_test_fixture.h"
#include "ui/window_message_box.h"
#include "ui/window_settings.h"

namespace {

using history_files::EnergyLine;
using history_files::SampleLine;
using history_files::WriteLines;

bool SmallestLayoutTooLarge() { return qEnvironmentVariableIsSet("ORVANE_EXPECT_SCROLLING"); }

// The window as it lies on the screen: its frame, once a window manager has framed it.
QRect OnScreen(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  return frame.contains(window.geometry()) ? frame : window.geometry();
}

// True once the window fits the screen's available area (at a scale factor of 1.5 a frame at the
// area's edge may round to a logical pixel beyond it), after a window manager has had the time
// to frame it.
testing::AssertionResult Settled(const QWidget& window) {
  if (qgetenv("QT_QPA_PLATFORM") == "xcb")
    static_cast<void>(
        QTest::qWaitFor([&] { return window.frameGeometry() != window.geometry(); }, 2000));
  const QRect area = window.screen()->availableGeometry().adjusted(-1, -1, 1, 1);
  if (QTest::qWaitFor([&] { return area.contains(OnScreen(window)); }))
    return testing::AssertionSuccess();
  auto text = [](const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toStdString();
  };
  return testing::AssertionFailure() << "frame " << text(window.frameGeometry()) << ", window "
                                     << text(window.geometry()) << ", available " << text(area);
}

// Shown whole: inside the window, and inside the part of the content the scroll area shows.
bool WhollyVisible(const QWidget* part, const QScrollArea* scroller) {
  if (!part->isVisible()) return false;
  auto inside = [part](const QWidget* area) {
    return area->rect().contains(QRect(part->mapTo(area, QPoint(0, 0)), part->size()));
  };
  return inside(part->window()) &&
         (!scroller->widget()->isAncestorOf(part) || inside(scroller->viewport()));
}

class WindowFit : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    WriteLines(Path("pair.phd"), {SampleLine({.minute = 0, .words = {{8, 2300}, {28, 1234}}}),
                                  SampleLine({.minute = 10, .words = {{8, 2310}, {28, 1240}}})});
    WriteLines(Path("pair.ped"), {EnergyLine(13, 5, 16, 1234)});
    Open(Path("pair.phd"));
    window_->ChannelCheck(0)->click();
    ASSERT_TRUE(Settled(*window_));
    // The scroll area shows or hides its bars, and sets their range, once the layout requests it
    // posted are handled.
    QScrollArea* scroller = Scroller();
    ASSERT_TRUE(QTest::qWaitFor([scroller] {
      const QSize content = scroller->widget()->size();
      const QSize shown = scroller->viewport()->size();
      return scroller->verticalScrollBar()->isVisible() == (content.height() > shown.height()) &&
             scroller->horizontalScrollBar()->isVisible() == (content.width() > shown.width());
    }));
  }
  QScrollArea* Scroller() const { return Find<QScrollArea>("ContentScroller"); }
  std::vector<QWidget*> Parts() const {
    std::vector<QWidget*> parts = {window_->menuBar(), window_->statusBar(), Chart(),
                                   Find<QWidget>("PanelFile"), Find<QWidget>("PanelData")};
    for (QLineEdit* field : Find<QWidget>("Readout")->findChildren<QLineEdit*>())
      parts.push_back(field);
    return parts;
  }
};

TEST_F(WindowFit, OpensInsideTheScreensAvailableArea) {
  const QRect area = window_->screen()->availableGeometry();
  EXPECT_TRUE(area.adjusted(-1, -1, 1, 1).contains(OnScreen(*window_)));
  EXPECT_GT(window_->menuBar()->mapToGlobal(QPoint(0, 0)).y(), area.y());
}

// At a whole scale factor no pixel rounds beyond the area: the frame lies wholly on the screen.
TEST_F(WindowFit, TheFrameLiesWhollyOnTheScreenAtAWholeScale) {
  const double scale = window_->devicePixelRatioF();
  if (scale != std::floor(scale)) GTEST_SKIP() << "scale " << scale;
  const QRect area = window_->screen()->availableGeometry();
  const QRect frame = OnScreen(*window_);
  EXPECT_TRUE(area.contains(frame))
      << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " in "
      << area.width() << "x" << area.height();
}

// What the user or the window manager asks for right after the window appears is kept: the
// placement of the new window does not undo it.
TEST_F(WindowFit, TheFirstMaximiseAndAnEarlyResizeAreKept) {
  window_.reset();
  window_ = MakeWindow({});
  window_->showMaximized();
  const QRect area = window_->screen()->availableGeometry();
  auto filled = [&] { return window_->isMaximized() && window_->width() >= area.width() - 4; };
  EXPECT_TRUE(QTest::qWaitFor(filled));
  QTest::qWait(300);
  EXPECT_TRUE(filled()) << window_->width() << " of " << area.width();
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") return;

  // The window manager resizes a window that has just appeared.
  window_.reset();
  window_ = MakeWindow({});
  const QSize asked = window_->size() - QSize(40, 30);
  const double scale = window_->devicePixelRatioF();
  QProcess resize;
  resize.start(QStringLiteral("xdotool"),
               {QStringLiteral("windowsize"), QString::number(window_->winId()),
                QString::number(qRound(asked.width() * scale)),
                QString::number(qRound(asked.height() * scale))});
  ASSERT_TRUE(resize.waitForFinished());
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->size() == asked; }));
  QTest::qWait(300);
  EXPECT_EQ(window_->size(), asked);
}

// The file dialogs of Open, Export and Save Chart As lie on the screen with every control inside
// them.
TEST_F(WindowFit, FileDialogsFitTheScreen) {
  window_.reset();
  MainWindow window;  // with its own dialogs
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const char* action : {"ActionFile", "ActionSaveChart"}) {
    bool seen = false;
    QTimer::singleShot(0, &window, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      seen = true;
      EXPECT_TRUE(Settled(*dialog));
      for (QWidget* control : dialog->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(dialog) || control->focusPolicy() == Qt::NoFocus) continue;
        EXPECT_TRUE(
            dialog->rect().contains(QRect(control->mapTo(dialog, QPoint(0, 0)), control->size())))
            << action << " " << control->metaObject()->className() << " "
            << control->objectName().toStdString();
      }
      dialog->reject();
    });
    window.findChild<QAction*>(QString::fromLatin1(action))->setEnabled(true);
    window.findChild<QAction*>(QString::fromLatin1(action))->trigger();
    EXPECT_TRUE(seen) << action;
  }
}

// A message box belongs to the window and opens over its middle, under a window manager too.
TEST_F(WindowFit, AMessageBoxOpensCentredOverTheWindow) {
  platform::SetMessageBoxFunction(ShowWindowMessageBox);
  bool seen = false;
  QTimer::singleShot(0, window_.get(), [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr) return;
    seen = true;
    EXPECT_EQ(box->parentWidget(), window_.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_TRUE(Settled(*box));
    // Across, to the pixel; up and down, within a title bar's height, where the window manager
    // places a dialog by its own rule.
    const QPoint offset = OnScreen(*box).center() - OnScreen(*window_).center();
    const int titleBar = window_->geometry().top() - window_->frameGeometry().top();
    EXPECT_LE(std::abs(offset.x()), 2) << offset.x();
    EXPECT_LE(std::abs(offset.y()), titleBar + 2) << offset.y();
    box->close();
  });
  Action("ActionShortcuts")->trigger();
  EXPECT_TRUE(seen);
}

TEST_F(WindowFit, EveryPartIsInsideAndUsableOrTheContentScrolls) {
  QScrollArea* scroller = Scroller();
  if (SmallestLayoutTooLarge()) {
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
    for (QWidget* part : Parts()) {
      // Scrolled to, as the user would: the whole part in view.
      if (scroller->widget()->isAncestorOf(part)) {
        const QPoint centre = part->mapTo(scroller->widget(), part->rect().center());
        scroller->ensureVisible(centre.x(), centre.y(), part->width() / 2 + 1,
                                part->height() / 2 + 1);
      }
      EXPECT_TRUE(WhollyVisible(part, scroller)) << part->objectName().toStdString();
    }
    return;
  }
  EXPECT_FALSE(scroller->verticalScrollBar()->isVisible());
  EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
  for (QWidget* part : Parts())
    EXPECT_TRUE(WhollyVisible(part, scroller)) << part->objectName().toStdString();
  // The chart with both axes and room to read the lines.
  EXPECT_TRUE(Chart()->AxisVisible(ChartAxis::Left));
  EXPECT_TRUE(Chart()->AxisVisible(ChartAxis::Right));
  EXPECT_GE(Chart()->PlotRect().width(), 300);
  EXPECT_GE(Chart()->PlotRect().height(), 150);
  // Every read-out field shows its value whole.
  Chart()->setFocus();
  QTest::keyClick(Chart(), Qt::Key_Right);
  ASSERT_EQ(Text("EditPower"), "1240");
  for (QLineEdit* field : Find<QWidget>("Readout")->findChildren<QLineEdit*>())
    EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), field->width() - 4)
        << field->objectName().toStdString();
}

TEST_F(WindowFit, TheChartTakesTheRoomTheWindowGains) {
  const QSize full = window_->size();
  const QSize panel = Find<QWidget>("PanelData")->size();
  const QSize fullChart = Chart()->size();
  window_->resize(full - QSize(60, 40));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->size() == full - QSize(60, 40); }));
  if (SmallestLayoutTooLarge()) return;  // the content keeps its least size, and scrolls
  // Under a window manager the window can tell its new size before its layout has followed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Chart()->size() != fullChart; }));
  const QSize chart = Chart()->size();
  window_->resize(full);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->size() == full; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Chart()->size() == chart + QSize(60, 40); }))
      << "the chart stays " << Chart()->width() << " x " << Chart()->height();
  EXPECT_EQ(Find<QWidget>("PanelData")->size(), panel);
}

TEST_F(WindowFit, ItsSizeIsRememberedWhereItFits) {
  const QSize smaller = window_->size() - QSize(50, 30);
  window_->resize(smaller);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->size() == smaller; }));
  window_->close();
  window_ = MakeWindow({});
  ASSERT_TRUE(Settled(*window_));
  EXPECT_EQ(window_->size(), smaller);
  window_->close();

  // A size kept on a larger screen is not restored here.
  WindowSettings().SetWindowSize(QSize(4000, 3000));
  window_ = MakeWindow({});
  ASSERT_TRUE(Settled(*window_));
  EXPECT_LT(window_->width(), 4000);
  EXPECT_TRUE(window_->screen()
                  ->availableGeometry()
                  .adjusted(-1, -1, 1, 1)
                  .contains(window_->frameGeometry()));
}

}  // namespace
