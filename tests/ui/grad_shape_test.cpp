#include "ui/grad_shape.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <set>

#include "ui/grad_shape_math.h"

namespace {

TEST(GradShapeMath, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, expected;
  };
  const Case cases[] = {
      {1, 387, 150, 3},  {3, 1, 2, 2},     {-3, 1, 2, -2},  {3, -1, 2, -2}, {-3, -1, 2, 2},
      {5, 10, 4, 13},    {1, 1, 3, 0},     {2, 1, 3, 1},    {255, -255, 255, -255},
      {19, -255, 20, -242}, {46341, 46341, 46341, 46341},  {1, 1, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

TEST(GradShapeMath, BandsReachOnly149Of255OfTheWay) {
  const Rgb white{255, 255, 255};
  const Rgb black{0, 0, 0};
  const std::vector<GradBand> bands = GradFillBands(white, black, 387);
  ASSERT_FALSE(bands.empty());
  // Painted from the bottom up; the bottom band is n = 149, the top one n = 1 from row 3.
  EXPECT_EQ(bands.front().n, 149);
  EXPECT_EQ(bands.front().top, 384);
  EXPECT_EQ(bands.front().bottom, 387);
  EXPECT_EQ(bands.front().colour, (Rgb{106, 106, 106}));
  EXPECT_EQ(bands.back().n, 1);
  EXPECT_EQ(bands.back().top, 3);
  EXPECT_EQ(bands.back().bottom, 5);
  EXPECT_EQ(bands.back().colour, (Rgb{254, 254, 254}));
  for (size_t i = 1; i < bands.size(); ++i) EXPECT_EQ(bands[i].bottom, bands[i - 1].top);
}

TEST(GradShapeMath, RingsStepFromFaceTowardsGradient) {
  const std::vector<GradRing> rings = GradFillRings({255, 0, 0}, {0, 0, 255}, 152, 32);
  ASSERT_EQ(rings.size(), 16u);
  EXPECT_EQ(rings[0].colour, (Rgb{255, 0, 0}));
  EXPECT_EQ(rings[8].colour, (Rgb{127, 0, 128}));   // 255 - 127.5 and 127.5, halves outwards
  EXPECT_EQ(rings[15].colour, (Rgb{16, 0, 239}));
  EXPECT_TRUE(GradFillRings({0, 0, 0}, {0, 0, 0}, 1, 387).empty());
}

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
  EXPECT_EQ(TextLeft(GradTextAlign::Center, 20, 31), -5);
  EXPECT_EQ(TextTop(32, 13), 9);
  EXPECT_EQ(TextTop(10, 13), -1);
}

// A shape on a parent of a known background colour, rendered as the screen would show it.
class GradShapePixels : public testing::Test {
 protected:
  static constexpr QRgb kBackground = 0xFF0A141E;

  GradShapePixels() {
    parent_.resize(200, 420);
    parent_.setAutoFillBackground(true);
    QPalette palette = parent_.palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kBackground));
    parent_.setPalette(palette);
    shape_ = new TGradShape(&parent_);
    shape_->SetPen(QPen(Qt::NoPen));
    shape_->SetVisible(true);
  }
  QImage Render(QSize size) {
    shape_->resize(size);
    return parent_.grab(QRect(QPoint(0, 0), size)).toImage().convertToFormat(QImage::Format_RGB32);
  }
  static QRgb Rgb32(Rgb c) { return qRgb(c.red, c.green, c.blue); }

  QWidget parent_;
  TGradShape* shape_;
};

TEST_F(GradShapePixels, EqualFaceAndGradientColoursFillInOneColour) {
  const QColor teal(0, 128, 128);
  shape_->SetFaceColor(teal);
  shape_->SetGradColor(teal);
  for (GradShapeType type : {GradShapeType::Rectangle, GradShapeType::RoundRect,
                             GradShapeType::Ellipse}) {
    shape_->SetShape(type);
    const QImage image = Render(QSize(152, 32));
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    EXPECT_EQ(image.pixel(76, 16), teal.rgb()) << static_cast<int>(type);
    colours.erase(teal.rgb());
    colours.erase(kBackground);
    EXPECT_TRUE(colours.empty()) << static_cast<int>(type);
  }
}

TEST_F(GradShapePixels, CursorLineIsBlackBelowItsTopThreeRows) {
  shape_->SetFaceColor(Qt::black);
  shape_->SetGradColor(Qt::black);
  const QImage image = Render(QSize(1, 387));
  for (int y = 0; y < 3; ++y) EXPECT_EQ(image.pixel(0, y), kBackground) << y;
  for (int y = 3; y < 387; ++y) ASSERT_EQ(image.pixel(0, y), qRgb(0, 0, 0)) << y;
}

TEST_F(GradShapePixels, RoundedSwatchHasSixteenRingsOverTheBackground) {
  shape_->SetShape(GradShapeType::RoundRect);
  shape_->SetRoundFactor(10);
  shape_->SetFaceColor(Qt::white);
  shape_->SetGradColor(Qt::black);
  const QImage image = Render(QSize(152, 32));
  for (int n = 0; n < 16; ++n) {
    const QRgb ring = Rgb32(GradientColour({255, 255, 255}, {0, 0, 0}, n, 16));
    EXPECT_EQ(image.pixel(76, n), ring) << n;
    EXPECT_EQ(image.pixel(76, 31 - n), ring) << n;
  }
  EXPECT_EQ(image.pixel(0, 0), kBackground);
  EXPECT_EQ(image.pixel(151, 31), kBackground);
}

TEST_F(GradShapePixels, CircleFillsTheSquareOfTheShorterSide) {
  shape_->SetShape(GradShapeType::Circle);
  shape_->SetFaceColor(QColor(255, 0, 0));
  shape_->SetGradColor(QColor(0, 0, 255));
  const QRgb centre = Rgb32(GradientColour({255, 0, 0}, {0, 0, 255}, 19, 20));

  const QImage wide = Render(QSize(100, 40));
  EXPECT_EQ(wide.pixel(20, 20), centre);
  EXPECT_EQ(wide.pixel(0, 0), kBackground);
  EXPECT_EQ(wide.pixel(70, 20), kBackground);

  const QImage tall = Render(QSize(40, 100));
  EXPECT_EQ(tall.pixel(20, 20), centre);
  EXPECT_EQ(tall.pixel(20, 70), kBackground);
}

TEST_F(GradShapePixels, HiddenShapeDrawsNothingAndClearsPenAndBrush) {
  shape_->SetPen(QPen(Qt::red, 1));
  shape_->SetFaceColor(Qt::white);
  shape_->SetVisible(false);
  const QImage image = Render(QSize(20, 20));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(image.pixel(x, y), kBackground);
  EXPECT_EQ(shape_->Pen().style(), Qt::NoPen);
  EXPECT_EQ(shape_->Brush().style(), Qt::NoBrush);
}

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(GradShapePixels, SettersRepaintOnlyOnChangeButTextAlways) {
  shape_->resize(152, 32);
  parent_.show();
  PaintCounter counter;
  shape_->installEventFilter(&counter);
  auto paintsAfter = [&](auto change) {
    QApplication::processEvents();
    counter.paints = 0;
    change();
    QApplication::processEvents();
    return counter.paints;
  };
  EXPECT_EQ(paintsAfter([&] { shape_->SetFaceColor(shape_->FaceColor()); }), 0);
  EXPECT_EQ(paintsAfter([&] { shape_->SetRoundFactor(shape_->RoundFactor()); }), 0);
  EXPECT_EQ(paintsAfter([&] { shape_->SetVisible(true); }), 0);
  EXPECT_GE(paintsAfter([&] { shape_->SetFaceColor(Qt::green); }), 1);
  EXPECT_GE(paintsAfter([&] { shape_->SetText(shape_->Text()); }), 1);
}

}  // namespace
