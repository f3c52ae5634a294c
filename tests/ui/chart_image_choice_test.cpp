#include "ui/chart_image_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(ChartImageChoice, TheNamesExtensionDecidesElseTheFilter) {
  struct Case {
    std::string path;
    int filter;
    std::string written;
    ChartImageType type;
    int scale;
  };
  const Case cases[] = {
      {"/out/chart.png", 0, "/out/chart.png", ChartImageType::Png, 1},
      {"/out/chart.png", 1, "/out/chart.png", ChartImageType::Png, 2},
      {"/out/chart", 1, "/out/chart.png", ChartImageType::Png, 2},
      {"/out/chart.SVG", 0, "/out/chart.SVG", ChartImageType::Svg, 1},
      {"/out/chart.svg", 1, "/out/chart.svg", ChartImageType::Svg, 1},
      {"/out/chart", 2, "/out/chart.svg", ChartImageType::Svg, 1},
      {"/out/chart.png", 3, "/out/chart.png", ChartImageType::Png, 1},
      {"/out/chart", 3, "/out/chart.pdf", ChartImageType::Pdf, 1},
      {"/out/chart.Pdf", 2, "/out/chart.Pdf", ChartImageType::Pdf, 1},
      // Another extension or a dot in a folder keeps the name and adds the filter's extension.
      {"/out/chart.jpeg", 2, "/out/chart.jpeg.svg", ChartImageType::Svg, 1},
      {"/my.png/chart", 0, "/my.png/chart.png", ChartImageType::Png, 1},
      {"/out/chart", 7, "/out/chart.png", ChartImageType::Png, 1},
  };
  for (const Case& c : cases) {
    const ChartImageChoice choice = ChooseChartImage(c.path, c.filter);
    SCOPED_TRACE(c.path + " with filter " + std::to_string(c.filter));
    EXPECT_EQ(choice.path, c.written);
    EXPECT_EQ(choice.type, c.type);
    EXPECT_EQ(choice.scale, c.scale);
  }
  EXPECT_STREQ(ChartImageFilters()[1], "PNG image, double size (*.png)");
  EXPECT_STREQ(ChartImageExtension(3), "pdf");
}

TEST(ChartImageChoice, ProposesTheLoadedNameAsPng) {
  EXPECT_EQ(ProposedChartImageName("/data/Quarex_1.phd"), "/data/Quarex_1.png");
  EXPECT_EQ(ProposedChartImageName("/my.data/history"), "/my.data/history.png");
  EXPECT_EQ(ProposedChartImageName(""), "");
}

}  // namespace
