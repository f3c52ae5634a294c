#include "ui/energy_display.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "history/date_time.h"
#include "history/history_loader.h"

namespace {

struct Day {
  int year;
  int month;
  int day;
  int energyH;  // 0.01 kWh
};

DateTime Date(int year, int month, int day) {
  DateTime x = 0;
  EXPECT_TRUE(EncodeDateTime(year, month, day, 0, 0, 0, &x));
  return x;
}

class EnergyDisplayTest : public testing::Test {
 protected:
  EnergyDisplayTest() { DefineTables(tables_); }

  void Records(std::initializer_list<Day> days) {
    int id = 0;
    for (const Day& day : days)
      table().AppendRecord({static_cast<double>(id++), Date(day.year, day.month, day.day),
                            static_cast<double>(day.energyH), 0});
  }
  DataTable& table() { return tables_.ClientDataSetEnergy; }
  EnergyChart Draw(uint8_t view) { return BuildEnergyChart(table(), view, period_); }
  void Step(uint8_t view, int step) { period_ = StepEnergyPeriod(view, period_, step); }
  void ExpectBars(const EnergyChart& chart, std::initializer_list<EnergyBar> bars) {
    ASSERT_EQ(chart.bars.size(), bars.size()) << chart.title;
    size_t k = 0;
    for (const EnergyBar& bar : bars) {
      EXPECT_EQ(chart.bars[k].x, bar.x) << k;
      EXPECT_DOUBLE_EQ(chart.bars[k].kWh, bar.kWh) << k;
      ++k;
    }
  }

  HistoryTables tables_;
  EnergyPeriod period_;
};

TEST_F(EnergyDisplayTest, DayViewShowsOneMonthAndRemembersIt) {
  Records({{2014, 3, 30, 1000}, {2014, 3, 31, 1150}, {2014, 4, 1, 1234}});
  EnergyChart chart = Draw(kEnergyViewDay);
  ExpectBars(chart, {{Date(2014, 4, 1), 12.34}});
  EXPECT_EQ(chart.title, "Day view: 04/2014");
  EXPECT_EQ(period_.month, 4);
  EXPECT_EQ(period_.year, 2014);
  EXPECT_TRUE(chart.setsTimeAxis);
  EXPECT_EQ(chart.dateTimeFormat, "dd");
  EXPECT_EQ(chart.increment, 1);
  EXPECT_TRUE(chart.setsBarWidth);
  EXPECT_TRUE(chart.automaticBarWidth);

  Step(kEnergyViewDay, -1);
  chart = Draw(kEnergyViewDay);
  ExpectBars(chart, {{Date(2014, 3, 31), 11.5}, {Date(2014, 3, 30), 10.0}});
  EXPECT_EQ(chart.title, "Day view: 03/2014");
}

TEST_F(EnergyDisplayTest, MonthViewSumsTheMonthsOfOneYear) {
  Records({{2013, 11, 29, 500},
           {2013, 11, 30, 700},
           {2013, 12, 1, 900},
           {2014, 1, 2, 150},
           {2014, 1, 3, 275},
           {2014, 2, 1, 1000}});
  EnergyChart chart = Draw(kEnergyViewMonth);
  ExpectBars(chart, {{Date(2014, 2, 1), 10.0}, {Date(2014, 1, 1), 4.25}});
  EXPECT_EQ(chart.title, "Month view: 2014");
  EXPECT_EQ(period_.year, 2014);
  EXPECT_EQ(period_.month, 0);
  EXPECT_EQ(chart.dateTimeFormat, "MM/yyyy");
  EXPECT_EQ(chart.increment, 30);
  EXPECT_FALSE(chart.automaticBarWidth);

  Step(kEnergyViewMonth, -1);
  chart = Draw(kEnergyViewMonth);
  ExpectBars(chart, {{Date(2013, 12, 1), 9.0}, {Date(2013, 11, 1), 12.0}});
  EXPECT_EQ(chart.title, "Month view: 2013");
}

TEST_F(EnergyDisplayTest, APeriodWithoutRecordsIsEmptyAndTitledWithItself) {
  Records({{2013, 12, 30, 100}, {2013, 12, 31, 200}});
  Draw(kEnergyViewDay);
  Step(kEnergyViewDay, +1);
  EnergyChart chart = Draw(kEnergyViewDay);
  EXPECT_TRUE(chart.bars.empty());
  EXPECT_EQ(chart.title, "Day view: 01/2014");
  EXPECT_FALSE(chart.setsTimeAxis);
  EXPECT_FALSE(chart.setsBarWidth);
  EXPECT_EQ(period_.month, 1);
  EXPECT_EQ(period_.year, 2014);
  Step(kEnergyViewDay, -1);
  EXPECT_EQ(Draw(kEnergyViewDay).bars.size(), 2u);

  period_ = {0, 2015};
  chart = Draw(kEnergyViewMonth);
  EXPECT_TRUE(chart.bars.empty());
  EXPECT_EQ(chart.title, "Month view: 2015");
}

TEST_F(EnergyDisplayTest, YearAndTotalViewsStartFromTheNewestRecord) {
  Records({{2012, 6, 1, 100}, {2012, 12, 31, 200}, {2013, 1, 1, 300}, {2014, 3, 5, 425}});
  period_ = {3, 2014};
  EnergyChart chart = Draw(kEnergyViewYear);
  EXPECT_TRUE(chart.bars.empty());  // these views ask for no period of their own

  period_ = {};
  chart = Draw(kEnergyViewYear);
  ExpectBars(chart, {{Date(2014, 1, 1), 4.25}, {Date(2013, 1, 1), 3.0}, {Date(2012, 1, 1), 3.0}});
  EXPECT_EQ(chart.title, "Year view");
  EXPECT_EQ(chart.dateTimeFormat, "yyyy");
  EXPECT_EQ(chart.increment, 365);

  chart = Draw(kEnergyViewTotal);
  ExpectBars(chart, {{Date(2012, 6, 1), 10.25}});
  EXPECT_EQ(chart.title, "Total view");
  EXPECT_FALSE(chart.setsTimeAxis);
  EXPECT_TRUE(chart.setsBarWidth);
  EXPECT_FALSE(chart.automaticBarWidth);
  EXPECT_EQ(period_.month, 0);
  EXPECT_EQ(period_.year, 0);
}

TEST_F(EnergyDisplayTest, TheSameMonthAYearEarlierIsAnotherMonth) {
  Records({{2013, 3, 20, 100}, {2014, 3, 15, 200}, {2014, 3, 16, 300}});
  ExpectBars(Draw(kEnergyViewDay), {{Date(2014, 3, 16), 3.0}, {Date(2014, 3, 15), 2.0}});

  table().EmptyDataSet();
  Records({{2013, 1, 20, 100}, {2014, 1, 15, 200}, {2014, 1, 16, 300}});
  ExpectBars(Draw(kEnergyViewMonth), {{Date(2014, 1, 1), 5.0}});
}

TEST_F(EnergyDisplayTest, NoRecordGivesTheViewsPlainName) {
  const char* const names[] = {"Day view", "Month view", "Year view", "Total view"};
  for (uint8_t view = kEnergyViewDay; view <= kEnergyViewTotal; ++view) {
    const EnergyChart chart = Draw(view);
    EXPECT_TRUE(chart.bars.empty());
    EXPECT_EQ(chart.title, names[view]);
    Step(view, -1);
    EXPECT_EQ(period_.month, 0);
    EXPECT_EQ(period_.year, 0);
  }
}

TEST(EnergyPeriodStep, WrapsMonthsAndStepsYearsWithoutBounds) {
  struct Case {
    uint8_t view;
    EnergyPeriod from;
    int step;
    EnergyPeriod to;
  };
  const Case cases[] = {
      {kEnergyViewDay, {12, 2013}, +1, {1, 2014}},  {kEnergyViewDay, {1, 2014}, -1, {12, 2013}},
      {kEnergyViewDay, {5, 2014}, +1, {6, 2014}},   {kEnergyViewMonth, {0, 2014}, +1, {0, 2015}},
      {kEnergyViewMonth, {0, 2014}, -1, {0, 2013}}, {kEnergyViewDay, {1, 1}, -1, {12, 0}},
  };
  for (const Case& c : cases) {
    const EnergyPeriod to = StepEnergyPeriod(c.view, c.from, c.step);
    EXPECT_EQ(to.month, c.to.month) << c.from.month << "/" << c.from.year << " " << c.step;
    EXPECT_EQ(to.year, c.to.year) << c.from.month << "/" << c.from.year << " " << c.step;
  }
}

}  // namespace
