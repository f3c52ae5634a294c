// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_layer.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <utility>

namespace {

constexpr DateTime kDay = 41410.0;  // 16 May 2013

void SetTimeLabels(ChartLayer& chart, const QString& format, double increment) {
  ChangeAxis(chart, ChartAxis::Bottom, [&](ChartAxisSettings& time) {
    time.dateTimeFormat = format;
    time.increment = increment;
  });
}

class ChartLayerTest : public testing::Test {
 protected:
  ChartLayerTest() {
    chart_.resize(632, 411);
    chart_.SetAxis(
        ChartAxis::Left,
        {.title = QStringLiteral("Voltage (V) - Power (W)"), .maximum = 1027, .increment = 100});
    SetTimeLabels(chart_, QStringLiteral("hh:mm"), 1.0 / 24);
  }
  // A peak: low, high, low at three hours of one day.
  void AddPeak(int series) {
    chart_.AddPoint(series, kDay + 10.0 / 24, 100);
    chart_.AddPoint(series, kDay + 11.0 / 24, 900);
    chart_.AddPoint(series, kDay + 12.0 / 24, 100);
    chart_.SetSeriesActive(series, true);
  }
  // The first row, probed from the top, at which the series is hit in column x.
  int FirstHit(int series, int x, int* row = nullptr) {
    for (int y = 0; y < 450; ++y) {
      const int k = chart_.HitTest(series, QPoint(x, y));
      if (k >= 0) {
        if (row) *row = y;
        return k;
      }
    }
    return -1;
  }

  ChartLayer chart_;
};

TEST_F(ChartLayerTest, TimeAxisMarginsAreKeptInPixels) {
  AddPeak(0);
  const QRect plot = chart_.PlotRect();
  EXPECT_EQ(chart_.PointPixelX(0, 0), plot.left());
  EXPECT_EQ(chart_.PointPixelX(0, 2), plot.left() + plot.width());

  ChangeAxis(chart_, ChartAxis::Bottom, [](ChartAxisSettings& time) {
    time.startMargin = 37;
    time.endMargin = 23;
  });
  EXPECT_EQ(chart_.PointPixelX(0, 0), plot.left() + 37);
  EXPECT_EQ(chart_.PointPixelX(0, 2), plot.left() + plot.width() - 23);
  EXPECT_EQ(chart_.PointPixelX(0, 3), -1);
}

// The axes' labels take their room when first drawn; the time axis is fitted to the plot the
// layout ends with, so the first drawing already puts the points where any later one does, also
// with margins in pixels (here the room of the power scale's labels).
TEST_F(ChartLayerTest, TheFirstDrawingFitsTheTimeAxisToTheFinalPlot) {
  chart_.AddPoint(0, kDay + 10.0 / 24, 100);
  chart_.AddPoint(0, kDay + 12.0 / 24, 7000);
  chart_.SetSeriesActive(0, true);
  chart_.AttachSeries(0, ChartAxis::PowerScale);
  const QRect plot = chart_.PlotRect();
  const std::pair<int, int> ends = {chart_.PointPixelX(0, 0), chart_.PointPixelX(0, 1)};
  chart_.SetSeriesActive(0, true);  // drawn again, with nothing changed
  EXPECT_EQ(chart_.PlotRect(), plot);
  EXPECT_EQ(std::make_pair(chart_.PointPixelX(0, 0), chart_.PointPixelX(0, 1)), ends);
}

TEST_F(ChartLayerTest, SeriesStayOutOfTheHiddenLegend) {
  auto* plot = chart_.findChild<QCustomPlot*>();
  ASSERT_NE(plot, nullptr);
  EXPECT_FALSE(plot->legend->visible());
  EXPECT_EQ(plot->legend->itemCount(), 0);
}

TEST_F(ChartLayerTest, PointsAreKeptInAscendingTime) {
  chart_.AddPoint(3, kDay + 0.5, 1);
  chart_.AddPoint(3, kDay + 0.25, 2);
  chart_.AddPoint(3, kDay + 0.75, 3);
  ASSERT_EQ(chart_.PointCount(3), 3);
  EXPECT_EQ(chart_.PointY(3, 0), 2);
  EXPECT_EQ(chart_.PointY(3, 1), 1);
  EXPECT_EQ(chart_.PointY(3, 2), 3);
  chart_.ClearSeries(3);
  EXPECT_EQ(chart_.PointCount(3), 0);
}

TEST_F(ChartLayerTest, HitTestFindsThePointNearestAlongTheDrawnLine) {
  AddPeak(0);
  const int left = chart_.PointPixelX(0, 0);
  const int peak = chart_.PointPixelX(0, 1);
  int row = -1;
  EXPECT_EQ(FirstHit(0, peak, &row), 1);
  EXPECT_EQ(FirstHit(0, left + 2, &row), 0);
  EXPECT_EQ(chart_.HitTest(0, QPoint(left + 2, row)), 0);
  EXPECT_EQ(FirstHit(0, peak - 3), 1);
  // Far above the line in the rising segment's column nothing is hit.
  EXPECT_EQ(chart_.HitTest(0, QPoint((left + peak) / 2, 5)), -1);
  // Past the last point only the last point's own surroundings count.
  EXPECT_EQ(FirstHit(0, chart_.PointPixelX(0, 2) + 10), -1);

  chart_.SetSeriesActive(0, false);
  EXPECT_EQ(FirstHit(0, peak), -1);
}

// Two points two days apart: joined by default, apart with a line break of one day, so that the
// gap's middle hits nothing while each point's own surroundings still do.
TEST_F(ChartLayerTest, ALineBreakLeavesOutTheStretchBetweenFarNeighbours) {
  SetTimeLabels(chart_, QStringLiteral("dd/MM"), 1);
  chart_.AddPoint(0, kDay, 500);
  chart_.AddPoint(0, kDay + 2, 500);
  chart_.AddPoint(0, kDay + 2.25, 500);
  chart_.SetSeriesActive(0, true);
  // A quarter of the way from the first point to the second: nearer the first.
  const int middle = (3 * chart_.PointPixelX(0, 0) + chart_.PointPixelX(0, 1)) / 4;
  EXPECT_EQ(FirstHit(0, middle), 0);
  auto* plot = chart_.findChild<QCustomPlot*>();
  ASSERT_NE(plot, nullptr);
  // The lines' graphs come after the two of every envelope's band.
  QCPGraph* line = plot->graph(2 * ChartLayer::kLineSeriesCount);
  EXPECT_EQ(line->dataCount(), 3);

  chart_.SetLineBreak(1);
  EXPECT_EQ(FirstHit(0, middle), -1);
  EXPECT_EQ(FirstHit(0, chart_.PointPixelX(0, 0)), 0);
  EXPECT_EQ(FirstHit(0, (3 * chart_.PointPixelX(0, 1) + chart_.PointPixelX(0, 2)) / 4), 1);
  EXPECT_EQ(chart_.PointCount(0), 3);  // the points keep their numbers
  EXPECT_EQ(line->dataCount(), 4);
  EXPECT_TRUE(std::isnan(line->data()->at(1)->value));
}

// More samples than pixel columns: each line is its band of least and greatest per column with
// its mean over it, broken where the samples are; with a column per sample, the plain line.
TEST_F(ChartLayerTest, ALineWithMoreSamplesThanColumnsIsDrawnAsItsEnvelope) {
  SetTimeLabels(chart_, QStringLiteral("dd/MM"), 1);
  chart_.SetLineBreak(1);
  // 800 samples in two days alternating 200 and 800, two days of none, and 800 more.
  for (int k = 0; k < 1600; ++k)
    chart_.AddPoint(0, kDay + (k < 800 ? 0 : 2) + k / 400.0, k % 2 == 0 ? 200 : 800);
  chart_.SetSeriesActive(0, true);
  chart_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart_));
  ASSERT_TRUE(chart_.DrawsEnvelope(0));
  EXPECT_FALSE(chart_.DrawsEnvelope(1));  // no points, not shown

  const QColor red(255, 0, 0);
  chart_.SetSeriesColor(0, red);
  const QImage picture = chart_.grab().toImage();
  auto* plot = chart_.findChild<QCustomPlot*>();
  auto colourAt = [&](DateTime x, double y) {
    const QPointF pixel(
        plot->xAxis->coordToPixel(x),
        plot->graph(2 * ChartLayer::kLineSeriesCount)->valueAxis()->coordToPixel(y));
    return picture.pixelColor((pixel * picture.devicePixelRatio()).toPoint());
  };
  // In a column of the first days: the band from 200 to 800 in a light red, the mean line at 500
  // in the line's own; above and below the band the plot's white.
  const DateTime firstDays = kDay + 0.5;
  EXPECT_EQ(colourAt(firstDays, 500), red);
  for (double value : {250.0, 750.0}) {
    EXPECT_NE(colourAt(firstDays, value), red) << value;
    EXPECT_NE(colourAt(firstDays, value), QColor(Qt::white)) << value;
  }
  EXPECT_EQ(colourAt(firstDays, 150), QColor(Qt::white));
  EXPECT_EQ(colourAt(firstDays, 850), QColor(Qt::white));
  // Nothing in the days without samples.
  EXPECT_EQ(colourAt(kDay + 3, 450), QColor(Qt::white));

  // As wide as it has samples in view, the plain line again.
  chart_.resize(1700, 411);
  EXPECT_FALSE(chart_.DrawsEnvelope(0));
  chart_.resize(632, 411);
  EXPECT_TRUE(chart_.DrawsEnvelope(0));
}

TEST_F(ChartLayerTest, BarGroupsStandSideBySideAndAreNamedInTheLegend) {
  SetTimeLabels(chart_, QStringLiteral("MM"), 30);
  chart_.SetBarGroups({{QStringLiteral("2012"), Qt::blue, {kDay, kDay + 31}, {10, 20}},
                       {QStringLiteral("2013"), Qt::red, {kDay}, {40}}});
  EXPECT_EQ(chart_.BarGroupCount(), 2);
  EXPECT_EQ(chart_.LegendNames(), QStringList({"2012", "2013"}));
  // The value axis reaches the highest bar of any group.
  EXPECT_GE(
      chart_.findChild<QCustomPlot*>()->axisRect()->axes(QCPAxis::atLeft).back()->range().upper,
      40);
  chart_.SetBarGroups({});
  EXPECT_EQ(chart_.BarGroupCount(), 0);
  EXPECT_TRUE(chart_.LegendNames().isEmpty());
}

TEST_F(ChartLayerTest, HitTestFollowsTheSeriesVerticalScale) {
  AddPeak(1);
  const int peak = chart_.PointPixelX(1, 1);
  int onLeft = -1;
  ASSERT_EQ(FirstHit(1, peak, &onLeft), 1);
  // On the power scale the automatic maximum is the peak itself, so it is drawn higher up.
  chart_.SetAxis(ChartAxis::PowerScale, {.automaticMaximum = true});
  chart_.AttachSeries(1, ChartAxis::PowerScale);
  int onPower = -1;
  ASSERT_EQ(FirstHit(1, peak, &onPower), 1);
  EXPECT_LT(onPower, onLeft);
}

TEST_F(ChartLayerTest, PartAtTellsPlotAxisAndTitleApart) {
  AddPeak(0);
  const QRect plot = chart_.PlotRect();
  EXPECT_EQ(chart_.PartAt(plot.center()), ChartPart::PlotRect);
  EXPECT_EQ(chart_.PartAt(QPoint(plot.left() - 10, plot.center().y())), ChartPart::Axis);
  EXPECT_EQ(chart_.PartAt(QPoint(plot.center().x(), plot.bottom() + 10)), ChartPart::Axis);
  EXPECT_EQ(chart_.PartAt(QPoint(10, plot.center().y())), ChartPart::AxisTitle);
  EXPECT_EQ(chart_.PartAt(QPoint(1, 1)), ChartPart::None);
}

TEST_F(ChartLayerTest, PressesReportTheSeriesHitOrTheBackground) {
  AddPeak(0);
  QSignalSpy series(&chart_, &ChartLayer::ClickSeries);
  QSignalSpy background(&chart_, &ChartLayer::ClickBackground);
  const int peak = chart_.PointPixelX(0, 1);
  int row = -1;
  ASSERT_EQ(FirstHit(0, peak, &row), 1);

  QTest::mouseClick(chart_.Surface(), Qt::LeftButton, {}, QPoint(peak, row));
  ASSERT_EQ(series.count(), 1);
  EXPECT_EQ(series.at(0).at(0).toInt(), 0);
  EXPECT_EQ(series.at(0).at(1).toInt(), 1);
  EXPECT_EQ(background.count(), 0);

  QTest::mouseClick(chart_.Surface(), Qt::RightButton, {}, QPoint(peak, 5));
  ASSERT_EQ(background.count(), 1);
  EXPECT_EQ(background.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
  EXPECT_EQ(background.at(0).at(1).toPoint(), QPoint(peak, 5));
}

class ChartBarsTest : public testing::Test {
 protected:
  ChartBarsTest() {
    chart_.resize(632, 411);
    chart_.SetAxis(ChartAxis::Left,
                   {.automaticMinimum = true, .automaticMaximum = true, .increment = 2});
    SetTimeLabels(chart_, QStringLiteral("dd"), 1);
    chart_.SetSeriesActive(ChartLayer::kBarSeries, true);
  }
  void AddBar(DateTime x, double kWh) {
    chart_.AddPoint(ChartLayer::kBarSeries, x, kWh, QString::number(kWh));
  }
  // Pixel row of a value on the bars' scale.
  int Row(double value) {
    chart_.SetSeriesActive(0, true);
    chart_.AttachSeries(0, ChartAxis::Left);
    chart_.ClearSeries(0);
    chart_.AddPoint(0, kDay, value);
    int row = -1;
    for (int y = 0; y < 450 && row < 0; ++y)
      if (chart_.HitTest(0, QPoint(chart_.PointPixelX(0, 0), y)) >= 0) row = y + 2;
    chart_.SetSeriesActive(0, false);
    return row;
  }

  ChartLayer chart_;
};

TEST_F(ChartBarsTest, BarsStandOnZeroWithRoomForTheirLabels) {
  AddBar(kDay, 30);
  AddBar(kDay + 1, 40);
  const QRect plot = chart_.PlotRect();
  EXPECT_EQ(chart_.BarLabels(), QStringList({"30", "40"}));
  const QVector<double> ticks = chart_.AxisTicks(ChartAxis::Left);
  ASSERT_FALSE(ticks.isEmpty());
  EXPECT_LE(ticks.front(), 0.0);
  // The highest bar's label fits between its top and the plot's top edge.
  EXPECT_GT(Row(40) - plot.top(), QFontMetrics(chart_.font()).height() / 2);
  for (double tick : ticks) EXPECT_EQ(std::fmod(tick, 2.0), 0.0) << tick;
}

TEST_F(ChartBarsTest, ValueStepGrowsToAReadableMultipleOfTheIncrement) {
  AddBar(kDay, 9250);
  const QVector<double> ticks = chart_.AxisTicks(ChartAxis::Left);
  ASSERT_GE(ticks.size(), 3);
  const double step = ticks[1] - ticks[0];
  EXPECT_TRUE(step == 500 || step == 1000) << step;
  EXPECT_LE(ticks.size(), 30);
}

TEST_F(ChartBarsTest, AutomaticWidthFollowsTheDateSpacing) {
  SetTimeLabels(chart_, QStringLiteral("dd"), 1);
  AddBar(kDay, 1);
  AddBar(kDay + 1, 2);
  AddBar(kDay + 5, 3);  // the days between show as a gap
  chart_.SetBarWidthAutomatic(true);
  EXPECT_NEAR(chart_.BarWidth(), 0.9, 1e-9);
  chart_.SetBarWidthAutomatic(false);
  EXPECT_NEAR(chart_.BarWidth(), 0.6 * 2.5, 1e-9);

  // A single bar takes 60 % of the time axis's increment, and the axis shows all of it.
  chart_.ClearSeries(ChartLayer::kBarSeries);
  SetTimeLabels(chart_, QStringLiteral("dd"), 365);
  AddBar(kDay, 10);
  EXPECT_NEAR(chart_.BarWidth(), 0.6 * 365, 1e-9);
  const QRect plot = chart_.PlotRect();
  EXPECT_NEAR(chart_.PointPixelX(ChartLayer::kBarSeries, 0), plot.center().x(), 1);
}

TEST_F(ChartBarsTest, CalendarIncrementsPutTicksOnMonthAndYearStarts) {
  const DateTime january2014 = 41640;  // 1 January 2014
  const DateTime months[] = {january2014, january2014 + 31, january2014 + 59, january2014 + 90};
  for (DateTime month : months) AddBar(month, 5);
  SetTimeLabels(chart_, QStringLiteral("MM/yyyy"), 30);
  const QVector<double> ticks = chart_.AxisTicks(ChartAxis::Bottom);
  for (DateTime month : months) EXPECT_TRUE(ticks.contains(month)) << month;

  chart_.ClearSeries(ChartLayer::kBarSeries);
  const DateTime years[] = {40909, 41275, january2014};  // 1 January 2012, 2013, 2014
  for (DateTime year : years) AddBar(year, 5);
  SetTimeLabels(chart_, QStringLiteral("yyyy"), 365);
  for (DateTime year : years) EXPECT_TRUE(chart_.AxisTicks(ChartAxis::Bottom).contains(year));
}

}  // namespace
