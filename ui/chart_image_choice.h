// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>

#include "history/date_time.h"

// What "Save Chart As" writes, worked out from the chosen name and filter free of any window, and
// the title its pictures carry.

enum class ChartImageType { Png, Svg, Pdf };

// The save dialog's filters, in this order.
constexpr int kChartImageFilterCount = 4;
const std::array<const char*, kChartImageFilterCount>& ChartImageFilters();
// The file extension (without the dot) a filter stands for.
const char* ChartImageExtension(int filter);

struct ChartImageChoice {
  std::string path;
  ChartImageType type = ChartImageType::Png;
  int scale = 1;  // 2: twice the chart's size
};

// The name the save dialog proposes for the chart of a loaded file: the file's path with a PNG
// extension in place of its own (a dot in a folder name is kept); empty when nothing is loaded.
std::string ProposedChartImageName(const std::string& loadedPath);

// The type comes from the chosen name's extension (.png, .svg or .pdf, in any case), else from the
// filter, whose extension is then added. The double-size filter doubles a PNG image; any other
// filter index counts as the first.
ChartImageChoice ChooseChartImage(const std::string& path, int filter);

// The days a chart shows, from the first to the last (any false: none).
struct ShownDays {
  bool any = false;
  DateTime first = 0;
  DateTime last = 0;
};

// The name of a loaded file in a picture's title: its name without folder and extension.
std::string PictureNameOfFile(const std::string& path);

// The title line of a chart's picture, with dates as YYYY-MM-DD:
// "Quarex_140401_18h30m00 — 2014-03-18 to 2014-04-01"; a single day is named once, and a part
// that is not known (no name, no days) is left out with its dash.
std::string ChartPictureTitle(const std::string& name, const ShownDays& days);
