// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

#include "archive/clock_time.h"

// Whether a time of the computer's local clock is 12:00 or later: watch's weekly full download
// waits for the first cycle after noon, when the inverter is sure to answer.
bool AfternoonOf(ClockSeconds localTime);

// How one cycle of watch ended.
enum class CycleEnd {
  Answered,      // the inverter answered (its records, if any, are imported)
  NotAnswering,  // no inverter answered, or no adapter
  AdapterInUse,  // another download holds the adapter: this cycle did nothing
  Failed,        // anything else (a file, the archive): the next cycle tries again
};

// When watch downloads next and what it tells on the way: a download every `every` minutes while
// the inverter answers; when it stops (night, switched off), one line and a try every 30
// minutes, without a line each; one line again when it answers.
class WatchSchedule {
 public:
  static constexpr std::chrono::minutes kRetryEvery{30};

  explicit WatchSchedule(std::chrono::minutes every) : every_(every) {}

  struct Next {
    std::string line;  // empty when there is nothing to tell
    std::chrono::minutes wait;
  };
  // After a cycle that ended at the local time now.
  Next After(CycleEnd end, ClockSeconds now);

 private:
  std::chrono::minutes every_;
  bool answering_ = true;
};
