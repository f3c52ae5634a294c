// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/health_markers.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolTip>
#include <algorithm>

#include "health/health_format.h"
#include "health/health_input.h"
#include "ui/chart_layer.h"

namespace {

// The mark: a triangle this wide, its point this far under the chart's top edge.
constexpr int kMarkWidth = 9;
constexpr int kMarkTop = 4;

}  // namespace

HealthDayMarkers::HealthDayMarkers(ChartLayer& chart) : QWidget(&chart), chart_(chart) {
  setObjectName(QStringLiteral("HealthDayMarkers"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  // The layer covers the chart and follows its size; hovering reaches the chart's widgets.
  chart_.installEventFilter(this);
  // Only the widgets the chart has by now, at any depth, are watched. One added to it later would
  // show no mark's lines on hover.
  for (QWidget* inside : chart_.findChildren<QWidget*>()) inside->installEventFilter(this);
  setGeometry(chart_.rect());
  connect(&watcher_, &QFutureWatcher<ArchiveHealth>::finished, this, [this] {
    // A pair loaded meanwhile has findings of its own.
    if (!readingArchive_) return;
    readingArchive_ = false;
    const ArchiveHealth health = watcher_.result();
    // A failed read leaves the chart without marks.
    SetFindings(health.read ? health.findings : std::vector<HealthFinding>{});
  });
}

void HealthDayMarkers::ReadArchive(const std::string& url, const std::string& inverter,
                                   DateTime now) {
  // The marks of the history shown before go at once, not when the read ends.
  SetFindings({});
  readingArchive_ = true;
  watcher_.setFuture(ReadArchiveHealth(url, inverter, now));
}

void HealthDayMarkers::CheckPair(const LoadedHistory& history, DateTime now) {
  // An archive read still running can't be stopped here. With the flag down, its result is dropped
  // when it arrives.
  readingArchive_ = false;
  SetFindings(PairFindings(history, now));
}

void HealthDayMarkers::SetFindings(const std::vector<HealthFinding>& findings) {
  flagged_ = FlaggedDays(findings, FindingLine);
  update();
}

void HealthDayMarkers::ShowBars(const std::vector<DateTime>& bars) {
  bars_ = bars;
  // Marks() keeps this order, which makes its marks run left to right.
  std::sort(bars_.begin(), bars_.end());
  raise();
  update();
}

// Worked out afresh for each paint and each hover, so that both use the chart's present scale and
// no positions are stored.
std::vector<HealthDayMarkers::Mark> HealthDayMarkers::Marks() const {
  std::vector<Mark> marks;
  for (const DateTime bar : bars_) {
    const int day = DayNumber(bar);
    // The binary search needs flagged_ in ascending order of day.
    const auto flagged = std::lower_bound(
        flagged_.begin(), flagged_.end(), day,
        [](const FlaggedDay& flaggedDay, int wanted) { return flaggedDay.day < wanted; });
    if (flagged == flagged_.end() || flagged->day != day) continue;
    const int x = chart_.PixelXOfTime(bar);
    // With the bar at x = 100 the area spans x 96 to 104 and y 4 to 12, so the triangle's point
    // falls on 100.
    marks.push_back({QRect(x - kMarkWidth / 2, kMarkTop, kMarkWidth, kMarkWidth),
                     QString::fromStdString(flagged->lines)});
  }
  return marks;
}

void HealthDayMarkers::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(QColor(255, 170, 0));
  for (const Mark& mark : Marks()) {
    const QRect& at = mark.area;
    // Pointing down at its bar.
    painter.drawPolygon(
        QPolygon({at.topLeft(), at.topRight(), QPoint(at.center().x(), at.bottom())}));
  }
}

QString HealthDayMarkers::LinesAt(QPoint globalPosition) const {
  const QPoint at = mapFromGlobal(globalPosition);
  for (const Mark& mark : Marks()) {
    // Two pixels of slack on each side make the small mark easier to hit. Where two areas overlap,
    // the left one answers.
    if (mark.area.adjusted(-2, -2, 2, 2).contains(at)) return mark.lines;
  }
  return {};
}

bool HealthDayMarkers::eventFilter(QObject* watched, QEvent* event) {
  // No return here: the chart must still get its own resize event.
  if (watched == &chart_ && event->type() == QEvent::Resize) setGeometry(chart_.rect());
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    // The position is taken on the screen because the event may come from the chart or a widget
    // inside it, each with its own coordinates.
    if (const QString lines = LinesAt(help->globalPos()); !lines.isEmpty()) {
      QToolTip::showText(help->globalPos(), lines, this);
      // Taking the event keeps the watched widget's own tooltip from replacing these lines.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
