// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/watch_schedule.h"

namespace {

// "21:42" of a local time.
std::string HoursAndMinutes(ClockSeconds localTime) {
  // For 21:42:30 this is 78150: divided by 3600 it gives 21, and its 1302 whole minutes modulo 60
  // give 42.
  const ClockSeconds ofDay = localTime - ClockSeconds{DayOfTime(localTime)} * kSecondsPerDay;
  const auto two = [](ClockSeconds value) {
    return std::string(value < 10 ? "0" : "") + std::to_string(value);
  };
  return two(ofDay / 3600) + ":" + two(ofDay / 60 % 60);
}

}  // namespace

bool AfternoonOf(ClockSeconds localTime) {
  return localTime - ClockSeconds{DayOfTime(localTime)} * kSecondsPerDay >= 12 * 3600;
}

WatchSchedule::Next WatchSchedule::After(CycleEnd end, ClockSeconds now) {
  // The result for a failed cycle or an adapter in use: no line, the state unchanged, and the pace
  // that state already has.
  Next next{"", answering_ ? every_ : kRetryEvery};
  if (end == CycleEnd::NotAnswering) {
    // The state starts as answering, so an inverter silent from the first cycle is told once,
    // while one that answers from the start gets no line.
    if (answering_) {
      next.line = "The inverter stopped answering at " + HoursAndMinutes(now) +
                  "; trying every 30 minutes.";
    }
    answering_ = false;
    next.wait = kRetryEvery;
  } else if (end == CycleEnd::Answered) {
    if (!answering_) next.line = "The inverter answers again at " + HoursAndMinutes(now) + ".";
    answering_ = true;
    next.wait = every_;
  }
  return next;
}
