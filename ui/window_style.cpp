// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_style.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QStyleOption>
#include <algorithm>

#include "ui/window_widgets.h"

namespace {

class WindowStyle : public QProxyStyle {
 public:
  explicit WindowStyle(QStyle* base) : QProxyStyle(base) {}

  // The overflow button of the menu and tool bars.
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                     const QWidget* widget) const override {
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton)
      return SvgIcon(QStringLiteral(":/ui/icons/overflow.svg"));
    return QProxyStyle::standardIcon(icon, option, widget);
  }

  // The focus frame (QFocusFrame, which the window puts around the control that has the focus):
  // two pixels of the highlight colour just outside the control.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element != CE_FocusFrame) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(option->palette.color(QPalette::Active, QPalette::Highlight));
    const QRect outer = option->rect;
    const QRect inner =
        outer.adjusted(kFocusFrameWidth, kFocusFrameWidth, -kFocusFrameWidth, -kFocusFrameWidth);
    painter->drawRect(outer.x(), outer.y(), outer.width(), kFocusFrameWidth);
    painter->drawRect(outer.x(), inner.bottom() + 1, outer.width(), kFocusFrameWidth);
    painter->drawRect(outer.x(), inner.y(), kFocusFrameWidth, inner.height());
    painter->drawRect(inner.right() + 1, inner.y(), kFocusFrameWidth, inner.height());
    painter->restore();
  }
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override {
    if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin) return kFocusFrameWidth;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_FrameGroupBox)
      DrawGroupFrame(option, painter, widget);
    else if (element != PE_PanelLineEdit || !DrawLineEditPanel(option, painter, widget))
      QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

 private:
  static constexpr int kTitleGap = 4;
  static constexpr int kFocusFrameWidth = 2;

  // Fusion's group frame below the title: a light border with a lighter line inside, on a
  // slightly darker ground, its corners rounded by a pixel. Drawn in straight lines: an
  // antialiased rounded rectangle costs ten times as much, at every paint of each group.
  void DrawGroupFrame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    const bool titled = box == nullptr || box->isCheckable() || !box->title().isEmpty();
    const int titleRoom =
        titled ? std::max(pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height())
               : 0;
    // The frame's outermost pixels, inclusive.
    const QRect frame = option->rect.adjusted(1, titleRoom + kTitleGap, 0, 0);
    if (frame.width() < 4 || frame.height() < 4) return;
    const QColor ground = option->palette.window().color();
    const QColor border = ground.darker(111);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(frame.adjusted(1, 1, -1, -1), ground.darker(101));
    const int left = frame.left(), top = frame.top(), right = frame.right(),
              bottom = frame.bottom();
    painter->setPen(ground.darker(103));
    painter->drawLine(left + 1, top + 1, right - 1, top + 1);
    painter->drawLine(left + 1, bottom - 1, right - 1, bottom - 1);
    painter->drawLine(left + 1, top + 2, left + 1, bottom - 2);
    painter->drawLine(right - 1, top + 2, right - 1, bottom - 2);
    painter->setPen(border);
    painter->drawLine(left + 1, top, right - 1, top);
    painter->drawLine(left + 1, bottom, right - 1, bottom);
    painter->drawLine(left, top + 1, left, bottom - 1);
    painter->drawLine(right, top + 1, right, bottom - 1);
    painter->setPen(QColor::fromRgb((border.red() + ground.red()) / 2,
                                    (border.green() + ground.green()) / 2,
                                    (border.blue() + ground.blue()) / 2));
    for (const QPoint corner :
         {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()})
      painter->drawPoint(corner);
    painter->restore();
  }

  // Fusion's line edit panel is a rounded rectangle filled and outlined with antialiasing, at
  // every paint of every field. It is drawn once into a small tile instead, whose corners are
  // copied and whose middle row and column are stretched: the same pixels at a fifth of the
  // cost. False where the tile cannot stand for it (a scaled painter, a field inside a list or
  // spin box, which Fusion leaves undrawn); Fusion then draws it.
  bool DrawLineEditPanel(const QStyleOption* option, QPainter* painter,
                         const QWidget* widget) const {
    constexpr int kCorner = 4;
    constexpr int kTile = 2 * kCorner + 1;
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    const QRect& rect = option->rect;
    if (frame == nullptr || rect.width() < kTile || rect.height() < kTile ||
        painter->device()->devicePixelRatio() != 1.0 ||
        painter->transform().type() > QTransform::TxTranslate)
      return false;
    const QWidget* parent = widget != nullptr ? widget->parentWidget() : nullptr;
    if (qobject_cast<const QComboBox*>(parent) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(parent) != nullptr)
      return false;
    const QString key = QStringLiteral("orvane-line-edit-%1-%2-%3")
                            .arg(option->palette.cacheKey())
                            .arg(static_cast<uint>(option->state))
                            .arg(frame->lineWidth);
    QPixmap tile;
    if (!QPixmapCache::find(key, &tile)) {
      tile = QPixmap(kTile, kTile);
      tile.fill(Qt::transparent);
      QPainter tilePainter(&tile);
      QStyleOptionFrame tileOption(*frame);
      tileOption.rect = tile.rect();
      QProxyStyle::drawPrimitive(PE_PanelLineEdit, &tileOption, &tilePainter, widget);
      tilePainter.end();
      QPixmapCache::insert(key, tile);
    }
    // Each axis in three parts: a corner, the middle stretched from one pixel, a corner.
    struct Parts {
      int starts[3];
      int lengths[3];
    };
    const auto partsOf = [](int start, int length) {
      return Parts{{start, start + kCorner, start + length - kCorner},
                   {kCorner, length - 2 * kCorner, kCorner}};
    };
    const Parts columns = partsOf(rect.left(), rect.width());
    const Parts rows = partsOf(rect.top(), rect.height());
    const Parts tileParts = partsOf(0, kTile);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column)
        painter->drawPixmap(QRect(columns.starts[column], rows.starts[row], columns.lengths[column],
                                  rows.lengths[row]),
                            tile,
                            QRect(tileParts.starts[column], tileParts.starts[row],
                                  tileParts.lengths[column], tileParts.lengths[row]));
    painter->restore();
    return true;
  }
};

}  // namespace

void UseWindowStyle() {
  QStyle* current = QApplication::style();
  if (dynamic_cast<WindowStyle*>(current) != nullptr ||
      current->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
    return;
  // The proxy takes the application's style as its base and becomes its owner.
  QApplication::setStyle(new WindowStyle(current));
}
