// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/history_loader.h"

// The thresholds of the health checks, each with why it is where it is.

// How many of the latest days holding samples or energy are checked: a month, so a weak month
// and a dead string show within the bill's period.
constexpr int kCheckedDays = 30;

// string: below 0.1 A a string carries no current worth the name; it is the meters' noise.
constexpr double kNoCurrentAmps = 0.1;
// string: at 1 A on the other string the light was enough for both to carry current.
constexpr double kCarryingAmps = 1.0;
// string: both strings of a plant see the same sky; under 5 % of the other's current a string is
// cut off (a fuse, a plug), not shaded.
constexpr double kWeakStringShare = 0.05;
// string: the shade of a chimney or a tree passes within two hours.
constexpr int kWeakStringMinutes = 120;
// string: a plant whose strings both carried current on more than half the checked days has two
// strings connected; one with a single string gets no finding.
constexpr double kTwoStringDayShare = 0.5;

// output: a month at half its usual energy is more than a dull month.
constexpr double kWeakMonthShare = 0.5;
// output: a month of fewer recorded days says too little of its weather.
constexpr int kMonthRecordedDays = 20;
// output: a day of nothing between two days of at least half the month's median day was no
// dark day: the inverter was off or tripped.
constexpr double kZeroDayNeighbourShare = 0.5;

// grid: 230 V and 10 %, the range the grid operator has to hold.
constexpr double kGridLowestVolts = 207.0;
constexpr double kGridHighestVolts = 253.0;
// grid: one or two readings outside are switching spikes; three in a day are the grid.
constexpr int kGridOutsideSamples = 3;

// temperature: from 70 °C an inverter cuts its output to protect itself, and ages fast.
constexpr double kHotCelsius = 70.0;

// collector: a daily download missed three times is no longer a holiday or a reboot.
constexpr int kDownloadDueDays = 3;
// collector: the controller's ring keeps its newest samples, as many as a pair's file holds.
constexpr int kControllerSampleSlots = kDataFileLines;
// collector: the rate is that of the last two weeks, about what the ring holds now.
constexpr int kSampleRateDays = 14;

// clock: a quarter of an hour off puts the samples beside the sun and the grid's times.
constexpr int kClockToleranceMinutes = 15;
// clock: at a tenth of the plant's peak output the sun is well up, so the next sample was due
// before a download that found none.
constexpr double kProducingShare = 0.1;
