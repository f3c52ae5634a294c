// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/grad_shape_math.h"

#include <gtest/gtest.h>

namespace {

TEST(GradShapeMath, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, expected;
  };
  const Case cases[] = {
      {1, 387, 150, 3},
      {3, 1, 2, 2},
      {-3, 1, 2, -2},
      {3, -1, 2, -2},
      {-3, -1, 2, 2},
      {5, 10, 4, 13},
      {1, 1, 3, 0},
      {2, 1, 3, 1},
      {255, -255, 255, -255},
      {19, -255, 20, -242},
      {46341, 46341, 46341, 46341},
      {1, 1, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

// The end colour is never reached: at 149 the white channel has dropped to 255 - 149 = 106, not to
// black.
TEST(GradShapeMath, BandsReachOnly149Of255OfTheWay) {
  const Rgb white{255, 255, 255};
  const Rgb black{0, 0, 0};
  const std::vector<GradBand> bands = GradFillBands(white, black, 387);
  ASSERT_FALSE(bands.empty());
  // Painted from the bottom up; the bottom band is n = 149, the top one n = 1 from row 3.
  EXPECT_EQ(bands.front().n, 149);
  // This agrees with MulDiv(149, 387, 150), where 384.42 rounds to 384; the topmost band starts at
  // 2.58, rounded to 3, which leaves rows 0 to 2 uncovered.
  EXPECT_EQ(bands.front().top, 384);
  EXPECT_EQ(bands.front().bottom, 387);
  EXPECT_EQ(bands.front().colour, (Rgb{106, 106, 106}));
  EXPECT_EQ(bands.back().n, 1);
  EXPECT_EQ(bands.back().top, 3);
  EXPECT_EQ(bands.back().bottom, 5);
  EXPECT_EQ(bands.back().colour, (Rgb{254, 254, 254}));
  // Each band must end where the one painted before it begins, so that rounding leaves neither
  // gaps nor overlaps.
  for (size_t i = 1; i < bands.size(); ++i) EXPECT_EQ(bands[i].bottom, bands[i - 1].top);
}

TEST(GradShapeMath, RingsStepFromFaceTowardsGradient) {
  const std::vector<GradRing> rings = GradFillRings({255, 0, 0}, {0, 0, 255}, 152, 32);
  // Half the shorter side, 32 / 2, gives the number of rings.
  ASSERT_EQ(rings.size(), 16u);
  EXPECT_EQ(rings[0].colour, (Rgb{255, 0, 0}));
  EXPECT_EQ(rings[8].colour, (Rgb{127, 0, 128}));  // 255 - 127.5 and 127.5, halves outwards
  EXPECT_EQ(rings[15].colour, (Rgb{16, 0, 239}));
  // A width of 1 halves to 0, so callers must cope with an empty list.
  EXPECT_TRUE(GradFillRings({0, 0, 0}, {0, 0, 0}, 1, 387).empty());
}

// Circle appears with the sides both ways round, so always taking the width or always the height
// would fail. Ellipse and RoundRect keep both sides.
TEST(GradShapeMath, SquareShapesUseTheShorterSideAtTheTopLeft) {
  struct Case {
    GradShapeType shape;
    int w, h;
    GradGeometry expected;
  };
  const Case cases[] = {
      {GradShapeType::Circle, 100, 40, {40, 40, 40, 40}},
      {GradShapeType::Circle, 40, 100, {40, 40, 40, 40}},
      {GradShapeType::Square, 30, 30, {30, 30, 30, 30}},
      {GradShapeType::RoundSquare, 50, 20, {20, 20, 20, 20}},
      {GradShapeType::Ellipse, 100, 40, {100, 40, 100, 40}},
      {GradShapeType::RoundRect, 152, 32, {152, 32, 152, 32}},
  };
  for (const Case& c : cases) {
    const GradGeometry g = DrawingGeometry(c.shape, c.w, c.h);
    EXPECT_EQ(g.imageWidth, c.expected.imageWidth);
    EXPECT_EQ(g.imageHeight, c.expected.imageHeight);
    EXPECT_EQ(g.rectRight, c.expected.rectRight);
    EXPECT_EQ(g.rectBottom, c.expected.rectBottom);
  }
}

TEST(GradShapeMath, TextPositionTruncatesTowardsZero) {
  EXPECT_EQ(TextLeft(GradTextAlign::LeftJustify, 100, 30), 2);
  EXPECT_EQ(TextLeft(GradTextAlign::RightJustify, 100, 30), 67);
  EXPECT_EQ(TextLeft(GradTextAlign::Center, 100, 31), 34);
  // (20 - 31) / 2 = -5.5 becomes -5, where rounding down would give -6; text wider than its shape
  // starts left of the edge.
  EXPECT_EQ(TextLeft(GradTextAlign::Center, 20, 31), -5);
  EXPECT_EQ(TextTop(32, 13), 9);
  EXPECT_EQ(TextTop(10, 13), -1);
}

}  // namespace
