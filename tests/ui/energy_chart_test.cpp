// SPDX-License-Identifier: GPL-3.0-or-later
// The energy display of the main window, driven through its controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolTip>

#include "history/date_time.h"
#include "tests/ui/history_files.h"
#include "tests/ui/window_test_fixture.h"

namespace {

using history_files::EnergyLine;
using history_files::SampleLine;
using history_files::WriteLines;

// Opens small energy files in the main window, clicks the view buttons and Prev and Next, and
// reads the outcome back from the bar series, the title label and the axis settings. A record's
// last number is energy in hundredths of a kWh, so 1234 becomes a bar of 12.34. Day view shows the
// days of one month, month view the months of one year, year view a bar per year and total view a
// single bar. The period on show is kept in the window's view state, which several tests follow
// across view changes, new loads and a switch to sample data.
DateTime Date(int year, int month, int day) {
  DateTime x = 0;
  EXPECT_TRUE(EncodeDateTime(year, month, day, 0, 0, 0, &x));
  return x;
}

// The accessors read the window's widgets anew on each call, so after a click they give the new
// state. BarX and BarY need an index below Bars(), which is why tests assert the count before they
// read a bar.
class EnergyChartTest : public WindowTest {
 protected:
  // Opens an energy file alone, which shows the energy display at once.
  void OpenEnergy(const std::vector<std::string>& lines) {
    WriteLines(Path("energy.ped"), lines);
    Open(Path("energy.ped"));
  }
  void Click(const char* button) {
    auto* widget = Find<QAbstractButton>(button);
    // Clicks near the left edge at mid-height, because a radio button reacts only on its indicator
    // and text, and the centre of a wide one can lie outside both. A disabled button ignores the
    // click, which the navigation tests rely on.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
  }
  QString Title() const { return Find<QLabel>("Label8")->text(); }
  int Bars() const { return Chart()->PointCount(ChartLayer::kBarSeries); }
  DateTime BarX(int k) const { return Chart()->PointX(ChartLayer::kBarSeries, k); }
  double BarY(int k) const { return Chart()->PointY(ChartLayer::kBarSeries, k); }
  // The size hint follows the current text, so this fails when a title has grown longer than the
  // label and would be cut off.
  bool TitleFits() const {
    const QLabel* label = Find<QLabel>("Label8");
    return label->width() >= label->sizeHint().width();
  }
};

// The pointer on a bar tells its day, month or year and its energy; beside the bars, nothing.
TEST_F(EnergyChartTest, HoveringABarTellsItsPeriodAndEnergy) {
  OpenEnergy({EnergyLine(14, 3, 30, 1000), EnergyLine(14, 3, 31, 1150)});
  // Aims 3 pixels above the plot's bottom edge, where even a low bar is likely to be under the
  // pointer. The tooltip may appear only after events are processed, hence the wait; if none
  // comes, the empty string fails the comparison.
  auto hoverText = [&](int bar) {
    const QPoint pixel(Chart()->PointPixelX(ChartLayer::kBarSeries, bar),
                       Chart()->PlotRect().bottom() - 3);
    QTest::mouseMove(Chart()->Surface(), pixel);
    return QTest::qWaitFor([] { return QToolTip::isVisible(); }) ? QToolTip::text() : QString();
  };
  EXPECT_EQ(hoverText(1), "31 March 2014: 11.50 kWh");
  EXPECT_EQ(hoverText(0), "30 March 2014: 10.00 kWh");
  Click("RadioButtonMonth");
  // The month's single bar adds up its days: 10.00 + 11.50.
  EXPECT_EQ(hoverText(0), "March 2014: 21.50 kWh");
  QTest::mouseMove(Chart()->Surface(), Chart()->PlotRect().topLeft() + QPoint(2, 2));
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
}

TEST_F(EnergyChartTest, DayViewStepsBackIntoTheMonthBefore) {
  OpenEnergy(
      {EnergyLine(14, 3, 30, 1000), EnergyLine(14, 3, 31, 1150), EnergyLine(14, 4, 1, 1234)});
  ASSERT_TRUE(Find<QFrame>("PanelEnergyData")->isVisible());
  // The display opens on the newest month with records, so only the April bar is there although
  // the file also holds two days of March.
  ASSERT_EQ(Bars(), 1);
  EXPECT_EQ(BarX(0), Date(2014, 4, 1));
  EXPECT_DOUBLE_EQ(BarY(0), 12.34);
  EXPECT_EQ(Title(), "Day view: 04/2014");
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Bottom).dateTimeFormat, "dd");
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Bottom).increment, 1);
  EXPECT_TRUE(Chart()->BarWidthAutomatic());
  EXPECT_EQ(Chart()->BarLabels(), QStringList({"12.3"}));
  EXPECT_TRUE(Find<QPushButton>("PngBitBtnPrev")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("PngBitBtnNext")->isEnabled());  // the newest month

  Click("PngBitBtnPrev");
  ASSERT_EQ(Bars(), 2);
  EXPECT_EQ(BarX(0), Date(2014, 3, 30));
  EXPECT_EQ(BarX(1), Date(2014, 3, 31));
  EXPECT_EQ(Title(), "Day view: 03/2014");
  EXPECT_TRUE(TitleFits());
  // The view state has to move along with the title, since it holds the month and year on show.
  EXPECT_EQ(window_->View().energyMonth, 3);
  EXPECT_EQ(window_->View().energyYear, 2014);
  EXPECT_FALSE(Find<QPushButton>("PngBitBtnPrev")->isEnabled());  // the oldest month
  EXPECT_TRUE(Find<QPushButton>("PngBitBtnNext")->isEnabled());
}

// Prev and Next stop at the ends of the data; a month without records between them is shown empty.
TEST_F(EnergyChartTest, PrevAndNextStopAtTheEndsOfTheData) {
  OpenEnergy({EnergyLine(13, 12, 30, 100), EnergyLine(13, 12, 31, 200), EnergyLine(14, 2, 1, 300)});
  ASSERT_EQ(Title(), "Day view: 02/2014");
  QPushButton* previous = Find<QPushButton>("PngBitBtnPrev");
  QPushButton* next = Find<QPushButton>("PngBitBtnNext");
  EXPECT_FALSE(next->isEnabled());
  // Clicking the disabled button must leave the month as it is.
  Click("PngBitBtnNext");
  EXPECT_EQ(Title(), "Day view: 02/2014");

  Click("PngBitBtnPrev");
  // January 2014 has no records but lies between December and February, so Prev stops there
  // instead of skipping it, and both directions stay open.
  EXPECT_EQ(Bars(), 0);
  EXPECT_EQ(Title(), "Day view: 01/2014");
  EXPECT_TRUE(previous->isEnabled());
  EXPECT_TRUE(next->isEnabled());
  // The empty period's axes keep no scale or day labels of their own.
  EXPECT_TRUE(Chart()->AxisTicks(ChartAxis::Bottom).isEmpty());
  EXPECT_TRUE(Chart()->AxisTicks(ChartAxis::Left).isEmpty());

  Click("PngBitBtnPrev");
  EXPECT_EQ(Bars(), 2);
  EXPECT_EQ(Title(), "Day view: 12/2013");
  EXPECT_FALSE(previous->isEnabled());
  EXPECT_TRUE(next->isEnabled());
  EXPECT_FALSE(Chart()->AxisTicks(ChartAxis::Bottom).isEmpty());
  EXPECT_FALSE(Chart()->AxisTicks(ChartAxis::Left).isEmpty());

  // A new load keeps the month shown, now without records: Next still leads to them.
  OpenEnergy({EnergyLine(14, 3, 1, 100)});
  // December 2013 now lies before all the data, which is only March 2014, so there is nothing
  // earlier to go to and Next is the one way back.
  EXPECT_EQ(Title(), "Day view: 12/2013");
  EXPECT_FALSE(previous->isEnabled());
  EXPECT_TRUE(next->isEnabled());
  // From its one month there is nowhere to go.
  Click("RadioButtonMonth");
  // Leaving the day view and returning to it picks the newest month with records again, which ends
  // the stay in the empty December.
  Click("RadioButtonDay");
  EXPECT_EQ(Title(), "Day view: 03/2014");
  EXPECT_FALSE(previous->isEnabled());
  EXPECT_FALSE(next->isEnabled());
}

// Every bar of a view is labelled alike: whole kWh when all are 100 kWh or more.
TEST_F(EnergyChartTest, BarLabelsShareOneFormatPerView) {
  OpenEnergy({EnergyLine(12, 6, 1, 20000), EnergyLine(13, 1, 1, 12345), EnergyLine(13, 1, 2, 50)});
  // January 2013 holds 123.45 and 0.50 kWh. One bar below 100 is enough to give both labels a
  // decimal.
  EXPECT_EQ(Chart()->BarLabels(), QStringList({"123.5", "0.5"}));
  Click("RadioButtonYear");
  // The years sum to 200.00 and 123.95 kWh, both at least 100, so both are rounded to whole
  // numbers.
  EXPECT_EQ(Chart()->BarLabels(), QStringList({"200", "124"}));
}

TEST_F(EnergyChartTest, MonthViewShowsTheMonthsOfOneYear) {
  OpenEnergy({EnergyLine(13, 11, 29, 500), EnergyLine(13, 11, 30, 700), EnergyLine(13, 12, 1, 900),
              EnergyLine(14, 1, 2, 150), EnergyLine(14, 1, 3, 275), EnergyLine(14, 2, 1, 1000)});
  Click("RadioButtonMonth");
  EXPECT_EQ(window_->View().energyView, 1);
  ASSERT_EQ(Bars(), 2);
  EXPECT_EQ(BarX(0), Date(2014, 1, 1));
  EXPECT_EQ(BarX(1), Date(2014, 2, 1));
  // Two January records make one bar: 1.50 + 2.75. Its label below rounds the tie 4.25 up to 4.3.
  EXPECT_DOUBLE_EQ(BarY(0), 4.25);
  EXPECT_EQ(Chart()->BarLabels(), QStringList({"4.3", "10.0"}));  // one format for the view
  EXPECT_EQ(Title(), "Month view: 2014");
  EXPECT_TRUE(TitleFits());
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Bottom).dateTimeFormat, "MM/yyyy");
  EXPECT_FALSE(Chart()->BarWidthAutomatic());
  // 60 % of the month between the two bars; the ticks fall on the first of each month.
  EXPECT_NEAR(Chart()->BarWidth(), 0.6 * 31, 1e-9);
  EXPECT_TRUE(Chart()->AxisTicks(ChartAxis::Bottom).contains(Date(2014, 2, 1)));

  Click("PngBitBtnPrev");
  ASSERT_EQ(Bars(), 2);
  EXPECT_EQ(BarX(0), Date(2013, 11, 1));
  EXPECT_EQ(BarX(1), Date(2013, 12, 1));
  // 5.00 + 7.00 from the two November days.
  EXPECT_DOUBLE_EQ(BarY(0), 12.0);
  EXPECT_EQ(Title(), "Month view: 2013");
  EXPECT_FALSE(Find<QPushButton>("PngBitBtnPrev")->isEnabled());
  Click("PngBitBtnNext");
  Click("PngBitBtnNext");  // disabled at the newest year
  EXPECT_EQ(Bars(), 2);
  EXPECT_EQ(Title(), "Month view: 2014");
  EXPECT_FALSE(Find<QPushButton>("PngBitBtnNext")->isEnabled());
}

TEST_F(EnergyChartTest, YearAndTotalViewsHaveNoNavigation) {
  OpenEnergy({EnergyLine(12, 6, 1, 100), EnergyLine(13, 1, 1, 300), EnergyLine(14, 3, 5, 425)});
  Click("RadioButtonYear");
  EXPECT_EQ(Bars(), 3);
  EXPECT_EQ(Title(), "Year view");
  EXPECT_FALSE(Find<QPushButton>("PngBitBtnPrev")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("PngBitBtnNext")->isEnabled());
  EXPECT_TRUE(Chart()->AxisSettings(ChartAxis::Bottom).labelsVisible);
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Bottom).dateTimeFormat, "yyyy");

  Click("RadioButtonTotal");
  ASSERT_EQ(Bars(), 1);
  // The single bar stands at the date of the earliest record and holds the sum of all three: 1.00
  // + 3.00 + 4.25.
  EXPECT_EQ(BarX(0), Date(2012, 6, 1));
  EXPECT_DOUBLE_EQ(BarY(0), 8.25);
  EXPECT_EQ(Title(), "Total view");
  // Total view hides the date labels but keeps the year format, so going back to another view has
  // to turn them on again, as the day view check further down confirms.
  EXPECT_FALSE(Chart()->AxisSettings(ChartAxis::Bottom).labelsVisible);
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Bottom).dateTimeFormat, "yyyy");
  EXPECT_FALSE(Find<QPushButton>("PngBitBtnPrev")->isEnabled());

  Click("RadioButtonDay");
  EXPECT_EQ(Title(), "Day view: 03/2014");
  EXPECT_TRUE(Chart()->AxisSettings(ChartAxis::Bottom).labelsVisible);
  EXPECT_TRUE(Find<QPushButton>("PngBitBtnPrev")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("PngBitBtnNext")->isEnabled());  // the newest month
  EXPECT_EQ(Find<QPushButton>("PngBitBtnPrev")->toolTip(), "Previous period");
  EXPECT_EQ(Find<QPushButton>("PngBitBtnNext")->toolTip(), "Next period");
}

TEST_F(EnergyChartTest, NoEnergyRecordShowsAnEmptyChartNamedAfterTheView) {
  // A record with zeros for its date and energy counts as no record: there is no bar, and the
  // title names the view without a period.
  OpenEnergy({EnergyLine(0, 0, 0, 0)});
  ASSERT_TRUE(Find<QFrame>("PanelEnergyData")->isVisible());
  EXPECT_EQ(Bars(), 0);
  EXPECT_EQ(Title(), "Day view");
  // With no period to step from, Prev changes nothing.
  Click("PngBitBtnPrev");
  EXPECT_EQ(Title(), "Day view");
  Click("RadioButtonMonth");
  EXPECT_EQ(Title(), "Month view");
  EXPECT_EQ(Bars(), 0);
}

TEST_F(EnergyChartTest, SwitchingToDataAndBackResetsMarginsAndModes) {
  WriteLines(Path("pair.phd"), {SampleLine({.minute = 0, .words = {{28, 500}}}),
                                SampleLine({.minute = 10, .words = {{28, 700}}})});
  // The two files share a base name, and the chooser offers both: entry 0 is the sample data and
  // entry 1 the energy.
  WriteLines(Path("pair.ped"), {EnergyLine(13, 4, 30, 100), EnergyLine(13, 5, 16, 1234)});
  Open(Path("pair.phd"));
  auto* chooser = Find<QComboBox>("ComboBoxFile");
  window_->ChannelCheck(0)->click();
  Choose(window_->ChannelCombo(0), 10);  // Power
  // Leaves the all-samples mode on purpose, so that finding it set again after the round trip
  // shows a reset.
  Find<QRadioButton>("RadioButtonSingleDay")->click();
  // The margin must be 37 beforehand, or the 0 expected in the energy display would prove nothing.
  ASSERT_EQ(Chart()->AxisSettings(ChartAxis::Bottom).startMargin, 37);

  Choose(chooser, 1);
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Bottom).startMargin, 0);
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Bottom).endMargin, 0);
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Left).startMargin, 0);
  EXPECT_TRUE(Chart()->AxisSettings(ChartAxis::Left).automaticMaximum);
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Left).increment, 2);
  EXPECT_FALSE(Chart()->AxisVisible(ChartAxis::Right));
  EXPECT_FALSE(Chart()->SeriesActive(0));
  EXPECT_EQ(Title(), "Day view: 05/2013");
  // Prev and then total view move the energy display away from its starting state, which gives the
  // next switch something to undo.
  Click("PngBitBtnPrev");
  Click("RadioButtonTotal");

  Choose(chooser, 0);
  EXPECT_TRUE(window_->View().allSamplesMode);
  EXPECT_TRUE(Find<QRadioButton>("RadioButtonAllSamples")->isChecked());
  // Month and year 0 mean that no period is chosen; the next visit to the energy display then
  // settles on the newest month.
  EXPECT_EQ(window_->View().energyMonth, 0);
  EXPECT_EQ(window_->View().energyYear, 0);
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Bottom).startMargin, 37);
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Left).startMargin, 2);
  // The fixed maximum replaces the automatic one that the bars used, and the bar series with its
  // labels is gone from the sample chart.
  EXPECT_EQ(Chart()->AxisSettings(ChartAxis::Left).maximum, 1027);
  EXPECT_FALSE(Chart()->AxisSettings(ChartAxis::Left).automaticMaximum);
  EXPECT_TRUE(Chart()->AxisSettings(ChartAxis::Bottom).labelsVisible);
  EXPECT_TRUE(Chart()->AxisVisible(ChartAxis::Right));
  EXPECT_FALSE(Chart()->SeriesActive(ChartLayer::kBarSeries));
  EXPECT_TRUE(Chart()->BarLabels().isEmpty());
  EXPECT_EQ(Chart()->PointCount(0), 2);

  Choose(chooser, 1);
  EXPECT_TRUE(Find<QRadioButton>("RadioButtonDay")->isChecked());
  // Neither total view nor the step back to April survives the switch: the day view of the newest
  // month is shown again.
  EXPECT_EQ(Title(), "Day view: 05/2013");
}

}  // namespace
