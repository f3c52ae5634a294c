// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/energy_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "history/history_loader.h"

namespace {

// Turns the table of energy records into the bars, axis settings, titles and hover texts of the
// energy chart. BuildEnergyChart picks a starting row, walks back through the table and groups
// rows by day, month, year or all together, then labels the bars and tells whether earlier or
// later periods exist. The period it hands back is what StepEnergyPeriod moves on for the next
// drawing. BuildYearComparison walks the other way, oldest row first. Both rely on the table being
// in date order, since a group ends where the month or year changes.
struct EnergyRow {
  CalendarDate date;
  DateTime x;
  double kWh;  // the raw count is in 0.01 kWh
};

// Scales the stored count to kWh, so a field of 12345 becomes 123.45. The row must exist, as it is
// not checked against RecordCount here.
EnergyRow RowAt(const DataTable& energy, int row) {
  const DateTime x = energy.FieldAt(row, kFieldDateTime);
  return {DecodeDate(x), x, energy.FieldAt(row, kFieldEnergyH) / 100.0};
}

DateTime FirstDay(int year, int month) {
  DateTime x = 0;
  EncodeDateTime(year, month, 1, 0, 0, 0, &x);
  return x;
}

// The text is cut at 31 characters, which the titles built here stay within. A format with one
// placeholder ignores second.
std::string Format(const char* format, unsigned first, unsigned second = 0) {
  char text[32];
  std::snprintf(text, sizeof text, format, first, second);
  return text;
}

std::string ViewName(uint8_t view) {
  static const char* const kNames[] = {"Day view", "Month view", "Year view", "Total view"};
  // A view above the total one, such as kEnergyViewCompare with 4, is held to index 3 and reads
  // "Total view", so the lookup stays inside the table.
  return kNames[std::min<int>(view, kEnergyViewTotal)];
}

std::string PeriodTitle(uint8_t view, unsigned month, unsigned year) {
  if (view == kEnergyViewDay) return Format("Day view: %02u/%04u", month, year);
  if (view == kEnergyViewMonth) return Format("Month view: %04u", year);
  return ViewName(view);
}

// The newest row of the period asked for, or -1 when it has none.
int StartingRow(const DataTable& energy, uint8_t view, const EnergyPeriod& period) {
  const int last = energy.RecordCount() - 1;
  if (period.month == 0 && period.year == 0) return last;
  // Searching from the end finds the newest match first, so the walk that follows covers the whole
  // period. The year and total views have no test here and get a row only when asked with 0/0.
  for (int row = last; row >= 0; --row) {
    const CalendarDate date = RowAt(energy, row).date;
    if (view == kEnergyViewDay && date.month == period.month && date.year == period.year)
      return row;
    if (view == kEnergyViewMonth && date.year == period.year) return row;
  }
  return -1;
}

// A month or a year as one number that grows with time; the year alone in the month view.
int PeriodKey(uint8_t view, int year, int month) {
  constexpr int kMonthsPerYear = 12;
  // Twelve to a year keeps neighbouring months one apart across the turn of the year: December
  // 2012 gives 2012 * 12 + 12 = 24156 and January 2013 gives 24157.
  return view == kEnergyViewDay ? year * kMonthsPerYear + month : year;
}

// Whether some record lies before the shown period (step -1) or after it (step +1).
bool RecordsBeyond(const DataTable& energy, uint8_t view, int year, int month, int step) {
  if (view != kEnergyViewDay && view != kEnergyViewMonth) return false;
  const int shown = PeriodKey(view, year, month);
  for (int row = 0; row < energy.RecordCount(); ++row) {
    const CalendarDate date = RowAt(energy, row).date;
    const int key = PeriodKey(view, date.year, date.month);
    if (step < 0 ? key < shown : key > shown) return true;
  }
  return false;
}

// The labels of the bars in the view's one format, and the span of the records walked.
void FinishBars(EnergyChart& chart, const DataTable& energy, int oldestRow, int newestRow) {
  // One bar below 100 kWh puts the whole chart on one decimal: 250 and 99 read "250.0" and "99.0".
  const bool wholeKWh = std::all_of(chart.bars.begin(), chart.bars.end(),
                                    [](const EnergyBar& bar) { return bar.kWh >= 100; });
  for (EnergyBar& bar : chart.bars) bar.label = EnergyBarLabel(bar.kWh, wholeKWh);
  chart.oldestRecord = RowAt(energy, oldestRow).x;
  chart.newestRecord = RowAt(energy, newestRow).x;
}

// One bar per year from *row back to the first record, on a time axis of years; *row ends before
// the first record and *year at the oldest year. Returns the energy of them all.
double YearBars(const DataTable& energy, EnergyChart& chart, int* row, int* year) {
  double sum = 0;
  double all = 0;
  for (; *row >= 0; --*row) {
    const EnergyRow current = RowAt(energy, *row);
    // A change of year closes the bar of the year just left. On entry *year must be that of the
    // starting row, or an extra bar of 0 kWh comes first.
    if (current.date.year != *year) {
      chart.bars.push_back({FirstDay(*year, 1), sum, {}});
      *year = current.date.year;
      sum = 0;
    }
    sum += current.kWh;
    all += current.kWh;
  }
  // The oldest year has no further change to close it, so its bar is added after the loop.
  chart.bars.push_back({FirstDay(*year, 1), sum, {}});
  chart.setsTimeAxis = true;
  chart.dateTimeFormat = "yyyy";
  chart.increment = 365;
  chart.setsBarWidth = true;
  return all;
}

}  // namespace

std::string EnergyBarLabel(double kWh, bool wholeKWh) {
  // The energy counts in hundredths of a kWh: a sum is brought back to them before rounding, so
  // that 1.15 is rounded as 1.15 and not as the 1.1499... a double holds.
  const double hundredths = std::round(kWh * 100);
  const int decimals = wholeKWh ? 0 : 1;
  // For 4.25 with one decimal: 425 hundredths / 10 = 42.5, rounded to 43, then divided by 100 / 10
  // gives 4.3. For whole kWh the unit is 100 and the last divisor 1.
  const double unit = wholeKWh ? 100 : 10;
  const double rounded = std::round(hundredths / unit) / (100 / unit);
  char text[32];
  // A small negative value such as -0.04 rounds to minus zero, which would print as "-0.0"; the
  // test puts plain zero in its place.
  std::snprintf(text, sizeof text, "%.*f", decimals, rounded == 0 ? 0.0 : rounded);
  return text;
}

EnergyChart BuildEnergyChart(const DataTable& energy, uint8_t view, EnergyPeriod& period,
                             bool wholeArchive) {
  EnergyChart chart;
  if (energy.RecordCount() == 0 && period.month == 0 && period.year == 0) {
    chart.title = ViewName(view);
    return chart;
  }
  int row = StartingRow(energy, view, period);
  if (row < 0) {
    // Records on either side still lead out of the empty period.
    chart.hasPrevious = RecordsBeyond(energy, view, period.year, period.month, -1);
    chart.hasNext = RecordsBeyond(energy, view, period.year, period.month, +1);
    chart.title = PeriodTitle(view, period.month, period.year);
    return chart;
  }

  // The loops below move row, so the starting row is kept for the chart's newest record.
  const int newestRow = row;
  const CalendarDate start = RowAt(energy, row).date;
  int year = start.year;
  int month = start.month;
  double sum = 0;
  switch (view) {
    case kEnergyViewDay:
      // A month with the same number a year earlier is another month.
      for (; row >= 0; --row) {
        const EnergyRow current = RowAt(energy, row);
        if (current.date.month != month || current.date.year != year) break;
        chart.bars.push_back({current.x, current.kWh, {}});
      }
      chart.setsTimeAxis = true;
      chart.dateTimeFormat = "dd";
      chart.increment = 1;
      chart.setsBarWidth = true;
      chart.automaticBarWidth = true;
      // Turns a request for the newest period (0/0) into the month really shown, which gives
      // StepEnergyPeriod something to count from.
      period = {static_cast<uint16_t>(month), static_cast<uint16_t>(year)};
      break;

    case kEnergyViewMonth:
      for (; row >= 0; --row) {
        const EnergyRow current = RowAt(energy, row);
        if (current.date.year != year) break;
        // month is the month being summed. When it changes, the finished sum becomes a bar at the
        // 1st of that month before both start afresh; the last month is closed after the loop.
        if (current.date.month != month) {
          chart.bars.push_back({FirstDay(year, month), sum, {}});
          month = current.date.month;
          sum = 0;
        }
        sum += current.kWh;
      }
      chart.bars.push_back({FirstDay(year, month), sum, {}});
      chart.setsTimeAxis = true;
      chart.dateTimeFormat = "MM/yyyy";
      chart.increment = 30;
      chart.setsBarWidth = true;
      period.year = static_cast<uint16_t>(year);
      break;

    case kEnergyViewYear: YearBars(energy, chart, &row, &year); break;

    default:
      if (wholeArchive) {
        const double lifetime = YearBars(energy, chart, &row, &year);
        chart.footnote = "Lifetime energy: " + EnergyBarLabel(lifetime, lifetime >= 100) + " kWh";
      } else {
        for (; row >= 0; --row) sum += RowAt(energy, row).kWh;
        // row is -1 by now, so the single bar takes its place from the first record, row 0.
        chart.bars.push_back({RowAt(energy, 0).x, sum, {}});
        chart.timeLabels = false;
      }
      chart.setsBarWidth = true;
      break;
  }
  // Each walk stops with row one before the oldest record it used: using rows 40 down to 31 leaves
  // 30, and a walk through the whole table leaves -1. So row + 1 is the oldest record shown.
  FinishBars(chart, energy, row + 1, newestRow);
  // In the day and month views year is still that of the starting row, as their loops stop when it
  // changes. The month view's changed month does no harm, since PeriodKey ignores it there.
  chart.hasPrevious = RecordsBeyond(energy, view, year, month, -1);
  chart.hasNext = RecordsBeyond(energy, view, year, month, +1);
  chart.title = PeriodTitle(view, static_cast<unsigned>(month), static_cast<unsigned>(year));
  return chart;
}

EnergyPeriod StepEnergyPeriod(uint8_t view, EnergyPeriod period, int step) {
  if (period.month == 0 && period.year == 0) return period;
  if (period.month != 0) period.month = static_cast<uint16_t>(period.month + step);
  if (view == kEnergyViewDay) {
    // A step past either end of the year shows as 13 or 0: 12/2012 with +1 becomes 1/2013, and
    // 1/2013 with -1 becomes 12/2012.
    if (period.month > 12) {
      period.month = 1;
      ++period.year;
    } else if (period.month == 0) {
      period.month = 12;
      --period.year;
    }
  } else if (view == kEnergyViewMonth) {
    period.year = static_cast<uint16_t>(period.year + step);
  }
  return period;
}

YearComparison BuildYearComparison(const DataTable& energy) {
  YearComparison comparison;
  comparison.title = "Compare years";
  for (int row = 0; row < energy.RecordCount(); ++row) {
    const EnergyRow current = RowAt(energy, row);
    // The records are in order of their dates: a year's records follow one another.
    if (comparison.years.empty() || comparison.years.back().year != current.date.year) {
      comparison.years.push_back({});
      comparison.years.back().year = current.date.year;
    }
    ComparedYear& year = comparison.years.back();
    // The arrays start at 0, so May lands at index 4; this relies on DecodeDate giving a month
    // from 1 to 12.
    const auto month = static_cast<size_t>(current.date.month - 1);
    year.monthKWh[month] += current.kWh;
    // Tells a month whose records add up to 0 kWh from a month without records.
    year.hasMonth[month] = true;
  }
  return comparison;
}

DateTime ComparisonMonthX(int month) { return FirstDay(kComparisonYear, month); }

namespace {

std::string MonthAndYear(int month, int year) {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  // The clamp keeps the lookup inside the names: month 0 would read January and 13 December.
  return std::string(kMonths[std::clamp(month, 1, 12) - 1]) + " " + std::to_string(year);
}

std::string WithEnergy(const std::string& what, double kWh) {
  char energy[48];
  std::snprintf(energy, sizeof energy, ": %.2f kWh", std::round(kWh * 100) / 100);
  return what + energy;
}

}  // namespace

std::string EnergyBarHoverText(uint8_t view, bool wholeArchive, DateTime x, double kWh) {
  const CalendarDate date = DecodeDate(x);
  switch (view) {
    case kEnergyViewDay:
      return WithEnergy(std::to_string(date.day) + " " + MonthAndYear(date.month, date.year), kWh);
    case kEnergyViewMonth: return WithEnergy(MonthAndYear(date.month, date.year), kWh);
    // Over the whole archive the total view has a bar per year, so it shares the year text at the
    // end.
    case kEnergyViewTotal:
      if (!wholeArchive) return WithEnergy("Total", kWh);
      break;
    default: break;
  }
  return WithEnergy(std::to_string(date.year), kWh);
}

std::string ComparedMonthHoverText(int year, DateTime monthX, double kWh) {
  return WithEnergy(MonthAndYear(DecodeDate(monthX).month, year), kWh);
}
