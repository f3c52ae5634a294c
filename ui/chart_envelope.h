// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

// A line with more samples in view than the plot has pixel columns is drawn as its envelope: per
// column the least and the greatest of the samples that fall into it, as a band, and their mean,
// as the line over it. Worked out free of any window; times in days (history/date_time.h).

struct EnvelopePoint {
  double x;  // the column's middle; between two samples the line does not join, their middle
  // NaN for all three where the line breaks.
  double least;
  double greatest;
  double mean;
};

// Whether the samples x (ascending) that lie in lower..upper outnumber the columns.
bool NeedsEnvelope(const std::vector<double>& x, double lower, double upper, int columns);

// The envelope of the samples (x ascending, y their values) in lower..upper over columns equal
// columns, oldest first, one point per column that holds samples. Neighbours at least breakDays
// apart (when breakDays > 0) are not joined: a point of NaN values lies between them.
std::vector<EnvelopePoint> LineEnvelope(const std::vector<double>& x, const std::vector<double>& y,
                                        double lower, double upper, int columns, double breakDays);
