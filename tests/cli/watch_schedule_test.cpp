// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/watch_schedule.h"

#include <gtest/gtest.h>

namespace {

// A local time of 2014-06-02.
ClockSeconds At(int hour, int minute) {
  // The day number becomes ClockSeconds before the multiplication, so the product is computed in
  // that type; 06:12 adds 6 * 3600 + 12 * 60 = 22320 seconds to the day's start.
  return ClockSeconds{DayOfDate(2014, 6, 2)} * kSecondsPerDay + hour * 3600 + minute * 60;
}

TEST(WatchSchedule, TellsTheStopAndTheReturnOnceAndRetriesEveryHalfHourBetween) {
  using std::chrono::minutes;
  // Steps run in order, though At puts them all on one date: 06:12 after 23:42 is a step back in
  // time.
  struct Step {
    CycleEnd end;
    ClockSeconds at;
    const char* line;
    minutes wait;
  } const steps[] = {
      {CycleEnd::Answered, At(20, 50), "", minutes(10)},
      {CycleEnd::AdapterInUse, At(21, 0), "", minutes(10)},
      {CycleEnd::NotAnswering, At(21, 42),
       "The inverter stopped answering at 21:42; trying every 30 minutes.", minutes(30)},
      {CycleEnd::NotAnswering, At(22, 12), "", minutes(30)},
      {CycleEnd::AdapterInUse, At(22, 42), "", minutes(30)},
      {CycleEnd::Failed, At(23, 12), "", minutes(30)},
      {CycleEnd::NotAnswering, At(23, 42), "", minutes(30)},
      {CycleEnd::Answered, At(6, 12), "The inverter answers again at 06:12.", minutes(10)},
      {CycleEnd::Failed, At(6, 22), "", minutes(10)},
      {CycleEnd::Answered, At(6, 32), "", minutes(10)},
  };
  // One schedule takes every step, so an expectation depends on the ends before it: Failed waits
  // 30 minutes at 23:12, after the stop, but 10 at 06:22, after the return.
  WatchSchedule schedule(minutes(10));
  for (const Step& step : steps) {
    const WatchSchedule::Next next = schedule.After(step.end, step.at);
    EXPECT_EQ(next.line, step.line) << step.at;
    EXPECT_EQ(next.wait, step.wait) << step.at;
  }
}

TEST(WatchSchedule, TheWeeklyFullDownloadWaitsForNoon) {
  EXPECT_FALSE(AfternoonOf(At(0, 0)));
  // The last minute before the change; noon itself already counts as afternoon.
  EXPECT_FALSE(AfternoonOf(At(11, 59)));
  EXPECT_TRUE(AfternoonOf(At(12, 0)));
  EXPECT_TRUE(AfternoonOf(At(23, 59)));
}

}  // namespace
