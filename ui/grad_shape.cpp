// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/grad_shape.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <vector>

namespace {

// Paints a gradient shape with an outline and text into an off-screen image and copies that to the
// widget. Setters store a value and ask for a repaint; paintEvent then has Paint lay down the
// parent's background, fill the shape, outline it and write the text, in that order, since each
// step draws over the one before. Paint sets drawingRect_ first, because the fill and text methods
// read it. Colours pass through Rgb, which has no alpha, to the band and ring arithmetic and back.
Rgb ToRgb(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return Rgb{rgb.red(), rgb.green(), rgb.blue()};
}

QColor ToQColor(Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

// The outline of a rectangle from (left, top) to (right, bottom), right and bottom excluded, as
// a 1-pixel pen strokes it.
QRect OutlineRect(int left, int top, int right, int bottom) {
  // With a 1-pixel pen drawRect covers one pixel more than the rectangle's width and height: from
  // 0 to 10 this gives a width of 9, which strokes pixels 0 to 9.
  return QRect(left, top, right - left - 1, bottom - top - 1);
}

template <typename Value>
bool StoreIfChanged(Value& stored, const Value& value) {
  if (stored == value) return false;
  stored = value;
  return true;
}

}  // namespace

TGradShape::TGradShape(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TGradShape::SetShape(GradShapeType shape) {
  if (StoreIfChanged(shape_, shape)) update();
}

void TGradShape::SetPen(const QPen& pen) {
  pen_ = pen;
  update();
}

void TGradShape::SetBrush(const QBrush& brush) {
  brush_ = brush;
  update();
}

void TGradShape::SetFaceColor(const QColor& colour) {
  if (StoreIfChanged(faceColor_, colour)) update();
}

void TGradShape::SetGradColor(const QColor& colour) {
  if (StoreIfChanged(gradColor_, colour)) update();
}

void TGradShape::SetTextColor(const QColor& colour) {
  if (StoreIfChanged(textColor_, colour)) update();
}

void TGradShape::SetRoundFactor(int roundFactor) {
  if (StoreIfChanged(roundFactor_, roundFactor)) update();
}

void TGradShape::SetShowText(bool showText) {
  if (StoreIfChanged(showText_, showText)) update();
}

void TGradShape::SetText(const QString& text) {
  text_ = text;
  update();
}

void TGradShape::SetTextAlign(GradTextAlign align) {
  alignText_ = align;
  update();
}

// A paint while this is false clears the pen's style, so an outline wanted after showing the shape
// again needs a new SetPen.
void TGradShape::SetVisible(bool visible) {
  if (StoreIfChanged(visible_, visible)) update();
}

void TGradShape::paintEvent(QPaintEvent*) {
  const QImage image = Paint();
  if (image.isNull()) return;
  QPainter painter(this);
  // Source mode replaces the widget's pixels instead of blending, as the image already holds the
  // background.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, image);
}

QImage TGradShape::Paint() {
  drawingRect_ = rect();
  if (!visible_) {
    // Drawing the shape with a clear pen and brush shows nothing; the styles stay clear.
    pen_.setStyle(Qt::NoPen);
    brush_.setStyle(Qt::NoBrush);
    return QImage();
  }
  const GradGeometry geometry = DrawingGeometry(shape_, width(), height());
  // QRect's right and bottom are inclusive, the geometry's exclusive: a square in a control of 30
  // by 20 has both edges at 20 and so ends at pixel 19.
  drawingRect_.setRight(geometry.rectRight - 1);
  drawingRect_.setBottom(geometry.rectBottom - 1);
  if (geometry.imageWidth <= 0 || geometry.imageHeight <= 0) return QImage();
  // A fresh image holds the parent's background, so that whatever the gradient leaves unpainted
  // looks like the surface beneath.
  QImage image(geometry.imageWidth, geometry.imageHeight, QImage::Format_ARGB32_Premultiplied);
  FillWithParentBackground(image);
  switch (shape_) {
    case GradShapeType::Rectangle:
    case GradShapeType::Square: GradFill(image); break;
    case GradShapeType::RoundRect:
    case GradShapeType::RoundSquare: GradFillRoundRect(image); break;
    case GradShapeType::Ellipse:
    case GradShapeType::Circle: GradFillEllipse(image); break;
  }
  PaintText(image);
  return image;
}

void TGradShape::FillWithParentBackground(QImage& image) const {
  // Climbs to the nearest ancestor that fills its own background, or to the window, since that is
  // the surface seen behind the control.
  const QWidget* owner = parentWidget();
  while (owner && !owner->autoFillBackground() && !owner->isWindow()) owner = owner->parentWidget();
  if (!owner) owner = this;
  QPainter painter(&image);
  // Shifts the brush so that a textured background lines up with the owner's: for a control at
  // (30, 12) in it, the pattern starts at (-30, -12).
  painter.setBrushOrigin(-mapTo(owner, QPoint(0, 0)));
  painter.fillRect(image.rect(), owner->palette().brush(owner->backgroundRole()));
}

void TGradShape::GradFill(QImage& image) {
  const QRect& r = drawingRect_;
  QPainter painter(&image);
  for (const GradBand& band : GradFillBands(ToRgb(faceColor_), ToRgb(gradColor_), r.height()))
    painter.fillRect(QRect(r.left(), band.top, r.width(), band.bottom - band.top),
                     ToQColor(band.colour));
  painter.setPen(pen_);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(OutlineRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()));
}

void TGradShape::GradFillRoundRect(QImage& image) { FillRings(image, false); }

void TGradShape::GradFillEllipse(QImage& image) { FillRings(image, true); }

void TGradShape::FillRings(QImage& image, bool elliptic) {
  const int w = image.width();
  const int h = image.height();
  // roundFactor_ is the corner's diameter, so the default 15 gives a radius of 7.5, the same for
  // each ring.
  const double radius = roundFactor_ / 2.0;
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  const std::vector<GradRing> rings = GradFillRings(ToRgb(faceColor_), ToRgb(gradColor_), w, h);
  for (size_t n = 0; n < rings.size(); ++n) {
    const GradRing& ring = rings[n];
    // Each ring lies within the one before, which has filled its place already when their
    // colours are equal (a swatch of one colour is a single fill).
    if (n > 0 && ring.colour == rings[n - 1].colour) continue;
    painter.setBrush(ToQColor(ring.colour));
    const QRectF area(ring.inset, ring.inset, w - 2 * ring.inset, h - 2 * ring.inset);
    if (elliptic)
      painter.drawEllipse(area);
    else
      painter.drawRoundedRect(area, radius, radius);
  }
  const QRect& r = drawingRect_;
  // This outline stops one pixel short of the one GradFill draws: a drawing rectangle 20 wide is
  // stroked over pixels 0 to 18.
  const QRect outline =
      OutlineRect(r.left(), r.top(), r.left() + r.width() - 1, r.top() + r.height() - 1);
  painter.setPen(pen_);
  painter.setBrush(Qt::NoBrush);
  if (elliptic)
    painter.drawEllipse(outline);
  else
    painter.drawRoundedRect(outline, radius, radius);
}

void TGradShape::PaintText(QImage& image) {
  if (!showText_) return;
  QPainter painter(&image);
  painter.setFont(font());
  painter.setPen(textColor_);
  // Keeps text larger than the shape from spilling over the background around it.
  painter.setClipRect(drawingRect_);
  const QFontMetrics metrics(font());
  const int x = TextLeft(alignText_, width(), metrics.horizontalAdvance(text_));
  const int y = TextTop(height(), metrics.height());
  // drawText places the baseline, so the ascent is added to the top of the line.
  painter.drawText(QPoint(x, y + metrics.ascent()), text_);
}
