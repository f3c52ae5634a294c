// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The chart's axes: the time axis at the bottom and four vertical scales.
enum class ChartAxis { Bottom, Left, Right, PowerScale, TemperatureScale };
constexpr int kChartAxisCount = 5;
