// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a desktop program: Quit and the Help menu, actions that wait for a history, the
// settings file that cannot be written, the empty chart's hint, one font for menus and dialogs,
// a start that reads no image file and a first start that shows something at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFocusFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "tests/ui/history_files.h"
#include "tests/ui/window_test_fixture.h"
#include "ui/sample_display.h"
#include "ui/window_message_box.h"
#include "ui/window_settings.h"

namespace {

using history_files::SampleLine;
using history_files::WriteLines;

class WindowConventions : public WindowTest {
 protected:
  void WriteDay() {
    WriteLines(Path("day.phd"), {SampleLine({.minute = 0, .words = {{8, 2300}, {28, 900}}}),
                                 SampleLine({.minute = 10, .words = {{8, 2310}, {28, 950}}})});
  }
};

TEST_F(WindowConventions, QuitClosesTheWindowWithoutAQuestion) {
  Action("ActionQuit")->trigger();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(WindowConventions, HelpTellsTheVersionTheFoldersTheLicenceAndTheShortcuts) {
  Action("ActionAbout")->trigger();
  ASSERT_EQ(messages_.size(), 1u);
  const std::string about = messages_[0];
  EXPECT_EQ(about.rfind("About orvane: orvane " ORVANE_VERSION "\n", 0), 0u) << about;
  for (const char* part : {"\nData folder: ", "\nArchive: ",
                           "\nLicence: GNU General Public License, version 3 or later "
                           "(GPL-3.0-or-later)"})
    EXPECT_NE(about.find(part), std::string::npos) << part << " in " << about;

  Action("ActionShortcuts")->trigger();
  ASSERT_EQ(messages_.size(), 2u);
  const std::string shortcuts = messages_[1];
  for (const char* line :
       {"Ctrl+O: open a history file", "F5: read the history shown again",
        "Ctrl+E: export the history as text", "Ctrl+S: save the chart as an image",
        "Ctrl+Shift+C: copy the chart", "Ctrl+D: download from the inverter", "Ctrl+Q: quit",
        "Left, Right: the previous or next sample in the read-out",
        "+, -, Home: zoom the time axis in, out, back to the whole (chart focused)"})
    EXPECT_NE(shortcuts.find(line), std::string::npos) << line << " in " << shortcuts;
  messages_.clear();
}

// The boxes of Help, of a download and of errors belong to the window and open over its middle.
TEST_F(WindowConventions, MessageBoxesBelongToTheWindowAndOpenCentredOverIt) {
  platform::SetMessageBoxFunction(ShowWindowMessageBox);
  window_->move(window_->x() + 40, window_->y() + 20);
  for (const char* action : {"ActionAbout", "ActionShortcuts"}) {
    bool seen = false;
    QTimer::singleShot(0, window_.get(), [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      seen = true;
      EXPECT_EQ(box->parentWidget(), window_.get());
      const QPoint offset = box->frameGeometry().center() - window_->frameGeometry().center();
      EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
      box->close();
    });
    Action(action)->trigger();
    EXPECT_TRUE(seen) << action;
  }
}

TEST_F(WindowConventions, HistoryActionsWaitForALoadedHistory) {
  const char* needHistory[] = {"ActionRefresh", "ActionExport", "ActionSaveChart",
                               "ActionCopyChart"};
  for (const char* name : needHistory) EXPECT_FALSE(Action(name)->isEnabled()) << name;
  WriteDay();
  Open(Path("day.phd"));
  for (const char* name : needHistory) EXPECT_TRUE(Action(name)->isEnabled()) << name;
}

TEST_F(WindowConventions, ASettingsFileThatCannotBeWrittenIsToldOnce) {
  // A file where the settings' folder should be: nothing can be written under it.
  const QString folder = QString::fromStdString(Path("config/orvane"));
  ASSERT_TRUE(QDir(folder).removeRecursively());
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  WriteDay();
  Open(Path("day.phd"));              // keeps the folder opened from
  window_->ChannelCheck(0)->click();  // keeps the channel
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "orvane: The settings cannot be saved in " +
                              WindowSettings::FilePath().toStdString() +
                              ": what you choose now is not kept for the next start.");
  messages_.clear();
  EXPECT_EQ(Chart()->PointCount(0), 2);  // the window goes on as chosen
}

TEST_F(WindowConventions, TheEmptyChartTellsHowToFillIt) {
  auto* hint = Find<QLabel>("EmptyChartHint");
  EXPECT_EQ(hint->text(), "Open a history file (Ctrl+O) or download from the inverter (Ctrl+D)");
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->parentWidget(), Chart());
  EXPECT_LE((hint->geometry().center() - Chart()->rect().center()).manhattanLength(), 2);
  WriteDay();
  Open(Path("day.phd"));
  EXPECT_FALSE(hint->isVisible());
}

// Menus and dialogs are windows of their own, which take the program's font, not the window's.
TEST_F(WindowConventions, MenusAndDialogsShareTheWindowsFont) {
  QMenu* fileMenu = window_->menuBar()->actions().front()->menu();
  ASSERT_NE(fileMenu, nullptr);
  EXPECT_EQ(fileMenu->font(), window_->font());
  QDialog dialog;
  EXPECT_EQ(dialog.font(), window_->font());
}

// Reading any picture from an image file makes Qt load every image-format plugin on the system
// first, which would delay each start of the window.
TEST_F(WindowConventions, AWindowPaintedWithAHistoryLoadsNoImagePlugin) {
  WriteDay();
  Open(Path("day.phd"));
  window_->grab();
  QFile maps(QStringLiteral("/proc/self/maps"));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  EXPECT_FALSE(maps.readAll().contains("/imageformats/"));
}

TEST_F(WindowConventions, TabGoesDownThePanelsToTheChart) {
  WriteDay();
  WriteLines(Path("day.ped"), {history_files::EnergyLine(13, 5, 16, 1234)});
  Open(Path("day.phd"));
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QWidget* chooser = Find<QWidget>("ComboBoxFile");
  chooser->setFocus();
  ASSERT_TRUE(chooser->hasFocus());
  // Every control the Tab key reaches is framed; after the chart come the read-out's fields, whose
  // text is selected then, ready to copy.
  auto* frame = Find<QFocusFrame>("FocusFrame");
  QStringList visited;
  for (int step = 0; step < 60 && (step == 0 || QApplication::focusWidget() != chooser); ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    visited << focused->objectName();
    EXPECT_EQ(frame->widget(), focused) << visited.back().toStdString();
    EXPECT_TRUE(frame->isVisible()) << visited.back().toStdString();
    EXPECT_EQ(frame->geometry(), focused->geometry().adjusted(-2, -2, 2, 2))
        << visited.back().toStdString();
  }
  ASSERT_FALSE(visited.isEmpty());
  EXPECT_EQ(visited.front(), "CheckBox1");
  EXPECT_TRUE(visited.contains("RadioButtonAllSamples")) << visited.join(' ').toStdString();
  const qsizetype chart = visited.indexOf("Chart1");
  ASSERT_GE(chart, 0) << visited.join(' ').toStdString();
  EXPECT_GT(visited.indexOf("EditEventDate"), chart) << visited.join(' ').toStdString();
  EXPECT_GT(visited.indexOf("EditPower"), chart) << visited.join(' ').toStdString();
  EXPECT_GT(visited.indexOf("EditFile"), chart) << visited.join(' ').toStdString();
  auto* file = Find<QLineEdit>("EditFile");
  file->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(file->text().isEmpty());
  EXPECT_EQ(file->selectedText(), file->text());
  // The frame in the highlight colour, two pixels wide.
  ASSERT_EQ(frame->widget(), file);
  const QImage picture = window_->grab().toImage();
  const QPoint corner = frame->mapTo(window_.get(), QPoint(1, frame->height() / 2));
  EXPECT_EQ(picture.pixelColor(corner * picture.devicePixelRatio()),
            frame->palette().color(QPalette::Active, QPalette::Highlight));
}

// Without any channel kept, the first file shows the power and both string voltages.
class FirstStart : public WindowConventions {
 protected:
  void SetUp() override {
    keepChannels_ = false;
    WindowConventions::SetUp();
  }
  std::vector<std::pair<bool, int>> Channels() const {
    std::vector<std::pair<bool, int>> channels;
    for (int channel = 0; channel < kChannels; ++channel)
      channels.emplace_back(window_->ChannelCheck(channel)->isChecked(),
                            window_->ChannelCombo(channel)->currentIndex());
    return channels;
  }
};

TEST_F(FirstStart, ShowsThePowerAndBothStringVoltagesThenWhatWasKept) {
  for (int channel = 0; channel < kChannels; ++channel)
    EXPECT_FALSE(window_->ChannelCheck(channel)->isChecked());
  WriteDay();
  Open(Path("day.phd"));
  std::vector<std::pair<bool, int>> shown(kChannels, {false, -1});
  shown[0] = {true, kQuantityPower};
  shown[1] = {true, kQuantityStringVoltage1};
  shown[2] = {true, kQuantityStringVoltage2};
  EXPECT_EQ(Channels(), shown);
  for (int series = 0; series < 3; ++series) EXPECT_EQ(Chart()->PointCount(series), 2);

  // They are kept as chosen; what the user chooses then wins at the next start.
  window_->ChannelCheck(1)->click();
  window_->close();
  window_ = MakeWindow(Path("day.phd"));
  shown[1] = {false, -1};
  EXPECT_EQ(Channels(), shown);
  EXPECT_EQ(Chart()->PointCount(1), 0);
}

}  // namespace
