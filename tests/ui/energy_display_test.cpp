// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/energy_display.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "history/date_time.h"
#include "history/history_loader.h"

namespace {

// Checks how daily energy records become charts: the bars of each view, their titles and labels,
// the period shown and the stepping between periods, the year comparison and the hover texts. The
// fixture keeps the tables and one period; Records appends rows, Draw builds a chart from both,
// and Step moves the period for the next drawing. A drawing can write the period it chose back
// into the fixture, so tests set it to {} where the newest record must decide again. Rows hold
// hundredths of a kWh; bars hold kWh, newest first.
struct Day {
  int year;
  int month;
  int day;
  int energyH;  // 0.01 kWh
};

// Gives midnight of the day. A date that cannot be encoded fails the running test but still
// returns, because a fatal ASSERT is allowed only in functions that return void.
DateTime Date(int year, int month, int day) {
  DateTime x = 0;
  EXPECT_TRUE(EncodeDateTime(year, month, day, 0, 0, 0, &x));
  return x;
}

// GoogleTest builds a new fixture for each test, so rows and period never carry over from one test
// to the next.
class EnergyDisplayTest : public testing::Test {
 protected:
  EnergyDisplayTest() { DefineTables(tables_); }

  // Appends without emptying first, and ids start again at 0 with each call. Days are listed from
  // oldest to newest, also across two calls in one test.
  void Records(std::initializer_list<Day> days) {
    int id = 0;
    for (const Day& day : days)
      table().AppendRecord({static_cast<double>(id++), Date(day.year, day.month, day.day),
                            static_cast<double>(day.energyH), 0});
  }
  DataTable& table() { return tables_.energyTable; }
  // Passes the period as both input and output: an unset one comes back as the month or year that
  // the day or month view chose.
  EnergyChart Draw(uint8_t view) { return BuildEnergyChart(table(), view, period_); }
  // Changes only the period; a chart drawn earlier stays as it was until Draw is called again.
  void Step(uint8_t view, int step) { period_ = StepEnergyPeriod(view, period_, step); }
  struct Bar {
    DateTime x;
    double kWh;
  };
  // Order counts as well as content. The fatal size check leaves this helper before a missing bar
  // could be indexed, but the calling test goes on.
  void ExpectBars(const EnergyChart& chart, std::initializer_list<Bar> bars) {
    ASSERT_EQ(chart.bars.size(), bars.size()) << chart.title;
    size_t k = 0;
    for (const Bar& bar : bars) {
      EXPECT_EQ(chart.bars[k].x, bar.x) << k;
      EXPECT_DOUBLE_EQ(chart.bars[k].kWh, bar.kWh) << k;
      ++k;
    }
  }

  HistoryTables tables_;
  // Month 0 and year 0 mean that no period is chosen yet.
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
  // March comes newest first, and 1150 hundredths become 11.5 kWh.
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
  // January is 150 + 275 = 425 hundredths, so 4.25 kWh. Its bar stands at 1 January although the
  // first record is of the 2nd.
  ExpectBars(chart, {{Date(2014, 2, 1), 10.0}, {Date(2014, 1, 1), 4.25}});
  EXPECT_EQ(chart.title, "Month view: 2014");
  EXPECT_EQ(period_.year, 2014);
  // The month view chooses a year only, so the month stays 0.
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
  // December plus one is January of the next year. The view stays on that empty month instead of
  // falling back to one with records.
  Step(kEnergyViewDay, +1);
  EnergyChart chart = Draw(kEnergyViewDay);
  EXPECT_TRUE(chart.bars.empty());
  EXPECT_EQ(chart.title, "Day view: 01/2014");
  // Without bars the chart brings neither time axis nor bar width settings.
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
  // March 2014 has a record, yet the year view is empty while a period is set. Whoever switches to
  // this view has to reset the period first.
  period_ = {3, 2014};
  EnergyChart chart = Draw(kEnergyViewYear);
  EXPECT_TRUE(chart.bars.empty());  // these views ask for no period of their own

  period_ = {};
  chart = Draw(kEnergyViewYear);
  // 2012 is 100 + 200 = 300 hundredths, and each year's bar stands at its 1 January.
  ExpectBars(chart, {{Date(2014, 1, 1), 4.25}, {Date(2013, 1, 1), 3.0}, {Date(2012, 1, 1), 3.0}});
  EXPECT_EQ(chart.title, "Year view");
  EXPECT_EQ(chart.dateTimeFormat, "yyyy");
  EXPECT_EQ(chart.increment, 365);

  chart = Draw(kEnergyViewTotal);
  // The single bar stands at the oldest record's date and sums all four: 100 + 200 + 300 + 425 =
  // 1025 hundredths.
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
  // Month and year must both match, or 20 March 2013 would slip in as a third bar.
  ExpectBars(Draw(kEnergyViewDay), {{Date(2014, 3, 16), 3.0}, {Date(2014, 3, 15), 2.0}});

  table().EmptyDataSet();
  Records({{2013, 1, 20, 100}, {2014, 1, 15, 200}, {2014, 1, 16, 300}});
  // The period is still March 2014 from the day view; the month view goes by its year alone and so
  // finds January.
  ExpectBars(Draw(kEnergyViewMonth), {{Date(2014, 1, 1), 5.0}});
}

TEST_F(EnergyDisplayTest, NoRecordGivesTheViewsPlainName) {
  // Indexed by the view's value, so the view constants have to count up from 0 in this order.
  const char* const names[] = {"Day view", "Month view", "Year view", "Total view"};
  for (uint8_t view = kEnergyViewDay; view <= kEnergyViewTotal; ++view) {
    const EnergyChart chart = Draw(view);
    EXPECT_TRUE(chart.bars.empty());
    EXPECT_EQ(chart.title, names[view]);
    // An unset period stays unset when stepped; otherwise the next drawing would look for a
    // made-up month or year.
    Step(view, -1);
    EXPECT_EQ(period_.month, 0);
    EXPECT_EQ(period_.year, 0);
  }
}

TEST_F(EnergyDisplayTest, PrevAndNextLeadOnlyToRecords) {
  Records({{2013, 11, 29, 500}, {2013, 12, 1, 900}, {2014, 2, 1, 1000}, {2014, 2, 2, 800}});
  struct Expected {
    const char* title;
    bool hasPrevious;
    bool hasNext;
  };
  // Draws before it compares, which also fills in an unset period. Step therefore comes after an
  // expect, when there is a period to move.
  auto expect = [&](uint8_t view, const Expected& expected) {
    const EnergyChart chart = Draw(view);
    EXPECT_EQ(chart.title, expected.title);
    EXPECT_EQ(chart.hasPrevious, expected.hasPrevious) << expected.title;
    EXPECT_EQ(chart.hasNext, expected.hasNext) << expected.title;
  };
  // From the newest month back to the oldest; January, between them, has no records.
  expect(kEnergyViewDay, {"Day view: 02/2014", true, false});
  const Expected backwards[] = {{"Day view: 01/2014", true, true},
                                {"Day view: 12/2013", true, true},
                                {"Day view: 11/2013", false, true}};
  for (const Expected& expected : backwards) {
    Step(kEnergyViewDay, -1);
    expect(kEnergyViewDay, expected);
  }
  // The period still holds November 2013, which would make the month view start at 2013 instead of
  // the newest year.
  period_ = {};
  expect(kEnergyViewMonth, {"Month view: 2014", true, false});
  Step(kEnergyViewMonth, -1);
  expect(kEnergyViewMonth, {"Month view: 2013", false, true});
  period_ = {};
  expect(kEnergyViewYear, {"Year view", false, false});
  expect(kEnergyViewTotal, {"Total view", false, false});

  // One month of records: nowhere to go; no records at all: the same.
  table().EmptyDataSet();
  Records({{2014, 2, 1, 1000}});
  expect(kEnergyViewDay, {"Day view: 02/2014", false, false});
  table().EmptyDataSet();
  period_ = {};
  expect(kEnergyViewDay, {"Day view", false, false});
}

TEST_F(EnergyDisplayTest, BarsTellTheRecordsTheyAreMadeOf) {
  Records({{2013, 11, 29, 500}, {2013, 12, 1, 900}, {2014, 2, 1, 1000}, {2014, 2, 2, 800}});
  // The ends are record dates, not bar positions: the newest year's bar stands at 1 January 2014,
  // but its newest record is of 2 February.
  const std::tuple<uint8_t, DateTime, DateTime> cases[] = {
      {kEnergyViewDay, Date(2014, 2, 1), Date(2014, 2, 2)},
      {kEnergyViewMonth, Date(2014, 2, 1), Date(2014, 2, 2)},
      {kEnergyViewYear, Date(2013, 11, 29), Date(2014, 2, 2)},
      {kEnergyViewTotal, Date(2013, 11, 29), Date(2014, 2, 2)},
  };
  for (const auto& [view, oldest, newest] : cases) {
    period_ = {};
    const EnergyChart chart = Draw(view);
    EXPECT_EQ(chart.oldestRecord, oldest) << chart.title;
    EXPECT_EQ(chart.newestRecord, newest) << chart.title;
  }
  period_ = {12, 2013};
  const EnergyChart december = Draw(kEnergyViewDay);
  EXPECT_EQ(december.oldestRecord, Date(2013, 12, 1));
  EXPECT_EQ(december.newestRecord, Date(2013, 12, 1));
}

TEST_F(EnergyDisplayTest, OneViewsLabelsShareOneNumberFormat) {
  auto labels = [](const EnergyChart& chart) {
    std::vector<std::string> texts;
    for (const EnergyBar& bar : chart.bars) texts.push_back(bar.label);
    return texts;
  };
  // Year bars all at 100 kWh or more are whole kWh.
  Records({{2012, 6, 1, 15049}, {2013, 1, 1, 10000}, {2014, 3, 5, 1234567}});
  // 12345.67, 100.00 and 150.49 kWh round to whole numbers; exactly 100 still counts as whole.
  EXPECT_EQ(labels(Draw(kEnergyViewYear)), std::vector<std::string>({"12346", "100", "150"}));
  // One day below 100 kWh gives every bar of its month a decimal; the years keep theirs.
  Records({{2014, 3, 6, 425}});
  // 425 hundredths are 4.25 kWh, below 100, so 12345.67 in the same month gets a decimal too.
  EXPECT_EQ(labels(Draw(kEnergyViewDay)), std::vector<std::string>({"4.3", "12345.7"}));
  // The day view has set March 2014, and the year view stays empty while a period is set.
  period_ = {};
  EXPECT_EQ(labels(Draw(kEnergyViewYear)), std::vector<std::string>({"12350", "100", "150"}));
}

// A lifetime energy of 100 kWh or more is written in whole kWh, from 100 kWh exactly.
TEST_F(EnergyDisplayTest, TheLifetimeEnergyIsWholeKWhFromAHundred) {
  Records({{2013, 1, 1, 9000}, {2014, 1, 1, 1000}});
  EXPECT_EQ(BuildEnergyChart(table(), kEnergyViewTotal, period_, true).footnote,
            "Lifetime energy: 100 kWh");
}

// Over the whole archive the total view is one bar per year with the lifetime energy written
// below; a pair's total view stays one bar.
TEST_F(EnergyDisplayTest, TheWholeArchivesTotalIsOneBarPerYearAndTheLifetimeEnergy) {
  Records({{2012, 12, 31, 150}, {2013, 1, 1, 275}, {2013, 6, 1, 10000}, {2015, 3, 2, 1}});
  EnergyChart total = BuildEnergyChart(table(), kEnergyViewTotal, period_, true);
  // 2014 has no record and gets no bar. The lifetime sum is 150 + 275 + 10000 + 1 = 10426
  // hundredths, written as 104 kWh.
  ExpectBars(total,
             {{Date(2015, 1, 1), 0.01}, {Date(2013, 1, 1), 102.75}, {Date(2012, 1, 1), 1.5}});
  EXPECT_EQ(total.footnote, "Lifetime energy: 104 kWh");
  EXPECT_EQ(total.title, "Total view");
  EXPECT_EQ(total.dateTimeFormat, "yyyy");
  EXPECT_TRUE(total.timeLabels);  // each bar is named by its year
  total = BuildEnergyChart(table(), kEnergyViewTotal, period_, false);
  ExpectBars(total, {{Date(2012, 12, 31), 104.26}});
  EXPECT_EQ(total.footnote, "");
  EXPECT_FALSE(total.timeLabels);
}

TEST_F(EnergyDisplayTest, TheYearComparisonSumsTheMonthsOfEveryYear) {
  Records({{2012, 5, 30, 100}, {2012, 5, 31, 50}, {2013, 5, 1, 200}, {2013, 12, 31, 7}});
  const YearComparison comparison = BuildYearComparison(table());
  EXPECT_EQ(comparison.title, "Compare years");
  ASSERT_EQ(comparison.years.size(), 2u);
  // Years run oldest first here, unlike bars, and months are indexed from 0: May is 4, December
  // 11. hasMonth tells a month without records from one with zero energy.
  EXPECT_EQ(comparison.years[0].year, 2012);
  EXPECT_DOUBLE_EQ(comparison.years[0].monthKWh[4], 1.5);
  EXPECT_TRUE(comparison.years[0].hasMonth[4]);
  EXPECT_FALSE(comparison.years[0].hasMonth[11]);
  EXPECT_EQ(comparison.years[1].year, 2013);
  EXPECT_DOUBLE_EQ(comparison.years[1].monthKWh[4], 2);
  EXPECT_DOUBLE_EQ(comparison.years[1].monthKWh[11], 0.07);
  // Every year's May stands at the same place.
  EXPECT_EQ(ComparisonMonthX(5), Date(kComparisonYear, 5, 1));
  EXPECT_TRUE(BuildYearComparison(DataTable()).years.empty());
}

TEST(EnergyBarLabel, RoundsToTheViewsFormatHalvesAwayFromZero) {
  // 1.15 has no exact binary form and is stored slightly too low, yet must give 1.2; -0.04 must
  // lose its minus sign along with its digits.
  const std::tuple<double, bool, const char*> cases[] = {
      {4.25, false, "4.3"},      {1.15, false, "1.2"},        {0.1 + 0.2, false, "0.3"},
      {12.0, false, "12.0"},     {0.0, false, "0.0"},         {-0.04, false, "0.0"},
      {100.0, true, "100"},      {150.5, true, "151"},        {149.49, true, "149"},
      {18619.77, true, "18620"}, {0.01 * 15049, true, "150"},
  };
  for (const auto& [kWh, whole, text] : cases) EXPECT_EQ(EnergyBarLabel(kWh, whole), text) << kWh;
}

TEST(EnergyPeriodStep, WrapsMonthsAndStepsYearsWithoutBounds) {
  struct Case {
    uint8_t view;
    EnergyPeriod from;
    int step;
    EnergyPeriod to;
  };
  // The day view carries the year along when the month wraps; the month view moves the year and
  // keeps month 0. Year 1 steps down to year 0, as no lower bound applies.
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

TEST(EnergyHoverText, NamesTheBarsPeriodAsItsViewCountsItAndItsEnergy) {
  struct Case {
    uint8_t view;
    bool wholeArchive;
    DateTime x;
    double kWh;
    const char* text;
  } const cases[] = {
      {kEnergyViewDay, false, Date(2013, 5, 16), 12.345, "16 May 2013: 12.35 kWh"},
      {kEnergyViewMonth, false, Date(2013, 12, 1), 400, "December 2013: 400.00 kWh"},
      {kEnergyViewYear, false, Date(2014, 1, 1), 0.01, "2014: 0.01 kWh"},
      {kEnergyViewTotal, true, Date(2012, 1, 1), 1.5, "2012: 1.50 kWh"},
      {kEnergyViewTotal, false, Date(2012, 6, 3), 104.26, "Total: 104.26 kWh"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EnergyBarHoverText(c.view, c.wholeArchive, c.x, c.kWh), c.text);
  // The position lies in the shared comparison year, so the year to name is passed separately.
  EXPECT_EQ(ComparedMonthHoverText(2012, ComparisonMonthX(3), 33.3), "March 2012: 33.30 kWh");
}

}  // namespace
