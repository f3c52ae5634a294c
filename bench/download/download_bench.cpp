// A download of both full history areas over the simulated 9600-baud line, timed against the
// bound the protocol sets: every request and reply frame of the download, back to back at
// 960 bytes/s (9600 baud, 8N1), with nothing else. The simulated adapter adds no delay per report
// and hands a request to the simulated inverter only once its last byte has crossed the line, so
// wall time / bound shows what the program adds to the wire time. The CPU time is that of the
// whole process (the download, the transport's reader thread and the simulation).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "download/adapter_lock.h"
#include "download/history_download.h"
#include "download/new_records_plan.h"
#include "download/windowless_host.h"
#include "platform/message_box.h"
#include "shell/process_settings.h"
#include "sim/history_generator.h"
#include "sim/simulated_inverter.h"
#include "tolvex/sim_scenario.h"

namespace {

namespace fs = std::filesystem;

constexpr double kBytesPerSecond = 960.0;

// Frame lengths: 11 bytes of frame around the payload. The replies whose payload the protocol
// leaves open count with the least the download accepts.
constexpr int kFrame = 11;
constexpr int kStartUpBytes = kFrame                                // opening frame
                              + kFrame + kFrame                     // 0x00 and its reply
                              + (kFrame + 11) + kFrame              // 0x01 and its reply
                              + kFrame + 58                         // 0x12 and its reply
                              + 8 * ((kFrame + 2) + (kFrame + 4));  // eight 0x08 pointer reads
constexpr int kBlockRequest = kFrame + 4;

// A download that reads that many blocks of each area after the start-up exchange: a full one
// every block from start to stop, one of new records only its check records' blocks and the new
// ones.
double WireBoundSeconds(size_t dataBlocks, size_t energyBlocks) {
  const double bytes =
      kStartUpBytes +
      static_cast<double>(dataBlocks) * (kBlockRequest + kFrame + kDataSampleRing.blockSize) +
      static_cast<double>(energyBlocks) * (kBlockRequest + kFrame + kEnergyRing.blockSize);
  return bytes / kBytesPerSecond;
}

double FullDownloadBoundSeconds(const sim::ControllerMemory& memory) {
  auto blocks = [&](const HistoryRing& ring) {
    return RingBlocks(ring, memory.pointers[ring.startEntry], memory.pointers[ring.stopEntry])
        .size();
  };
  return WireBoundSeconds(blocks(kDataSampleRing), blocks(kEnergyRing));
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void FullDownload(benchmark::State& state) {
  const std::string root = fs::temp_directory_path().string() + "/orvane-download-bench-" +
                           std::to_string(getpid()) + "/";
  fs::create_directories(root + "program");
  fs::create_symlink(ORVANE_PROGRAM_DIR "libtolvex-sim.so", root + "program/libtolvex.so");
  Settings().ProgramFolder = root + "program/";
  Settings().CommonDataFolder = root + "data";
  Settings().DebugLogName = "debugdataview.log";
  // A lock file of its own, so that a download elsewhere on the machine does not stop the run.
  setenv(kAdapterLockVariable, (root + "orvane-adapter.lock").c_str(), 1);
  bool failed = false;
  ReportMessagesOnStandardError(&failed);
  const sim::ControllerMemory memory = sim::GenerateControllerMemory();

  for (auto _ : state) {
    if (ProcessDownloadSession().Link().LoadUsbLibrary() != kLinkOpened) {
      state.SkipWithError("libtolvex-sim.so cannot be loaded");
      break;
    }
    void* library = dlopen((root + "program/libtolvex.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto scenarioOf =
        reinterpret_cast<TolvexSimScenarioFunction>(dlsym(library, "TolvexSimScenario"));
    tolvex::SimScenario& scenario = *scenarioOf();
    dlclose(library);
    scenario.Reset();
    scenario.UsePeer(std::make_shared<sim::SimulatedInverter>(memory));
    scenario.SetSerialTiming(true, 0);

    WindowlessHost window;
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    ActionDownloadExecute(window);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    state.SetIterationTime(wall);

    const double bound = FullDownloadBoundSeconds(memory);
    state.counters["wall_s"] = wall;
    state.counters["bound_s"] = bound;
    state.counters["ratio"] = wall / bound;
    state.counters["cpu_s"] = cpu;
    state.counters["cpu_share"] = cpu / wall;
    if (failed || static_cast<int>(window.History().energyRecords.size()) != sim::kEnergyCapacity) {
      state.SkipWithError("the download did not complete");
    }
    ProcessDownloadSession().Link().UnloadUsbLibrary();
  }
  platform::SetMessageBoxFunction(nullptr);
  fs::remove_all(root);
}

BENCHMARK(FullDownload)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
