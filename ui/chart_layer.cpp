// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_layer.h"

#include <qcustomplot.h>

#include <QDateTime>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/chart_envelope.h"
#include "ui/chart_ticks.h"
#include "ui/sample_display.h"

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;
// Day 0 of the date-times, the day that history/date_time counts from.
constexpr int kDateOriginYear = 1899;
constexpr int kDateOriginMonth = 12;
constexpr int kDateOriginDay = 30;
// A date-time whose label is as wide as any, with two-digit days, months, hours and minutes
// (27/12/2000 23:57): the time axis spaces its ticks by it.
constexpr double kWidestLabelTime = 36887.9986;
// Pixels kept free between neighbouring labels: along the time axis, and on a value axis.
constexpr int kTimeLabelGap = 12;
constexpr int kValueLabelGap = 2;
// The time axis has four sub ticks between its ticks; the value axes have none.
constexpr int kTimeSubTicks = 4;
// Tick marks point to their labels: out of the plot on the outer axes and the power scale, into
// it on the temperature scale, whose labels lie inside.
constexpr int kTickLength = 4;
constexpr int kSubTickLength = 2;
// Pixels kept free between the highest value of a scale fitted to its data and the plot's top.
constexpr int kValueHeadroom = 8;
// Pixels left blank outside an outer axis's title, to the chart's edge or the next axis.
constexpr int kAxisPadding = 2;
// A line series' pen, in pixels, and that of the mean line of its envelope.
constexpr int kLineWidth = 2;
constexpr int kMeanLineWidth = 1;
// How much darker than its colour a bar's base and outline are (QColor::darker's percent).
constexpr int kBarBaseDarkness = 180;
constexpr int kBarOutlineDarkness = 220;
// How much of a line's colour its envelope's band shows (of 255): the bands of several lines and
// the lines themselves stay apart.
constexpr int kBandAlpha = 48;
// What a step of the mouse wheel leaves of the time shown.
constexpr double kWheelZoomFactor = 0.8;
// How far a press may move, in pixels, and still be a click rather than a drag.
constexpr int kClickSlack = 3;
// How far from a drawn line, in pixels, a press still hits it.
constexpr double kHitTolerance = 3.0;
// A bar's part of its share of the time axis; sized automatically, a narrow gap stays between
// bars of neighbouring days.
constexpr double kBarWidthPart = 0.6;
constexpr double kAutomaticBarWidthPart = 0.9;
// The font size of the bars' value labels.
constexpr int kBarLabelPixels = 9;
// Pixels between a bar's top and its value label.
constexpr int kBarLabelGap = 2;
// Pixels kept between the flat value labels of neighbouring bars; where they do not fit, the
// labels stand upright.
constexpr int kBarLabelSpacing = 2;
// Pixels between the labels of a scale inside the plot and the nearest sample: half a line's
// width and a gap.
constexpr int kScaleClearance = 3;
// How often at most the axes' ranges are fitted anew to a plot rectangle their labels moved.
constexpr int kLayoutPasses = 3;

// A date-time given in days since 30 December 1899 (wall-clock time, no zone).
QDateTime DateTimeOf(double days) {
  const qint64 milliseconds = std::llround(days * kMillisecondsPerDay);
  const qint64 perDay = static_cast<qint64>(kMillisecondsPerDay);
  qint64 day = milliseconds / perDay;
  qint64 ofDay = milliseconds % perDay;
  if (ofDay < 0) {
    ofDay += perDay;
    --day;
  }
  const QDate origin(kDateOriginYear, kDateOriginMonth, kDateOriginDay);
  return QDateTime(origin.addDays(day), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ofDay)),
                   Qt::UTC);
}

QString DateTimeText(double days, const QString& format) {
  return DateTimeOf(days).toString(format);
}

// The locale's short time format without seconds, which ticks on whole hours never have.
QString HoursAndMinutes(const QLocale& locale) {
  static const QRegularExpression kSeconds(QStringLiteral("[:.]?ss?"));
  return locale.timeFormat(QLocale::ShortFormat).remove(kSeconds);
}

// The label of a calendar tick in the locale: the tick's own hour, day, month or year, and under
// it, where it begins another, the day, month or year it lies in.
QString CalendarLabel(double x, CalendarUnit unit, bool newContext, const QLocale& locale) {
  const QDateTime when = DateTimeOf(x);
  const QDate date = when.date();
  const QString day = locale.dayName(date.dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' ') +
                      locale.toString(date.day());
  const QString month = locale.monthName(date.month(), QLocale::ShortFormat);
  const QString year = QString::number(date.year());
  switch (unit) {
    case CalendarUnit::Hour:
      return locale.toString(when.time(), HoursAndMinutes(locale)) +
             (newContext ? QLatin1Char('\n') + day : QString());
    case CalendarUnit::Day:
    case CalendarUnit::Week:
      return day + (newContext ? QLatin1Char('\n') + month + QLatin1Char(' ') + year : QString());
    case CalendarUnit::Month: return month + (newContext ? QLatin1Char('\n') + year : QString());
    case CalendarUnit::Year: break;
  }
  return year;
}

// A series' points as QCustomPlot data of one plottable's kind.
template <typename PlotPoint>
QVector<PlotPoint> PlotData(const std::vector<double>& x, const std::vector<double>& y) {
  QVector<PlotPoint> points;
  points.reserve(static_cast<qsizetype>(x.size()));
  for (size_t k = 0; k < x.size(); ++k) points.push_back(PlotPoint(x[k], y[k]));
  return points;
}

// A line's points with a point of no value between two neighbours at least breakDays apart,
// where QCustomPlot leaves the line out.
QVector<QCPGraphData> LineData(const std::vector<double>& x, const std::vector<double>& y,
                               double breakDays) {
  QVector<QCPGraphData> points;
  points.reserve(static_cast<qsizetype>(x.size()));
  for (size_t k = 0; k < x.size(); ++k) {
    if (breakDays > 0 && k > 0 && x[k] - x[k - 1] >= breakDays)
      points.push_back(QCPGraphData((x[k - 1] + x[k]) / 2, qQNaN()));
    points.push_back(QCPGraphData(x[k], y[k]));
  }
  return points;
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
// not fit, the step grows to a multiple of the increment that fits (ui/chart_ticks.h).
class FixedStepTicker : public QCPAxisTicker {
 public:
  void Configure(double increment, int subTicks, const QString& dateTimeFormat, bool calendar) {
    increment_ = increment > 0 ? increment : 1.0;
    subTicks_ = subTicks;
    format_ = dateTimeFormat;
    kind_ = TickKindOf(increment_, !format_.isEmpty());
    calendar_ = calendar;
  }
  void SetMaxTicks(int maxTicks) { maxTicks_ = maxTicks; }
  // An axis without data whose range would come from the data has no ticks and no labels.
  void SetEmpty(bool empty) { empty_ = empty; }
  QString Label(double tick) const {
    // A calendar label's widest line: a month and a year.
    if (calendar_) return CalendarLabel(tick, CalendarUnit::Day, true, QLocale()).section('\n', 1);
    return format_.isEmpty() ? QString::number(tick, 'g', 10) : DateTimeText(tick, format_);
  }

 protected:
  double getTickStep(const QCPRange& range) override {
    if (calendar_) {
      calendarStep_ = CalendarStepFor(range.size(), maxTicks_);
      return range.size() / maxTicks_;
    }
    multiple_ = TickMultiple(kind_, increment_, range.size(), maxTicks_);
    return increment_ * multiple_;
  }
  int getSubTickCount(double) override { return calendar_ ? 0 : subTicks_; }
  QString getTickLabel(double tick, const QLocale&, QChar, int) override { return Label(tick); }
  QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& locale,
                                     QChar formatChar, int precision) override {
    if (!calendar_) return QCPAxisTicker::createLabelVector(ticks, locale, formatChar, precision);
    const std::vector<double> x(ticks.begin(), ticks.end());
    const std::vector<bool> newContext = CalendarContextChanges(x, calendarStep_.unit);
    QVector<QString> labels;
    for (size_t k = 0; k < x.size(); ++k)
      labels.push_back(CalendarLabel(x[k], calendarStep_.unit, newContext[k], locale));
    return labels;
  }
  QVector<double> createTickVector(double tickStep, const QCPRange& range) override {
    if (empty_) return {};
    if (calendar_) {
      const std::vector<double> ticks = CalendarStepTicks(range.lower, range.upper, calendarStep_);
      return QVector<double>(ticks.begin(), ticks.end());
    }
    const long months = MonthsPerTick(kind_, multiple_);
    if (months == 0) return QCPAxisTicker::createTickVector(tickStep, range);
    const std::vector<double> ticks = CalendarTicks(range.lower, range.upper, months);
    return QVector<double>(ticks.begin(), ticks.end());
  }

 private:
  double increment_ = 1.0;
  double multiple_ = 1.0;
  int subTicks_ = 0;
  int maxTicks_ = 1000;
  bool empty_ = false;
  TickKind kind_ = TickKind::Numbers;
  QString format_;
  bool calendar_ = false;
  CalendarStep calendarStep_{CalendarUnit::Day, 1};
};

// The QCustomPlot under the layer: the layout is run again after the axes' ranges are fitted, so
// that they can take their pixel margins from the plot rectangle, and pending changes are drawn
// before a paint.
class ChartPlot : public QCustomPlot {
 public:
  explicit ChartPlot(ChartLayer* layer) : QCustomPlot(layer), layer_(layer) {
    // QCustomPlot queues a replot of its own when made: the layer draws when its changes are due.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    mReplotQueued = false;
  }

 protected:
  void updateLayout() override {
    QCustomPlot::updateLayout();
    // The axes' labels for the ranges fitted take room of their own, which moves the plot's edges:
    // the ranges are fitted again to the plot rectangle the layout ends with.
    for (int pass = 0; pass < kLayoutPasses; ++pass) {
      const QRect fittedTo = axisRect()->rect();
      layer_->FitAxes();
      QCustomPlot::updateLayout();
      if (axisRect()->rect() == fittedTo) break;
    }
    layer_->LaidOut();
  }
  void paintEvent(QPaintEvent* event) override {
    layer_->EnsureDrawn();
    QCustomPlot::paintEvent(event);
  }
  // A new size is drawn with the layer's other pending changes, once, rather than at once:
  // QCustomPlot would draw the whole plot for every size the window passes through.
  void resizeEvent(QResizeEvent*) override {
    setViewport(rect());
    layer_->Changed();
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
  // Labels are kept as pictures from the second drawing on (see Redraw).
  plot_->setPlottingHints(QCP::phFastPolylines);
  plot_->setNotAntialiasedElements(QCP::aeAll);
  // The overlay holds only a selection rectangle, which a chart without interactions never
  // shows: drawn with the other layers, it needs no paint buffer of its own.
  plot_->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
  // The legend names only the groups of bars of the year comparison.
  plot_->setAutoAddPlottableToLegend(false);
  plot_->xAxis2->setVisible(false);

  QCPAxisRect* axisRect = plot_->axisRect();
  // Scales with their labels inside the plot must be the first axis on their side.
  AxisOf(ChartAxis::Bottom).axis = plot_->xAxis;
  AxisOf(ChartAxis::PowerScale).axis = plot_->yAxis;
  AxisOf(ChartAxis::TemperatureScale).axis = plot_->yAxis2;
  AxisOf(ChartAxis::Left).axis = axisRect->addAxis(QCPAxis::atLeft);
  AxisOf(ChartAxis::Right).axis = axisRect->addAxis(QCPAxis::atRight);
  AxisOf(ChartAxis::PowerScale).inner = true;
  AxisOf(ChartAxis::TemperatureScale).inner = true;

  const QColor silver(192, 192, 192);
  for (int i = 0; i < kChartAxisCount; ++i) {
    const auto id = static_cast<ChartAxis>(i);
    Axis& axis = AxisOf(id);
    axis.ticker.reset(new FixedStepTicker);
    axis.axis->setTicker(axis.ticker);
    axis.axis->setVisible(!axis.inner);
    axis.axis->grid()->setZeroLinePen(Qt::NoPen);
    axis.axis->grid()->setSubGridVisible(false);
    axis.axis->grid()->setPen(QPen(silver, 0, Qt::SolidLine));
    axis.axis->grid()->setVisible(true);
    axis.axis->setSubTicks(false);
    if (id == ChartAxis::TemperatureScale) {
      axis.axis->setTickLabelSide(QCPAxis::lsInside);
      axis.axis->setTickLength(kTickLength, 0);
      axis.axis->setPadding(0);
    } else {
      // The power scale's labels lie outside the plot too, between it and the voltage axis,
      // whose line runs outside them: no line crosses a label and no line runs over the labels.
      axis.axis->setTickLength(0, kTickLength);
      axis.axis->setSubTickLength(0, kSubTickLength);
      axis.axis->setPadding(kAxisPadding);
    }
    AxisChanged(id);
  }
  PlotAxis(ChartAxis::Bottom)->grid()->setVisible(false);
  PlotAxis(ChartAxis::Bottom)->setSubTicks(true);
  PlotAxis(ChartAxis::Left)->grid()->setPen(QPen(silver, 0, Qt::DotLine));
  PlotAxis(ChartAxis::TemperatureScale)->grid()->setVisible(false);
  AxisOf(ChartAxis::Bottom).settings.automaticMinimum = true;
  AxisOf(ChartAxis::Bottom).settings.automaticMaximum = true;

  // The envelopes' bands come first, so that every line is drawn over them.
  for (int s = 0; s < kLineSeriesCount; ++s) {
    Series& line = SeriesOf(s);
    line.bandLeast = plot_->addGraph(plot_->xAxis, PlotAxis(ChartAxis::Left));
    line.bandGreatest = plot_->addGraph(plot_->xAxis, PlotAxis(ChartAxis::Left));
    line.bandGreatest->setChannelFillGraph(line.bandLeast);
    for (QCPGraph* edge : {line.bandLeast, line.bandGreatest}) {
      edge->setPen(Qt::NoPen);
      edge->setVisible(false);
    }
  }
  for (int s = 0; s < kSeriesCount; ++s) {
    QCPAbstractPlottable* plottable;
    if (s == kBarSeries) {
      auto* bars = new QCPBars(plot_->xAxis, PlotAxis(ChartAxis::Left));
      bars->setWidthType(QCPBars::wtPlotCoords);
      bars->setWidth(kBarWidthPart);
      bars->setPen(Qt::NoPen);
      bars->setBrush(Qt::red);
      plottable = bars;
    } else {
      QCPGraph* graph = plot_->addGraph(plot_->xAxis, PlotAxis(ChartAxis::Left));
      graph->setLineStyle(QCPGraph::lsLine);
      plottable = graph;
    }
    plottable->setVisible(false);
    SeriesOf(s).plottable = plottable;
  }
  ApplyFont();
  connect(plot_, &QCustomPlot::mousePress, this, &ChartLayer::OnMousePress);
  connect(plot_, &QCustomPlot::mouseRelease, this, &ChartLayer::OnMouseRelease);
  connect(plot_, &QCustomPlot::mouseDoubleClick, this, [this] { emit DoubleClicked(); });
  // The chart library's own drag and wheel zoom, along the time axis alone.
  axisRect->setRangeDrag(Qt::Horizontal);
  axisRect->setRangeZoom(Qt::Horizontal);
  axisRect->setRangeDragAxes(plot_->xAxis, nullptr);
  axisRect->setRangeZoomAxes(plot_->xAxis, nullptr);
  axisRect->setRangeZoomFactor(kWheelZoomFactor);
  connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
          &ChartLayer::TimeRangeChanged);
  plot_->setMouseTracking(true);
  connect(plot_, &QCustomPlot::mouseMove, this,
          [this](QMouseEvent* event) { emit Hovered(event->position().toPoint()); });
}

ChartLayer::~ChartLayer() = default;

void ChartLayer::SetSeriesColor(int series, const QColor& colour) {
  QCPAbstractPlottable* plottable = SeriesOf(series).plottable;
  if (series == kBarSeries) {
    // Each bar gets the whole gradient, from its top to its base.
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, colour);
    gradient.setColorAt(1, colour.darker(kBarBaseDarkness));
    plottable->setBrush(gradient);
    plottable->setPen(QPen(colour.darker(kBarOutlineDarkness), 0));
  } else {
    plottable->setPen(QPen(colour, kLineWidth));
    QColor band = colour;
    band.setAlpha(kBandAlpha);
    SeriesOf(series).bandGreatest->setBrush(band);
  }
  Changed();
}

void ChartLayer::SetLineBreak(double days) {
  if (days == lineBreak_) return;
  lineBreak_ = days;
  for (int s = 0; s < kLineSeriesCount; ++s) SeriesOf(s).changed = true;
  Changed();
}

void ChartLayer::ClearSeries(int series) {
  Series& target = SeriesOf(series);
  target.x.clear();
  target.y.clear();
  target.labels.clear();
  target.changed = true;
  Changed();
}

void ChartLayer::AddPoint(int series, DateTime x, double y, const QString& label) {
  Series& target = SeriesOf(series);
  // Points mostly come in ascending order (a year of samples is some 26,000 a line); only the
  // bars carry labels.
  if (target.x.empty() || x >= target.x.back()) {
    target.x.push_back(x);
    target.y.push_back(y);
    if (series == kBarSeries) target.labels.push_back(label);
  } else {
    const auto at = std::upper_bound(target.x.begin(), target.x.end(), x) - target.x.begin();
    target.x.insert(target.x.begin() + at, x);
    target.y.insert(target.y.begin() + at, y);
    if (series == kBarSeries) target.labels.insert(target.labels.begin() + at, label);
  }
  target.changed = true;
  if (!dirty_ || !redrawQueued_) Changed();
}

void ChartLayer::SetSeriesActive(int series, bool active) {
  Series& target = SeriesOf(series);
  target.active = active;
  target.changed = true;
  Changed();
}

bool ChartLayer::SeriesActive(int series) const { return SeriesOf(series).active; }

void ChartLayer::AttachSeries(int series, ChartAxis verticalAxis) {
  Series& target = SeriesOf(series);
  target.axis = verticalAxis;
  target.changed = true;
  Changed();
}

ChartAxis ChartLayer::SeriesAxis(int series) const { return SeriesOf(series).axis; }

void ChartLayer::SetBarWidthAutomatic(bool automatic) {
  barWidthAutomatic_ = automatic;
  Changed();
}

double ChartLayer::BarWidth() {
  EnsureDrawn();
  return static_cast<QCPBars*>(SeriesOf(kBarSeries).plottable)->width();
}

void ChartLayer::SetBarGroups(const std::vector<BarGroup>& groups) {
  for (QCPBars* bars : groupBars_) plot_->removePlottable(bars);
  groupBars_.clear();
  if (barsGroup_ == nullptr) barsGroup_ = new QCPBarsGroup(plot_);
  barsGroup_->clear();
  barsGroup_->setSpacing(0);
  barGroups_ = groups;
  // The groups share the smallest distance between two bars of one group.
  double share = 0;
  for (const BarGroup& group : groups)
    for (size_t k = 1; k < group.x.size(); ++k)
      if (share == 0 || group.x[k] - group.x[k - 1] < share) share = group.x[k] - group.x[k - 1];
  if (!(share > 0)) share = AxisOf(ChartAxis::Bottom).settings.increment;
  const double width =
      groups.empty() ? 0 : kAutomaticBarWidthPart * share / static_cast<double>(groups.size());
  for (const BarGroup& group : groups) {
    auto* bars = new QCPBars(plot_->xAxis, PlotAxis(ChartAxis::Left));
    bars->setName(group.name);
    bars->setWidthType(QCPBars::wtPlotCoords);
    bars->setWidth(width);
    bars->setPen(QPen(group.colour.darker(kBarOutlineDarkness), 0));
    bars->setBrush(group.colour);
    bars->data()->set(PlotData<QCPBarsData>(group.x, group.y), true);
    bars->setBarsGroup(barsGroup_);
    bars->addToLegend();
    groupBars_.push_back(bars);
  }
  plot_->legend->setVisible(!groups.empty());
  Changed();
}

QStringList ChartLayer::LegendNames() {
  EnsureDrawn();
  QStringList names;
  if (!plot_->legend->visible()) return names;
  for (int k = 0; k < plot_->legend->itemCount(); ++k) {
    if (auto* item = qobject_cast<QCPPlottableLegendItem*>(plot_->legend->item(k)))
      names << item->plottable()->name();
  }
  return names;
}

QStringList ChartLayer::BarLabels() {
  EnsureDrawn();
  QStringList texts;
  for (const QCPItemText* label : barLabels_) texts << label->text();
  return texts;
}

int ChartLayer::PointCount(int series) const { return static_cast<int>(SeriesOf(series).x.size()); }

DateTime ChartLayer::PointX(int series, int k) const {
  return SeriesOf(series).x.at(static_cast<size_t>(k));
}

double ChartLayer::PointY(int series, int k) const {
  return SeriesOf(series).y.at(static_cast<size_t>(k));
}

int ChartLayer::PointPixelX(int series, int k) {
  if (k < 0 || k >= PointCount(series)) return -1;
  EnsureDrawn();
  const double x = SeriesOf(series).x[static_cast<size_t>(k)];
  return static_cast<int>(std::lround(plot_->xAxis->coordToPixel(x)));
}

DateTime ChartLayer::TimeAtPixelX(int x) {
  EnsureDrawn();
  return plot_->xAxis->pixelToCoord(x);
}

int ChartLayer::PixelXOfTime(DateTime x) {
  EnsureDrawn();
  return static_cast<int>(std::lround(plot_->xAxis->coordToPixel(x)));
}

int ChartLayer::HitTest(int series, QPoint pixel) {
  const Series& target = SeriesOf(series);
  if (!target.active || target.x.empty()) return -1;
  EnsureDrawn();
  QCPAxis* keyAxis = plot_->xAxis;
  QCPAxis* valueAxis = PlotAxis(target.axis);
  auto pointAt = [&](size_t k) {
    return QPointF(keyAxis->coordToPixel(target.x[k]), valueAxis->coordToPixel(target.y[k]));
  };
  const QPointF p(pixel);
  const double firstKey = keyAxis->pixelToCoord(p.x() - kHitTolerance);
  size_t k = static_cast<size_t>(std::lower_bound(target.x.begin(), target.x.end(), firstKey) -
                                 target.x.begin());
  if (k > 0) --k;
  int best = -1;
  double bestDistance = kHitTolerance;
  for (; k < target.x.size(); ++k) {
    const QPointF a = pointAt(k);
    if (a.x() > p.x() + kHitTolerance) break;
    const bool segment =
        k + 1 < target.x.size() && !(lineBreak_ > 0 && target.x[k + 1] - target.x[k] >= lineBreak_);
    const QPointF b = segment ? pointAt(k + 1) : a;
    const double distance = DistanceToSegment(p, a, b);
    if (distance > bestDistance) continue;
    bestDistance = distance;
    best =
        static_cast<int>(segment && std::abs(b.x() - p.x()) < std::abs(a.x() - p.x()) ? k + 1 : k);
  }
  return best;
}

void ChartLayer::SetAxis(ChartAxis axis, const ChartAxisSettings& settings) {
  AxisOf(axis).settings = settings;
  if (!AxisOf(axis).inner) PlotAxis(axis)->setVisible(settings.shown);
  AxisChanged(axis);
}

bool ChartLayer::AxisVisible(ChartAxis axis) {
  EnsureDrawn();
  return PlotAxis(axis)->visible();
}

QVector<double> ChartLayer::AxisTicks(ChartAxis axis) {
  EnsureDrawn();
  return PlotAxis(axis)->tickVector();
}

QVector<QString> ChartLayer::AxisTickLabels(ChartAxis axis) {
  EnsureDrawn();
  return PlotAxis(axis)->tickVectorLabels();
}

const ChartAxisSettings& ChartLayer::AxisSettings(ChartAxis axis) const {
  return AxisOf(axis).settings;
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
  plot_->setInteractions(Zoomable() ? QCP::iRangeDrag | QCP::iRangeZoom : QCP::Interactions());
  plot_->replot(QCustomPlot::rpQueuedRefresh);
  // Keeping each axis label as a picture makes every later drawing faster, but making the
  // pictures costs the first drawing more than it saves, and that one holds up the window's
  // first paint.
  plot_->setPlottingHints(QCP::phCacheLabels | QCP::phFastPolylines);
}

void ChartLayer::Render(QCPPainter* painter) {
  EnsureDrawn();
  plot_->toPainter(painter, width(), height());
  for (QObject* child : children()) {
    auto* overlay = qobject_cast<QWidget*>(child);
    if (overlay == nullptr || overlay == plot_ || !overlay->isVisibleTo(this)) continue;
    overlay->render(painter, overlay->pos(), QRegion(), QWidget::DrawChildren);
  }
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
    Series& source = SeriesOf(s);
    if (!source.changed) continue;
    source.changed = false;
    if (s == kBarSeries) {
      static_cast<QCPBars*>(source.plottable)
          ->data()
          ->set(PlotData<QCPBarsData>(source.x, source.y), true);
    } else {
      // What the line draws depends on the layout too: it is made once the layout is final.
      source.lineStale = true;
      for (QCPGraph* edge : {source.bandLeast, source.bandGreatest}) {
        edge->setValueAxis(PlotAxis(source.axis));
        if (!source.active) edge->setVisible(false);
      }
    }
    source.plottable->setValueAxis(PlotAxis(source.axis));
    source.plottable->setVisible(source.active);
    if (s == kBarSeries) RebuildBarLabels();
  }
}

void ChartLayer::RebuildBarLabels() {
  for (QCPItemText* label : barLabels_) plot_->removeItem(label);
  barLabels_.clear();
  const Series& bars = SeriesOf(kBarSeries);
  if (!bars.active) return;
  QFont labelFont = font();
  labelFont.setPixelSize(kBarLabelPixels);
  for (size_t k = 0; k < bars.x.size(); ++k) {
    auto* label = new QCPItemText(plot_);
    label->position->setAxes(plot_->xAxis, PlotAxis(bars.axis));
    label->position->setCoords(bars.x[k], bars.y[k]);
    label->setFont(labelFont);
    label->setText(bars.labels[k]);
    barLabels_.push_back(label);
  }
}

double ChartLayer::LayOutBars() {
  const std::vector<double>& x = SeriesOf(kBarSeries).x;
  double share = 0;
  if (x.size() >= 2 && barWidthAutomatic_) {
    for (size_t k = 1; k < x.size(); ++k)
      if (x[k] > x[k - 1] && (share == 0 || x[k] - x[k - 1] < share)) share = x[k] - x[k - 1];
  } else if (x.size() >= 2) {
    share = (x.back() - x.front()) / static_cast<double>(x.size() - 1);
  }
  if (!(share > 0)) share = AxisOf(ChartAxis::Bottom).settings.increment;
  if (!(share > 0)) share = 1;
  barShare_ = share;
  static_cast<QCPBars*>(SeriesOf(kBarSeries).plottable)
      ->setWidth((barWidthAutomatic_ ? kAutomaticBarWidthPart : kBarWidthPart) * share);
  return share / 2;
}

int ChartLayer::LayOutBarLabels(double pixelsPerDay) {
  if (barLabels_.empty()) return 0;
  const QFontMetrics metrics(barLabels_.front()->font());
  int widest = 0;
  for (const QCPItemText* label : barLabels_)
    widest = std::max(widest, metrics.horizontalAdvance(label->text()));
  // Upright labels read from the bottom up, starting just above their bar.
  const bool upright = widest + kBarLabelSpacing > barShare_ * pixelsPerDay;
  for (QCPItemText* label : barLabels_) {
    label->setRotation(upright ? -90 : 0);
    label->setPositionAlignment(upright ? Qt::AlignLeft | Qt::AlignVCenter
                                        : Qt::AlignHCenter | Qt::AlignBottom);
    label->setPadding(upright ? QMargins(kBarLabelGap, 0, 0, 0) : QMargins(0, 0, 0, kBarLabelGap));
  }
  return (upright ? widest : metrics.height()) + 2 * kBarLabelGap;
}

void ChartLayer::FitAxes() {
  const QRect plotRect = plot_->axisRect()->rect();
  const QFontMetrics metrics(font());
  const Series& bars = SeriesOf(kBarSeries);
  const bool barsShown = bars.active && !bars.x.empty();
  // The inner scales come first, so that the time axis can keep the data clear of their labels;
  // the time axis comes before the bars' value axis, whose label room depends on it.
  static constexpr ChartAxis kOrder[] = {ChartAxis::PowerScale, ChartAxis::TemperatureScale,
                                         ChartAxis::Bottom, ChartAxis::Left, ChartAxis::Right};
  for (const ChartAxis id : kOrder) {
    Axis& axis = AxisOf(id);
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
    for (const BarGroup& group : barGroups_) {
      if (group.x.empty() || (!horizontal && id != ChartAxis::Left)) continue;
      // Each group of bars takes its share of the room about its x.
      const double half = groupBars_.empty() ? 0
                                             : groupBars_.front()->width() *
                                                   static_cast<double>(groupBars_.size()) / 2;
      if (horizontal) {
        low = std::min(low, group.x.front() - half);
        high = std::max(high, group.x.back() + half);
      } else {
        low = std::min(low, 0.0);
        high = std::max(high, *std::max_element(group.y.begin(), group.y.end()));
      }
    }
    int startMargin = settings.startMargin;
    int endMargin = settings.endMargin;
    if (barsShown && horizontal) {
      const double halfShare = LayOutBars();
      low = std::min(low, bars.x.front() - halfShare);
      high = std::max(high, bars.x.back() + halfShare);
    } else if (barsShown && bars.axis == id) {
      // Bars stand on 0 (the time axis's range is final by now).
      low = std::min(low, 0.0);
      high = std::max(high, 0.0);
      const double days = PlotAxis(ChartAxis::Bottom)->range().size();
      if (settings.automaticMaximum)
        endMargin += LayOutBarLabels(days > 0 ? plotRect.width() / days : 1);
    }
    if (horizontal) {
      startMargin = std::max(startMargin, InnerLabelRoom(ChartAxis::PowerScale));
      endMargin = std::max(endMargin, InnerLabelRoom(ChartAxis::TemperatureScale));
    } else if (settings.automaticMaximum) {
      // The highest line or bar keeps clear of the plot's frame.
      endMargin += kValueHeadroom;
    }
    const bool hasData = low <= high;
    axis.ticker->SetEmpty(!hasData && (settings.automaticMinimum || settings.automaticMaximum));
    if (axis.inner) {
      axis.axis->setVisible(hasData && settings.shown);
      if (id == ChartAxis::PowerScale) axis.axis->grid()->setVisible(hasData);
    }

    const int length = horizontal ? plotRect.width() : plotRect.height();
    const int pitch =
        horizontal ? metrics.horizontalAdvance(axis.ticker->Label(kWidestLabelTime)) + kTimeLabelGap
                   : metrics.height() + kValueLabelGap;
    axis.ticker->SetMaxTicks(MaxTicks(length, pitch));

    const double minimum = settings.automaticMinimum && hasData ? low : settings.minimum;
    const double maximum = settings.automaticMaximum && hasData ? high : settings.maximum;
    const AxisRange range =
        RangeWithMargins(minimum, maximum, settings.increment, length, startMargin, endMargin);
    fitting_ = true;
    if (horizontal) {
      wholeLower_ = range.lower;
      wholeUpper_ = range.upper;
      if (timeView_ && !Zoomable()) timeView_.reset();
    }
    if (horizontal && timeView_) {
      axis.axis->setRange(timeView_->first, timeView_->second);
    } else {
      axis.axis->setRange(range.lower, range.upper);
    }
    fitting_ = false;
  }
}

int ChartLayer::InnerLabelRoom(ChartAxis id) {
  QCPAxis* axis = PlotAxis(id);
  if (!axis->visible() || !axis->tickLabels() || axis->tickLabelSide() != QCPAxis::lsInside)
    return 0;
  QVector<double> ticks;
  QVector<QString> labels;
  AxisOf(id).ticker->generate(axis->range(), plot_->locale(), QLatin1Char('g'), 10, ticks, nullptr,
                              &labels);
  const QFontMetrics metrics(axis->tickLabelFont());
  int widest = 0;
  for (const QString& label : labels) widest = std::max(widest, metrics.horizontalAdvance(label));
  if (widest == 0) return 0;
  return axis->tickLengthIn() + axis->tickLabelPadding() + widest + kScaleClearance;
}

void ChartLayer::MakeDrawnLines() {
  const QCPRange range = plot_->xAxis->range();
  const int columns = plot_->axisRect()->rect().width();
  for (int s = 0; s < kLineSeriesCount; ++s) {
    Series& line = SeriesOf(s);
    if (!line.active) continue;
    if (!line.lineStale && line.drawnLower == range.lower && line.drawnUpper == range.upper &&
        line.drawnColumns == columns)
      continue;
    line.lineStale = false;
    line.drawnLower = range.lower;
    line.drawnUpper = range.upper;
    line.drawnColumns = columns;
    auto* graph = static_cast<QCPGraph*>(line.plottable);
    const bool envelope = NeedsEnvelope(line.x, range.lower, range.upper, columns);
    line.bandLeast->setVisible(envelope);
    line.bandGreatest->setVisible(envelope);
    // A mean line over its band is thinner than a plain line, so that the band's peaks read.
    QPen pen = graph->pen();
    pen.setWidth(envelope ? kMeanLineWidth : kLineWidth);
    graph->setPen(pen);
    if (!envelope) {
      graph->data()->set(LineData(line.x, line.y, lineBreak_), true);
      continue;
    }
    const std::vector<EnvelopePoint> points =
        LineEnvelope(line.x, line.y, range.lower, range.upper, columns, lineBreak_);
    QVector<QCPGraphData> mean, least, greatest;
    mean.reserve(static_cast<qsizetype>(points.size()));
    least.reserve(mean.capacity());
    greatest.reserve(mean.capacity());
    for (const EnvelopePoint& point : points) {
      mean.push_back(QCPGraphData(point.x, point.mean));
      least.push_back(QCPGraphData(point.x, point.least));
      greatest.push_back(QCPGraphData(point.x, point.greatest));
    }
    graph->data()->set(mean, true);
    line.bandLeast->data()->set(least, true);
    line.bandGreatest->data()->set(greatest, true);
  }
}

int ChartLayer::NearestPoint(int series, int x) {
  return NearestSample(SeriesOf(series).x, TimeAtPixelX(x));
}

bool ChartLayer::BarAt(QPoint pixel, int* group, int* index) {
  EnsureDrawn();
  auto hit = [&](QCPBars* bars) {
    QVariant details;
    if (bars == nullptr || !bars->visible() || bars->selectTest(pixel, false, &details) < 0)
      return -1;
    const QCPDataSelection selection = details.value<QCPDataSelection>();
    return selection.isEmpty() ? -1 : selection.dataRange().begin();
  };
  for (size_t k = 0; k < groupBars_.size(); ++k) {
    *index = hit(groupBars_[k]);
    if (*index >= 0) {
      *group = static_cast<int>(k);
      return true;
    }
  }
  *group = -1;
  *index = hit(static_cast<QCPBars*>(SeriesOf(kBarSeries).plottable));
  return *index >= 0;
}

bool ChartLayer::DrawsEnvelope(int series) {
  EnsureDrawn();
  return SeriesOf(series).active && SeriesOf(series).bandGreatest->visible();
}

void ChartLayer::LaidOut() {
  MakeDrawnLines();
  const QCPRange range = plot_->xAxis->range();
  const QRect plotRect = plot_->axisRect()->rect();
  if (range.lower == laidOutLower_ && range.upper == laidOutUpper_ &&
      plotRect.left() == laidOutLeft_ && plotRect.width() == laidOutWidth_)
    return;
  laidOutLower_ = range.lower;
  laidOutUpper_ = range.upper;
  laidOutLeft_ = plotRect.left();
  laidOutWidth_ = plotRect.width();
  emit TimeAxisMoved();
}

void ChartLayer::AxisChanged(ChartAxis id) {
  Axis& axis = AxisOf(id);
  axis.axis->setLabel(axis.settings.title);
  axis.axis->setTickLabels(axis.settings.labelsVisible);
  axis.ticker->Configure(axis.settings.increment, id == ChartAxis::Bottom ? kTimeSubTicks : 0,
                         axis.settings.dateTimeFormat, axis.settings.calendar);
  Changed();
}

bool ChartLayer::Zoomable() const {
  const Series& bars = SeriesOf(kBarSeries);
  if ((bars.active && !bars.x.empty()) || !barGroups_.empty()) return false;
  for (int s = 0; s < kLineSeriesCount; ++s)
    if (SeriesOf(s).active && !SeriesOf(s).x.empty()) return true;
  return false;
}

void ChartLayer::TimeRangeChanged(const QCPRange& range) {
  if (fitting_) return;
  const double whole = wholeUpper_ - wholeLower_;
  if (!Zoomable() || !(range.size() < whole)) {
    timeView_.reset();
  } else {
    const double shift =
        std::max(0.0, wholeLower_ - range.lower) - std::max(0.0, range.upper - wholeUpper_);
    timeView_ = {range.lower + shift, range.upper + shift};
  }
  ShowTimeView();
}

void ChartLayer::ShowTimeView() {
  // At once, so that the next wheel step or drag starts from it.
  fitting_ = true;
  if (timeView_) {
    plot_->xAxis->setRange(timeView_->first, timeView_->second);
  } else {
    plot_->xAxis->setRange(wholeLower_, wholeUpper_);
  }
  fitting_ = false;
  Changed();
}

void ChartLayer::ZoomTime(double factor) {
  if (!Zoomable()) return;
  DateTime lower, upper;
  TimeRange(&lower, &upper);
  const double middle = (lower + upper) / 2;
  const double half = (upper - lower) * factor / 2;
  TimeRangeChanged(QCPRange(middle - half, middle + half));
}

void ChartLayer::ResetTimeZoom() {
  if (!timeView_) return;
  timeView_.reset();
  ShowTimeView();
}

void ChartLayer::BringTimeIntoView(DateTime x) {
  if (!timeView_) return;
  const auto [lower, upper] = *timeView_;
  if (x < lower) TimeRangeChanged(QCPRange(x, x + upper - lower));
  if (x > upper) TimeRangeChanged(QCPRange(x - (upper - lower), x));
  EnsureDrawn();
}

void ChartLayer::TimeRange(DateTime* lower, DateTime* upper) {
  EnsureDrawn();
  *lower = plot_->xAxis->range().lower;
  *upper = plot_->xAxis->range().upper;
}

void ChartLayer::OnMousePress(QMouseEvent* event) {
  pressPixel_ = event->position().toPoint();
  pressButton_ = event->button();
}

void ChartLayer::OnMouseRelease(QMouseEvent* event) {
  const QPoint pixel = pressPixel_;
  const Qt::MouseButton button = pressButton_;
  pressButton_ = Qt::NoButton;
  if (button != event->button() ||
      (event->position().toPoint() - pixel).manhattanLength() > kClickSlack)
    return;
  for (int s = kLineSeriesCount - 1; s >= 0; --s) {
    const int k = HitTest(s, pixel);
    if (k >= 0) {
      emit ClickSeries(s, k, button, pixel);
      return;
    }
  }
  emit ClickBackground(button, pixel);
}
