// SPDX-License-Identifier: GPL-3.0-or-later
// Downloads over the simulated 9600-baud line, timed against the bound the protocol sets: every
// request and reply frame of the download, back to back at 960 bytes/s (9600 baud, 8N1), with
// nothing else. The simulated adapter adds no delay per report and hands a request to the
// simulated inverter only once its last byte has crossed the line, so wall time / bound shows
// what the program adds to the wire time. The CPU time is that of the whole process (the
// download, the transport's reader thread and the simulation).
//
// FullDownload reads both full areas over the simulated library, which waits for bytes
// (Wait_USB_Packet); FullDownloadPolled the same over its variant without that export, which the
// link polls. NewRecordsOfOneSample, NewRecordsOfADay and NewRecordsOfAWeek read, from a
// controller whose memory went on since the download the archive remembers, only the check
// records and what follows them: ten minutes (one sample, as a cycle of orvane-archive watch
// finds it), a day (73 samples, 2 energy days) and a week later. Each repetition starts from
// another day, so its records are new.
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

// A program folder whose libtolvex.so is the simulated library (or another build of it), a data
// folder and a lock file of its own, for as long as it lives; the messages of a download go to
// standard error.
class BenchFolders {
 public:
  explicit BenchFolders(const std::string& library = "libtolvex-sim.so")
      : root_(fs::temp_directory_path().string() + "/orvane-download-bench-" +
              std::to_string(getpid()) + "/") {
    fs::create_directories(root_ + "program");
    fs::create_symlink(ORVANE_PROGRAM_DIR + library, root_ + "program/libtolvex.so");
    Settings().ProgramFolder = root_ + "program/";
    Settings().CommonDataFolder = root_ + "data";
    Settings().DebugLogName = "debugdataview.log";
    // So that a download elsewhere on the machine does not stop the run.
    setenv(kAdapterLockVariable, (root_ + "orvane-adapter.lock").c_str(), 1);
    ReportMessagesOnStandardError(&failed);
  }
  ~BenchFolders() {
    platform::SetMessageBoxFunction(nullptr);
    fs::remove_all(root_);
  }
  BenchFolders(const BenchFolders&) = delete;
  BenchFolders& operator=(const BenchFolders&) = delete;

  // Loads the simulated library, whose far side answers from memory over the paced line.
  bool UseMemory(const sim::ControllerMemory& memory) {
    if (session.Link().Binding().LoadUsbLibrary() != kLinkOpened) return false;
    void* library = dlopen((root_ + "program/libtolvex.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto scenarioOf =
        reinterpret_cast<TolvexSimScenarioFunction>(dlsym(library, "TolvexSimScenario"));
    tolvex::SimScenario& scenario = *scenarioOf();
    dlclose(library);
    scenario.Reset();
    scenario.UsePeer(std::make_shared<sim::SimulatedInverter>(memory));
    scenario.SetSerialTiming(true, 0);
    return true;
  }

  bool failed = false;  // a message was shown
  DownloadSession session;

 private:
  std::string root_;
};

// Times one download against its bound, as the iteration's time and its counters.
template <typename Download>
DownloadResult TimeDownload(benchmark::State& state, BenchFolders& folders, double boundSeconds,
                            Download download) {
  const double cpuBefore = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const DownloadResult result = download();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  state.SetIterationTime(wall);
  state.counters["wall_s"] = wall;
  state.counters["bound_s"] = boundSeconds;
  state.counters["ratio"] = wall / boundSeconds;
  state.counters["cpu_s"] = cpu;
  state.counters["cpu_share"] = cpu / wall;
  folders.session.Link().Binding().UnloadUsbLibrary();
  return result;
}

void FullDownloadOver(benchmark::State& state, const std::string& library) {
  BenchFolders folders(library);
  const sim::ControllerMemory memory = sim::GenerateControllerMemory();
  for (auto _ : state) {
    if (!folders.UseMemory(memory)) {
      state.SkipWithError("libtolvex-sim.so cannot be loaded");
      break;
    }
    WindowlessHost window;
    TimeDownload(state, folders, FullDownloadBoundSeconds(memory),
                 [&] { return folders.session.Run(window); });
    if (folders.failed ||
        static_cast<int>(window.History().energyRecords.size()) != sim::kEnergyCapacity) {
      state.SkipWithError("the download did not complete");
    }
  }
}

void FullDownload(benchmark::State& state) { FullDownloadOver(state, "libtolvex-sim.so"); }
void FullDownloadPolled(benchmark::State& state) {
  FullDownloadOver(state, "libtolvex-sim-polling.so");
}

// What the archive remembers of a complete download of the memory.
RememberedMemory RememberedOf(const sim::ControllerMemory& memory) {
  auto area = [&](const HistoryRing& ring, const std::vector<uint8_t>& bytes) {
    RememberedArea remembered;
    remembered.start = memory.pointers[ring.startEntry];
    remembered.stop = memory.pointers[ring.stopEntry];
    remembered.checkAddress =
        CheckRecordAddress(ring, remembered.start, remembered.stop).value_or(0);
    const auto first = bytes.begin() + remembered.checkAddress;
    remembered.checkRecord.assign(first, first + ring.recordSize);
    return remembered;
  };
  return {area(kDataSampleRing, memory.dataArea), area(kEnergyRing, memory.energyArea)};
}

// The blocks a download of the new records reads of one area: its check record's and the new
// ones after it.
size_t NewRecordsDownloadBlocks(const HistoryRing& ring, const sim::ControllerMemory& current,
                                const RememberedArea& remembered) {
  const std::vector<uint16_t> check = CheckBlocks(ring, current.pointers, remembered);
  const std::vector<uint8_t>& area =
      ring.recordSize == kDataSampleRing.recordSize ? current.dataArea : current.energyArea;
  std::vector<uint8_t> checkBytes;
  for (const uint16_t address : check) {
    checkBytes.insert(checkBytes.end(), area.begin() + address,
                      area.begin() + address + ring.blockSize);
  }
  const auto fresh = NewRecordBlocks(ring, current.pointers, remembered, checkBytes);
  return check.size() + (fresh ? fresh->size() : 0);
}

// The new records written from the archive's latest download at 12:30, the timer's time, until
// later(that time), from another day of March 2014 at each repetition.
void NewRecords(benchmark::State& state, sim::ClockTime (*later)(const sim::ClockTime&)) {
  BenchFolders folders;
  // Google Benchmark runs each repetition as a call of its own: the count of them goes on here.
  static int repetition = 0;
  for (auto _ : state) {
    const sim::ClockTime downloaded{2014, 3, 22 + repetition++ % 5, 12, 30, 0};
    const sim::ControllerMemory before = sim::GenerateContinuingMemory({downloaded});
    const sim::ControllerMemory current = sim::GenerateContinuingMemory({later(downloaded)});
    const RememberedMemory remembered = RememberedOf(before);
    if (!folders.UseMemory(current)) {
      state.SkipWithError("libtolvex-sim.so cannot be loaded");
      break;
    }
    const double bound =
        WireBoundSeconds(NewRecordsDownloadBlocks(kDataSampleRing, current, remembered.dataSamples),
                         NewRecordsDownloadBlocks(kEnergyRing, current, remembered.energy));
    WindowlessHost window;
    const DownloadResult result = TimeDownload(
        state, folders, bound, [&] { return folders.session.RunNewRecords(window, remembered); });
    state.counters["samples"] = result.samples;
    state.counters["energy_days"] = result.energyRecords;
    if (folders.failed || result.end != DownloadEnd::kComplete ||
        result.read != DownloadRead::kNewRecords) {
      state.SkipWithError("the download of new records did not complete");
    }
  }
}

void NewRecordsOfOneSample(benchmark::State& state) {
  // A sample every 10 minutes: by 12:40 the one of 12:30 is written.
  NewRecords(state, [](const sim::ClockTime& time) {
    sim::ClockTime tenMinutesLater = time;
    tenMinutesLater.minute += 10;
    return tenMinutesLater;
  });
}
void NewRecordsOfADay(benchmark::State& state) {
  NewRecords(state, [](const sim::ClockTime& time) { return sim::DaysLater(time, 1); });
}
void NewRecordsOfAWeek(benchmark::State& state) {
  NewRecords(state, [](const sim::ClockTime& time) { return sim::DaysLater(time, 7); });
}

BENCHMARK(FullDownload)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(FullDownloadPolled)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(NewRecordsOfOneSample)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(NewRecordsOfADay)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(NewRecordsOfAWeek)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
