// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "history/data_table.h"
#include "history/date_time.h"

// What the energy chart shows, worked out from energyTable free of any window.

enum EnergyView : uint8_t {
  kEnergyViewDay = 0,
  kEnergyViewMonth = 1,
  kEnergyViewYear = 2,
  kEnergyViewTotal = 3,
  kEnergyViewCompare = 4,  // the months of every year side by side (a history of the archive)
};

// The period asked for (and, after a drawing, shown): both 0 means the newest one.
struct EnergyPeriod {
  uint16_t month = 0;
  uint16_t year = 0;
};

struct EnergyBar {
  DateTime x;
  double kWh;
  std::string label;  // the value written above the bar
};

struct EnergyChart {
  std::vector<EnergyBar> bars;  // newest first, as the records are walked
  std::string title;            // the text of Label8
  // The time axis and the bar width are set only where the view sets them.
  bool setsTimeAxis = false;
  std::string dateTimeFormat;
  double increment = 0;  // days
  bool setsBarWidth = false;
  bool automaticBarWidth = false;
  // The oldest and the newest record the bars are made of; 0 when there are no bars.
  DateTime oldestRecord = 0;
  DateTime newestRecord = 0;
  // Whether Prev and Next lead to records: some record lies before or after the month (day
  // view) or the year (month view) shown or asked for. Never in the other views.
  bool hasPrevious = false;
  bool hasNext = false;
  // Written below the bars: the plant's lifetime energy in the total view of the whole archive.
  std::string footnote;
  // The time axis names the bars, except a pair's single bar of the total view.
  bool timeLabels = true;
};

// The labels of one view's bars share one number format: whole kWh when every bar is 100 kWh or
// more, else one decimal, halves rounded away from zero ("4.3" for 4.25).
std::string EnergyBarLabel(double kWh, bool wholeKWh);

// One drawing of the energy chart in the given view. The walk starts at the newest record or, when
// a period is asked for, at the newest record of it, and runs back over that month (day view),
// that year's months (month view), every year (year view) or every record (total view). The day
// and month views leave the period they showed in period; a period without records gives no bars
// and a title naming it, and no record at all gives no bars and the view's plain name.
// Over the whole archive (wholeArchive) the total view shows one bar per year, and the plant's
// lifetime energy below them; a pair's total view is one bar.
EnergyChart BuildEnergyChart(const DataTable& energy, uint8_t view, EnergyPeriod& period,
                             bool wholeArchive = false);

// The months of one year for the year comparison: the energy of each month, January first, and
// the 1st of that month in kComparisonYear, where every year's bars of a month stand together.
constexpr int kComparisonYear = 2000;
struct ComparedYear {
  int year = 0;
  double monthKWh[12] = {};
  bool hasMonth[12] = {};  // some record of the month is archived
};
struct YearComparison {
  std::vector<ComparedYear> years;  // every year with records, oldest first
  std::string title;                // "Compare years"
};
YearComparison BuildYearComparison(const DataTable& energy);
// The bar position of a month (1..12) in the comparison.
DateTime ComparisonMonthX(int month);

// What the pointer's tooltip tells of a bar: its day ("16 May 2013"), month ("May 2013") or year
// ("2013") as the view counts them, and its energy to the hundredth of a kWh the records count
// in: "May 2013: 123.45 kWh". A pair's one bar of the total view is "Total".
std::string EnergyBarHoverText(uint8_t view, bool wholeArchive, DateTime x, double kWh);
// The same of a bar of the year comparison, at its month's place: "May 2013: 123.45 kWh".
std::string ComparedMonthHoverText(int year, DateTime monthX, double kWh);

// The period Next (step +1) or Prev (step -1) asks for: a month further in the day view, with the
// year wrapping, a year further in the month view. No bounds; nothing changes while no period has
// been shown.
EnergyPeriod StepEnergyPeriod(uint8_t view, EnergyPeriod period, int step);
