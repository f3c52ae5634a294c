// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/grad_shape.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <set>
#include <utility>

#include "ui/grad_shape_math.h"

namespace {

// A shape on a parent of a known background colour, rendered as the screen would show it.
class GradShapePixels : public testing::Test {
 protected:
  // The alpha is full because pixel() on an RGB32 image returns opaque values, and the tests
  // compare for equality.
  static constexpr QRgb kBackground = 0xFF0A141E;

  // The parent is larger than any size rendered here, so the shape is not clipped. The pen is
  // switched off because an outline would add its own colour to the pixels being checked.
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
  // Grabbing the parent rather than the shape lets the background show wherever the shape leaves
  // pixels unpainted. grab() also works while the parent has not been shown.
  QImage Render(QSize size) {
    shape_->resize(size);
    return parent_.grab(QRect(QPoint(0, 0), size)).toImage().convertToFormat(QImage::Format_RGB32);
  }
  static QRgb Rgb32(Rgb c) { return qRgb(c.red, c.green, c.blue); }

  QWidget parent_;
  // Owned by parent_, which deletes it as its child.
  TGradShape* shape_;
};

TEST_F(GradShapePixels, EqualFaceAndGradientColoursFillInOneColour) {
  const QColor teal(0, 128, 128);
  shape_->SetFaceColor(teal);
  shape_->SetGradColor(teal);
  for (GradShapeType type :
       {GradShapeType::Rectangle, GradShapeType::RoundRect, GradShapeType::Ellipse}) {
    shape_->SetShape(type);
    const QImage image = Render(QSize(152, 32));
    // Once both expected colours are erased, whatever remains is a blended edge or a wrongly
    // shaded ring or band.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    // Without this check an image of pure background would pass too.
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
  // The first band starts at 387 / 150 = 2.58, rounded to row 3, so the background stays visible
  // above it even though face and gradient are both black.
  for (int y = 0; y < 3; ++y) EXPECT_EQ(image.pixel(0, y), kBackground) << y;
  for (int y = 3; y < 387; ++y) ASSERT_EQ(image.pixel(0, y), qRgb(0, 0, 0)) << y;
}

// Also where neighbouring rings have one colour (from black to (0, 0, 8), every second one).
TEST_F(GradShapePixels, RoundedSwatchHasSixteenRingsOverTheBackground) {
  const std::pair<Rgb, Rgb> gradients[] = {{{255, 255, 255}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 8}}};
  for (const auto& [face, grad] : gradients) {
    shape_->SetShape(GradShapeType::RoundRect);
    shape_->SetRoundFactor(10);
    shape_->SetFaceColor(QColor::fromRgb(Rgb32(face)));
    shape_->SetGradColor(QColor::fromRgb(Rgb32(grad)));
    const QImage image = Render(QSize(152, 32));
    // Ring n lies n pixels inside the edge, so at the middle column it shows in row n and again in
    // row 31 - n.
    for (int n = 0; n < 16; ++n) {
      const QRgb ring = Rgb32(GradientColour(face, grad, n, 16));
      EXPECT_EQ(image.pixel(76, n), ring) << n;
      EXPECT_EQ(image.pixel(76, 31 - n), ring) << n;
    }
    // The corner pixels lie outside the rounding and must stay unpainted.
    EXPECT_EQ(image.pixel(0, 0), kBackground);
    EXPECT_EQ(image.pixel(151, 31), kBackground);
  }
}

TEST_F(GradShapePixels, CircleFillsTheSquareOfTheShorterSide) {
  shape_->SetShape(GradShapeType::Circle);
  shape_->SetFaceColor(QColor(255, 0, 0));
  shape_->SetGradColor(QColor(0, 0, 255));
  // The shorter side of 40 gives 20 rings, so 19 is the innermost. 19 * 255 / 20 = 242.25 makes it
  // (13, 0, 242).
  const QRgb centre = Rgb32(GradientColour({255, 0, 0}, {0, 0, 255}, 19, 20));

  const QImage wide = Render(QSize(100, 40));
  EXPECT_EQ(wide.pixel(20, 20), centre);
  EXPECT_EQ(wide.pixel(0, 0), kBackground);
  // Column 70 is inside the widget but beyond the 40 pixel square at its left.
  EXPECT_EQ(wide.pixel(70, 20), kBackground);

  const QImage tall = Render(QSize(40, 100));
  EXPECT_EQ(tall.pixel(20, 20), centre);
  EXPECT_EQ(tall.pixel(20, 70), kBackground);
}

TEST_F(GradShapePixels, HiddenShapeDrawsNothingAndClearsPenAndBrush) {
  // A visible pen replaces the fixture's NoPen first, so that finding NoPen at the end proves it
  // was cleared.
  shape_->SetPen(QPen(Qt::red, 1));
  shape_->SetFaceColor(Qt::white);
  shape_->SetVisible(false);
  const QImage image = Render(QSize(20, 20));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(image.pixel(x, y), kBackground);
  EXPECT_EQ(shape_->Pen().style(), Qt::NoPen);
  EXPECT_EQ(shape_->Brush().style(), Qt::NoBrush);
}

// Counts paint events on their way to the watched object; returning false lets them through, so
// painting goes on as usual.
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
  // Qt sends no paint events to a hidden widget, so without this the zero counts would prove
  // nothing.
  parent_.show();
  PaintCounter counter;
  shape_->installEventFilter(&counter);
  // The first processEvents() drains paints left over from show() or an earlier change before the
  // count is reset; the second delivers those the change itself caused.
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
  // Only a lower bound is checked, as the number of paint events per update is up to Qt and the
  // platform.
  EXPECT_GE(paintsAfter([&] { shape_->SetFaceColor(Qt::green); }), 1);
  EXPECT_GE(paintsAfter([&] { shape_->SetText(shape_->Text()); }), 1);
}

}  // namespace
