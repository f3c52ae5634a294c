// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_envelope.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// Thins a line's samples to points per pixel column. InRange finds the samples in view, as first
// up to but not including end, by binary search, so x must be ascending. NeedsEnvelope compares
// their number with the columns; LineEnvelope walks them once, gathering values until the column
// changes.
struct SampleRange {
  size_t first;
  size_t end;
};

SampleRange InRange(const std::vector<double>& x, double lower, double upper) {
  const auto first = std::lower_bound(x.begin(), x.end(), lower);
  const auto end = std::upper_bound(first, x.end(), upper);
  return {static_cast<size_t>(first - x.begin()), static_cast<size_t>(end - x.begin())};
}

}  // namespace

bool NeedsEnvelope(const std::vector<double>& x, double lower, double upper, int columns) {
  const SampleRange range = InRange(x, lower, upper);
  return columns > 0 && range.end - range.first > static_cast<size_t>(columns);
}

std::vector<EnvelopePoint> LineEnvelope(const std::vector<double>& x, const std::vector<double>& y,
                                        double lower, double upper, int columns, double breakDays) {
  std::vector<EnvelopePoint> points;
  // Written as a negation so that NaN bounds are turned away too.
  if (columns < 1 || !(upper > lower)) return points;
  const double width = (upper - lower) / columns;
  const SampleRange range = InRange(x, lower, upper);
  int column = -1;
  double least = 0;
  double greatest = 0;
  double sum = 0;
  int count = 0;
  auto finishColumn = [&] {
    if (count > 0) points.push_back({lower + (column + 0.5) * width, least, greatest, sum / count});
    count = 0;
    column = -1;
  };
  for (size_t k = range.first; k < range.end; ++k) {
    if (breakDays > 0 && k > range.first && x[k] - x[k - 1] >= breakDays) {
      // This also resets column to -1, so the sample after the break starts afresh even in the
      // same column.
      finishColumn();
      constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
      points.push_back({(x[k - 1] + x[k]) / 2, kNone, kNone, kNone});
    }
    // For 0..10 in 5 columns the width is 2: 2.5 falls into column 1, drawn at 3, and 10 would
    // give 5 but is clamped to 4.
    const int at = std::clamp(static_cast<int>(std::floor((x[k] - lower) / width)), 0, columns - 1);
    if (at != column) {
      finishColumn();
      column = at;
      least = greatest = y[k];
      sum = 0;
    }
    least = std::min(least, y[k]);
    greatest = std::max(greatest, y[k]);
    sum += y[k];
    ++count;
  }
  finishColumn();
  return points;
}
