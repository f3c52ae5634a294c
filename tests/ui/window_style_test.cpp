// SPDX-License-Identifier: GPL-3.0-or-later
// The window's style draws what Fusion draws, only faster.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "ui/window_style.h"

namespace {

// The panel as a style draws it, on a ground of the window's colour.
QImage LineEditPanel(const QStyle& style, QSize size, QStyle::State state) {
  QImage image(size + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
  image.fill(QApplication::palette().window().color());
  QStyleOptionFrame option;
  option.palette = QApplication::palette();
  option.rect = QRect(QPoint(2, 2), size);
  option.state = state;
  option.lineWidth = 1;
  QPainter painter(&image);
  style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, nullptr);
  painter.end();
  return image;
}

// Drawing over the window's colour at once or through a picture rounds differently by a unit
// of a colour at most.
int LargestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return largest;
}

TEST(WindowStyle, LineEditPanelsAreFusionsOwn) {
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  ASSERT_NE(fusion, nullptr);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  UseWindowStyle();
  const QStyle& windowStyle = *QApplication::style();
  ASSERT_NE(windowStyle.metaObject(), fusion->metaObject()) << "the window's style is in use";
  const QStyle::State enabled = QStyle::State_Enabled;
  for (const QSize size : {QSize(9, 9), QSize(64, 21), QSize(92, 21), QSize(200, 40)})
    for (const QStyle::State state :
         {enabled, enabled | QStyle::State_HasFocus, enabled | QStyle::State_ReadOnly,
          QStyle::State(QStyle::State_None)}) {
      EXPECT_LE(LargestDifference(LineEditPanel(windowStyle, size, state),
                                  LineEditPanel(*fusion, size, state)),
                1)
          << size.width() << " x " << size.height() << ", state " << static_cast<int>(state);
    }
}

}  // namespace
