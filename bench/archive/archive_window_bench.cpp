// SPDX-License-Identifier: GPL-3.0-or-later
// The window over a ten-year archive on SQLite and on PostgreSQL: Open Archive to the first
// painted chart (the goal: at most 300 ms), and Next to the following month or year of samples
// (at most 50 ms), each to the painted chart; File › Health… to its dialog (at most 200 ms). Every repetition shows another stretch. Next is
// timed as a user walks, looking at each stretch for a moment before the next click (the window
// reads the next stretch ahead meanwhile), and beside it with the clicks back to back, where
// every click waits for the database.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <string>

#include "archive/archive_location.h"
#include "archive/archive_stretch.h"
#include "archive/history_archive.h"
#include "bench/archive/bench_archives.h"
#include "ui/chart_layer.h"
#include "ui/main_window.h"

namespace {

BenchPlaces* places = nullptr;
const std::string kInverter = "ten years";
constexpr int kYears = 10;

// The ten years stored once per backend, and named to the window as its archive.
bool UseTenYearArchive(benchmark::State& run) {
  static std::map<int64_t, bool> stored;
  const std::string url = places->Url(run.range(0) == 1, "window");
  if (url.empty()) {
    run.SkipWithError("no PostgreSQL server could be started");
    return false;
  }
  qputenv("ORVANE_ARCHIVE", QByteArray::fromStdString(url));
  if (stored[run.range(0)]) return true;
  HistoryArchive archive;
  std::string error;
  if (!OpenArchiveAt(archive, url, &error)) {
    run.SkipWithError(error.c_str());
    return false;
  }
  for (const HistoryFileRecords& records : LongHistory({2006, 1, 1, 21, 0, 0}, kYears)) {
    ImportCounts counts;
    if (!archive.Import(records, kInverter, &counts)) {
      run.SkipWithError(archive.LastError().c_str());
      return false;
    }
  }
  stored[run.range(0)] = true;
  return true;
}

// A window whose Open Archive chooses the stretch asked for.
class ArchiveWindow {
 public:
  ArchiveWindow() {
    window_.SetArchiveDialog([this](QWidget*, ArchiveStretch* stretch) {
      *stretch = asked_;
      return true;
    });
    window_.show();
    if (!QTest::qWaitForWindowExposed(&window_)) std::abort();
  }
  void Open(const ArchiveStretch& stretch) {
    asked_ = stretch;
    window_.findChild<QAction*>(QStringLiteral("ActionOpenArchive"))->trigger();
    Paint();
  }
  void Next() {
    window_.findChild<QPushButton*>(QStringLiteral("BtnStretchNext"))->click();
    Paint();
  }
  int SampleRows() { return window_.Tables().sampleTable.RecordCount(); }
  // File › Health… to its dialog painted; and on until it lists the findings read.
  QDialog* OpenHealth() {
    window_.findChild<QAction*>(QStringLiteral("ActionHealth"))->trigger();
    auto* dialog = window_.findChild<QDialog*>(QStringLiteral("HealthDialog"));
    QApplication::processEvents();
    dialog->repaint();
    return dialog;
  }
  static void WaitForTheFindings(QDialog* dialog) {
    const QLabel* state = dialog->findChild<QLabel*>(QStringLiteral("HealthState"));
    while (state->text().startsWith(QStringLiteral("Reading"))) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    dialog->repaint();
  }

 private:
  // The stretch read (on a thread of Qt's pool), what is queued drawn and the chart painted, as
  // the event loop does after a click.
  void Paint() {
    while (window_.Files().ArchiveReadUnderWay())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    window_.Chart()->Surface()->repaint();
  }

  MainWindow window_;
  ArchiveStretch asked_;
};

// A month of the ten years, another one each repetition.
ClockDay MonthDay(int repetition) {
  return DayOfDate(2006 + repetition / 12 % kYears, 1 + repetition % 12, 15);
}

void OpenArchiveToThePaintedChart(benchmark::State& run) {
  if (!UseTenYearArchive(run)) return;
  ArchiveWindow window;
  int repetition = 0;
  for (auto _ : run) window.Open({kInverter, MonthDay(repetition++), StretchLength::Month});
  run.counters["samples"] = window.SampleRows();
}

// How long a user looks at a stretch before the next click, outside the time.
constexpr int kLookMs = 300;

void WalkToTheNext(benchmark::State& run, StretchLength length, int steps, bool looking) {
  if (!UseTenYearArchive(run)) return;
  ArchiveWindow window;
  // The steps from the start of the years; the last one allowed reaches the last stretch.
  int walked = 0;
  const auto restart = [&] {
    window.Open({kInverter, DayOfDate(2006, 1, 15), length});
    window.Next();
    walked = 1;
  };
  restart();
  for (auto _ : run) {
    run.PauseTiming();
    if (walked == steps - 1) restart();
    if (looking) QTest::qWait(kLookMs);
    run.ResumeTiming();
    window.Next();
    ++walked;
  }
  run.counters["samples"] = window.SampleRows();
}
void NextMonth(benchmark::State& run) {
  WalkToTheNext(run, StretchLength::Month, 12 * kYears, true);
}
void NextYear(benchmark::State& run) { WalkToTheNext(run, StretchLength::Year, kYears, true); }
void NextMonthAtOnce(benchmark::State& run) {
  WalkToTheNext(run, StretchLength::Month, 12 * kYears, false);
}
void NextYearAtOnce(benchmark::State& run) {
  WalkToTheNext(run, StretchLength::Year, kYears, false);
}

// File › Health… over the ten years shown: to the painted dialog (the goal: within 200 ms; the
// archive is read in the background meanwhile), and on to its findings listed.
void HealthDialog(benchmark::State& run, bool toTheFindings) {
  if (!UseTenYearArchive(run)) return;
  ArchiveWindow window;
  window.Open({kInverter, MonthDay(0), StretchLength::Month});
  for (auto _ : run) {
    QDialog* dialog = window.OpenHealth();
    if (toTheFindings) ArchiveWindow::WaitForTheFindings(dialog);
    run.PauseTiming();
    // The dialog closed deletes itself; a reading left is dropped when it ends.
    ArchiveWindow::WaitForTheFindings(dialog);
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    run.ResumeTiming();
  }
}
void HealthDialogPainted(benchmark::State& run) { HealthDialog(run, false); }
void HealthDialogWithItsFindings(benchmark::State& run) { HealthDialog(run, true); }

// The wall clock's time throughout: the stretches and the findings are read on other threads.
BENCHMARK(OpenArchiveToThePaintedChart)->Apply(OnBothBackends)->UseRealTime();
BENCHMARK(HealthDialogPainted)->Apply(OnBothBackends)->UseRealTime();
BENCHMARK(HealthDialogWithItsFindings)->Apply(OnBothBackends)->UseRealTime();
// A few clicks a repetition: each waits out a look first.
BENCHMARK(NextMonth)->Apply(OnBothBackends)->Iterations(6)->UseRealTime();
BENCHMARK(NextYear)->Apply(OnBothBackends)->Iterations(6)->UseRealTime();
BENCHMARK(NextMonthAtOnce)->Apply(OnBothBackends)->UseRealTime();
BENCHMARK(NextYearAtOnce)->Apply(OnBothBackends)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // The windows start as on a first run and leave the user's settings alone.
  QTemporaryDir configuration;
  qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
  BenchPlaces benchPlaces;
  places = &benchPlaces;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
