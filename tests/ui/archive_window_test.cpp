// SPDX-License-Identifier: GPL-3.0-or-later
// The archive in the main window: Open Archive with its calendar, the stretch it loads, Refresh
// and Export on it, against an SQLite archive in the test's own data folder.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextCharFormat>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "archive/archive_location.h"
#include "archive/history_archive.h"
#include "archive/pair_import.h"
#include "history/date_time.h"
#include "shell/debug_log.h"
#include "shell/process_settings.h"
#include "tests/silent_server.h"
#include "tests/ui/history_files.h"
#include "tests/ui/window_test_fixture.h"
#include "ui/open_archive_dialog.h"

namespace {

using history_files::EnergyLine;
using history_files::SampleLine;
using history_files::WriteLines;

DateTime DateOf(int year, int month, int day) {
  DateTime x = 0;
  EXPECT_TRUE(EncodeDateTime(year, month, day, 0, 0, 0, &x));
  return x;
}

class ArchiveInWindow : public WindowTest {
 protected:
  void SetUp() override {
    unsetenv("ORVANE_ARCHIVE");
    saved_ = Settings().CommonDataFolder;
    Settings().CommonDataFolder = Path("data");
    WindowTest::SetUp();
    window_->SetArchiveDialog([this](QWidget*, ArchiveStretch* stretch) {
      offeredInverters_.push_back(stretch->inverter);
      if (answer_.inverter.empty()) return false;
      *stretch = answer_;
      return true;
    });
    window_->SetSaveDialog([this](QWidget*, const std::string& proposedName, std::string*) {
      proposedExports_.push_back(proposedName);
      return false;
    });
    window_->SetChartImageDialog(
        [this](QWidget*, const std::string& proposedName, std::string*, int*) {
          proposedExports_.push_back(proposedName);
          return false;
        });
  }
  void TearDown() override {
    WindowTest::TearDown();
    Settings().CommonDataFolder = saved_;
    unsetenv("ORVANE_ARCHIVE");
  }

  // Imports the lines as a download's pair of the inverter into the window's archive.
  void Import(const std::string& inverter, const char* name,
              const std::vector<std::string>& samples, const std::vector<std::string>& energy) {
    // An empty file is no history: a kind without lines has no file.
    const std::string base = Path(name);
    if (!samples.empty()) WriteLines(base + ".phd", samples);
    if (!energy.empty()) WriteLines(base + ".ped", energy);
    HistoryArchive archive;
    std::string error;
    ASSERT_TRUE(OpenArchiveAt(archive, ArchiveUrlWithoutOption(DataFolder()), &error)) << error;
    for (const FileToImport& file : FilesToImport({base + (samples.empty() ? ".ped" : ".phd")})) {
      FileImport result;
      ASSERT_TRUE(ImportHistoryFile(archive, file, inverter, &result)) << archive.LastError();
      ASSERT_TRUE(result.read) << result.error;
    }
  }
  // roof: samples on 14 and 16 May 2013 (none on the 15th), energy on the 13th, 14th and 16th;
  // shed: one sample on 2 May.
  void PrepareArchive() {
    Import("roof", "first",
           {SampleLine({.day = 14, .hour = 10, .words = {{8, 2300}}}),
            SampleLine({.day = 14, .hour = 11, .words = {{8, 2310}}}),
            SampleLine({.day = 16, .hour = 9, .minute = 30, .words = {{8, 2320}}})},
           {EnergyLine(13, 5, 13, 150), EnergyLine(13, 5, 14, 400), EnergyLine(13, 5, 16, 700)});
    Import("shed", "shed", {SampleLine({.day = 2, .words = {{8, 2000}}})},
           {EnergyLine(13, 5, 2, 90)});
  }
  void OpenArchive(const std::string& inverter, int dayOfMay,
                   StretchLength length = StretchLength::Day) {
    answer_ = {inverter, DayOfDate(2013, 5, dayOfMay), length};
    Action("ActionOpenArchive")->trigger();
    WaitForArchive();
  }
  // Prev or Next under the channels, the stretch read.
  void Step(const char* button) {
    Find<QPushButton>(button)->click();
    WaitForArchive();
  }
  void Refresh() {
    Action("ActionRefresh")->trigger();
    WaitForArchive();
  }
  // The date and hour of the first and the last sample in the read-out.
  std::vector<QString> FirstAndLastSample() {
    window_->ChannelCheck(0)->click();
    while (window_->View().cursorIndex > window_->View().firstShownIndex)
      window_->FormKeyDown(Qt::Key_Left);
    window_->FormKeyDown(Qt::Key_Left);
    std::vector<QString> shown = {Text("EditEventDate") + " " + Text("EditEventHour")};
    while (window_->View().cursorIndex < window_->View().lastShownIndex)
      window_->FormKeyDown(Qt::Key_Right);
    shown.push_back(Text("EditEventDate") + " " + Text("EditEventHour"));
    window_->ChannelCheck(0)->click();
    return shown;
  }
  // The inverter a new window's Open Archive offers, from the settings this one left.
  std::string InverterTheNextWindowOffers() {
    window_.reset();
    window_ = MakeWindow({});
    window_->SetArchiveDialog([this](QWidget*, ArchiveStretch* stretch) {
      offeredInverters_.push_back(stretch->inverter);
      return false;
    });
    Action("ActionOpenArchive")->trigger();
    return offeredInverters_.back();
  }
  // The energy of every year shown, as the total view's bars give it.
  QStringList EnergyTotal() {
    Choose(Find<QComboBox>("ComboBoxFile"), 1);
    Find<QRadioButton>("RadioButtonTotal")->click();
    const QStringList total = Chart()->BarLabels();
    Choose(Find<QComboBox>("ComboBoxFile"), 0);
    return total;
  }

  std::string saved_;
  ArchiveStretch answer_;
  std::vector<std::string> offeredInverters_;
  std::vector<std::string> proposedExports_;
};

TEST_F(ArchiveInWindow, OpenArchiveShowsTheSamplesOfTheLengthChosenAndEveryEnergyDay) {
  PrepareArchive();
  Import("roof", "later", {SampleLine({.day = 17, .words = {{8, 2330}}})},
         {EnergyLine(13, 5, 17, 900)});
  OpenArchive("roof", 16, StretchLength::Week);

  EXPECT_EQ(Text("EditFile"), "archive: roof, 2013-05-13 to 2013-05-19");
  EXPECT_EQ(Find<QLineEdit>("EditFile")->toolTip(), "archive: roof, 2013-05-13 to 2013-05-19");
  EXPECT_TRUE(Find<QComboBox>("ComboBoxFile")->isEnabled());
  EXPECT_TRUE(Action("ActionExport")->isEnabled());
  EXPECT_EQ(FirstAndLastSample(), std::vector<QString>({"14/05/13 10:00:00", "17/05/13 10:00:00"}));
  // A picture of the chart names the stretch's days once.
  window_->ChannelCheck(0)->click();
  EXPECT_EQ(window_->Files().PictureCaption().title, "archive: roof, 2013-05-13 to 2013-05-19");
  // Zoomed into, it tells the days in view: the week's middle, the 15th to the 17th.
  Chart()->ZoomTime(0.3);
  EXPECT_EQ(window_->Files().PictureCaption().title,
            "archive: roof, 2013-05-13 to 2013-05-19 \u2014 2013-05-15 to 2013-05-17");
  window_->ChannelCheck(0)->click();

  // The energy display covers everything: one bar per year, the lifetime energy below them.
  Choose(Find<QComboBox>("ComboBoxFile"), 1);
  EXPECT_EQ(Text("EditFile"), "archive: roof");
  Find<QRadioButton>("RadioButtonTotal")->click();
  EXPECT_EQ(Chart()->BarLabels(), QStringList({"21.5"}));
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Bottom).title, "Lifetime energy: 21.5 kWh");
  EXPECT_TRUE(Chart()->AxisSettings(ChartAxis::Bottom).labelsVisible);  // the bars' years
  Choose(Find<QComboBox>("ComboBoxFile"), 0);
  EXPECT_EQ(Text("EditFile"), "archive: roof, 2013-05-13 to 2013-05-19");
  EXPECT_TRUE(Chart()->AxisSettings(ChartAxis::Bottom).title.isEmpty());

  // Export and Save Chart propose the stretch's name in the data folder.
  Action("ActionExport")->trigger();
  Action("ActionSaveChart")->trigger();
  EXPECT_EQ(proposedExports_, std::vector<std::string>({DataFolder() + "Archive_roof_130516",
                                                        DataFolder() + "Archive_roof_130516.png"}));

  // Export writes the stretch shown, with every energy day, in the pair's export format.
  window_->SetSaveDialog([this](QWidget*, const std::string&, std::string* path) {
    *path = Path("week.txt");
    return true;
  });
  Action("ActionExport")->trigger();
  std::ifstream samples(Path("week_phd.txt"), std::ios::binary);
  std::ifstream energy(Path("week_ped.txt"), std::ios::binary);
  std::vector<std::string> sampleDates, energyDates;
  for (std::string line; std::getline(samples, line);) sampleDates.push_back(line.substr(0, 17));
  for (std::string line; std::getline(energy, line);) energyDates.push_back(line.substr(0, 8));
  // The fillers between days are exported as a pair's are.
  EXPECT_EQ(sampleDates, std::vector<std::string>(
                             {"Date\tTime\tTEMP\tVS", "14/05/13\t10:00:00", "14/05/13\t11:00:00",
                              "14/05/13\t12:00:00", "16/05/13\t08:30:00", "16/05/13\t09:30:00",
                              "16/05/13\t10:30:00", "17/05/13\t09:00:00", "17/05/13\t10:00:00"}));
  EXPECT_EQ(energyDates, std::vector<std::string>(
                             {"Date\tENE", "13/05/13", "14/05/13", "16/05/13", "17/05/13"}));

  // The inverter chosen is the next window's.
  EXPECT_EQ(InverterTheNextWindowOffers(), "roof");
  EXPECT_TRUE(Text("EditFile").isEmpty());
}

// Prev and Next under the channels move by the length shown; a day without samples is an empty
// chart of that day; Refresh reads the archive again and keeps the view where it was.
TEST_F(ArchiveInWindow, PrevNextAndRefreshWalkTheArchiveKeepingTheView) {
  PrepareArchive();
  OpenArchive("roof", 14);
  ASSERT_TRUE(Find<QPushButton>("BtnStretchNext")->isVisible());
  EXPECT_EQ(Chart()->LineBreak(), 1);  // a day or more without samples is a gap
  EXPECT_EQ(Text("EditFile"), "archive: roof, 2013-05-14");
  EXPECT_EQ(FirstAndLastSample(), std::vector<QString>({"14/05/13 10:00:00", "14/05/13 11:00:00"}));
  // A day is read by its whole hours, from its midnight to the next, the first tick naming it.
  window_->ChannelCheck(0)->click();
  const QVector<double> hours = Chart()->AxisTicks(ChartAxis::Bottom);
  ASSERT_GE(hours.size(), 4);
  for (double tick : hours) EXPECT_NEAR(tick * 24, std::round(tick * 24), 1e-6);
  EXPECT_EQ(hours.front(), DateOf(2013, 5, 14));
  EXPECT_EQ(Chart()->AxisTickLabels(ChartAxis::Bottom).front(), "00:00\nTue 14");
  EXPECT_EQ(Chart()->AxisTickLabels(ChartAxis::Bottom).at(1).size(), 5);  // "03:00"
  window_->ChannelCheck(0)->click();
  // The first and the last day with samples are the ends; a day between them without samples
  // says so on the chart.
  auto* hint = Find<QLabel>("EmptyChartHint");
  EXPECT_FALSE(hint->isVisible());
  EXPECT_FALSE(Find<QPushButton>("BtnStretchPrev")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("BtnStretchNext")->isEnabled());
  Step("BtnStretchNext");
  EXPECT_EQ(Text("EditFile"), "archive: roof, 2013-05-15");
  EXPECT_EQ(window_->Tables().sampleTable.RecordCount(), 0);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->text(), "No samples on 2013-05-15");
  EXPECT_TRUE(Find<QPushButton>("BtnStretchPrev")->isEnabled());
  Choose(Find<QComboBox>("ComboBoxFile"), 1);
  EXPECT_FALSE(hint->isVisible());  // the energy display has bars
  Choose(Find<QComboBox>("ComboBoxFile"), 0);
  EXPECT_TRUE(hint->isVisible());
  Step("BtnStretchNext");
  EXPECT_FALSE(hint->isVisible());
  EXPECT_FALSE(Find<QPushButton>("BtnStretchNext")->isEnabled());
  EXPECT_EQ(FirstAndLastSample(), std::vector<QString>({"16/05/13 09:30:00", "16/05/13 09:30:00"}));
  Step("BtnStretchPrev");
  Step("BtnStretchPrev");
  EXPECT_EQ(Text("EditFile"), "archive: roof, 2013-05-14");
  // The steps read samples alone: every energy day stays.
  EXPECT_EQ(EnergyTotal(), QStringList({"12.5"}));
  // Back from where a step read ahead the other way: the stretch asked for is shown.
  Step("BtnStretchNext");
  Step("BtnStretchPrev");
  EXPECT_EQ(FirstAndLastSample(), std::vector<QString>({"14/05/13 10:00:00", "14/05/13 11:00:00"}));
  // A stretch read ahead before an import is read again.
  Step("BtnStretchNext");  // the 15th, while the 16th is read ahead
  Import("roof", "meanwhile", {SampleLine({.day = 16, .hour = 11})}, {});
  Step("BtnStretchNext");
  EXPECT_EQ(FirstAndLastSample(), std::vector<QString>({"16/05/13 09:30:00", "16/05/13 11:00:00"}));
  Step("BtnStretchPrev");
  Step("BtnStretchPrev");

  Import("roof", "later", {SampleLine({.day = 14, .hour = 12, .words = {{8, 2330}}})},
         {EnergyLine(13, 5, 19, 900)});
  Find<QRadioButton>("RadioButtonSingleDay")->click();
  Choose(Find<QComboBox>("ComboBoxSingleDay"), 0);
  Refresh();
  EXPECT_TRUE(Find<QRadioButton>("RadioButtonSingleDay")->isChecked());
  EXPECT_EQ(Find<QComboBox>("ComboBoxSingleDay")->currentText(), "14");
  Find<QRadioButton>("RadioButtonAllSamples")->click();
  EXPECT_EQ(FirstAndLastSample()[1], "14/05/13 12:00:00");
  Choose(Find<QComboBox>("ComboBoxFile"), 1);
  Find<QRadioButton>("RadioButtonMonth")->click();
  Refresh();
  EXPECT_TRUE(Find<QRadioButton>("RadioButtonMonth")->isChecked());
  EXPECT_EQ(Chart()->BarLabels(), QStringList({"21.5"}));
  EXPECT_EQ(Text("EditFile"), "archive: roof");

  // A file opened afterwards is a file again: Refresh reads it, not the archive, and its lines
  // join over any gap.
  WriteLines(Path("file.phd"), {SampleLine({.day = 3}), SampleLine({.day = 6})});
  Open(Path("file.phd"));
  EXPECT_FALSE(Find<QPushButton>("BtnStretchNext")->isVisible());
  EXPECT_EQ(Chart()->LineBreak(), 0);
  Refresh();
  EXPECT_EQ(Text("EditFile"), QString::fromStdString(Path("file.phd")));
  EXPECT_EQ(FirstAndLastSample(), std::vector<QString>({"03/05/13 10:00:00", "06/05/13 10:00:00"}));
}

// A month and a year of the archive hold more samples than a pair's 2000 slots: wherever the
// cursor goes, the read-out shows the sample of the row it marks.
TEST_F(ArchiveInWindow, TheReadoutFollowsTheCursorThroughAMonthAndAYear) {
  // May 2013 every ten minutes from 06:00 to 17:50, the rest of 2013 hourly from 08:00 to 15:00.
  std::vector<std::string> lines;
  for (int month = 1; month <= 12; ++month) {
    const int days = QDate(2013, month, 1).daysInMonth();
    for (int day = 1; day <= days; ++day) {
      const int step = month == 5 ? 10 : 60;
      const int from = month == 5 ? 6 * 60 : 8 * 60;
      const int to = month == 5 ? 18 * 60 : 16 * 60;
      for (int minutes = from; minutes < to; minutes += step)
        lines.push_back(SampleLine({.month = month,
                                    .day = day,
                                    .hour = minutes / 60,
                                    .minute = minutes % 60,
                                    .words = {{28, static_cast<uint16_t>(minutes)}}}));
    }
  }
  for (size_t start = 0, part = 0; start < lines.size(); start += 1000, ++part) {
    const std::vector<std::string> chunk(
        lines.begin() + static_cast<std::ptrdiff_t>(start),
        lines.begin() + static_cast<std::ptrdiff_t>(std::min(start + 1000, lines.size())));
    Import("roof", ("part" + std::to_string(part)).c_str(), chunk, {});
  }
  // The read-out's date and time, and those of the row the cursor marks.
  auto shown = [&] { return Text("EditEventDate") + " " + Text("EditEventHour"); };
  auto ofCursorRow = [&] {
    const DateTime time =
        window_->Tables().sampleTable.FieldAt(window_->View().cursorIndex, kFieldDateTime);
    const CalendarDate date = DecodeDate(time);
    int hour = 0, minute = 0, second = 0;
    DecodeTime(time, &hour, &minute, &second);
    return QString::asprintf("%02d/%02d/%02d %02d:%02d:%02d", date.day, date.month, date.year % 100,
                             hour, minute, second);
  };
  struct Case {
    StretchLength length;
    const char* last;
  } const cases[] = {{StretchLength::Month, "31/05/13 17:50:00"},
                     {StretchLength::Year, "31/12/13 15:00:00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.length));
    OpenArchive("roof", 14, c.length);
    window_->ChannelCheck(0)->click();
    ASSERT_GT(window_->View().lastShownIndex, 2000);
    // The stretch's days whole: from 1 May, on Mondays, or from 1 January, on months; the first
    // tick names its month or year.
    DateTime lower, upper;
    Chart()->TimeRange(&lower, &upper);
    EXPECT_EQ(lower, c.length == StretchLength::Month ? DateOf(2013, 5, 1) : DateOf(2013, 1, 1));
    EXPECT_EQ(upper, c.length == StretchLength::Month ? DateOf(2013, 6, 1) : DateOf(2014, 1, 1));
    EXPECT_EQ(Chart()->AxisTickLabels(ChartAxis::Bottom).front(),
              c.length == StretchLength::Month ? "Mon 6\nMay 2013" : "Jan\n2013");
    const QRect plot = Chart()->PlotRect();
    // Clicks across the chart, the last near the far right, past the 2000th sample.
    for (int x = plot.left() + plot.width() / 8; x < plot.right(); x += plot.width() / 4) {
      QTest::mouseClick(Chart()->Surface(), Qt::LeftButton, {}, QPoint(x, plot.center().y()));
      EXPECT_EQ(shown(), ofCursorRow()) << x;
    }
    QTest::mouseClick(Chart()->Surface(), Qt::LeftButton, {}, QPoint(plot.right() - 1, plot.top()));
    EXPECT_GT(window_->View().cursorIndex, 2000);
    EXPECT_EQ(shown(), ofCursorRow());
    // The arrow keys step from there to the last sample, and back.
    while (window_->View().cursorIndex < window_->View().lastShownIndex)
      window_->FormKeyDown(Qt::Key_Right);
    EXPECT_EQ(shown(), c.last);
    window_->FormKeyDown(Qt::Key_Left);
    EXPECT_EQ(shown(), ofCursorRow());
    EXPECT_NE(shown(), c.last);
    window_->ChannelCheck(0)->click();
  }
  // A new stretch, a step and a Refresh show none of the stretch before: the read-out is empty
  // and the cursor starts again at the first sample.
  window_->ChannelCheck(0)->click();
  QTest::mouseClick(Chart()->Surface(), Qt::LeftButton, {}, Chart()->PlotRect().center());
  ASSERT_FALSE(Text("EditEventDate").isEmpty());
  for (auto change :
       std::vector<std::function<void()>>{[&] { OpenArchive("roof", 14, StretchLength::Day); },
                                          [&] { Step("BtnStretchNext"); }, [&] { Refresh(); }}) {
    change();
    EXPECT_TRUE(Text("EditEventDate").isEmpty()) << Text("EditEventDate").toStdString();
    EXPECT_EQ(window_->View().cursorIndex, window_->View().firstShownIndex);
    window_->FormKeyDown(Qt::Key_Right);
    EXPECT_EQ(shown(), ofCursorRow());
  }
  window_->ChannelCheck(0)->click();
}

// The years of the archive side by side: a choice of the archive's energy display only.
TEST_F(ArchiveInWindow, CompareYearsShowsEveryYearInItsColourWithALegend) {
  PrepareArchive();
  Import("roof", "old", {}, {EnergyLine(12, 5, 14, 300), EnergyLine(12, 6, 1, 200)});
  OpenArchive("roof", 14);
  Choose(Find<QComboBox>("ComboBoxFile"), 1);
  auto* compare = Find<QRadioButton>("RadioButtonCompare");
  ASSERT_TRUE(compare->isVisible());
  compare->click();
  EXPECT_EQ(Find<QLabel>("Label8")->text(), "Compare years");
  EXPECT_EQ(Chart()->LegendNames(), QStringList({"2012", "2013"}));
  // The months by name.
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Bottom).dateTimeFormat, "MMM");
  // The pointer on a bar names its month and its year. 2012 holds May and June, 2013 May: the
  // first bar of May is 2012's, the one right of it 2013's.
  const std::vector<ChartLayer::BarGroup>& groups = Chart()->BarGroups();
  ASSERT_EQ(groups.size(), 2u);
  const int may = Chart()->PixelXOfTime(groups[0].x[0]);
  for (const auto& [x, text] :
       {std::pair{may - 3, "May 2012: 3.00 kWh"}, std::pair{may + 3, "May 2013: 12.50 kWh"}}) {
    QTest::mouseMove(Chart()->Surface(), QPoint(x, Chart()->PlotRect().bottom() - 2));
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), text);
  }
  EXPECT_FALSE(Chart()->SeriesActive(ChartLayer::kBarSeries));
  EXPECT_FALSE(Find<QPushButton>("PngBitBtnNext")->isEnabled());
  Find<QRadioButton>("RadioButtonYear")->click();
  EXPECT_EQ(Chart()->BarGroupCount(), 0);
  EXPECT_EQ(Chart()->BarLabels(), QStringList({"5.0", "12.5"}));

  WriteLines(Path("pair.phd"), {SampleLine({.day = 3})});
  WriteLines(Path("pair.ped"), {EnergyLine(13, 5, 3, 100)});
  Open(Path("pair.phd"));
  Choose(Find<QComboBox>("ComboBoxFile"), 1);
  EXPECT_FALSE(compare->isVisible());
}

// A stretch the archive holds nothing of: one message each, the window stays as it was, and a
// name that loaded nothing is not the name the next window offers (nor that downloads are stored
// as).
TEST_F(ArchiveInWindow, NothingToShowLeavesTheWindowAndTheInverterAsTheyWere) {
  PrepareArchive();
  OpenArchive("cellar", 20);
  OpenArchive("attic", 20);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0],
            "Kelsa Data View: The archive holds no records of the inverter \"cellar\".");
  EXPECT_EQ(messages_[1],
            "Kelsa Data View: The archive holds no records of the inverter \"attic\".");
  messages_.clear();
  EXPECT_TRUE(Text("EditFile").isEmpty());
  EXPECT_FALSE(Action("ActionExport")->isEnabled());

  OpenArchive("shed", 20);
  OpenArchive("cellar", 20);
  messages_.clear();
  EXPECT_EQ(Text("EditFile"), "archive: shed, 2013-05-20");
  EXPECT_EQ(InverterTheNextWindowOffers(), "shed");
  // A name the archive does not hold is not kept, nor offered again.
  EXPECT_EQ(offeredInverters_,
            std::vector<std::string>({"inverter", "inverter", "inverter", "shed", "shed"}));
}

// Open Archive reads what is there and creates nothing: a missing archive is told as such, an
// unreadable one with the database's reason in one sentence; the dialog closes then by itself.
TEST_F(ArchiveInWindow, AMissingOrUnreadableArchiveIsToldAndNothingIsCreated) {
  window_.reset();
  window_ = MakeWindow({});  // with the real dialog
  OpenArchive("roof", 20);
  const std::string defaultArchive = DataFolder() + "archive.sqlite";
  setenv("ORVANE_ARCHIVE", ("sqlite:" + Path("elsewhere/archive.sqlite")).c_str(), 1);
  OpenArchive("roof", 20);
  const std::string fill = ": downloads and orvane-archive import fill it.";
  EXPECT_EQ(messages_,
            std::vector<std::string>(
                {"Kelsa Data View: No archive yet at " + defaultArchive + fill,
                 "Kelsa Data View: No archive yet at " + Path("elsewhere/archive.sqlite") + fill}));
  messages_.clear();
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(defaultArchive)));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("data"))));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("elsewhere/archive.sqlite"))));

  // A file that is no database.
  WriteLines(Path("broken.sqlite"), {std::string(200, 'x')});
  setenv("ORVANE_ARCHIVE", ("sqlite:" + Path("broken.sqlite")).c_str(), 1);
  OpenArchive("roof", 20);
  EXPECT_EQ(messages_,
            std::vector<std::string>({"Kelsa Data View: The archive cannot be shown: "
                                      "cannot open the archive sqlite:" +
                                      Path("broken.sqlite") + ": file is not a database."}));
  messages_.clear();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(Text("EditFile").isEmpty());
  EXPECT_FALSE(Action("ActionExport")->isEnabled());
}

TEST_F(ArchiveInWindow, TheCalendarMarksDaysWithSamplesAndDaysWithEnergyAloneApart) {
  PrepareArchive();
  Import("shed", "shed-later", {}, {EnergyLine(13, 5, 9, 50)});
  OpenArchiveDialog dialog(window_.get(), FileActions::ArchiveUrl(), "roof");
  EXPECT_FALSE(dialog.BtnOpen->isEnabled());  // until the archive has told its inverters
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Reading(); }));
  EXPECT_TRUE(dialog.LabelReading->isHidden());
  EXPECT_TRUE(dialog.BtnOpen->isEnabled());
  auto mark = [&](int dayOfMay) {
    return dialog.CalendarDays->dateTextFormat(QDate(2013, 5, dayOfMay));
  };
  EXPECT_EQ(dialog.SampleDays(),
            std::vector<ClockDay>({DayOfDate(2013, 5, 14), DayOfDate(2013, 5, 16)}));
  EXPECT_EQ(dialog.EnergyOnlyDays(), std::vector<ClockDay>({DayOfDate(2013, 5, 13)}));
  const QTextCharFormat sampleMark = mark(14);
  const QTextCharFormat energyMark = mark(13);
  EXPECT_NE(sampleMark, QTextCharFormat());
  EXPECT_NE(energyMark, QTextCharFormat());
  EXPECT_NE(sampleMark, energyMark);
  EXPECT_EQ(mark(16), sampleMark);  // samples and energy: a day with samples
  EXPECT_EQ(mark(15), QTextCharFormat());
  EXPECT_EQ(mark(2), QTextCharFormat());
  // It opens on the newest marked day.
  EXPECT_EQ(dialog.CalendarDays->selectedDate(), QDate(2013, 5, 16));
  EXPECT_EQ(dialog.CalendarDays->monthShown(), 5);
  EXPECT_EQ(dialog.CalendarDays->yearShown(), 2013);
  EXPECT_EQ(dialog.ComboBoxInverter->count(), 2);  // roof and shed

  // The legend under the calendar shows each mark with its meaning, then what a day loads.
  QStringList texts;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("Days with samples")) << texts.join("|").toStdString();
  EXPECT_TRUE(texts.contains("Days with energy but no samples")) << texts.join("|").toStdString();
  EXPECT_TRUE(
      texts.contains("Choosing a day shows its samples for the length chosen beside the "
                     "calendar, and every energy day."));

  // shed's newest day holds energy alone.
  dialog.ComboBoxInverter->setCurrentText("shed");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Reading(); }));
  EXPECT_EQ(mark(2), sampleMark);
  EXPECT_EQ(mark(9), energyMark);
  EXPECT_EQ(mark(13), QTextCharFormat());
  EXPECT_EQ(mark(14), QTextCharFormat());
  EXPECT_EQ(dialog.CalendarDays->selectedDate(), QDate(2013, 5, 9));

  dialog.ComboBoxInverter->setCurrentText("cellar");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Reading(); }));
  EXPECT_TRUE(dialog.SampleDays().empty());
  EXPECT_TRUE(dialog.EnergyOnlyDays().empty());
  EXPECT_EQ(mark(2), QTextCharFormat());
  EXPECT_EQ(mark(9), QTextCharFormat());
  EXPECT_TRUE(dialog.BtnOpen->isEnabled());
  dialog.ComboBoxInverter->setCurrentText("");
  EXPECT_FALSE(dialog.BtnOpen->isEnabled());
}

// A read that fails tells the database's reason in one sentence, without the driver's words.
TEST_F(ArchiveInWindow, TheDialogTellsAFailedReadInOneSentence) {
  PrepareArchive();
  {
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
    other.setDatabaseName(QString::fromStdString(DataFolder() + "archive.sqlite"));
    ASSERT_TRUE(other.open());
    QSqlQuery drop(other);
    ASSERT_TRUE(drop.exec("DROP TABLE sample_days")) << drop.lastError().text().toStdString();
  }
  QSqlDatabase::removeDatabase("other");
  OpenArchiveDialog dialog(window_.get(), FileActions::ArchiveUrl(), "roof");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Reading(); }));
  EXPECT_EQ(messages_,
            std::vector<std::string>(
                {"Kelsa Data View: Cannot read the archive: no such table: sample_days."}));
  messages_.clear();
  EXPECT_TRUE(dialog.SampleDays().empty());
  EXPECT_TRUE(dialog.EnergyOnlyDays().empty());
}

// The window's own dialog, answered as a user would once it shows.
TEST_F(ArchiveInWindow, TheDialogsDayAndInverterAreLoaded) {
  PrepareArchive();
  window_.reset();
  window_ = MakeWindow({});  // with the real dialog
  bool seen = false;
  QTimer::singleShot(0, window_.get(), [&] {
    auto* dialog = qobject_cast<OpenArchiveDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Reading(); }));
    // The inverter imported last, on its newest day.
    EXPECT_EQ(dialog->Inverter(), "shed");
    EXPECT_EQ(dialog->CalendarDays->selectedDate(), QDate(2013, 5, 2));
    // Enter in the calendar's year field changes the year and loads nothing.
    dialog->CalendarDays->findChild<QToolButton*>("qt_calendar_yearbutton")->click();
    auto* year = dialog->CalendarDays->findChild<QSpinBox*>("qt_calendar_yearedit");
    ASSERT_NE(year, nullptr);
    year->selectAll();
    QTest::keyClicks(year, "2012");
    QTest::keyClick(year, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(dialog->CalendarDays->yearShown(), 2012);
    dialog->ComboBoxInverter->setCurrentText("roof");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Reading(); }));
    dialog->CalendarDays->setSelectedDate(QDate(2013, 5, 14));
    dialog->BtnOpen->click();
  });
  Action("ActionOpenArchive")->trigger();
  WaitForArchive();
  EXPECT_TRUE(seen);
  EXPECT_EQ(Text("EditFile"), "archive: roof, 2013-05-14");
  EXPECT_EQ(FirstAndLastSample(), std::vector<QString>({"14/05/13 10:00:00", "14/05/13 11:00:00"}));
  EXPECT_EQ(EnergyTotal(), QStringList({"12.5"}));
}

// A PostgreSQL server that takes every connection and never answers: the reads of the archive wait
// on threads of Qt's pool, the window meanwhile repaints, its menus open and the cursor is busy.
class SilentArchiveInWindow : public ArchiveInWindow {
 protected:
  void SetUp() override {
    ArchiveInWindow::SetUp();
    ASSERT_NE(silent_.Port(), 0);
  }
  // The window's archive is the silent server; its connections give up after 2 s.
  void UseSilentArchive() { setenv("ORVANE_ARCHIVE", silent_.PostgresUrl(2).c_str(), 1); }
  static bool CursorIsBusy() {
    return QApplication::overrideCursor() != nullptr &&
           QApplication::overrideCursor()->shape() == Qt::BusyCursor;
  }
  // The widget repaints what a resize uncovers.
  static void ExpectRepaintAfterResize(QWidget* widget) {
    PaintCounter counter(widget);
    widget->resize(widget->size() + QSize(40, 30));
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000));
  }
  void ExpectTheFileMenuOpens() {
    QMenu* fileMenu = window_->menuBar()->actions()[0]->menu();
    fileMenu->popup(window_->mapToGlobal(QPoint(0, 0)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileMenu->isVisible(); }, 5000));
    fileMenu->hide();
  }
  static bool TimeOutMessage(const std::string& message) {
    return message.rfind("Kelsa Data View: The archive cannot be shown: ", 0) == 0 &&
           message.find("timeout expired") != std::string::npos;
  }

  SilentServer silent_{SilentServer::Silence::kAcceptsAndNeverAnswers};
};

// Open Archive's dialog opens at once and says it reads; Cancel ends the wait at once, and the
// abandoned read is told nothing. Left waiting, the dialog ends in the time-out's message.
TEST_F(SilentArchiveInWindow, OpenArchivesDialogCanBeCancelledWhileItWaits) {
  UseSilentArchive();
  window_.reset();
  window_ = MakeWindow({});  // with the real dialog
  QElapsedTimer clock;
  qint64 shownAfter = -1;
  QElapsedTimer cancelled;
  QTimer::singleShot(0, window_.get(), [&] {
    auto* dialog = qobject_cast<OpenArchiveDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    shownAfter = clock.elapsed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent_.WaitingClients() > 0; }, 5000));
    EXPECT_TRUE(dialog->Reading());
    EXPECT_TRUE(dialog->LabelReading->isVisible());
    EXPECT_FALSE(dialog->BtnOpen->isEnabled());
    EXPECT_TRUE(CursorIsBusy());
    ExpectRepaintAfterResize(dialog);
    cancelled.start();
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                      Qt::LeftButton);
  });
  clock.start();
  Action("ActionOpenArchive")->trigger();
  ASSERT_TRUE(cancelled.isValid());
  EXPECT_LT(cancelled.elapsed(), 1000);
  EXPECT_LT(shownAfter, 1000);
  EXPECT_FALSE(CursorIsBusy());
  ExpectTheFileMenuOpens();
  // The abandoned read ends at its time-out, unheard.
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(messages_.empty()) << messages_.front();

  Action("ActionOpenArchive")->trigger();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(TimeOutMessage(messages_[0])) << messages_[0];
  messages_.clear();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(Text("EditFile").isEmpty());
}

// Refresh, Prev and Next read on while the window shows the stretch it showed; a request replaces
// one still waiting, so only the last asked is told; a window closed meanwhile goes at once.
TEST_F(SilentArchiveInWindow, RefreshAndStepsKeepTheDisplayWhileTheServerIsSilent) {
  PrepareArchive();
  OpenArchive("roof", 14);
  // Next twice before the first step is read: the second goes on from where the first leads.
  Find<QPushButton>("BtnStretchNext")->click();
  Find<QPushButton>("BtnStretchNext")->click();
  WaitForArchive();
  const QString shown = Text("EditFile");
  EXPECT_EQ(shown, "archive: roof, 2013-05-16");
  EXPECT_EQ(window_->Tables().sampleTable.RecordCount(), 1);

  UseSilentArchive();
  Action("ActionRefresh")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return silent_.WaitingClients() == 1; }, 5000));
  EXPECT_TRUE(window_->Files().ArchiveReadUnderWay());
  EXPECT_TRUE(CursorIsBusy());
  ExpectRepaintAfterResize(window_.get());
  ExpectTheFileMenuOpens();
  Find<QPushButton>("BtnStretchPrev")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return silent_.WaitingClients() == 2; }, 5000));
  EXPECT_EQ(Text("EditFile"), shown);
  WaitForArchive();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(TimeOutMessage(messages_[0])) << messages_[0];
  messages_.clear();
  EXPECT_FALSE(CursorIsBusy());
  EXPECT_EQ(Text("EditFile"), shown);
  EXPECT_EQ(window_->Tables().sampleTable.RecordCount(), 1);

  // A file opened meanwhile drops the read: the file stays, and the read's end is told nothing.
  Action("ActionRefresh")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return silent_.WaitingClients() == 3; }, 5000));
  WriteLines(Path("file.phd"), {SampleLine({.day = 3})});
  Open(Path("file.phd"));
  EXPECT_FALSE(window_->Files().ArchiveReadUnderWay());
  EXPECT_FALSE(CursorIsBusy());
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
  QCoreApplication::processEvents();
  EXPECT_EQ(Text("EditFile"), QString::fromStdString(Path("file.phd")));

  Action("ActionOpenArchive")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return silent_.WaitingClients() == 4; }, 5000));
  QElapsedTimer closing;
  closing.start();
  window_.reset();
  EXPECT_LT(closing.elapsed(), 1000);
  EXPECT_FALSE(CursorIsBusy());
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
  QCoreApplication::processEvents();
}

}  // namespace
