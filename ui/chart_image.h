// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <vector>

#include "ui/chart_image_choice.h"

class ChartLayer;

// One drawn line of the sample display, as the legend of a picture names it.
struct ChartLegendEntry {
  QString text;
  QColor colour;
};

// What a picture of the chart says above the chart: a one-line title and a legend of the drawn
// lines, each left out when empty.
struct ChartCaption {
  QString title;
  std::vector<ChartLegendEntry> legend;
};

// What the chart shows now, as its pictures name it: the days, and the lines drawn (none for
// bars).
struct ShownOnChart {
  ShownDays days;
  std::vector<ChartLegendEntry> lines;
  bool zoomed = false;  // the days are those of a part zoomed into
};

// The chart as shown, with what lies over it (the read-out's cursor line), under its caption: of
// the chart's width and the caption's and the chart's height, times scale in pixels, with scale as
// its device pixel ratio. A scale of the screen's device pixel ratio gives the chart's physical
// size.
QImage ChartPicture(ChartLayer& chart, const ChartCaption& caption, double scale);

// Writes the picture: a PNG image of ChartPicture, or an SVG or PDF drawing of its size in
// logical pixels. An existing file is replaced only once the new one is complete. False, with the
// system's reason in reason ("Permission denied"), when it could not be written.
bool SaveChartPicture(ChartLayer& chart, const ChartCaption& caption, const QString& path,
                      ChartImageType type, double scale, QString* reason);
