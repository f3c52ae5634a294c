// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolBar>
#include <QToolTip>
#include <QWheelEvent>
#include <functional>
#include <utility>

#include "tests/ui/history_files.h"
#include "tests/ui/window_test_fixture.h"
#include "ui/chart_layer.h"
#include "ui/grad_shape.h"

namespace {

using history_files::Sample;
using history_files::SampleLine;
using history_files::WriteLines;

// Works the main window with mouse, key and wheel events and checks its panels, chart, cursor line
// and read-out. Tests write sample files (.phd) or energy files (.ped), load them through Open,
// check channels to draw lines, and then compare the view state, the chart's points and the text
// fields. The order matters: a channel is checked before the cursor is moved, since the tests read
// the cursor's column from a drawn line. Tests that expect a message compare messages_ and clear
// it before they go on.
const QStringList kQuantityTexts = {"String Voltage 1",
                                    "String Voltage 2",
                                    "String Current 1",
                                    "String Current 2",
                                    "Grid Voltage L1",
                                    "Grid Voltage L2",
                                    "Grid Voltage L3",
                                    "Grid Current L1",
                                    "Grid Current L2",
                                    "Grid Current L3",
                                    "Power",
                                    "System Temperature"};
// Object names of the fields that show one sample. They are empty at the start and again once no
// channel is drawn; EditFile is left out because it names the loaded file, not a sample.
const char* const kReadoutFields[] = {
    "EditEventDate",   "EditEventHour", "EditString1Volt", "EditString1Curr", "EditString2Volt",
    "EditString2Curr", "EditVolt1Out",  "EditCurr1Out",    "EditVolt2Out",    "EditCurr2Out",
    "EditVolt3Out",    "EditCurr3Out",  "EditPower",       "EditTempSys"};

// Five samples of 16 May 2013, ten minutes apart from 10:00, string 1 at 230.0 V + k.
std::vector<std::string> OneDay() {
  // Each pair is a word's index and its raw value, in tenths for these two: word 8 at 2300 reads
  // 230.0 V, and word 6 at 250 reads 25.0 degrees. Both rise by one step per sample, so a value
  // shown tells which sample it came from.
  return {SampleLine({.minute = 0, .words = {{8, 2300}, {6, 250}}}),
          SampleLine({.minute = 10, .words = {{8, 2310}, {6, 251}}}),
          SampleLine({.minute = 20, .words = {{8, 2320}, {6, 252}}}),
          SampleLine({.minute = 30, .words = {{8, 2330}, {6, 253}}}),
          SampleLine({.minute = 40, .words = {{8, 2340}, {6, 254}}})};
}

class FormDataViewTest : public WindowTest {
 protected:
  // The cursor line is a shape one pixel wide, so its x is the column it marks.
  TGradShape* Cursor() const { return Find<TGradShape>("Bevel1"); }
  // A click toggles, so a second call for the same channel unchecks it again.
  void ClickCheck(int channel) {
    QCheckBox* check = window_->ChannelCheck(channel);
    QTest::mouseClick(check, Qt::LeftButton, {}, check->rect().center());
  }
  // Sends the key to the focused widget, as a keyboard would, and to the window itself when
  // nothing has the focus.
  void Key(Qt::Key key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
    QTest::keyClick(target, key);
  }
  // The first row of the chart, probed from the top, at which series is hit in column x.
  int RowOnLine(int series, int x) {
    // 450 rows are enough, as the chart is 411 high. A negative hit result means a miss.
    for (int y = 0; y < 450; ++y)
      if (Chart()->HitTest(series, QPoint(x, y)) >= 0) return y;
    // No row was hit; callers have to check for this before they click.
    return -1;
  }
  // The surface is the widget that takes the chart's mouse events, and the pixels are counted in
  // its coordinates, like those of PlotRect and PointPixelX.
  void ClickChart(QPoint pixel, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(Chart()->Surface(), button, {}, pixel);
  }
};

TEST_F(FormDataViewTest, StartsWithNothingLoaded) {
  EXPECT_EQ(window_->windowTitle(), "Data Analyzer - Version 1.3.2");
  // The designed client area without the tool bar, and the status bar at the foot.
  EXPECT_EQ(window_->size(), QSize(818, 580 + window_->statusBar()->height()));
  // isHidden tells whether the panel itself was hidden; isVisible would also be false if only a
  // parent were not shown.
  EXPECT_TRUE(Find<QFrame>("PanelData")->isHidden());
  EXPECT_TRUE(Find<QFrame>("PanelEnergyData")->isHidden());
  EXPECT_EQ(Find<QFrame>("PanelData")->geometry(), QRect(8, 65, 166, 352));
  EXPECT_EQ(Find<QFrame>("PanelEnergyData")->geometry(), QRect(8, 65, 166, 352));
  EXPECT_EQ(Find<ChartLayer>("Chart1")->geometry(), QRect(180, 6, 632, 411));
  EXPECT_EQ(Cursor()->geometry(), QRect(0, 4, 1, 387));
  EXPECT_FALSE(Cursor()->Visible());
  EXPECT_FALSE(Find<QComboBox>("ComboBoxFile")->isEnabled());
  EXPECT_FALSE(Action("ActionExport")->isEnabled());
  EXPECT_TRUE(Find<QToolBar>("ToolBar1")->isHidden());
  EXPECT_FALSE(Action("ActionToolbar")->isChecked());
  EXPECT_FALSE(window_->View().toolbarShown);

  for (int channel = 0; channel < kChannels; ++channel) {
    QComboBox* combo = window_->ChannelCombo(channel);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    EXPECT_EQ(items, kQuantityTexts);
    // The list is filled from the start, but nothing is selected until its channel is checked.
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(window_->ChannelCheck(channel)->isChecked());
    EXPECT_TRUE(window_->ChannelSwatch(channel)->Visible());
    EXPECT_EQ(window_->View().channelQuantity[channel], -1);
  }
  // A channel number out of range, here 8 and -1, gives the controls of channel 0 instead of a
  // null pointer.
  EXPECT_EQ(window_->ChannelCheck(8), window_->ChannelCheck(0));
  EXPECT_EQ(window_->ChannelSwatch(-1), window_->ChannelSwatch(0));
  EXPECT_EQ(window_->ChannelSwatch(3)->height(), 31);
  EXPECT_EQ(window_->ChannelSwatch(4)->FaceColor(), QColor(0, 128, 128));

  std::vector<const char*> fields(std::begin(kReadoutFields), std::end(kReadoutFields));
  // The file field is read-only and empty at the start like the others, so it joins them for this
  // check only.
  fields.push_back("EditFile");
  for (const char* name : fields) {
    QLineEdit* edit = Find<QLineEdit>(name);
    EXPECT_TRUE(edit->isReadOnly()) << name;
    EXPECT_TRUE(edit->focusPolicy() & Qt::TabFocus) << name;  // to select and copy its text
    EXPECT_TRUE(edit->text().isEmpty()) << name;
  }

  QStringList labels;
  for (const QLabel* label : window_->findChildren<QLabel*>()) labels << label->text();
  for (const char* text : {"File to show", "Data date:", "Data Hour:", "File loaded"})
    EXPECT_TRUE(labels.contains(text)) << text;
  QStringList groups;
  for (const QGroupBox* box : window_->findChildren<QGroupBox*>()) groups << box->title();
  // Order and padding blanks are compared too: " Power  " ends in two.
  EXPECT_EQ(groups, QStringList({" String1 ", " String2 ", " Inverter L1 ", " Inverter L2 ",
                                 " Inverter L3 ", " Power  ", " Temperature "}));

  QStringList menus;
  for (const QAction* menu : window_->menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, QStringList({"&File", "&Toolbar", "&Download", "&Help"}));
  const QList<QAction*> tools = Find<QToolBar>("ToolBar1")->actions();
  // Four actions and a separator. The check is fatal because the entries are indexed below.
  ASSERT_EQ(tools.size(), 5);
  EXPECT_EQ(tools[0], Action("ActionFile"));
  EXPECT_EQ(tools[1], Action("ActionRefresh"));
  EXPECT_EQ(tools[2], Action("ActionExport"));
  EXPECT_TRUE(tools[3]->isSeparator());
  EXPECT_EQ(tools[4], Action("ActionDownload"));
  EXPECT_EQ(Action("ActionFile")->toolTip(), "Open Data File");
  EXPECT_EQ(Action("ActionRefresh")->toolTip(), "Refresh Data File");
  EXPECT_EQ(Action("ActionFile")->text(), "&Open");
  EXPECT_EQ(Action("ActionToolbar")->text(), "&Show Toolbar");
  // Separators have an empty text, so each shows up as "" in the expected list. The File menu is
  // entry 0 of the menu bar and Help is entry 3, as checked above.
  QStringList fileMenu;
  for (const QAction* item : window_->menuBar()->actions()[0]->menu()->actions())
    fileMenu << item->text();
  EXPECT_EQ(fileMenu,
            QStringList({"&Open", "Open Arc&hive\u2026", "&Refresh", "&Export", "",
                         "Save Chart &As\u2026", "Copy &Chart", "", "Hea&lth\u2026", "", "&Quit"}));
  QStringList helpMenu;
  for (const QAction* item : window_->menuBar()->actions()[3]->menu()->actions())
    helpMenu << item->text();
  EXPECT_EQ(helpMenu, QStringList({"&Keyboard shortcuts", "&About orvane"}));
  // The standard shortcuts, which the menus show beside their items.
  const std::pair<const char*, const char*> shortcuts[] = {
      {"ActionFile", "Ctrl+O"},           {"ActionExport", "Ctrl+E"},
      {"ActionSaveChart", "Ctrl+S"},      {"ActionRefresh", "F5"},
      {"ActionDownload", "Ctrl+D"},       {"ActionQuit", "Ctrl+Q"},
      {"ActionCopyChart", "Ctrl+Shift+C"}};
  for (const auto& [name, keys] : shortcuts)
    EXPECT_EQ(Action(name)->shortcut(), QKeySequence(QString::fromLatin1(keys))) << name;
  // Only what needs no loaded history can be chosen yet.
  for (const char* name :
       {"ActionRefresh", "ActionExport", "ActionSaveChart", "ActionCopyChart", "ActionHealth"})
    EXPECT_FALSE(Action(name)->isEnabled()) << name;
  for (const char* name : {"ActionFile", "ActionOpenArchive", "ActionDownload", "ActionQuit"})
    EXPECT_TRUE(Action(name)->isEnabled()) << name;
}

// The quantity lists are narrowed to fit their longest item; their popups, made when first
// opened, show the items in the same font.
TEST_F(FormDataViewTest, TheQuantityListsAreNarrowedToFitAndTheirPopupsFollow) {
  QComboBox* list = window_->ChannelCombo(0);
  QStyleOptionComboBox option;
  option.initFrom(list);
  // The width the style leaves for the text inside the list, less two pixels.
  const int room =
      list->style()
          ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list)
          .width() -
      2;
  const QFontMetrics narrowed(list->font());
  // The window's own font stands for the unnarrowed one; its widest item decides below whether
  // narrowing was needed at all.
  const QFontMetrics designed(window_->font());
  int widest = 0;
  for (int item = 0; item < list->count(); ++item) {
    EXPECT_LE(narrowed.horizontalAdvance(list->itemText(item)), room)
        << list->itemText(item).toStdString();
    widest = std::max(widest, designed.horizontalAdvance(list->itemText(item)));
  }
  // Where the unnarrowed font already fits, no stretch is demanded. Otherwise it has to lie from
  // 70 to 99 percent, so that the text stays readable.
  if (widest > room) {
    EXPECT_LT(list->font().stretch(), 100);
    EXPECT_GE(list->font().stretch(), 70);
  }
  for (int channel : {0, 7}) {
    QComboBox* combo = window_->ChannelCombo(channel);
    EXPECT_EQ(combo->font(), window_->ChannelCombo(3)->font());
    // No channel is checked here, so the list is still disabled and is enabled just to open its
    // popup.
    combo->setEnabled(true);
    combo->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(combo->view()->font(), combo->font());
    combo->hidePopup();
    // Waits until the popup is gone; otherwise the next round could take the old popup for its
    // own.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
  }
}

TEST_F(FormDataViewTest, OpeningOneFileOfAPairShowsBoth) {
  WriteLines(Path("pair.phd"), OneDay());
  // Year, month, day and energy: 16 May 2013, which the energy display later titles as 05/2013.
  WriteLines(Path("pair.ped"), {history_files::EnergyLine(13, 5, 16, 1234)});
  // The energy file is opened, yet the pair is shown under the sample file's name with the other
  // extension in brackets.
  Open(Path("pair.ped"));

  auto* chooser = Find<QComboBox>("ComboBoxFile");
  EXPECT_TRUE(chooser->isEnabled());
  EXPECT_EQ(chooser->currentText(), "Data");
  const QString shown = QString::fromStdString(Path("pair.phd")) + " (.ped)";
  EXPECT_EQ(Text("EditFile"), shown);
  EXPECT_EQ(Find<QLineEdit>("EditFile")->toolTip(), shown);
  EXPECT_TRUE(Find<QFrame>("PanelData")->isVisible());
  EXPECT_FALSE(Find<QFrame>("PanelEnergyData")->isVisible());
  EXPECT_TRUE(Action("ActionExport")->isEnabled());
  // With the focus on the chart, the arrow keys can step through the samples right after loading.
  EXPECT_TRUE(Chart()->hasFocus());

  // The chooser switches to the energy display, where the arrow keys are not taken.
  QTest::keyClick(chooser, Qt::Key_Down);
  EXPECT_EQ(chooser->currentText(), "Energy data");
  EXPECT_FALSE(Find<QFrame>("PanelData")->isVisible());
  EXPECT_TRUE(Find<QFrame>("PanelEnergyData")->isVisible());
  EXPECT_EQ(Find<QLabel>("Label8")->text(), "Day view: 05/2013");
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Left).title, "Energy (kWh)");
  EXPECT_TRUE(Chart()->SeriesActive(ChartLayer::kBarSeries));
  // False means the window did not take the key, which leaves it to the focused control.
  EXPECT_FALSE(window_->FormKeyDown(Qt::Key_Right));

  QTest::keyClick(chooser, Qt::Key_Up);
  EXPECT_TRUE(Find<QFrame>("PanelData")->isVisible());
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Left).title, "Voltage (V) - Power (W)");
  EXPECT_FALSE(Chart()->SeriesActive(ChartLayer::kBarSeries));
}

TEST_F(FormDataViewTest, OpeningAnEnergyFileAloneShowsTheEnergyDisplay) {
  WriteLines(Path("only.ped"), {history_files::EnergyLine(13, 5, 16, 1234)});
  Open(Path("only.ped"));

  auto* chooser = Find<QComboBox>("ComboBoxFile");
  // With only one kind of data loaded there is nothing to choose between.
  EXPECT_FALSE(chooser->isEnabled());
  EXPECT_EQ(chooser->currentText(), "Energy data");
  EXPECT_EQ(Text("EditFile"), QString::fromStdString(Path("only.ped")));
  EXPECT_EQ(Find<QLineEdit>("EditFile")->toolTip(), Text("EditFile"));
  EXPECT_TRUE(Find<QFrame>("PanelEnergyData")->isVisible());
  EXPECT_FALSE(Find<QFrame>("PanelData")->isVisible());
  for (int series = 0; series < ChartLayer::kLineSeriesCount; ++series)
    EXPECT_FALSE(Chart()->SeriesActive(series));
}

TEST_F(FormDataViewTest, CancelledOpenAndEarlyRefreshLoadNothing) {
  // No file has been opened, so there is nothing to read again and the panels stay hidden.
  Action("ActionRefresh")->trigger();
  EXPECT_TRUE(Find<QFrame>("PanelData")->isHidden());
  EXPECT_FALSE(Action("ActionExport")->isEnabled());

  // A cancelled Open leaves the actions that need a loaded history unusable.
  Open("");
  EXPECT_FALSE(Action("ActionExport")->isEnabled());
  EXPECT_FALSE(Action("ActionRefresh")->isEnabled());
  EXPECT_TRUE(Find<QFrame>("PanelData")->isHidden());
  EXPECT_FALSE(Find<QComboBox>("ComboBoxFile")->isEnabled());
  EXPECT_TRUE(Text("EditFile").isEmpty());
}

TEST_F(FormDataViewTest, ARefusedOpenLeavesTheWindowAsItWas) {
  // The file name alone has 254 characters: 250 times x and the four of ".phd". Opening it is
  // refused with one message.
  const std::string tooLong = Path((std::string(250, 'x') + ".phd").c_str());
  Open(tooLong);
  ASSERT_EQ(messages_.size(), 1u);
  // Cleared so that the count of 1 after the second refusal covers that refusal alone.
  messages_.clear();
  EXPECT_TRUE(Find<QFrame>("PanelData")->isHidden());
  EXPECT_FALSE(Action("ActionExport")->isEnabled());

  WriteLines(Path("pair.phd"), OneDay());
  WriteLines(Path("pair.ped"), {history_files::EnergyLine(13, 5, 16, 1234)});
  Open(Path("pair.phd"));
  auto* chooser = Find<QComboBox>("ComboBoxFile");
  // Moves away from what a fresh load shows. If the refused open reset the window, the chooser
  // would be back at entry 0 with the sample panel shown.
  Choose(chooser, 1);
  Open(tooLong);
  ASSERT_EQ(messages_.size(), 1u);
  messages_.clear();
  EXPECT_EQ(chooser->currentIndex(), 1);
  EXPECT_TRUE(Find<QFrame>("PanelEnergyData")->isVisible());
  EXPECT_EQ(Chart()->PointCount(ChartLayer::kBarSeries), 1);
  EXPECT_EQ(Text("EditFile"), QString::fromStdString(Path("pair.phd")) + " (.ped)");
}

// A file that holds no history is told in one sentence, as orvane-archive import refuses it.
TEST_F(FormDataViewTest, AFileThatIsNoHistoryIsToldWhatIsWrongWithIt) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string reason;
  };
  // The second case appends two numbers to a valid energy line, so 8 becomes 10 and the line
  // itself is at fault, not its text.
  for (const Case& c : {
           Case{"README.md",
                {"# orvane", "", "orvane is a desktop program"},
                "line 1 holds other text than the 32 numbers of a data-sample file"},
           Case{"short.ped",
                {history_files::EnergyLine(13, 5, 16, 1234) + "7 7"},
                "line 1 holds 10 numbers, not the 8 numbers of an energy file"},
       }) {
    WriteLines(Path(c.name), c.lines);
    Open(Path(c.name));
    // Comparing the whole list also proves that exactly one message was shown.
    EXPECT_EQ(messages_, std::vector<std::string>({"Kelsa Data View: " + Path(c.name) +
                                                   " is not a history file: " + c.reason + "."}));
    messages_.clear();
  }
  // After the refusals a valid pair still has to load without a message.
  WriteLines(Path("pair.phd"), OneDay());
  WriteLines(Path("pair.ped"), {history_files::EnergyLine(13, 5, 16, 1234)});
  Open(Path("pair.phd"));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(FormDataViewTest, StartFileIsLoadedWhenTheWindowIsFirstShown) {
  WriteLines(Path("start.phd"), OneDay());
  // Replaces the window that the fixture had made, since the start file is given when a window is
  // constructed.
  window_ = MakeWindow(Path("start.phd"));
  EXPECT_EQ(Text("EditFile"), QString::fromStdString(Path("start.phd")));
  EXPECT_EQ(Find<QComboBox>("ComboBoxFile")->currentText(), "Data");
  EXPECT_TRUE(Find<QFrame>("PanelData")->isVisible());
  EXPECT_TRUE(Action("ActionExport")->isEnabled());
  EXPECT_EQ(window_->Tables().sampleTable.RecordCount(), 5);
}

// Calls back at the first paint of the object it watches.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(std::function<void()> painted) : painted_(std::move(painted)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The callback is emptied before it is called, so it runs once even if it causes another paint
    // itself. The filter sees the event before the watched object does, so the callback finds the
    // window as it is about to be painted.
    if (event->type() == QEvent::Paint && painted_) std::exchange(painted_, nullptr)();
    // False passes the event on; true would swallow it and nothing would be painted.
    return false;
  }

 private:
  // Empty once the first paint has been reported.
  std::function<void()> painted_;
};

// The start file is read after the window is asked onto the screen; when the window is exposed
// before that reading has had its turn (here: never has it), the exposure reads it first.
TEST_F(FormDataViewTest, TheFirstPaintShowsTheStartFile) {
  WriteLines(Path("start.phd"), OneDay());
  // The test makes its own window because the filter has to be in place before the window is
  // shown.
  MainWindow window(Path("start.phd"));
  // Stays in place if no paint ever comes, so the failure tells this apart from a paint with an
  // empty field.
  QString fileAtFirstPaint = QStringLiteral("(not painted)");
  auto* fileField = window.findChild<QLineEdit*>(QStringLiteral("EditFile"));
  ASSERT_NE(fileField, nullptr);
  FirstPaint firstPaint([&] { fileAtFirstPaint = fileField->text(); });
  window.Chart()->Surface()->installEventFilter(&firstPaint);
  window.show();
  // Drops whatever show() has queued for the window, including the reading of the start file. It
  // has to stand between show() and the wait, since the wait runs the event loop, which would
  // deliver the reading.
  QCoreApplication::removePostedEvents(&window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(fileAtFirstPaint.toStdString(), Path("start.phd"));
}

TEST_F(FormDataViewTest, RefreshReadsTheFileAgain) {
  WriteLines(Path("grow.phd"), {SampleLine({.minute = 0}), SampleLine({.minute = 10})});
  Open(Path("grow.phd"));
  ClickCheck(0);
  EXPECT_EQ(Chart()->PointCount(0), 2);
  // The file grows from two samples to five under the same name. The channel stays checked across
  // the refresh, so its line is redrawn with all five points without another click.
  WriteLines(Path("grow.phd"), OneDay());
  Action("ActionRefresh")->trigger();
  EXPECT_EQ(Chart()->PointCount(0), 5);
  EXPECT_EQ(Text("EditFile"), QString::fromStdString(Path("grow.phd")));
  EXPECT_TRUE(Chart()->hasFocus());
}

TEST_F(FormDataViewTest, ShowToolbarAddsItsHeightAndTakesItBack) {
  const QRect content = window_->centralWidget()->geometry();
  const int statusBar = window_->statusBar()->height();
  Action("ActionToolbar")->trigger();
  // The window grows by 26 pixels for the tool bar, so the content below it need not shrink.
  EXPECT_EQ(window_->size(), QSize(818, 606 + statusBar));
  EXPECT_TRUE(Find<QToolBar>("ToolBar1")->isVisible());
  EXPECT_TRUE(Action("ActionToolbar")->isChecked());
  // The layout moves the central widget only when events are processed; before that its geometry
  // could still be the old one.
  QApplication::processEvents();
  EXPECT_EQ(window_->centralWidget()->size(), content.size());

  Action("ActionToolbar")->trigger();
  EXPECT_EQ(window_->size(), QSize(818, 580 + statusBar));
  EXPECT_FALSE(Find<QToolBar>("ToolBar1")->isVisible());
  EXPECT_FALSE(Action("ActionToolbar")->isChecked());
  QApplication::processEvents();
  EXPECT_EQ(window_->centralWidget()->geometry(), content);
}

TEST_F(FormDataViewTest, ChannelRemembersItsQuantityAcrossUnchecking) {
  WriteLines(Path("day.phd"), OneDay());
  Open(Path("day.phd"));
  QComboBox* combo = window_->ChannelCombo(4);
  ClickCheck(4);
  EXPECT_TRUE(combo->isEnabled());
  // An untouched channel starts with the quantity of its own number: entry 4 of the list is Grid
  // Voltage L1.
  EXPECT_EQ(combo->currentText(), "Grid Voltage L1");
  EXPECT_TRUE(Chart()->SeriesActive(4));
  EXPECT_EQ(Chart()->PointCount(4), 5);

  // Entry 10 is Power, which is drawn against the power scale instead of the voltage scale.
  Choose(combo, 10);
  EXPECT_EQ(Chart()->SeriesAxis(4), ChartAxis::PowerScale);
  // Unchecking removes the points and blanks the list, but the choice is kept: checking again
  // brings back Power, not the starting quantity.
  ClickCheck(4);
  EXPECT_FALSE(combo->isEnabled());
  EXPECT_EQ(combo->currentIndex(), -1);
  EXPECT_FALSE(Chart()->SeriesActive(4));
  EXPECT_EQ(Chart()->PointCount(4), 0);
  ClickCheck(4);
  EXPECT_EQ(combo->currentText(), "Power");
}

TEST_F(FormDataViewTest, RawWordsFollowTheSignRule) {
  // A word above 32767 is negative and counts as word - 65535, not as two's complement: 65535
  // gives 0, and 32768 gives -32767, so -3276.7 V. 32767 is the largest positive word.
  WriteLines(Path("sign.phd"), {SampleLine({.minute = 0, .words = {{8, 65535}}}),
                                SampleLine({.minute = 10, .words = {{8, 32768}}}),
                                SampleLine({.minute = 20, .words = {{8, 32767}}})});
  Open(Path("sign.phd"));
  ClickCheck(0);
  ASSERT_EQ(Chart()->PointCount(0), 3);
  EXPECT_EQ(Chart()->PointY(0, 0), 0.0);
  EXPECT_NEAR(Chart()->PointY(0, 1), -3276.7, 1e-9);
  EXPECT_NEAR(Chart()->PointY(0, 2), 3276.7, 1e-9);
}

// 16 May 22:10 and 17 May 06:00, 06:10: the loader puts two fillers between the days.
void WriteTwoDays(const std::string& path) {
  // Word 8 differs between the samples (200.0, 210.0 and 211.0 V), so each point can be traced to
  // its sample and a filler stands out as zero.
  WriteLines(path, {SampleLine({.day = 16, .hour = 22, .minute = 10, .words = {{8, 2000}}}),
                    SampleLine({.day = 17, .hour = 6, .minute = 0, .words = {{8, 2100}}}),
                    SampleLine({.day = 17, .hour = 6, .minute = 10, .words = {{8, 2110}}})});
}

TEST_F(FormDataViewTest, FillersAreDrawnAsZeroOnlyWithAllSamples) {
  WriteTwoDays(Path("days.phd"));
  Open(Path("days.phd"));
  ClickCheck(0);
  // Three samples and the two fillers between the days make five rows, numbered 0 to 4.
  ASSERT_EQ(Chart()->PointCount(0), 5);
  const double values[] = {200.0, 0.0, 0.0, 210.0, 211.0};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(Chart()->PointY(0, k), values[k], 1e-9) << k;
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Bottom).dateTimeFormat, "dd/MM");

  QTest::mouseClick(Find<QRadioButton>("RadioButtonSingleDay"), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_FALSE(window_->View().allSamplesMode);
  auto* days = Find<QComboBox>("ComboBoxSingleDay");
  EXPECT_TRUE(days->isEnabled());
  ASSERT_EQ(days->count(), 2);
  // The first day at once, without its fillers.
  EXPECT_EQ(days->currentIndex(), 0);
  // 16 May has the single sample in row 0; the fillers in rows 1 and 2 belong to neither day's
  // range.
  ASSERT_EQ(Chart()->PointCount(0), 1);
  EXPECT_NEAR(Chart()->PointY(0, 0), 200.0, 1e-9);
  Choose(days, 1);
  ASSERT_EQ(Chart()->PointCount(0), 2);
  EXPECT_NEAR(Chart()->PointY(0, 0), 210.0, 1e-9);
  // Indices count table rows with the fillers, so the second day starts at row 3 although only one
  // sample precedes it.
  EXPECT_EQ(window_->View().firstShownIndex, 3);
  EXPECT_EQ(window_->View().lastShownIndex, 4);
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Bottom).dateTimeFormat, "hh:mm");
}

TEST_F(FormDataViewTest, EachDayListEntryShowsItsOwnDay) {
  // 5 March, 5 April and 6 April 2014: the day number 5 comes twice, once per month.
  WriteLines(Path("months.phd"),
             {SampleLine({.year = 14, .month = 3, .day = 5, .hour = 9, .words = {{8, 1000}}}),
              SampleLine({.year = 14, .month = 3, .day = 5, .hour = 10, .words = {{8, 1010}}}),
              SampleLine({.year = 14, .month = 4, .day = 5, .hour = 9, .words = {{8, 2000}}}),
              SampleLine({.year = 14, .month = 4, .day = 5, .hour = 10, .words = {{8, 2010}}}),
              SampleLine({.year = 14, .month = 4, .day = 6, .hour = 9, .words = {{8, 3000}}})});
  Open(Path("months.phd"));
  auto* days = Find<QComboBox>("ComboBoxSingleDay");
  QStringList entries;
  for (int i = 0; i < days->count(); ++i) entries << days->itemText(i);
  // An entry shows only the day of the month, so two look the same. The choice has to go by the
  // entry's position; a search for the text "5" would always end at March.
  EXPECT_EQ(entries, QStringList({"5", "5", "6"}));

  ClickCheck(0);
  Find<QRadioButton>("RadioButtonSingleDay")->click();
  // Entry 1 is 5 April, whose raw 2000 and 2010 read 200.0 and 201.0 V; March would give 100.0.
  Choose(days, 1);
  ASSERT_EQ(Chart()->PointCount(0), 2);
  EXPECT_NEAR(Chart()->PointY(0, 0), 200.0, 1e-9);
  EXPECT_NEAR(Chart()->PointY(0, 1), 201.0, 1e-9);
  Choose(days, 0);
  ASSERT_EQ(Chart()->PointCount(0), 2);
  EXPECT_NEAR(Chart()->PointY(0, 0), 100.0, 1e-9);
}

TEST_F(FormDataViewTest, PowerAndTemperatureMoveTheTimeAxisEndsUntilRefresh) {
  WriteLines(Path("day.phd"), OneDay());
  Open(Path("day.phd"));
  ClickCheck(0);
  // Taken before any margin is added, to compare the later columns with.
  const QRect plot = Chart()->PlotRect();
  EXPECT_EQ(Chart()->PointPixelX(0, 0), plot.left());

  // The power scale's labels outside take room of the plot's own.
  Choose(window_->ChannelCombo(0), 10);
  EXPECT_EQ(Chart()->PointPixelX(0, 0), Chart()->PlotRect().left() + 37);
  // Back on voltage, the first sample stays 37 pixels in: the margin outlives the power scale that
  // caused it, until a refresh.
  Choose(window_->ChannelCombo(0), 0);
  EXPECT_EQ(Chart()->PointPixelX(0, 0), plot.left() + 37);

  // At least 23 pixels at the end: more when the temperature scale's labels need them.
  ClickCheck(1);
  Choose(window_->ChannelCombo(1), 11);
  // Point 4 is the last of the five samples, so its column shows where the time axis ends.
  const int end = Chart()->PointPixelX(1, 4);
  EXPECT_LE(end, plot.left() + plot.width() - 23);

  Action("ActionRefresh")->trigger();
  // Channel 0 is on voltage again, so nothing asks for the margin at the start any more.
  EXPECT_EQ(Chart()->PointPixelX(0, 0), plot.left());
  // The redraw after the refresh sets the margin again for the channel still on temperature.
  EXPECT_EQ(Chart()->PointPixelX(1, 4), end);
}

// The power scale's labels lie outside the plot, the temperature scale's inside it, clear of the
// lines.
TEST_F(FormDataViewTest, ScalesKeepTheirLabelsClearOfTheLines) {
  // 8250 W and 65.0 degrees: labels of four digits at the start, of two at the end.
  WriteLines(Path("hot.phd"), {SampleLine({.minute = 0, .words = {{28, 8250}, {6, 650}}}),
                               SampleLine({.minute = 10, .words = {{28, 8000}, {6, 640}}})});
  Open(Path("hot.phd"));
  ClickCheck(0);
  Choose(window_->ChannelCombo(0), 10);
  ClickCheck(1);
  Choose(window_->ChannelCombo(1), 11);
  // Point 0 on the power line is the leftmost that is drawn and point 1 on the temperature line
  // the rightmost, so these two columns bound the lines.
  const int first = Chart()->PointPixelX(0, 0);
  const int last = Chart()->PointPixelX(1, 1);

  // Where the plot drew the labels of the two scales inside it.
  auto* plot = Chart()->findChild<QCustomPlot*>();
  ASSERT_NE(plot, nullptr);
  // Adds up what a scale takes inside the plot: tick length, padding and its widest label. The
  // check for a width above zero keeps the test from passing when no labels were drawn.
  auto labelRoom = [](const QCPAxis* scale) {
    const QFontMetrics metrics(scale->tickLabelFont());
    int widest = 0;
    for (const QString& label : scale->tickVectorLabels())
      widest = std::max(widest, metrics.horizontalAdvance(label));
    EXPECT_GT(widest, 0);
    return scale->tickLengthIn() + scale->tickLabelPadding() + widest;
  };
  const QRect rect = plot->axisRect()->rect();
  const QCPAxis* power = plot->axisRect()->axis(QCPAxis::atLeft, 0);
  const QCPAxis* temperature = plot->axisRect()->axis(QCPAxis::atRight, 0);
  ASSERT_TRUE(power->visible());
  ASSERT_TRUE(temperature->visible());
  EXPECT_EQ(power->tickLabelSide(), QCPAxis::lsOutside);
  // The line is two pixels wide, so the pixel beside its column has to lie inside the plot too.
  EXPECT_GT(first - 1, rect.left());
  // A line two pixels wide keeps a pixel's gap to the labels inside.
  EXPECT_LT(last + 1, rect.left() + rect.width() - labelRoom(temperature) - 1);
  // The highest line keeps clear of the plot's top.
  EXPECT_GT(power->coordToPixel(8250), rect.top() + 4);
}

TEST_F(FormDataViewTest, ArrowKeysStepTheReadoutThroughTheShownSamples) {
  WriteLines(Path("day.phd"), OneDay());
  Open(Path("day.phd"));
  ClickCheck(0);
  Chart()->setFocus();

  // The cursor index is 0 before the line is ever shown, so the first Right goes to sample 1, not
  // 0.
  Key(Qt::Key_Right);
  EXPECT_EQ(window_->View().cursorIndex, 1);
  EXPECT_EQ(Text("EditEventHour"), "10:10:00");
  EXPECT_EQ(Text("EditEventDate"), "16/05/13");
  EXPECT_EQ(Text("EditString1Volt"), "231.0");
  EXPECT_TRUE(Cursor()->Visible());
  EXPECT_EQ(Cursor()->x(), Chart()->PointPixelX(0, 1));
  Key(Qt::Key_Left);
  EXPECT_EQ(Text("EditEventHour"), "10:00:00");
  EXPECT_EQ(Cursor()->x(), Chart()->PointPixelX(0, 0));

  // Six steps from sample 0 would lead past the five samples; the cursor stops at index 4 and does
  // not wrap.
  for (int i = 0; i < 6; ++i) Key(Qt::Key_Right);
  EXPECT_EQ(window_->View().cursorIndex, 4);
  EXPECT_EQ(Text("EditEventHour"), "10:40:00");

  // Keys reach the window before the focused control: a field's text cursor does not move.
  QLineEdit* file = Find<QLineEdit>("EditFile");
  file->setFocus();
  file->setCursorPosition(0);
  // Handled by the field, the key would move the text cursor to 1. The window takes it instead,
  // and the read-out stays at 10:40 because that is already the last sample.
  QTest::keyClick(file, Qt::Key_Right);
  EXPECT_EQ(file->cursorPosition(), 0);
  EXPECT_EQ(Text("EditEventHour"), "10:40:00");

  // Unchecking the last channel empties the read-out.
  ClickCheck(0);
  EXPECT_FALSE(Cursor()->Visible());
  for (const char* field : kReadoutFields) EXPECT_TRUE(Text(field).isEmpty()) << field;
}

TEST_F(FormDataViewTest, CursorLineFollowsItsSampleWhenTheTimeAxisMoves) {
  WriteLines(Path("day.phd"), OneDay());
  Open(Path("day.phd"));
  ClickCheck(0);
  ClickCheck(1);
  Chart()->setFocus();
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  // Power moves the start of the time axis.
  Choose(window_->ChannelCombo(1), 10);
  const int column = Chart()->PointPixelX(0, 2);
  EXPECT_EQ(Cursor()->x(), column);
  EXPECT_EQ(Text("EditEventHour"), "10:20:00");

  // A line put at a clicked column keeps its time when System Temperature moves the axis's end.
  const QRect plot = Chart()->PlotRect();
  // Eight pixels from the right edge and twenty from the top, at a spot away from the lines.
  const QPoint empty(plot.left() + plot.width() - 8, plot.top() + 20);
  ClickChart(empty);
  // Read before the axis moves, since afterwards the same column means another time.
  const DateTime marked = Chart()->TimeAtPixelX(empty.x());
  Choose(window_->ChannelCombo(1), 11);
  const int moved = Chart()->PixelXOfTime(marked);
  // Temperature leaves room at the axis's end, so the same time now lies further left.
  EXPECT_LT(moved, empty.x());
  EXPECT_EQ(Cursor()->x(), moved);
  // The line stands at the clicked time, while the read-out shows a sample, here the last.
  EXPECT_EQ(Text("EditEventHour"), "10:40:00");
}

TEST_F(FormDataViewTest, ClicksOnTheChartPickTheSample) {
  WriteLines(Path("day.phd"), OneDay());
  Open(Path("day.phd"));
  ClickCheck(0);
  ClickCheck(1);
  Choose(window_->ChannelCombo(1), 11);  // leaves 23 empty pixels after the last sample

  const int x = Chart()->PointPixelX(0, 2);
  // The line's row depends on the scale, so it is searched for instead of being computed.
  const int y = RowOnLine(0, x);
  ASSERT_GE(y, 0);
  ClickChart(QPoint(x, y));
  EXPECT_EQ(window_->View().cursorIndex, 2);
  EXPECT_EQ(Text("EditEventHour"), "10:20:00");
  EXPECT_EQ(Cursor()->x(), x);

  const QRect plot = Chart()->PlotRect();
  const QPoint empty(plot.left() + plot.width() - 8, plot.top() + 20);
  // The right button must not pick a sample, so the index stays at 2.
  ClickChart(empty, Qt::RightButton);
  EXPECT_EQ(window_->View().cursorIndex, 2);
  ClickChart(empty);
  EXPECT_EQ(window_->View().cursorIndex, 4);
  EXPECT_EQ(Text("EditEventHour"), "10:40:00");
  // A click beside the lines reads out sample 4, but the line stays at the clicked column. A click
  // on a line puts it at the sample's own column instead.
  EXPECT_EQ(Cursor()->x(), empty.x());
  EXPECT_TRUE(Chart()->hasFocus());
}

TEST_F(FormDataViewTest, AnEmptySampleChartHasNoTimeLabelsAndNoCursor) {
  // A file without lines loads as an empty history, not as an error.
  WriteLines(Path("empty.phd"), {});
  Open(Path("empty.phd"));
  ClickCheck(0);
  // The series counts as active although it has no points.
  ASSERT_TRUE(Chart()->SeriesActive(0));
  EXPECT_TRUE(Chart()->AxisTicks(ChartAxis::Bottom).isEmpty());
  // The fixed voltage scale stays.
  EXPECT_FALSE(Chart()->AxisTicks(ChartAxis::Left).isEmpty());

  // Neither a click nor a key has a sample to go to, so the index stays 0 and the cursor line
  // hidden.
  ClickChart(Chart()->PlotRect().center());
  EXPECT_FALSE(Cursor()->Visible());
  EXPECT_EQ(window_->View().cursorIndex, 0);
  Chart()->setFocus();
  Key(Qt::Key_Right);
  EXPECT_FALSE(Cursor()->Visible());
  EXPECT_EQ(window_->View().cursorIndex, 0);
}

// The pointer over the chart tells the time of the nearest sample and each drawn line's value
// there; a click still picks the sample for the read-out.
TEST_F(FormDataViewTest, HoveringTheChartTellsTheNearestSamplesValues) {
  WriteLines(Path("day.phd"), OneDay());
  Open(Path("day.phd"));
  ClickCheck(0);
  ClickCheck(1);
  Choose(window_->ChannelCombo(1), 11);  // System Temperature
  // A little after the third sample: it is the nearest.
  const int x = (3 * Chart()->PointPixelX(0, 2) + Chart()->PointPixelX(0, 3)) / 4;
  QTest::mouseMove(Chart()->Surface(), QPoint(x, Chart()->PlotRect().top() + 10));
  // The tooltip need not be up as soon as the move is sent, so the test waits for it.
  ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
  // The raw values of sample 2 are 2320 and 252, shown as 232.0 V and 25.2 degrees, one line per
  // checked channel.
  EXPECT_EQ(QToolTip::text(),
            "16/05/13 10:20:00\nString Voltage 1: 232.0 V\nSystem Temperature: 25.2 \u00B0C");
  // Hovering only informs; it neither shows nor moves the cursor line.
  EXPECT_FALSE(Cursor()->Visible());
  // Off the plot, no tooltip.
  QTest::mouseMove(Chart()->Surface(), QPoint(2, 2));
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
}

// The wheel zooms the time axis about the pointer, a drag pans it, a double-click and Home
// show the whole again, + and - zoom by keyboard; the value axes keep their ranges.
TEST_F(FormDataViewTest, TheTimeAxisZoomsAndPansWhileTheValueAxesStay) {
  WriteLines(Path("day.phd"), OneDay());
  Open(Path("day.phd"));
  ClickCheck(0);
  QWidget* surface = Chart()->Surface();
  const QRect plot = Chart()->PlotRect();
  // The unzoomed range, which zooming out and panning must never exceed.
  DateTime wholeLower, wholeUpper;
  Chart()->TimeRange(&wholeLower, &wholeUpper);
  const QVector<double> voltageTicks = Chart()->AxisTicks(ChartAxis::Left);
  auto range = [&] {
    DateTime lower, upper;
    Chart()->TimeRange(&lower, &upper);
    return std::pair{lower, upper};
  };
  // Qt counts 120 units of angle for one notch of a common wheel; a positive step zooms in. The
  // redraw brings the chart up to date before its range and pixels are read.
  auto wheel = [&](QPoint at, int steps) {
    QWheelEvent event(at, surface->mapToGlobal(at), {}, QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface, &event);
    Chart()->Redraw();
  };

  // In about the pointer: the time under it stays where it was.
  const QPoint pointer(plot.left() + plot.width() / 4, plot.center().y());
  const DateTime underPointer = Chart()->TimeAtPixelX(pointer.x());
  wheel(pointer, 2);
  EXPECT_TRUE(Chart()->TimeZoomed());
  EXPECT_LT(range().second - range().first, 0.7 * (wholeUpper - wholeLower));
  EXPECT_NEAR(Chart()->PixelXOfTime(underPointer), pointer.x(), 1);
  EXPECT_EQ(Chart()->AxisTicks(ChartAxis::Left), voltageTicks);
  // A pair's time axis stays as it is, zoomed or not.
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Bottom).dateTimeFormat, "dd/MM");
  EXPECT_FALSE(Chart()->AxisSettings(ChartAxis::Bottom).calendar);

  // A drag to the left shows later samples; the read-out stays as it was.
  const auto before = range();
  QTest::mousePress(surface, Qt::LeftButton, {}, plot.center());
  // Built by hand so that the move reports the left button as held down, which makes it a drag and
  // not a hover.
  QMouseEvent drag(QEvent::MouseMove, plot.center() - QPoint(60, 0),
                   surface->mapToGlobal(plot.center() - QPoint(60, 0)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(surface, &drag);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, plot.center() - QPoint(60, 0));
  Chart()->Redraw();
  EXPECT_GT(range().first, before.first);
  // Panning shifts both ends by the same amount, so the length of the range stays.
  EXPECT_NEAR(range().second - range().first, before.second - before.first, 1e-9);
  // Press and release with a move between them are no click, so no sample is picked.
  EXPECT_FALSE(Cursor()->Visible());
  EXPECT_TRUE(Text("EditEventDate").isEmpty());
  // Never beyond the samples: a long drag stops at the last.
  QTest::mousePress(surface, Qt::LeftButton, {}, plot.center());
  QMouseEvent far(QEvent::MouseMove, plot.center() - QPoint(plot.width(), 0),
                  surface->mapToGlobal(plot.center() - QPoint(plot.width(), 0)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(surface, &far);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, plot.center() - QPoint(plot.width(), 0));
  Chart()->Redraw();
  // Dragging by the full plot width would overshoot; the range stops with its upper end at that of
  // the whole.
  EXPECT_NEAR(range().second, wholeUpper, 1e-9);

  // Double-click: the whole again; so do zooming out past it and Home.
  QTest::mouseDClick(surface, Qt::LeftButton, {}, plot.center());
  Chart()->Redraw();
  EXPECT_FALSE(Chart()->TimeZoomed());
  EXPECT_EQ(range(), std::pair(wholeLower, wholeUpper));
  Chart()->setFocus();
  Key(Qt::Key_Plus);
  EXPECT_TRUE(Chart()->TimeZoomed());
  // One press of + halves the range, so one press of - restores the whole.
  EXPECT_NEAR(range().second - range().first, (wholeUpper - wholeLower) / 2, 1e-9);
  Key(Qt::Key_Minus);
  EXPECT_FALSE(Chart()->TimeZoomed());
  wheel(pointer, 1);
  // One step in and three out would pass the whole range; it is held there and no longer counts as
  // zoomed.
  wheel(pointer, -3);
  EXPECT_FALSE(Chart()->TimeZoomed());
  Key(Qt::Key_Plus);
  Key(Qt::Key_Home);
  EXPECT_FALSE(Chart()->TimeZoomed());

  // Zoomed in on the start, Right walks the cursor on and the view follows it.
  Key(Qt::Key_Plus);
  // Two halvings leave a quarter of the whole, so from the start the last sample is out of view.
  Key(Qt::Key_Plus);
  Chart()->BringTimeIntoView(Chart()->PointX(0, 0));
  // Four steps lead from sample 0 to sample 4, and the range has to move along to keep the cursor
  // line inside the plot.
  for (int k = 0; k < 4; ++k) Key(Qt::Key_Right);
  EXPECT_EQ(Text("EditEventHour"), "10:40:00");
  EXPECT_GE(Chart()->PointX(0, 4), range().first);
  EXPECT_LE(Chart()->PointX(0, 4), range().second);
  EXPECT_EQ(Cursor()->x(), Chart()->PointPixelX(0, 4));
  EXPECT_GE(Cursor()->x(), plot.left());
  EXPECT_LE(Cursor()->x(), plot.left() + plot.width());
  // Another mode shows the whole again.
  Find<QRadioButton>("RadioButtonSingleDay")->click();
  EXPECT_FALSE(Chart()->TimeZoomed());
}

TEST_F(FormDataViewTest, ReadoutFieldFormats) {
  WriteLines(Path("formats.phd"),
             {SampleLine({.day = 17,
                          .hour = 10,
                          .minute = 20,
                          .second = 30,
                          .words = {{8, 0x1234}, {10, 1234}, {28, 0xFFFF}, {6, 0xFF9C}}}),
              SampleLine({.day = 17, .hour = 10, .minute = 30, .words = {{28, 2500}}})});
  Open(Path("formats.phd"));
  ClickCheck(0);
  Chart()->setFocus();
  // The cursor already counts as being at sample 0 but nothing is read out yet, so the test goes
  // to sample 1 and back to see the first.
  Key(Qt::Key_Right);
  EXPECT_EQ(Text("EditPower"), "2500");
  Key(Qt::Key_Left);
  EXPECT_EQ(Text("EditEventDate"), "17/05/13");
  EXPECT_EQ(Text("EditEventHour"), "10:20:30");
  EXPECT_EQ(Text("EditString1Volt"), "466.0");
  EXPECT_EQ(Text("EditString1Curr"), "12.3");
  EXPECT_EQ(Text("EditPower"), "0");
  EXPECT_EQ(Text("EditTempSys"), "-9.9");
  // A word that the sample line does not set reads as zero.
  EXPECT_EQ(Text("EditVolt1Out"), "0.0");
}

TEST_F(FormDataViewTest, ReadoutShowsTheSlotAChartPointWasMadeFrom) {
  // An empty slot before the samples stays out of the table: row 0 is slot 1.
  WriteLines(Path("gap.phd"), {SampleLine({.year = 0, .month = 0, .day = 0}),
                               SampleLine({.minute = 0, .words = {{8, 1000}}}),
                               SampleLine({.minute = 10, .words = {{8, 2000}}})});
  Open(Path("gap.phd"));
  ClickCheck(0);
  // Three slots were written, but only the two with a date become rows.
  ASSERT_EQ(Chart()->PointCount(0), 2);
  Chart()->setFocus();
  Key(Qt::Key_Right);
  // Row 1 is slot 2. Taking the row number for the slot number would show slot 1 and its 100.0 V.
  EXPECT_EQ(Text("EditString1Volt"), "200.0");
  Key(Qt::Key_Left);
  EXPECT_EQ(Text("EditString1Volt"), "100.0");
  EXPECT_EQ(Text("EditEventHour"), "10:00:00");
}

TEST_F(FormDataViewTest, CursorIsBroughtIntoTheShownRangeAfterAChangeOfDay) {
  WriteTwoDays(Path("days.phd"));
  Open(Path("days.phd"));
  ClickCheck(0);
  Chart()->setFocus();
  // The fillers count as steps too, so four presses lead to row 4, the last of five.
  for (int i = 0; i < 4; ++i) Key(Qt::Key_Right);
  ASSERT_EQ(window_->View().cursorIndex, 4);

  Find<QRadioButton>("RadioButtonSingleDay")->click();
  Choose(Find<QComboBox>("ComboBoxSingleDay"), 0);  // 16 May: only its one sample, row 0
  // Row 4 belongs to 17 May, so the index is brought back into the range of the chosen day.
  EXPECT_EQ(window_->View().cursorIndex, 0);
  Chart()->setFocus();
  // Row 1 exists in the table but is a filler outside the day, so the cursor must not go there.
  Key(Qt::Key_Right);
  EXPECT_EQ(window_->View().cursorIndex, 0);
  EXPECT_EQ(Text("EditEventHour"), "22:10:00");
  EXPECT_EQ(Cursor()->x(), Chart()->PointPixelX(0, 0));
}

TEST_F(FormDataViewTest, ClosingTheWindowReleasesTheTables) {
  WriteLines(Path("day.phd"), OneDay());
  Open(Path("day.phd"));
  ASSERT_TRUE(window_->Tables().sampleTable.Active());
  // Closing releases the tables but must not delete the window, which is still asked for them
  // afterwards.
  window_->close();
  EXPECT_FALSE(window_->Tables().sampleTable.Active());
  EXPECT_FALSE(window_->Tables().energyTable.Active());
}

}  // namespace
