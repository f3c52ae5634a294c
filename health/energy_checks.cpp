// SPDX-License-Identifier: GPL-3.0-or-later
// The checks of the energy days: weak months and days of nothing, and days whose samples were
// lost though their energy was recorded.
#include <algorithm>
#include <string>

#include "health/check_support.h"

namespace {

// Looks for two kinds of fault in the daily energy records: months far below the same month of
// other years, and runs of zero days between productive ones. A third check finds days that have
// an energy record but no samples. MonthsOf cuts the day list into months that only point into it,
// and both output checks walk those months, so the list has to stay alive and unchanged meanwhile.
// The list must be sorted by day with one entry per day, since the grouping and the binary search
// in EnergyOf rely on it.
constexpr double kEnergyStep = 0.01;  // the controller writes energy in hundredths of a kWh

constexpr const char* kMonthNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};

// The recorded days of one calendar month.
struct EnergyMonth {
  int year = 0;
  int month = 0;  // 1 to 12
  // Half-open range into the caller's day vector, not owned. MonthsOf puts at least one day in it,
  // which is what keeps the division in PerDay away from zero.
  const HealthEnergyDay* begin = nullptr;
  const HealthEnergyDay* end = nullptr;

  int RecordedDays() const { return static_cast<int>(end - begin); }
  double Total() const {
    double total = 0;
    for (const HealthEnergyDay* at = begin; at != end; ++at) total += at->kWh;
    return total;
  }
  double PerDay() const { return Total() / RecordedDays(); }
  int FirstDay() const { return DayNumber(MonthStart(0)); }
  // The day before the next month starts, so month lengths and leap years need no table here.
  int LastDay() const { return DayNumber(MonthStart(1)) - 1; }

 private:
  // Counts months from year 0 so that a step past December carries into the year: 2014-12 gives
  // 2014 * 12 + 11 = 24179, one later is 24180, which divides back into year 2015, month 1.
  DateTime MonthStart(int monthsLater) const {
    const int months = year * 12 + month - 1 + monthsLater;
    DateTime start = 0;
    EncodeDateTime(months / 12, months % 12 + 1, 1, 0, 0, 0, &start);
    return start;
  }
};

// Starts a new month whenever year or month differs from the last one pushed, so only neighbouring
// entries are grouped; unsorted days would split a month into several.
std::vector<EnergyMonth> MonthsOf(const std::vector<HealthEnergyDay>& days) {
  std::vector<EnergyMonth> months;
  for (const HealthEnergyDay& day : days) {
    const CalendarDate date = DecodeDate(day.day);
    if (months.empty() || months.back().year != date.year || months.back().month != date.month) {
      months.push_back({date.year, date.month, &day, &day});
    }
    // Each day moves the end one past itself, including the day that has just opened the month
    // with an empty range.
    months.back().end = &day + 1;
  }
  return months;
}

// Takes a copy because it sorts. The list must not be empty, or middle - 1 would wrap around. With
// an even count it averages the two middle values: 1, 2, 4, 9 gives 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One shared day is enough, so a month only partly within the stretch is still judged, and by all
// its recorded days.
bool Overlaps(const EnergyMonth& month, const CheckedStretch& stretch) {
  return month.LastDay() >= stretch.firstDay && month.FirstDay() <= stretch.lastDay;
}

std::vector<HealthFinding> WeakMonths(const std::vector<EnergyMonth>& months,
                                      const CheckedStretch& stretch) {
  std::vector<HealthFinding> findings;
  for (const EnergyMonth& month : months) {
    // The minimum of recorded days applies to the month judged here and to those it is compared
    // with below, so a few days cannot pass for a month.
    if (!Overlaps(month, stretch) || month.RecordedDays() < kMonthRecordedDays) continue;
    std::vector<double> otherYears;
    for (const EnergyMonth& other : months) {
      if (other.month == month.month && other.year != month.year &&
          other.RecordedDays() >= kMonthRecordedDays) {
        otherYears.push_back(other.PerDay());
      }
    }
    // Without the same month in another year there is no measure, so a plant's first year gives no
    // weak months.
    if (otherYears.empty()) continue;
    const double usual = Median(otherYears);
    // With a usual 12 kWh a day the bar is 6: a month at 5.4 is told as 45 %, one at exactly 6 is
    // not. A usual of 0 puts the bar at 0, so the month is skipped before usual is divided by
    // below.
    if (month.PerDay() >= kWeakMonthShare * usual) continue;
    HealthFinding finding = DayFinding(
        HealthKind::Output, month.FirstDay(), month.LastDay(),
        "The energy of " + MonthText(month.FirstDay()) + " was " + Fixed(month.Total(), 1) +
            " kWh, " + Fixed(month.PerDay(), 1) + " kWh a day over " +
            std::to_string(month.RecordedDays()) +
            " recorded days: " + Fixed(100 * month.PerDay() / usual, 0) + " % of the median " +
            kMonthNames[month.month - 1] + " of other years (" + Fixed(usual, 1) + " kWh a day).");
    // Makes the finding's dates print as months and keeps FlaggedDays from marking each day of the
    // month.
    finding.wholeMonths = true;
    findings.push_back(finding);
  }
  return findings;
}

// Returns a pointer into days, or null when the day has no record; callers treat that differently
// from a recorded day of 0 kWh.
const HealthEnergyDay* EnergyOf(const std::vector<HealthEnergyDay>& days, int day) {
  const auto at = std::lower_bound(
      days.begin(), days.end(), day,
      [](const HealthEnergyDay& energy, int wanted) { return energy.day < wanted; });
  return at != days.end() && at->day == day ? &*at : nullptr;
}

bool NoEnergy(const HealthEnergyDay& day) { return StepsZero(day.kWh, kEnergyStep); }

// Runs of days of 0 kWh between two days that produced at least the share of their month's
// median day.
std::vector<HealthFinding> ZeroDays(const std::vector<HealthEnergyDay>& days,
                                    const std::vector<EnergyMonth>& months,
                                    const CheckedStretch& stretch) {
  std::vector<HealthFinding> findings;
  for (const EnergyMonth& month : months) {
    if (!Overlaps(month, stretch)) continue;
    std::vector<double> ofMonth;
    for (const HealthEnergyDay* at = month.begin; at != month.end; ++at) ofMonth.push_back(at->kWh);
    const double medianDay = Median(ofMonth);
    for (const HealthEnergyDay* at = month.begin; at != month.end; ++at) {
      if (!NoEnergy(*at) || at->day < stretch.firstDay || at->day > stretch.lastDay) continue;
      // Looked up in the whole list and not in the month, so a run at the start or end of a month
      // still finds its neighbours.
      const HealthEnergyDay* before = EnergyOf(days, at->day - 1);
      if (before && NoEnergy(*before)) continue;  // not the first day of its run
      int lastZero = at->day;
      const HealthEnergyDay* after = nullptr;
      // Extends the run until a day with energy or a day without a record; in the latter case
      // after is null and the run is dropped below.
      for (;;) {
        after = EnergyOf(days, lastZero + 1);
        if (!after || !NoEnergy(*after)) break;
        ++lastZero;
      }
      // The median is that of the month in which the run starts, zero days included. At 12 kWh
      // both neighbours need 6: 7.1 and 8 tell the run, 7.1 and 5 do not.
      const double enough = kZeroDayNeighbourShare * medianDay;
      if (!before || !after || before->kWh < enough || after->kWh < enough) continue;
      findings.push_back(DayFinding(
          HealthKind::Output, at->day, lastZero,
          "No energy " + DaysPhrase(at->day, lastZero) + " while " + DateText(before->day) +
              " and " + DateText(after->day) + " gave " + Fixed(before->kWh, 1) + " and " +
              Fixed(after->kWh, 1) + " kWh: the inverter was off or tripped."));
    }
  }
  return findings;
}

}  // namespace

// Weak months come first, then zero days, so the result is not in date order; RunHealthChecks
// sorts it with the other findings.
std::vector<HealthFinding> CheckOutput(const HealthInput& input, const CheckedStretch& stretch) {
  std::vector<HealthFinding> findings;
  if (stretch.Empty()) return findings;
  const std::vector<EnergyMonth> months = MonthsOf(input.energyDays);
  findings = WeakMonths(months, stretch);
  const std::vector<HealthFinding> zeroDays = ZeroDays(input.energyDays, months, stretch);
  findings.insert(findings.end(), zeroDays.begin(), zeroDays.end());
  return findings;
}

std::vector<HealthFinding> CheckGaps(const HealthInput& input, const CheckedStretch& stretch) {
  std::vector<HealthFinding> findings;
  if (input.samples.empty()) return findings;
  // Days before the first sample day are older than the samples the controller still held.
  const int firstSampleDay = input.firstSampleDay.value_or(DayNumber(input.samples.front().time));
  // Cuts the stretch to the days from the first to the last sample: with samples on days 100 to
  // 130, a stretch of 95 to 135 becomes 100 to 130. Days after the newest sample are thus not
  // called lost. An empty stretch stays empty and the loop does not run.
  const CheckedStretch between{std::max(stretch.firstDay, firstSampleDay),
                               std::min(stretch.lastDay, DayNumber(input.samples.back().time))};
  std::vector<int> sampleDays;
  for (const SampleDay& day : SampleDaysIn(input, between)) sampleDays.push_back(day.day);
  std::vector<std::pair<int, int>> flagged;  // day, nothing more to tell of it
  for (int day = between.firstDay; day <= between.lastDay; ++day) {
    // The energy record is the proof that the controller was counting that day; a day with neither
    // samples nor energy is not flagged. The binary search needs sampleDays in ascending order.
    if (!std::binary_search(sampleDays.begin(), sampleDays.end(), day) &&
        EnergyOf(input.energyDays, day)) {
      flagged.emplace_back(day, 0);
    }
  }
  for (const auto& gap : MergeConsecutiveDays(flagged)) {
    const bool oneDay = gap.firstDay == gap.lastDay;
    findings.push_back(DayFinding(
        HealthKind::Gap, gap.firstDay, gap.lastDay,
        "No samples " + DaysPhrase(gap.firstDay, gap.lastDay) +
            (oneDay ? " though its energy was recorded" : " though their energy was recorded") +
            ": the controller overwrote them before a download."));
  }
  return findings;
}
