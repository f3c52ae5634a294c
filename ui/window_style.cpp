#include "ui/window_style.h"

#include <QApplication>
#include <QGroupBox>
#include <QPainter>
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

  // Fusion's group frame: a light rounded border with a lighter line inside, on a slightly
  // darker ground, below the title.
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element != PE_FrameGroupBox) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    const bool titled = box == nullptr || box->isCheckable() || !box->title().isEmpty();
    const int titleRoom =
        titled ? std::max(pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height())
               : 0;
    const QRectF frame = QRectF(option->rect.adjusted(1, titleRoom + kTitleGap, 0, 0))
                             .adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor ground = option->palette.window().color();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(ground.darker(111));
    painter->setBrush(ground.darker(101));
    painter->drawRoundedRect(frame, kCornerRadius, kCornerRadius);
    painter->setPen(ground.darker(103));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(frame.adjusted(1, 1, -1, -1), kCornerRadius - 1, kCornerRadius - 1);
    painter->restore();
  }

 private:
  static constexpr int kTitleGap = 4;
  static constexpr double kCornerRadius = 2.5;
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
