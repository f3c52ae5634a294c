// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing costs of the sample chart: a full replot of eight lines of 1021 points in the chart's
// designed size, the same for a year of the archive's samples, drawn as their envelopes (the
// goal: within 16 ms), beside the year's plain lines as QCustomPlot draws them, a move of the
// read-out's cursor line, a whole arrow-key step of the read-out, and the hover tooltip over a
// year.
#include <benchmark/benchmark.h>

#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "ui/chart_layer.h"
#include "ui/main_window.h"
#include "ui/sample_chart_controller.h"

namespace {

constexpr int kPoints = 1021;
constexpr DateTime kFirstDay = 41410.25;  // 16 May 2013, 06:00

void FillEightLines(ChartLayer& chart) {
  for (int series = 0; series < ChartLayer::kLineSeriesCount; ++series) {
    for (int k = 0; k < kPoints; ++k)
      chart.AddPoint(series, kFirstDay + k / 1440.0,
                     500 + 400 * std::sin(k / 40.0 + series) + 30 * std::sin(k * 1.7));
    chart.SetSeriesActive(series, true);
  }
}

void ShowChart(ChartLayer& chart) {
  chart.resize(632, 411);
  chart.SetAxis(ChartAxis::Left, {.maximum = 1027, .increment = 100});
  ChangeAxis(chart, ChartAxis::Bottom,
             [](ChartAxisSettings& time) { time.dateTimeFormat = QStringLiteral("dd/MM"); });
  chart.show();
  if (!QTest::qWaitForWindowExposed(&chart)) std::abort();
}

void BM_FullReplotOfEightLines(benchmark::State& state) {
  ChartLayer chart;
  ShowChart(chart);
  FillEightLines(chart);
  for (auto _ : state) {
    // Anything that makes the chart redraw.
    chart.SetAxis(ChartAxis::Bottom, chart.AxisSettings(ChartAxis::Bottom));
    chart.Redraw();
    chart.Surface()->repaint();
  }
}
BENCHMARK(BM_FullReplotOfEightLines)->Unit(benchmark::kMillisecond);

// A year of samples as the archive holds them: 72 a day from 06:00 to 18:00, every tenth day
// missing; about 26,000 per line.
constexpr int kYearDays = 365;
constexpr int kSamplesADay = 72;

// The year's times and a day's curve, made once: a repetition takes the values from another
// place of the curve, so every repetition draws other points.
struct YearOfSamples {
  std::vector<double> x;
  std::vector<double> curve;
  YearOfSamples() {
    for (int day = 0; day < kYearDays; ++day) {
      if (day % 10 == 9) continue;
      for (int k = 0; k < kSamplesADay; ++k) x.push_back(kFirstDay + day + k / 144.0);
    }
    for (size_t k = 0; k < x.size(); ++k)
      curve.push_back(500 + 400 * std::sin(static_cast<double>(k % kSamplesADay) / 23.0) +
                      30 * std::sin(static_cast<double>(k) * 1.7));
  }
};

void FillEightLinesOfAYear(ChartLayer& chart, const YearOfSamples& year, int repetition) {
  const size_t count = year.x.size();
  for (int series = 0; series < ChartLayer::kLineSeriesCount; ++series) {
    chart.ClearSeries(series);
    const size_t shift = static_cast<size_t>(repetition + 97 * series);
    for (size_t k = 0; k < count; ++k)
      chart.AddPoint(series, year.x[k], year.curve[(k + shift) % count]);
    chart.SetSeriesActive(series, true);
  }
}

// The archive's year: each repetition draws new points, as Prev and Next bring, with the lines
// broken at the missing days.
void BM_FullReplotOfAYearOfEightLines(benchmark::State& state) {
  ChartLayer chart;
  ShowChart(chart);
  chart.SetLineBreak(1);
  const YearOfSamples year;
  int repetition = 0;
  for (auto _ : state) {
    FillEightLinesOfAYear(chart, year, ++repetition);
    chart.Redraw();
    chart.Surface()->repaint();
  }
  state.counters["points"] = chart.PointCount(0) * ChartLayer::kLineSeriesCount;
}
BENCHMARK(BM_FullReplotOfAYearOfEightLines)->Unit(benchmark::kMillisecond);

// The replot of the same year, as a resize asks for: the envelope is made anew for the plot's
// new width each repetition (two widths taking turns), and drawn.
void BM_ReplotOfAYearOfEightLines(benchmark::State& state) {
  ChartLayer chart;
  ShowChart(chart);
  chart.SetLineBreak(1);
  FillEightLinesOfAYear(chart, YearOfSamples(), 0);
  int repetition = 0;
  for (auto _ : state) {
    chart.resize(632 + (++repetition % 2), 411);
    chart.Redraw();
    chart.Surface()->repaint();
  }
  state.counters["envelope"] = chart.DrawsEnvelope(0) ? 1 : 0;
}
BENCHMARK(BM_ReplotOfAYearOfEightLines)->Unit(benchmark::kMillisecond);

// The baseline: the same year's eight lines through every sample, as the chart drew them before
// it had envelopes (QCustomPlot's own lines, its adaptive sampling on), at the same size.
void BM_ReplotOfAYearOfEightRawLines(benchmark::State& state) {
  QCustomPlot plot;
  plot.resize(632, 411);
  plot.setPlottingHints(QCP::phCacheLabels | QCP::phFastPolylines);
  plot.setNotAntialiasedElements(QCP::aeAll);
  plot.xAxis->setTicker(QSharedPointer<QCPAxisTickerDateTime>::create());
  const YearOfSamples year;
  for (int series = 0; series < ChartLayer::kLineSeriesCount; ++series) {
    QCPGraph* graph = plot.addGraph();
    graph->setPen(QPen(QColor::fromHsv(series * 45, 255, 200), 2));
    graph->setAdaptiveSampling(true);
    QVector<QCPGraphData> points;
    for (size_t k = 0; k < year.x.size(); ++k) {
      // A day or more without samples breaks the line, as in the chart.
      if (k > 0 && year.x[k] - year.x[k - 1] >= 1)
        points.push_back(QCPGraphData((year.x[k] + year.x[k - 1]) / 2, qQNaN()));
      points.push_back(QCPGraphData(
          year.x[k], year.curve[(k + 97 * static_cast<size_t>(series)) % year.x.size()]));
    }
    graph->data()->set(points, true);
  }
  plot.xAxis->setRange(year.x.front(), year.x.back());
  plot.yAxis->setRange(0, 1027);
  plot.show();
  if (!QTest::qWaitForWindowExposed(&plot)) std::abort();
  int repetition = 0;
  for (auto _ : state) {
    plot.resize(632 + (++repetition % 2), 411);
    plot.replot(QCustomPlot::rpImmediateRefresh);
  }
}
BENCHMARK(BM_ReplotOfAYearOfEightRawLines)->Unit(benchmark::kMillisecond);

// A window showing eight lines of a file of 1021 samples of one day.
class LoadedWindow {
 public:
  LoadedWindow() {
    const std::string path = (dir_.path() + "/bench.phd").toStdString();
    {
      std::ofstream file(path, std::ios::binary);
      for (int k = 0; k < kPoints; ++k) {
        const int minutes = 6 * 60 + k;
        const int hour = minutes / 60;
        const int minute = minutes % 60;
        file << "19 5 22 " << (hour / 10) * 16 + hour % 10 << ' '
             << (minute / 10) * 16 + minute % 10 << " 0 ";
        for (int b = 6; b < 32; ++b) file << (b % 2 == 0 ? k % 4 : (k * 7 + b) % 256) << ' ';
        file << "\r\n";
      }
    }
    window_ = std::make_unique<MainWindow>(path);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) std::abort();
    for (int channel = 0; channel < kChannels; ++channel) window_->ChannelCheck(channel)->click();
    QApplication::processEvents();
  }
  MainWindow& operator*() { return *window_; }
  MainWindow* operator->() { return window_.get(); }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<MainWindow> window_;
};

// The cursor line alone: the same sample shown at another column, and the repaint that follows.
void BM_CursorLineStep(benchmark::State& state) {
  LoadedWindow window;
  int k = 0;
  for (auto _ : state) {
    k = (k + 1) % kPoints;
    window->SampleChart().ShowReadout(0, window->Chart()->PointPixelX(0, k));
    QApplication::processEvents();
  }
}
BENCHMARK(BM_CursorLineStep)->Unit(benchmark::kMicrosecond);

// The whole arrow-key step: the cursor line and the fourteen fields with their repaints.
void BM_ArrowKeyReadoutStep(benchmark::State& state) {
  LoadedWindow window;
  int step = 0;
  for (auto _ : state) {
    window->FormKeyDown(step++ % 2000 < 1000 ? Qt::Key_Right : Qt::Key_Left);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ArrowKeyReadoutStep)->Unit(benchmark::kMicrosecond);

// The pointer moving over a year of eight lines: the nearest sample of each line found and the
// tooltip's text and place updated (the goal: within 2 ms), each repetition at another column.
void BM_HoverTooltipOverAYearOfEightLines(benchmark::State& state) {
  LoadedWindow window;
  ChartLayer& chart = *window->Chart();
  FillEightLinesOfAYear(chart, YearOfSamples(), 0);
  chart.Redraw();
  const QRect plot = chart.PlotRect();
  int step = 0;
  for (auto _ : state) {
    const QPoint pixel(plot.left() + (step++ * 7) % plot.width(), plot.center().y());
    QMouseEvent move(QEvent::MouseMove, pixel, chart.Surface()->mapToGlobal(pixel), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chart.Surface(), &move);
    QApplication::processEvents();
  }
  state.counters["points"] = chart.PointCount(0) * ChartLayer::kLineSeriesCount;
}
BENCHMARK(BM_HoverTooltipOverAYearOfEightLines)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // The windows start as on a first run and leave the user's settings alone.
  QTemporaryDir configuration;
  qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
