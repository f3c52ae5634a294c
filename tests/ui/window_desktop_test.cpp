// SPDX-License-Identifier: GPL-3.0-or-later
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
  int Cursor() const { return window_->View().cursorIndex; }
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
    MainWindow window;
    window.move(screen->availableGeometry().topLeft() + QPoint(20, 20));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ExpectPlacedOn(window, screen);
  }
}

// A pair of one day's three samples and two days of energy, drawn as red bars. The pictures are
// taken at the screen's scale factor (1.5 here), with a caption above the chart.
class ChartImages : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    WriteLines(Path("pair.phd"), {SampleLine({.minute = 0, .words = {{8, 2300}}}),
                                  SampleLine({.minute = 10, .words = {{8, 2310}}}),
                                  SampleLine({.minute = 20, .words = {{8, 2320}}})});
    WriteLines(Path("pair.ped"), {EnergyLine(13, 5, 15, 800), EnergyLine(13, 5, 16, 1234)});
    Open(Path("pair.phd"));
    window_->SetChartImageDialog(
        [this](QWidget*, const std::string& proposedName, std::string* path, int* filter) {
          proposed_ = proposedName;
          *path = chosen_;
          *filter = filter_;
          return true;
        });
  }
  void Save(const std::string& path, int filter) {
    chosen_ = path;
    filter_ = filter;
    Action("ActionSaveChart")->trigger();
  }
  QImage SavedPng(const char* name, int filter) {
    Save(Path(name), filter);
    return QImage(QString::fromStdString(Path(name)));
  }
  void ShowEnergy() { Choose(Find<QComboBox>("ComboBoxFile"), 1); }
  double Scale() const { return Chart()->devicePixelRatioF(); }
  // Where a pixel of the chart lies in a picture at a scale: in the chart's part at its foot.
  QPoint InPicture(const QImage& picture, QPoint chartPixel, double scale) const {
    const int captionRows = picture.height() - qRound(Chart()->height() * scale);
    return QPoint(static_cast<int>((chartPixel.x() + 0.5) * scale),
                  captionRows + static_cast<int>((chartPixel.y() + 0.5) * scale));
  }
  // A point well inside the first bar.
  QPoint InBar() {
    const QRect plot = Chart()->PlotRect();
    return QPoint(Chart()->PointPixelX(ChartLayer::kBarSeries, 0), plot.bottom() - 10);
  }
  static bool IsBarRed(QRgb pixel) {
    return qRed(pixel) > 100 && qGreen(pixel) < 40 && qBlue(pixel) < 40;
  }
  // Whether the caption, above the chart's part, holds a pixel of the colour.
  bool CaptionHolds(const QImage& picture, QRgb colour, double scale) const {
    const int captionRows = picture.height() - qRound(Chart()->height() * scale);
    for (int y = 0; y < captionRows; ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (picture.pixel(x, y) == colour) return true;
    return false;
  }
  static QByteArray Contents(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static QString SvgTexts(const std::string& path) {
    QXmlStreamReader svg(Contents(path));
    QString texts;
    while (svg.readNext() != QXmlStreamReader::EndDocument && !svg.hasError())
      if (svg.isCharacters()) texts += svg.text();
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    return texts;
  }

  std::string proposed_;
  std::string chosen_;
  int filter_ = 0;
};

TEST_F(ChartImages, PngIsTheChartAsShownAtThePhysicalSizeUnderACaption) {
  window_->ChannelCheck(0)->click();
  Chart()->setFocus();
  QTest::keyClick(Chart(), Qt::Key_Right);
  const int cursor = Find<TGradShape>("Bevel1")->x();
  const QImage ownChart = Chart()->grab().toImage();
  const QImage samples = SavedPng("samples.png", 0);
  EXPECT_EQ(proposed_, Path("pair.png"));
  ASSERT_EQ(samples.width(), qRound(Chart()->width() * Scale()));
  const int sampleCaption = samples.height() - qRound(Chart()->height() * Scale());
  EXPECT_GT(sampleCaption, 0);
  // A row between the grid lines, whatever height the chart has on this screen.
  auto at = [&](int x, int y) { return samples.pixel(InPicture(samples, {x, y}, Scale())); };
  int row = 100;
  while (row < 140 && at(cursor + 3, row) != qRgb(255, 255, 255)) ++row;
  EXPECT_EQ(at(cursor, row), qRgb(0, 0, 0));
  EXPECT_EQ(at(cursor + 3, row), qRgb(255, 255, 255));
  // The legend shows channel 1's red line; the window's chart is as it was.
  EXPECT_TRUE(CaptionHolds(samples, qRgb(255, 0, 0), Scale()));
  EXPECT_EQ(Chart()->grab().toImage(), ownChart);

  ShowEnergy();
  const QPoint bar = InBar();
  const QImage energy = SavedPng("energy", 0);
  ASSERT_EQ(energy.width(), qRound(Chart()->width() * Scale()));
  EXPECT_TRUE(IsBarRed(energy.pixel(InPicture(energy, bar, Scale()))));
  EXPECT_EQ(energy.pixel(InPicture(energy, {5, 5}, Scale())), qRgb(255, 255, 255));
  // Bars have no legend: the title alone.
  EXPECT_FALSE(CaptionHolds(energy, qRgb(255, 0, 0), Scale()));
  EXPECT_LT(energy.height() - qRound(Chart()->height() * Scale()), sampleCaption);

  const QImage twice = SavedPng("double", 1);
  ASSERT_EQ(twice.width(), qRound(Chart()->width() * Scale() * 2));
  EXPECT_TRUE(IsBarRed(twice.pixel(InPicture(twice, bar, Scale() * 2))));
}

TEST_F(ChartImages, DrawingsCarryTheTitleAndTheLegend) {
  window_->ChannelCheck(0)->click();
  Save(Path("samples.svg"), 0);
  QString texts = SvgTexts(Path("samples.svg"));
  EXPECT_TRUE(texts.contains(QString::fromUtf8("pair \u2014 2013-05-16"))) << texts.toStdString();
  EXPECT_TRUE(texts.contains("String Voltage 1")) << texts.toStdString();

  ShowEnergy();
  Save(Path("energy"), 2);
  texts = SvgTexts(Path("energy.svg"));
  EXPECT_TRUE(texts.contains(QString::fromUtf8("pair \u2014 2013-05-15 to 2013-05-16")))
      << texts.toStdString();
  EXPECT_TRUE(texts.contains("Energy (kWh)")) << texts.toStdString();
  EXPECT_TRUE(texts.contains("16")) << texts.toStdString();  // the day's label
  EXPECT_FALSE(texts.contains("String Voltage 1")) << texts.toStdString();

  Save(Path("energy.pdf"), 0);
  EXPECT_TRUE(Contents(Path("energy.pdf")).startsWith("%PDF"));
}

// An image that cannot be saved says why, and its folder is not proposed the next time.
TEST_F(ChartImages, AFailedSaveNamesTheReasonAndItsFolderIsNotKept) {
  Save(Path("missing/chart.png"), 0);
  Save("/sys/chart.png", 0);  // a folder even the superuser cannot write in
  EXPECT_EQ(
      messages_,
      std::vector<std::string>(
          {"Kelsa Data View: Cannot save the chart image " + Path("missing/chart.png") +
               ": No such file or directory.",
           "Kelsa Data View: Cannot save the chart image /sys/chart.png: Permission denied."}));
  messages_.clear();
  Save(Path("chart.png"), 0);
  EXPECT_EQ(proposed_, Path("pair.png"));
  ASSERT_TRUE(messages_.empty());
  Save("/sys/chart.png", 0);
  messages_.clear();
  Save(Path("chart.png"), 0);
  EXPECT_EQ(proposed_, Path("pair.png"));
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
  const QImage copied = QGuiApplication::clipboard()->image();
  EXPECT_EQ(copied.width(), qRound(Chart()->width() * Scale()));
  EXPECT_GT(copied.height(), qRound(Chart()->height() * Scale()));  // the caption above it
  EXPECT_TRUE(CaptionHolds(copied, qRgb(255, 0, 0), Scale()));
}

}  // namespace
