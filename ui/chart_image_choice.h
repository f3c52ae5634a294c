#pragma once

#include <array>
#include <string>

// What "Save Chart As" writes, worked out from the chosen name and filter free of any window.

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
