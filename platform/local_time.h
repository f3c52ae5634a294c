// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace platform {

struct LocalDateTime {
  int year = 0;   // e.g. 2013
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalDateTime CurrentLocalTime();

// The wall clock in whole seconds, as time() gives it.
int64_t WallClockSeconds();

}  // namespace platform
