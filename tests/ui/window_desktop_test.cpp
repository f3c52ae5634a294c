// The main window among the rest of the desktop: menus and popups, the screen it opens on, chart
// images in files and on the clipboard. These tests also run on a real X server (xvfb-run).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QXmlStreamReader>

#include "ui/grad_shape.h"

#include "tests/ui/history_files.h"
#include "tests/ui/window_test_fixture.h"

namespace {

using history_files::EnergyLine;
using history_files::SampleLine;
using history_files::WriteLines;

class KeysAmongMenus : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    WriteLines(Path("day.phd"),
               {SampleLine({.minute = 0}), SampleLine({.minute = 10}), SampleLine({.minute = 20})});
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

// A pair of one day: three samples, and one day of energy drawn as a single red bar.
class ChartImages : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    WriteLines(Path("pair.phd"), {SampleLine({.minute = 0, .words = {{8, 2300}}}),
                                  SampleLine({.minute = 10, .words = {{8, 2310}}}),
                                  SampleLine({.minute = 20, .words = {{8, 2320}}})});
    WriteLines(Path("pair.ped"), {EnergyLine(13, 5, 16, 1234)});
    Open(Path("pair.phd"));
    window_->SetChartImageDialog(
        [this](QWidget*, const std::string& proposedName, std::string* path, int* filter) {
          proposed_ = proposedName;
          *path = chosen_;
          *filter = filter_;
          return true;
        });
  }
  void Save(const std::string& name, int filter) {
    chosen_ = Path(name.c_str());
    filter_ = filter;
    Action("ActionSaveChart")->trigger();
  }
  void ShowEnergy() { Choose(Find<QComboBox>("ComboBoxFile"), 1); }
  // A point well inside the bar.
  QPoint InBar() {
    const QRect plot = Chart()->PlotRect();
    return QPoint(Chart()->PointPixelX(ChartLayer::kBarSeries, 0), plot.bottom() - 10);
  }
  static bool IsBarRed(QRgb pixel) {
    return qRed(pixel) > 100 && qGreen(pixel) < 40 && qBlue(pixel) < 40;
  }
  static QByteArray Contents(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  std::string proposed_;
  std::string chosen_;
  int filter_ = 0;
};

TEST_F(ChartImages, PngIsTheChartAsShownWithTheCursorLine) {
  window_->ChannelCheck(0)->click();
  Chart()->setFocus();
  QTest::keyClick(Chart(), Qt::Key_Right);
  const int cursor = Find<TGradShape>("Bevel1")->x();
  Save("samples.png", 0);
  EXPECT_EQ(proposed_, Path("pair.png"));
  const QImage samples(QString::fromStdString(Path("samples.png")));
  ASSERT_EQ(samples.size(), Chart()->size());
  // A row between the grid lines, whatever height the chart has on this screen.
  int row = 100;
  while (row < 140 && samples.pixel(cursor + 3, row) != qRgb(255, 255, 255)) ++row;
  EXPECT_EQ(samples.pixel(cursor, row), qRgb(0, 0, 0));
  EXPECT_EQ(samples.pixel(cursor + 3, row), qRgb(255, 255, 255));

  ShowEnergy();
  const QPoint bar = InBar();
  Save("energy", 0);
  const QImage energy(QString::fromStdString(Path("energy.png")));
  ASSERT_EQ(energy.size(), Chart()->size());
  EXPECT_TRUE(IsBarRed(energy.pixel(bar))) << std::hex << energy.pixel(bar);
  EXPECT_EQ(energy.pixel(5, 5), qRgb(255, 255, 255));

  Save("double", 1);
  const QImage twice(QString::fromStdString(Path("double.png")));
  ASSERT_EQ(twice.size(), Chart()->size() * 2);
  EXPECT_TRUE(IsBarRed(twice.pixel(bar * 2))) << std::hex << twice.pixel(bar * 2);
}

TEST_F(ChartImages, SvgAndPdfAreDrawings) {
  ShowEnergy();
  Save("energy", 2);
  QXmlStreamReader svg(Contents(Path("energy.svg")));
  QString texts;
  while (svg.readNext() != QXmlStreamReader::EndDocument && !svg.hasError())
    if (svg.isCharacters()) texts += svg.text();
  EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
  EXPECT_TRUE(texts.contains("Energy (kWh)")) << texts.toStdString();
  EXPECT_TRUE(texts.contains("16")) << texts.toStdString();  // the day's label

  Save("energy.pdf", 0);
  EXPECT_TRUE(Contents(Path("energy.pdf")).startsWith("%PDF"));
  Save("missing/energy.png", 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Kelsa Data View: Cannot save the chart image " + Path("missing/energy.png") + ".");
  messages_.clear();
}

TEST_F(ChartImages, CtrlShiftCCopiesTheChartAndCtrlCAFieldsText) {
  window_->ChannelCheck(0)->click();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  Chart()->setFocus();
  QTest::keyClick(Chart(), Qt::Key_Right);
  QLineEdit* field = Find<QLineEdit>("EditString1Volt");
  ASSERT_EQ(field->text(), "231.0");
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "231.0");

  QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->image().isNull(); }));
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), Chart()->size());
}

}  // namespace
