// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_image_choice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Turns a chosen path and filter index into a path, image type and scale for saving, and builds a
// picture's file name and title. ChooseChartImage lets a known extension in the path win over the
// filter and falls back on the filter otherwise. The functions work on their arguments and
// constant tables alone, so they can be called in any order.
constexpr int kDoubleSizeFilter = 1;
// Indexed like the texts in ChartImageFilters: a filter moved there must move here too, and
// kDoubleSizeFilter with it.
constexpr std::array<ChartImageType, kChartImageFilterCount> kFilterTypes = {
    ChartImageType::Png, ChartImageType::Png, ChartImageType::Svg, ChartImageType::Pdf};

int ValidFilter(int filter) { return filter >= 0 && filter < kChartImageFilterCount ? filter : 0; }

ChartImageType FilterType(int filter) {
  return kFilterTypes[static_cast<size_t>(ValidFilter(filter))];
}

// Where the file name's extension starts (its dot), npos when it has none.
size_t ExtensionDot(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder: "a.b/c" has its dot at 1 and its slash at 3,
  // so it has no extension.
  return slash != std::string::npos && dot != std::string::npos && dot < slash ? std::string::npos
                                                                               : dot;
}

// The extension of the file name in lower case, empty when there is none.
std::string LowerExtension(const std::string& path) {
  const size_t dot = ExtensionDot(path);
  if (dot == std::string::npos) return {};
  std::string extension = path.substr(dot + 1);
  // The unsigned char matters, as std::tolower is undefined for negative values other than EOF.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

const std::array<const char*, kChartImageFilterCount>& ChartImageFilters() {
  static const std::array<const char*, kChartImageFilterCount> filters = {
      "PNG image (*.png)", "PNG image, double size (*.png)", "SVG image (*.svg)",
      "PDF document (*.pdf)"};
  return filters;
}

const char* ChartImageExtension(int filter) {
  switch (FilterType(filter)) {
    case ChartImageType::Svg: return "svg";
    case ChartImageType::Pdf: return "pdf";
    case ChartImageType::Png: break;
  }
  return "png";
}

std::string ProposedChartImageName(const std::string& loadedPath) {
  if (loadedPath.empty()) return {};
  // Without an extension the npos length keeps the whole path, so "a.b/c" gives "a.b/c.png".
  return loadedPath.substr(0, ExtensionDot(loadedPath)) + "." + ChartImageExtension(0);
}

ChartImageChoice ChooseChartImage(const std::string& path, int filter) {
  filter = ValidFilter(filter);
  ChartImageChoice choice{path, FilterType(filter), 1};
  const std::string extension = LowerExtension(path);
  if (extension == "png") {
    choice.type = ChartImageType::Png;
  } else if (extension == "svg") {
    choice.type = ChartImageType::Svg;
  } else if (extension == "pdf") {
    choice.type = ChartImageType::Pdf;
  } else {
    // An unknown extension stays part of the name: "chart.txt" with filter 2 becomes
    // "chart.txt.svg".
    choice.path += std::string(".") + ChartImageExtension(filter);
  }
  // Tested after the extension is settled: filter 1 with "a.svg" keeps scale 1.
  if (choice.type == ChartImageType::Png && filter == kDoubleSizeFilter) choice.scale = 2;
  return choice;
}

std::string PictureNameOfFile(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = ExtensionDot(path);
  // A dot found here lies after the last slash, so dot - start cannot wrap below zero.
  return path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

namespace {

std::string IsoDate(DateTime x) {
  const CalendarDate date = DecodeDate(x);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

}  // namespace

std::string ChartPictureTitle(const std::string& name, const ShownDays& days) {
  std::string period;
  if (days.any) {
    const std::string first = IsoDate(days.first);
    const std::string last = IsoDate(days.last);
    // Comparing the texts rather than the date-times makes two times of one day count as a single
    // day.
    period = first == last ? first : first + " to " + last;
  }
  // At least one part is empty here, so joining them yields the other one, or nothing.
  if (name.empty() || period.empty()) return name + period;
  return name + " \u2014 " + period;
}
