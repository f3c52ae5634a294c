// Start-up to first paint: the time from starting orvane's window in a new process, with the
// bundled sample history given as the start file, to the end of the chart's first paint. Each
// run is a process of its own; the median of the runs is printed.
//   ui_startup_bench [RUNS]
// Two starts are timed: a first start (no channel ticked, as without settings) and a start that
// restores four ticked channels.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ui/chart_layer.h"
#include "ui/form_data_view.h"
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

// The child: starts the window, reports the milliseconds from main() to the first paint on fd.
int RunChild(int fd, bool ticked, Clock::time_point started, int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir configuration;
  qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
  if (ticked) {
    WindowSettings settings;
    for (int channel : {0, 1, 2, 4}) settings.SetChannel(channel, {true, channel});
  }
  QApplication application(argc, argv);
  TFormDataView window(ORVANE_SOURCE_DIR "samples/Quarex_140401_18h30m00.phd");
  FirstPaint firstPaint([&] {
    const std::string report = std::to_string(Milliseconds(Clock::now() - started)) + "\n";
    if (write(fd, report.data(), report.size()) < 0) std::perror("write");
    // A run that drew other than it should does not count.
    QApplication::exit((window.Chart()->PointCount(0) > 0) == ticked ? 0 : 1);
  });
  window.Chart()->Surface()->installEventFilter(&firstPaint);
  window.show();
  return QApplication::exec();
}

struct Run {
  double fromSpawn;  // process start to first paint
  double fromMain;   // main() to first paint
};

bool SpawnChild(bool ticked, Run* run) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  const std::string fd = std::to_string(ends[1]);
  std::vector<char*> argv = {const_cast<char*>("/proc/self/exe"), const_cast<char*>("--child"),
                             const_cast<char*>(fd.c_str()),
                             const_cast<char*>(ticked ? "ticked" : "first"), nullptr};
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
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
    return RunChild(std::atoi(argv[2]), std::strcmp(argv[3], "ticked") == 0, started, 1, argv);

  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  for (bool ticked : {false, true}) {
    std::vector<double> fromSpawn;
    std::vector<double> fromMain;
    for (int i = 0; i < runs; ++i) {
      Run run{};
      if (!SpawnChild(ticked, &run)) {
        std::fprintf(stderr, "run %d failed\n", i + 1);
        return 1;
      }
      fromSpawn.push_back(run.fromSpawn);
      fromMain.push_back(run.fromMain);
    }
    std::printf("%-32s median %6.1f ms from process start, %6.1f ms from main() (%d runs)\n",
                ticked ? "start with four channels ticked:" : "first start, nothing ticked:",
                Median(fromSpawn), Median(fromMain), runs);
  }
  return 0;
}
