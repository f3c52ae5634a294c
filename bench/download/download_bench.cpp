// A download of both full history areas over the simulated 9600-baud line, timed against the
// wire-time bound: every request and reply byte at 10 bits / 9600 s, plus the modelled delay of
// every report in either direction. The simulated adapter hands a report's bytes on at the start
// of its wire time, so a reply starts while the request's last report is still "on the wire":
// the wall time may come out slightly below the bound.
#include <QApplication>

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/process_settings.h"
#include "download/download_host.h"
#include "download/history_download.h"
#include "link/transport_binding.h"
#include "platform/message_box.h"
#include "sim/history_generator.h"
#include "sim/simulated_inverter.h"
#include "tolvex/sim_scenario.h"

namespace {

namespace fs = std::filesystem;

// The modelled delay of one report, as a USB adapter polled every millisecond would add.
constexpr int kReportDelayMs = 1;

class BenchWindow : public DownloadHost {
 public:
  BenchWindow() : state_(std::make_unique<MainWindowState>()) {
    ResetWindowState(*state_);
    DefineTables(tables_);
  }
  ~BenchWindow() override { ReleaseTables(tables_); }
  MainWindowState& State() override { return *state_; }
  HistoryTables& Tables() override { return tables_; }
  void UpdateDisplayAfterLoad() override {}
  void EnableExport() override {}
  void ComboBoxFileChange() override {}
  void FocusChart() override {}
  bool CloseRequested() const override { return false; }

 private:
  std::unique_ptr<MainWindowState> state_;
  HistoryTables tables_;
};

void FullDownload(benchmark::State& state) {
  const std::string root = fs::temp_directory_path().string() + "/orvane-download-bench-" +
                           std::to_string(getpid()) + "/";
  fs::create_directories(root + "program");
  fs::create_symlink(ORVANE_PROGRAM_DIR "libtolvex-sim.so", root + "program/libtolvex.so");
  Settings().ProgramFolder = root + "program/";
  Settings().CommonDataFolder = root + "data";
  Settings().DebugLogName = "debugdataview.log";
  bool failed = false;
  platform::SetMessageBoxFunction([&failed](const std::string& text, const std::string& caption,
                                            platform::MessageButtons, platform::MessageIcon) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    failed = true;
    return platform::MessageAnswer::Ok;
  });

  for (auto _ : state) {
    if (LoadUsbLibrary() != 0) {
      state.SkipWithError("libtolvex-sim.so cannot be loaded");
      break;
    }
    void* library = dlopen((root + "program/libtolvex.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto scenarioOf =
        reinterpret_cast<TolvexSimScenarioFunction>(dlsym(library, "TolvexSimScenario"));
    tolvex::SimScenario& scenario = *scenarioOf();
    dlclose(library);
    auto inverter = std::make_shared<sim::SimulatedInverter>(sim::GenerateControllerMemory());
    scenario.Reset();
    scenario.UsePeer(inverter);
    scenario.SetSerialTiming(true, kReportDelayMs);

    BenchWindow window;
    const auto start = std::chrono::steady_clock::now();
    ActionDownloadExecute(window);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall);

    const tolvex::SimCounters counters = scenario.Counters();
    const double bytes = static_cast<double>(inverter->BytesReceived() + inverter->BytesSent());
    const double reports = counters.reportWrites + counters.inputReports;
    const double bound = bytes * 10.0 / 9600.0 + reports * kReportDelayMs / 1000.0;
    state.counters["wall_s"] = wall;
    state.counters["bound_s"] = bound;
    state.counters["ratio"] = wall / bound;
    state.counters["bytes"] = bytes;
    state.counters["reports"] = reports;
    if (failed || window.State().energyRecordsRead != sim::kEnergyCapacity) {
      state.SkipWithError("the download did not complete");
    }
    UnloadUsbLibrary();
  }
  platform::SetMessageBoxFunction(nullptr);
  fs::remove_all(root);
}

BENCHMARK(FullDownload)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
