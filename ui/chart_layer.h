// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "history/date_time.h"
#include "ui/chart_axis.h"

class QCPAxis;
class QCPAbstractPlottable;
class QCPBars;
class QCPBarsGroup;
class QCPRange;
class QCPGraph;
class QCPItemText;
class QCPPainter;
class QMouseEvent;
class ChartPlot;
class FixedStepTicker;

// The part of the chart a pixel lies on.
enum class ChartPart { None, PlotRect, Axis, AxisTitle };

// What has been set on one axis.
struct ChartAxisSettings {
  QString title{};
  bool automaticMinimum = false;
  bool automaticMaximum = false;
  double minimum = 0;
  double maximum = 1;
  double increment = 1;      // smallest distance between ticks; days on the time axis
  QString dateTimeFormat{};  // empty: the labels are numbers
  // A stretch of the archive's time axis: ticks on whole hours, days, Mondays, months or years by
  // the span shown (ui/chart_ticks.h), named in the user's locale: "06:00", "Mon 24", "Mar",
  // "2014", with the day, month or year under the first tick and where it changes. The increment
  // and the format are not used then.
  bool calendar = false;
  bool labelsVisible = true;
  int startMargin = 0;  // pixels between the plot's edge and the minimum
  int endMargin = 0;    // pixels between the maximum and the plot's far edge
  // An outer axis shows as a whole (line, labels, title, grid) or not at all; an inner scale
  // shows only while it is shown and a series uses it.
  bool shown = true;
};

// The chart of the main window: eight line series (0..7) and one bar series (8) over a time axis,
// offering the operations the sample and energy displays use. The bars are drawn from 0 with a
// vertical gradient of the series' colour and their labels written above them; the time axis
// makes room for the whole width of the outer bars and their value axis for the labels. Changes
// are drawn on the next turn of the event loop; every pixel question first draws what is pending,
// so answers always match what is (about to be) shown.
class ChartLayer : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLineSeriesCount = 8;
  static constexpr int kBarSeries = 8;
  static constexpr int kSeriesCount = 9;

  explicit ChartLayer(QWidget* parent = nullptr);
  ~ChartLayer() override;

  void SetSeriesColor(int series, const QColor& colour);
  // A line leaves out the stretch between two neighbouring points at least this many days apart
  // (0: every neighbour is joined).
  void SetLineBreak(double days);
  double LineBreak() const { return lineBreak_; }
  void ClearSeries(int series);
  // Points are kept in ascending order of x; k below counts in that order. The bars write their
  // labels above them; the lines show none.
  void AddPoint(int series, DateTime x, double y, const QString& label = {});
  void SetSeriesActive(int series, bool active);
  bool SeriesActive(int series) const;
  void AttachSeries(int series, ChartAxis verticalAxis);
  ChartAxis SeriesAxis(int series) const;
  int PointCount(int series) const;
  DateTime PointX(int series, int k) const;
  double PointY(int series, int k) const;
  // Pixel column of point k, -1 when there is no such point.
  int PointPixelX(int series, int k);
  // The time at a pixel column, and the column of a time, on the time axis as drawn.
  DateTime TimeAtPixelX(int x);
  int PixelXOfTime(DateTime x);
  // The point of a series nearest in time to the pixel column x, -1 when it has none.
  int NearestPoint(int series, int x);
  // The time axis shown narrower than the whole of its data (zoomed in, with the mouse wheel, a
  // drag or ZoomTime): lower..upper. Line series only; the value axes keep their ranges. A drag
  // or a wheel never leads beyond the data, and zooming out to the whole is the whole again.
  bool TimeZoomed() const { return timeView_.has_value(); }
  void ZoomTime(double factor);  // about the middle; below 1 zooms in
  void ResetTimeZoom();
  // Moves a zoomed view the least that brings the time into it.
  void BringTimeIntoView(DateTime x);
  // The time axis's range as drawn.
  void TimeRange(DateTime* lower, DateTime* upper);
  // The bar under a pixel: of the bar series (group -1) or of the group of bars, with its index
  // in x order. False when there is none.
  bool BarAt(QPoint pixel, int* group, int* index);
  // Whether a line is drawn as its envelope now: more of its samples in view than the plot has
  // pixel columns (ui/chart_envelope.h). Otherwise it is the plain line through every sample.
  bool DrawsEnvelope(int series);
  // Index of the point whose drawn line passes at the pixel (the nearer end of the segment),
  // -1 for none. Only an active series can be hit.
  int HitTest(int series, QPoint pixel);

  // Bar width. Automatic: each bar takes 90 % of the smallest distance between neighbouring
  // bars, so that missing dates show as gaps. Otherwise each bar takes 60 % of an equal share of
  // the bars' span. A single bar's share is the time axis's increment.
  void SetBarWidthAutomatic(bool automatic);
  bool BarWidthAutomatic() const { return barWidthAutomatic_; }
  // The drawn width of a bar, in days.
  double BarWidth();
  // The texts of the drawn value labels, in the order of the bars.
  QStringList BarLabels();

  // Groups of bars side by side, one colour each and named in a legend, on the time axis and the
  // left axis: the year comparison of the energy display. None (empty) removes them.
  struct BarGroup {
    QString name;
    QColor colour;
    std::vector<double> x;  // ascending
    std::vector<double> y;
  };
  void SetBarGroups(const std::vector<BarGroup>& groups);
  int BarGroupCount() const { return static_cast<int>(barGroups_.size()); }
  const std::vector<BarGroup>& BarGroups() const { return barGroups_; }
  // The names the legend shows, in its order.
  QStringList LegendNames();

  void SetAxis(ChartAxis axis, const ChartAxisSettings& settings);
  const ChartAxisSettings& AxisSettings(ChartAxis axis) const;
  // Whether the axis is drawn now.
  bool AxisVisible(ChartAxis axis);
  // Where the drawn ticks of an axis lie (date-times on the time axis), and their labels.
  QVector<double> AxisTicks(ChartAxis axis);
  QVector<QString> AxisTickLabels(ChartAxis axis);

  ChartPart PartAt(QPoint pixel);
  QRect PlotRect();
  // The widget that takes the mouse (the whole chart's area).
  QWidget* Surface() const;
  // Draws pending changes now rather than on the next turn of the event loop.
  void Redraw();

  // Draws the chart as shown, with what lies over it (the read-out's cursor line), at its size,
  // onto painter's device (the pictures of ui/chart_image.h).
  void Render(QCPPainter* painter);

 signals:
  // A press on a point's line of an active line series (the topmost one hit).
  void ClickSeries(int series, int pointIndex, Qt::MouseButton button, QPoint pixel);
  // A press anywhere else on the chart.
  void ClickBackground(Qt::MouseButton button, QPoint pixel);
  // A double-click on the chart.
  void DoubleClicked();
  // The time axis was laid out anew: times lie at other columns than before.
  void TimeAxisMoved();
  // The mouse moved over the chart, with or without a button held.
  void Hovered(QPoint pixel);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class ChartPlot;

  struct Series {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<QString> labels;
    bool active = false;
    bool changed = false;
    ChartAxis axis = ChartAxis::Left;
    QCPAbstractPlottable* plottable = nullptr;
    // A line's band between the least and the greatest per column, drawn under every line while
    // it is drawn as its envelope, and where the drawn line was last made for: the time axis's
    // range, the plot's columns and the line break. The line is made anew only when one of them
    // or the points changed.
    QCPGraph* bandLeast = nullptr;
    QCPGraph* bandGreatest = nullptr;
    bool lineStale = true;
    double drawnLower = 0;
    double drawnUpper = 0;
    int drawnColumns = 0;
  };
  struct Axis {
    ChartAxisSettings settings;
    QCPAxis* axis = nullptr;
    QSharedPointer<FixedStepTicker> ticker;
    bool inner = false;  // the power or temperature scale: shown only while a series uses it
  };

  Series& SeriesOf(int series) { return series_[static_cast<size_t>(series)]; }
  const Series& SeriesOf(int series) const { return series_[static_cast<size_t>(series)]; }
  Axis& AxisOf(ChartAxis axis) { return axes_[static_cast<size_t>(axis)]; }
  const Axis& AxisOf(ChartAxis axis) const { return axes_[static_cast<size_t>(axis)]; }
  QCPAxis* PlotAxis(ChartAxis axis) const { return AxisOf(axis).axis; }
  void Changed();
  void EnsureDrawn();
  void SyncSeries();
  // Sets every axis's range from its settings, its series and the plot rectangle's size.
  void FitAxes();
  // The pixels from the plot's edge that the labels of a shown inner scale take, with a gap to
  // the data; 0 for a hidden scale.
  int InnerLabelRoom(ChartAxis axis);
  // Tells, once the layout is final, whether the time axis moved.
  void LaidOut();
  // Gives each line what it draws for the time axis's range and the plot's width: its envelope
  // or its plain line.
  void MakeDrawnLines();
  void AxisChanged(ChartAxis axis);
  // A press is a click once it is released where it was made; moved further, it drags the view.
  void OnMousePress(QMouseEvent* event);
  void OnMouseRelease(QMouseEvent* event);
  // Keeps a range the wheel or a drag set inside the data, and as the view to keep.
  void TimeRangeChanged(const QCPRange& range);
  // Sets the time axis to the view, or the whole while not zoomed.
  void ShowTimeView();
  // Whether the time axis can be zoomed: lines are shown, no bars.
  bool Zoomable() const;
  void ApplyFont();
  void RebuildBarLabels();
  // Sets the bars' width and returns the room, in time-axis days, that half a bar's share takes
  // beyond the first and the last bar.
  double LayOutBars();
  // Turns the value labels upright when they would overlap, and returns the pixels they need
  // above the highest bar.
  int LayOutBarLabels(double pixelsPerDay);

  ChartPlot* plot_ = nullptr;
  std::array<Series, kSeriesCount> series_;
  std::array<Axis, kChartAxisCount> axes_;
  bool dirty_ = true;
  bool redrawQueued_ = false;
  bool barWidthAutomatic_ = false;
  double lineBreak_ = 0;
  double barShare_ = 1;  // days per bar
  std::vector<QCPItemText*> barLabels_;
  std::vector<BarGroup> barGroups_;
  std::vector<QCPBars*> groupBars_;
  QCPBarsGroup* barsGroup_ = nullptr;
  // The time axis's range over the whole of its data, as last fitted, and the part of it shown
  // while zoomed in; fitting_ while the layer sets the range itself.
  double wholeLower_ = 0;
  double wholeUpper_ = 1;
  std::optional<std::pair<double, double>> timeView_;
  bool fitting_ = false;
  QPoint pressPixel_;
  Qt::MouseButton pressButton_ = Qt::NoButton;
  // The time axis's range and the plot's columns at the last layout.
  double laidOutLower_ = 0;
  double laidOutUpper_ = 0;
  int laidOutLeft_ = 0;
  int laidOutWidth_ = 0;
};

// Changes some of an axis's settings, keeping the others: change is given them to edit.
template <typename Change>
void ChangeAxis(ChartLayer& chart, ChartAxis axis, Change change) {
  ChartAxisSettings settings = chart.AxisSettings(axis);
  change(settings);
  chart.SetAxis(axis, settings);
}
