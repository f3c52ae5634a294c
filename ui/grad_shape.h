// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPen>
#include <QString>
#include <QWidget>

#include "ui/grad_shape_math.h"

// A light control that paints a shape filled with a colour gradient, with an optional outline
// and one line of text, through an off-screen image. Used for the channel swatches and the
// read-out cursor line. It lets mouse clicks through to what lies beneath.
//
// Its own Visible property is apart from the widget's visibility: with Visible false the control
// keeps its place and draws nothing.
class TGradShape : public QWidget {
 public:
  explicit TGradShape(QWidget* parent = nullptr);

  GradShapeType Shape() const { return shape_; }
  void SetShape(GradShapeType shape);
  const QPen& Pen() const { return pen_; }
  void SetPen(const QPen& pen);
  const QBrush& Brush() const { return brush_; }
  void SetBrush(const QBrush& brush);

  QColor FaceColor() const { return faceColor_; }
  void SetFaceColor(const QColor& colour);
  QColor GradColor() const { return gradColor_; }
  void SetGradColor(const QColor& colour);
  QColor TextColor() const { return textColor_; }
  void SetTextColor(const QColor& colour);
  int RoundFactor() const { return roundFactor_; }
  void SetRoundFactor(int roundFactor);
  bool ShowText() const { return showText_; }
  void SetShowText(bool showText);
  const QString& Text() const { return text_; }
  void SetText(const QString& text);
  GradTextAlign AlignText() const { return alignText_; }
  void SetTextAlign(GradTextAlign align);
  bool Visible() const { return visible_; }
  // Sets the shape's own Visible property, not the widget's visibility (QWidget::setVisible).
  void SetVisible(bool visible);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Draws the shape into an image, or returns a null image when Visible is false.
  QImage Paint();
  void GradFill(QImage& image);
  void GradFillRoundRect(QImage& image);
  void GradFillEllipse(QImage& image);
  void FillRings(QImage& image, bool elliptic);
  void PaintText(QImage& image);
  void FillWithParentBackground(QImage& image) const;

  GradShapeType shape_ = GradShapeType::Rectangle;
  QPen pen_{Qt::black, 1};
  QBrush brush_{Qt::white};
  QColor faceColor_{Qt::white};
  QColor gradColor_{Qt::black};
  QColor textColor_{Qt::black};
  int roundFactor_ = 15;
  bool showText_ = false;
  QString text_;
  GradTextAlign alignText_ = GradTextAlign::Center;
  bool visible_ = false;
  QRect drawingRect_;
};
