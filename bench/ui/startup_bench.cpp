// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to first paint: the time from starting orvane's window in a new process, with the
// bundled sample history given as the start file, to the end of the chart's first paint. Each
// run is a process of its own; the median of the runs is printed.
//   ui_startup_bench [RUNS]
// Two starts are timed: a first start (no settings: the power and both string voltages shown)
// and a start that restores four ticked channels. The baseline, timed in the same run, is the
// least a Qt program must spend: a process that shows one plain window and paints it. orvane's
// start is given as a multiple of it; the goal is at most 1.3.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ui/chart_layer.h"
#include "ui/main_window.h"
#include "ui/window_settings.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration elapsed) {
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

// Tells when the first paint of the chart has been handled.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(std::function<void()> painted) : painted_(std::move(painted)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // Runs once the paint and what the paint leads to have been handled.
      QTimer::singleShot(0, this, painted_);
    }
    return false;
  }

 private:
  std::function<void()> painted_;
  bool seen_ = false;
};

enum class Start { First, Ticked, Minimal };

const char* const kStartNames[] = {"first", "ticked", "minimal"};

void Report(int fd, Clock::time_point started) {
  const std::string report = std::to_string(Milliseconds(Clock::now() - started)) + "\n";
  if (write(fd, report.data(), report.size()) < 0) std::perror("write");
}

// The baseline child: a plain window with a line of text, shown and painted once.
int RunMinimalChild(int fd, Clock::time_point started, int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(818, 602);
  QLabel text(QStringLiteral("Data Analyzer"), &window);
  FirstPaint firstPaint([&] {
    Report(fd, started);
    QApplication::exit(0);
  });
  text.installEventFilter(&firstPaint);
  window.show();
  return QApplication::exec();
}

// The child: starts the window, reports the milliseconds from main() to the first paint on fd.
int RunChild(int fd, Start start, Clock::time_point started, int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (start == Start::Minimal) return RunMinimalChild(fd, started, argc, argv);
  QApplication application(argc, argv);
  MainWindow window(ORVANE_SOURCE_DIR "samples/Quarex_140401_18h30m00.phd");
  FirstPaint firstPaint([&] {
    Report(fd, started);
    // A run that drew no line does not count.
    QApplication::exit(window.Chart()->PointCount(0) > 0 ? 0 : 1);
  });
  window.Chart()->Surface()->installEventFilter(&firstPaint);
  window.show();
  return QApplication::exec();
}

struct Run {
  double fromSpawn;  // process start to first paint
  double fromMain;   // main() to first paint
};

// The child's settings are made before it starts, outside the time taken: none for a first
// start, four ticked channels for the other.
bool SpawnChild(Start start, Run* run) {
  QTemporaryDir configuration;
  if (!configuration.isValid()) return false;
  qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
  if (start == Start::Ticked) {
    std::array<WindowSettings::Channel, kChannels> kept{};
    for (int channel : {0, 1, 2, 4}) kept[static_cast<size_t>(channel)] = {true, channel};
    WindowSettings().SetChannels(kept);
  }
  int ends[2];
  if (pipe(ends) != 0) return false;
  const std::string fd = std::to_string(ends[1]);
  std::vector<char*> argv = {const_cast<char*>("/proc/self/exe"), const_cast<char*>("--child"),
                             const_cast<char*>(fd.c_str()),
                             const_cast<char*>(kStartNames[static_cast<int>(start)]), nullptr};
  const Clock::time_point spawned = Clock::now();
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
  close(ends[1]);
  std::string report;
  char c = 0;
  while (started && read(ends[0], &c, 1) == 1 && c != '\n') report += c;
  const Clock::time_point painted = Clock::now();
  close(ends[0]);
  int status = 0;
  if (started) waitpid(pid, &status, 0);
  if (!started || report.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  *run = {Milliseconds(painted - spawned), std::atof(report.c_str())};
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point started = Clock::now();
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
    const auto name =
        std::find_if(std::begin(kStartNames), std::end(kStartNames),
                     [&](const char* known) { return std::strcmp(argv[3], known) == 0; });
    if (name == std::end(kStartNames)) return 2;
    return RunChild(std::atoi(argv[2]), static_cast<Start>(name - std::begin(kStartNames)), started,
                    1, argv);
  }

  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  // The three kinds of start take turns, so that a change in the machine's load meets them all,
  // and each round begins with the next kind, so that each follows the others as often: on a real
  // display a start after another pays for the display server's clean-up after that one.
  constexpr Start kKinds[] = {Start::Minimal, Start::First, Start::Ticked};
  constexpr int kKindCount = static_cast<int>(std::size(kKinds));
  std::vector<double> fromSpawn[kKindCount];
  std::vector<double> fromMain[kKindCount];
  for (int i = 0; i < runs; ++i) {
    for (int turn = 0; turn < kKindCount; ++turn) {
      const Start start = kKinds[(i + turn) % kKindCount];
      Run run{};
      if (!SpawnChild(start, &run)) {
        std::fprintf(stderr, "%s run %d failed\n", kStartNames[static_cast<int>(start)], i + 1);
        return 1;
      }
      fromSpawn[static_cast<int>(start)].push_back(run.fromSpawn);
      fromMain[static_cast<int>(start)].push_back(run.fromMain);
    }
  }
  const double baseline = Median(fromSpawn[static_cast<int>(Start::Minimal)]);
  const std::pair<Start, const char*> lines[] = {
      {Start::Minimal, "baseline, a minimal Qt window:"},
      {Start::First, "first start, three lines:"},
      {Start::Ticked, "start with four channels ticked:"}};
  for (const auto& [start, text] : lines) {
    const double median = Median(fromSpawn[static_cast<int>(start)]);
    std::printf(
        "%-34s median %6.1f ms from process start (%.2f x baseline), %6.1f ms from "
        "main() (%d runs)\n",
        text, median, median / baseline, Median(fromMain[static_cast<int>(start)]), runs);
  }
  return 0;
}
