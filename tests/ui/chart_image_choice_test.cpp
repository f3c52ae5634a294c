// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_image_choice.h"

#include <gtest/gtest.h>

namespace {

// A known extension in the name, in either case, fixes the type and leaves the path as typed;
// otherwise the filter picks the type and its extension is appended. Scale 2 comes only from
// filter 1 with a PNG result: "/out/chart.svg" with filter 1 is still written at scale 1.
TEST(ChartImageChoice, TheNamesExtensionDecidesElseTheFilter) {
  struct Case {
    std::string path;
    int filter;
    std::string written;
    ChartImageType type;
    int scale;
  };
  // Filter 7 is outside the four used here (0 to 3) and falls back to PNG at scale 1.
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
  // The filter texts and the extensions share the index used as filter above, so their order must
  // change together.
  EXPECT_STREQ(ChartImageFilters()[1], "PNG image, double size (*.png)");
  EXPECT_STREQ(ChartImageExtension(3), "pdf");
}

// Only a dot after the last slash starts an extension, so "/my.data/history" gains ".png" whole.
// An empty name stays empty rather than becoming ".png".
TEST(ChartImageChoice, ProposesTheLoadedNameAsPng) {
  EXPECT_EQ(ProposedChartImageName("/data/Quarex_1.phd"), "/data/Quarex_1.png");
  EXPECT_EQ(ProposedChartImageName("/my.data/history"), "/my.data/history.png");
  EXPECT_EQ(ProposedChartImageName(""), "");
}

}  // namespace

namespace {

// EXPECT_TRUE is used because ASSERT_TRUE returns without a value, which a function returning
// DateTime cannot do.
DateTime Date(int year, int month, int day, int hour = 0) {
  DateTime x = 0;
  EXPECT_TRUE(EncodeDateTime(year, month, day, hour, 0, 0, &x));
  return x;
}

TEST(ChartPictureTitle, NamesWhatIsLoadedAndTheDaysShown) {
  EXPECT_EQ(PictureNameOfFile("/data/Quarex_140401_18h30m00.phd"), "Quarex_140401_18h30m00");
  EXPECT_EQ(PictureNameOfFile("/data.d/pair"), "pair");
  EXPECT_EQ(PictureNameOfFile("pair.v2.ped"), "pair.v2");

  // Times of day are dropped: 9 and 17 hours on one day give a single date. The dash appears only
  // between a name and dates.
  const struct {
    std::string name;
    ShownDays days;
    std::string title;
  } cases[] = {
      {"Quarex_140401_18h30m00",
       {true, Date(2014, 3, 18, 6), Date(2014, 4, 1, 18)},
       "Quarex_140401_18h30m00 \u2014 2014-03-18 to 2014-04-01"},
      {"archive: roof to 2013-05-16",
       {true, Date(2013, 5, 16, 9), Date(2013, 5, 16, 17)},
       "archive: roof to 2013-05-16 \u2014 2013-05-16"},
      {"pair", {}, "pair"},
      {"", {true, Date(2013, 12, 31), Date(2014, 1, 1)}, "2013-12-31 to 2014-01-01"},
      {"", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ChartPictureTitle(c.name, c.days), c.title);
}

}  // namespace
