#include "ui/chart_layer.h"

#include <qcustomplot.h>

#include <QDateTime>
#include <QFontMetrics>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;
// How far from a drawn line, in pixels, a press still hits it.
constexpr double kHitTolerance = 3.0;

// The label of a date-time given in days since 30 December 1899 (wall-clock time, no zone).
QString DateTimeText(double days, const QString& format) {
  const qint64 milliseconds = std::llround(days * kMillisecondsPerDay);
  const qint64 perDay = static_cast<qint64>(kMillisecondsPerDay);
  qint64 day = milliseconds / perDay;
  qint64 ofDay = milliseconds % perDay;
  if (ofDay < 0) {
    ofDay += perDay;
    --day;
  }
  const QDateTime value(QDate(1899, 12, 30).addDays(day),
                        QTime::fromMSecsSinceStartOfDay(static_cast<int>(ofDay)), Qt::UTC);
  return value.toString(format);
}

double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double lengthSquared = QPointF::dotProduct(ab, ab);
  double t = lengthSquared > 0 ? QPointF::dotProduct(p - a, ab) / lengthSquared : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const QPointF nearest = a + t * ab;
  return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

}  // namespace

// Ticks at multiples of a fixed increment from 0 (midnight for date-times); when the labels would
// not fit, the step grows to a multiple of the increment that fits.
class FixedStepTicker : public QCPAxisTicker {
 public:
  void Configure(double increment, int subTicks, const QString& dateTimeFormat) {
    increment_ = increment > 0 ? increment : 1.0;
    subTicks_ = subTicks;
    format_ = dateTimeFormat;
  }
  void SetMaxTicks(int maxTicks) { maxTicks_ = std::max(maxTicks, 1); }
  QString Label(double tick) const {
    return format_.isEmpty() ? QString::number(tick, 'g', 10) : DateTimeText(tick, format_);
  }

 protected:
  double getTickStep(const QCPRange& range) override {
    static constexpr int kMultiples[] = {1, 2, 3, 4, 6, 8, 12, 24};
    double multiple = 1;
    for (int i = 0; range.size() / (increment_ * multiple) > maxTicks_; ++i)
      multiple = i < static_cast<int>(std::size(kMultiples)) ? kMultiples[i] : multiple * 2;
    return increment_ * multiple;
  }
  int getSubTickCount(double) override { return subTicks_; }
  QString getTickLabel(double tick, const QLocale&, QChar, int) override { return Label(tick); }

 private:
  double increment_ = 1.0;
  int subTicks_ = 0;
  int maxTicks_ = 1000;
  QString format_;
};

// The QCustomPlot under the layer: the layout is run twice so that the axes' ranges can take
// their pixel margins from the plot rectangle, and pending changes are drawn before a paint.
class ChartPlot : public QCustomPlot {
 public:
  explicit ChartPlot(ChartLayer* layer) : QCustomPlot(layer), layer_(layer) {}

 protected:
  void updateLayout() override {
    QCustomPlot::updateLayout();
    layer_->FitAxes();
    QCustomPlot::updateLayout();
  }
  void paintEvent(QPaintEvent* event) override {
    layer_->EnsureDrawn();
    QCustomPlot::paintEvent(event);
  }

 private:
  ChartLayer* layer_;
};

ChartLayer::ChartLayer(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, Qt::white);
  setPalette(background);
  setFocusPolicy(Qt::StrongFocus);

  plot_ = new ChartPlot(this);
  plot_->setFocusPolicy(Qt::NoFocus);
  plot_->setInteractions(QCP::Interactions());
  plot_->setPlottingHints(QCP::phCacheLabels | QCP::phFastPolylines);
  plot_->setNotAntialiasedElements(QCP::aeAll);
  plot_->xAxis2->setVisible(false);

  QCPAxisRect* rect = plot_->axisRect();
  // Scales with their labels inside the plot must be the first axis on their side.
  AxisOf(ChartAxis::Bottom).axis = plot_->xAxis;
  AxisOf(ChartAxis::PowerScale).axis = plot_->yAxis;
  AxisOf(ChartAxis::TemperatureScale).axis = plot_->yAxis2;
  AxisOf(ChartAxis::Left).axis = rect->addAxis(QCPAxis::atLeft);
  AxisOf(ChartAxis::Right).axis = rect->addAxis(QCPAxis::atRight);
  AxisOf(ChartAxis::PowerScale).inner = true;
  AxisOf(ChartAxis::TemperatureScale).inner = true;

  const QColor silver(192, 192, 192);
  for (int i = 0; i < kChartAxisCount; ++i) {
    Axis& axis = axes_[i];
    axis.ticker.reset(new FixedStepTicker);
    axis.axis->setTicker(axis.ticker);
    axis.axis->setVisible(!axis.inner);
    axis.axis->grid()->setZeroLinePen(Qt::NoPen);
    axis.axis->grid()->setSubGridVisible(false);
    axis.axis->grid()->setPen(QPen(silver, 0, Qt::SolidLine));
    axis.axis->grid()->setVisible(true);
    axis.axis->setSubTicks(false);
    if (axis.inner) {
      axis.axis->setTickLabelSide(QCPAxis::lsInside);
      axis.axis->setTickLength(4, 0);
      axis.axis->setPadding(0);
    } else {
      axis.axis->setTickLength(0, 4);
      axis.axis->setSubTickLength(0, 2);
      axis.axis->setPadding(2);
    }
    AxisChanged(static_cast<ChartAxis>(i));
  }
  PlotAxis(ChartAxis::Bottom)->grid()->setVisible(false);
  PlotAxis(ChartAxis::Bottom)->setSubTicks(true);
  PlotAxis(ChartAxis::Left)->grid()->setPen(QPen(silver, 0, Qt::DotLine));
  PlotAxis(ChartAxis::TemperatureScale)->grid()->setVisible(false);
  AxisOf(ChartAxis::Bottom).settings.automaticMinimum = true;
  AxisOf(ChartAxis::Bottom).settings.automaticMaximum = true;

  for (int s = 0; s < kSeriesCount; ++s) {
    QCPAbstractPlottable* plottable;
    if (s == kBarSeries) {
      auto* bars = new QCPBars(plot_->xAxis, PlotAxis(ChartAxis::Left));
      bars->setWidthType(QCPBars::wtPlotCoords);
      bars->setWidth(0.6);
      bars->setPen(Qt::NoPen);
      bars->setBrush(Qt::red);
      plottable = bars;
    } else {
      QCPGraph* graph = plot_->addGraph(plot_->xAxis, PlotAxis(ChartAxis::Left));
      graph->setLineStyle(QCPGraph::lsLine);
      plottable = graph;
    }
    plottable->setVisible(false);
    series_[s].plottable = plottable;
  }
  ApplyFont();
  connect(plot_, &QCustomPlot::mousePress, this, &ChartLayer::OnMousePress);
}

ChartLayer::~ChartLayer() = default;

void ChartLayer::SetSeriesColor(int series, const QColor& colour) {
  QCPAbstractPlottable* plottable = series_[series].plottable;
  if (series == kBarSeries)
    plottable->setBrush(colour);
  else
    plottable->setPen(QPen(colour, 2));
  Changed();
}

void ChartLayer::ClearSeries(int series) {
  series_[series].x.clear();
  series_[series].y.clear();
  series_[series].changed = true;
  Changed();
}

void ChartLayer::AddPoint(int series, DateTime x, double y) {
  Series& target = series_[series];
  if (target.x.empty() || x >= target.x.back()) {
    target.x.push_back(x);
    target.y.push_back(y);
  } else {
    const auto at = std::upper_bound(target.x.begin(), target.x.end(), x) - target.x.begin();
    target.x.insert(target.x.begin() + at, x);
    target.y.insert(target.y.begin() + at, y);
  }
  target.changed = true;
  Changed();
}

void ChartLayer::SetSeriesActive(int series, bool active) {
  series_[series].active = active;
  series_[series].changed = true;
  Changed();
}

bool ChartLayer::SeriesActive(int series) const { return series_[series].active; }

void ChartLayer::AttachSeries(int series, ChartAxis verticalAxis) {
  series_[series].axis = verticalAxis;
  series_[series].changed = true;
  Changed();
}

ChartAxis ChartLayer::SeriesAxis(int series) const { return series_[series].axis; }

int ChartLayer::PointCount(int series) const { return static_cast<int>(series_[series].x.size()); }

DateTime ChartLayer::PointX(int series, int k) const { return series_[series].x.at(k); }

double ChartLayer::PointY(int series, int k) const { return series_[series].y.at(k); }

int ChartLayer::PointPixelX(int series, int k) {
  if (k < 0 || k >= PointCount(series)) return -1;
  EnsureDrawn();
  return static_cast<int>(std::lround(plot_->xAxis->coordToPixel(series_[series].x[k])));
}

int ChartLayer::HitTest(int series, QPoint pixel) {
  const Series& target = series_[series];
  if (!target.active || target.x.empty()) return -1;
  EnsureDrawn();
  QCPAxis* keyAxis = plot_->xAxis;
  QCPAxis* valueAxis = PlotAxis(target.axis);
  auto pointAt = [&](size_t k) {
    return QPointF(keyAxis->coordToPixel(target.x[k]), valueAxis->coordToPixel(target.y[k]));
  };
  const QPointF p(pixel);
  const double firstKey = keyAxis->pixelToCoord(p.x() - kHitTolerance);
  size_t k = std::lower_bound(target.x.begin(), target.x.end(), firstKey) - target.x.begin();
  if (k > 0) --k;
  int best = -1;
  double bestDistance = kHitTolerance;
  for (; k < target.x.size(); ++k) {
    const QPointF a = pointAt(k);
    if (a.x() > p.x() + kHitTolerance) break;
    const bool segment = k + 1 < target.x.size();
    const QPointF b = segment ? pointAt(k + 1) : a;
    const double distance = DistanceToSegment(p, a, b);
    if (distance > bestDistance) continue;
    bestDistance = distance;
    best = static_cast<int>(segment && std::abs(b.x() - p.x()) < std::abs(a.x() - p.x()) ? k + 1
                                                                                          : k);
  }
  return best;
}

void ChartLayer::SetAxisTitle(ChartAxis axis, const QString& title) {
  AxisOf(axis).settings.title = title;
  AxisChanged(axis);
}

void ChartLayer::SetAxisAutomatic(ChartAxis axis, bool automaticMinimum, bool automaticMaximum) {
  AxisOf(axis).settings.automaticMinimum = automaticMinimum;
  AxisOf(axis).settings.automaticMaximum = automaticMaximum;
  AxisChanged(axis);
}

void ChartLayer::SetAxisMinimum(ChartAxis axis, double minimum) {
  AxisOf(axis).settings.minimum = minimum;
  AxisChanged(axis);
}

void ChartLayer::SetAxisMaximum(ChartAxis axis, double maximum) {
  AxisOf(axis).settings.maximum = maximum;
  AxisChanged(axis);
}

void ChartLayer::SetAxisIncrement(ChartAxis axis, double increment) {
  AxisOf(axis).settings.increment = increment;
  AxisChanged(axis);
}

void ChartLayer::SetAxisDateTimeFormat(ChartAxis axis, const QString& format) {
  AxisOf(axis).settings.dateTimeFormat = format;
  AxisChanged(axis);
}

void ChartLayer::SetAxisLabelsVisible(ChartAxis axis, bool visible) {
  AxisOf(axis).settings.labelsVisible = visible;
  AxisChanged(axis);
}

void ChartLayer::SetAxisStartMargin(ChartAxis axis, int pixels) {
  AxisOf(axis).settings.startMargin = pixels;
  AxisChanged(axis);
}

void ChartLayer::SetAxisEndMargin(ChartAxis axis, int pixels) {
  AxisOf(axis).settings.endMargin = pixels;
  AxisChanged(axis);
}

const ChartAxisSettings& ChartLayer::AxisSettings(ChartAxis axis) const {
  return axes_[static_cast<int>(axis)].settings;
}

ChartPart ChartLayer::PartAt(QPoint pixel) {
  EnsureDrawn();
  for (const Axis& axis : axes_) {
    if (!axis.axis->visible()) continue;
    switch (axis.axis->getPartAt(pixel)) {
      case QCPAxis::spAxisLabel: return ChartPart::AxisTitle;
      case QCPAxis::spAxis:
      case QCPAxis::spTickLabels: return ChartPart::Axis;
      default: break;
    }
  }
  return plot_->axisRect()->rect().contains(pixel) ? ChartPart::PlotRect : ChartPart::None;
}

QRect ChartLayer::PlotRect() {
  EnsureDrawn();
  return plot_->axisRect()->rect();
}

QWidget* ChartLayer::Surface() const { return plot_; }

void ChartLayer::Redraw() {
  dirty_ = false;
  // A hidden chart gets its resize events only when shown; its size counts already.
  if (plot_->geometry() != rect()) plot_->setGeometry(rect());
  if (plot_->viewport() != plot_->rect()) plot_->setViewport(plot_->rect());
  SyncSeries();
  plot_->replot(QCustomPlot::rpQueuedRefresh);
}

void ChartLayer::resizeEvent(QResizeEvent*) {
  plot_->setGeometry(rect());
  Changed();
}

void ChartLayer::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) ApplyFont();
  QWidget::changeEvent(event);
}

void ChartLayer::ApplyFont() {
  plot_->setFont(font());
  for (Axis& axis : axes_) {
    axis.axis->setTickLabelFont(font());
    axis.axis->setLabelFont(font());
  }
  Changed();
}

void ChartLayer::Changed() {
  dirty_ = true;
  if (redrawQueued_) return;
  redrawQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        redrawQueued_ = false;
        EnsureDrawn();
      },
      Qt::QueuedConnection);
}

void ChartLayer::EnsureDrawn() {
  if (dirty_) Redraw();
}

void ChartLayer::SyncSeries() {
  for (int s = 0; s < kSeriesCount; ++s) {
    Series& source = series_[s];
    if (!source.changed) continue;
    source.changed = false;
    const int count = static_cast<int>(source.x.size());
    if (s == kBarSeries) {
      QVector<QCPBarsData> data(count);
      for (int k = 0; k < count; ++k) data[k] = QCPBarsData(source.x[k], source.y[k]);
      static_cast<QCPBars*>(source.plottable)->data()->set(data, true);
    } else {
      QVector<QCPGraphData> data(count);
      for (int k = 0; k < count; ++k) data[k] = QCPGraphData(source.x[k], source.y[k]);
      static_cast<QCPGraph*>(source.plottable)->data()->set(data, true);
    }
    source.plottable->setValueAxis(PlotAxis(source.axis));
    source.plottable->setVisible(source.active);
  }
}

void ChartLayer::FitAxes() {
  const QRect plotRect = plot_->axisRect()->rect();
  const QFontMetrics metrics(font());
  for (int i = 0; i < kChartAxisCount; ++i) {
    const ChartAxis id = static_cast<ChartAxis>(i);
    Axis& axis = axes_[i];
    const ChartAxisSettings& settings = axis.settings;
    const bool horizontal = id == ChartAxis::Bottom;

    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const Series& series : series_) {
      if (!series.active || series.x.empty() || (!horizontal && series.axis != id)) continue;
      if (horizontal) {
        low = std::min(low, series.x.front());
        high = std::max(high, series.x.back());
      } else {
        const auto [least, most] = std::minmax_element(series.y.begin(), series.y.end());
        low = std::min(low, *least);
        high = std::max(high, *most);
      }
    }
    const bool hasData = low <= high;
    if (axis.inner) {
      axis.axis->setVisible(hasData);
      if (id == ChartAxis::PowerScale) axis.axis->grid()->setVisible(hasData);
    }

    double minimum = settings.automaticMinimum && hasData ? low : settings.minimum;
    double maximum = settings.automaticMaximum && hasData ? high : settings.maximum;
    if (!(maximum > minimum)) maximum = minimum + settings.increment;
    const int length = horizontal ? plotRect.width() : plotRect.height();
    const int usable = std::max(1, length - settings.startMargin - settings.endMargin);
    const double perPixel = (maximum - minimum) / usable;
    axis.axis->setRange(minimum - settings.startMargin * perPixel,
                        maximum + settings.endMargin * perPixel);

    const int pitch = horizontal ? metrics.horizontalAdvance(axis.ticker->Label(36887.9986)) + 12
                                 : metrics.height() + 2;
    axis.ticker->SetMaxTicks(length / std::max(pitch, 1));
  }
}

void ChartLayer::AxisChanged(ChartAxis id) {
  Axis& axis = AxisOf(id);
  axis.axis->setLabel(axis.settings.title);
  axis.axis->setTickLabels(axis.settings.labelsVisible);
  axis.ticker->Configure(axis.settings.increment, id == ChartAxis::Bottom ? 4 : 0,
                         axis.settings.dateTimeFormat);
  Changed();
}

void ChartLayer::OnMousePress(QMouseEvent* event) {
  const QPoint pixel = event->position().toPoint();
  for (int s = kLineSeriesCount - 1; s >= 0; --s) {
    const int k = HitTest(s, pixel);
    if (k >= 0) {
      emit ClickSeries(s, k, event->button(), pixel);
      return;
    }
  }
  emit ClickBackground(event->button(), pixel);
}
