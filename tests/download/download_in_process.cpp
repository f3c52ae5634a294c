// SPDX-License-Identifier: GPL-3.0-or-later
// One download in a process of its own, so that the tests can run two at once: against
// libtolvex-sim.so in the program folder, whose far side answers from a generated history, with
// the local time fixed.
//
//   download_in_process PROGRAM_FOLDER DATA_FOLDER "YYYY MM DD hh mm ss" START SAMPLES DAYS
//
// START is the CLOCK_REALTIME instant (nanoseconds) at which the download begins. Exit code 0
// when the download ended without any message to the user.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "download/history_download.h"
#include "download/windowless_host.h"
#include "shell/process_settings.h"
#include "sim/history_generator.h"
#include "sim/simulated_inverter.h"
#include "tolvex/sim_scenario.h"

namespace {

platform::LocalDateTime fixedTime;
platform::LocalDateTime FixedClock() { return fixedTime; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s PROGRAM DATA \"Y M D h m s\" START SAMPLES DAYS\n", argv[0]);
    return 2;
  }
  Settings().ProgramFolder = argv[1];
  Settings().CommonDataFolder = argv[2];
  Settings().DebugLogName = "debugdataview.log";
  platform::LocalDateTime& t = fixedTime;
  if (std::sscanf(argv[3], "%d %d %d %d %d %d", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                  &t.second) != 6) {
    return 2;
  }
  DownloadSession session;
  session.SetClock(FixedClock);
  bool failed = false;
  ReportMessagesOnStandardError(&failed);

  if (session.Link().Binding().LoadUsbLibrary() != kLinkOpened) return 3;
  void* library =
      dlopen((Settings().ProgramFolder + "libtolvex.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  auto scenarioOf =
      reinterpret_cast<TolvexSimScenarioFunction>(dlsym(library, "TolvexSimScenario"));
  if (scenarioOf == nullptr) return 3;
  dlclose(library);
  sim::HistoryOptions options;
  options.samples = std::atoi(argv[5]);
  options.energyDays = std::atoi(argv[6]);
  scenarioOf()->Reset();
  scenarioOf()->UsePeer(
      std::make_shared<sim::SimulatedInverter>(sim::GenerateControllerMemory(options)));

  const long long start = std::atoll(argv[4]);
  const timespec startAt{static_cast<time_t>(start / 1000000000),
                         static_cast<long>(start % 1000000000)};
  clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &startAt, nullptr);
  WindowlessHost host;
  session.Run(host);
  session.Link().Binding().UnloadUsbLibrary();
  return failed || host.History().FilesLoaded() != LoadedKinds::kBoth ? 1 : 0;
}
