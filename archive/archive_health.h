// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "health/health_input.h"

class HistoryArchive;

// What the health checks need of one inverter, read from the archive: the samples of the days
// checked (the days-th latest day holding samples or energy to the latest) and of the two weeks
// up to the newest sample, every energy day, the downloads (each newest sample from the first
// checked day on) and the first sample day; now is the time the checks count as now. Only those
// samples are read, so a long archive costs little more than a short one. False when the
// database fails, with its message in the archive's LastError().
bool ReadHealthInput(HistoryArchive& archive, const std::string& inverter, int days, DateTime now,
                     HealthInput* input);
